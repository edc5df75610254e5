/*
 * Reads a Fenske-Hall Z-matrix from text into a ZScatterer and writes one back. Import works in
 * two stages: a LineReader feeds the title, count and atom lines to parsers that fill a vector of
 * FenskeHallAtom, and then missing scattering powers are built and the rows appended. Bad input
 * found while parsing throws KestrixRefusal before the fragment or the crystal is touched. The
 * text counts atoms from 1 and gives angles in degrees, while the rows count from 0 and hold
 * radians, so both directions convert.
 */
#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZScatterer.h"

namespace Kestrix {

namespace {

const char* const kImportWhere = "ZScatterer::ImportFenskeHallZMatrix()";
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// One atom line as read; fields a line does not have stay 0.
struct FenskeHallAtom {
    long line = 0;
    std::string symbol;
    // References keep the file's numbering from 1, so 0 means absent; 1 is subtracted where they
    // are used.
    int bondAtom = 0;
    float bondLength = 0;
    int angleAtom = 0;
    float angle = 0;
    int dihedralAtom = 0;
    float dihedral = 0;
};

[[noreturn]] void Refuse(long line, const std::string& reason)
{
    throw KestrixRefusal(std::string(kImportWhere) + ": line " + std::to_string(line) + ": " + reason);
}

// Accepts the text only when the whole of it is one integer: after the extraction the next
// character must be the end, so "12" passes while "12a" and "3.0" fail. On failure value is left
// as it was.
bool ParseInt(const std::string& text, int& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    long v;
    if (!(in >> v) || in.peek() != std::char_traits<char>::eof()) return false;
    // The lower bound is one above the smallest 32-bit int, so that the later step to 0-based
    // rows, value - 1, cannot overflow: -2147483647 - 1 still fits.
    if (v < -2147483647L || v > 2147483647L) return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseReal(const std::string& text, float& value)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v;
    if (!(in >> v) || in.peek() != std::char_traits<char>::eof()) return false;
    value = static_cast<float>(v);
    // Narrowing can turn a large double such as 1e300 into infinity, so the float is what gets
    // tested. By then value has been written, even when the result is false.
    return std::isfinite(value);
}

std::vector<std::string> SplitFields(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> fields;
    std::string field;
    while (in >> field) fields.push_back(field);
    return fields;
}

// Reads lines, skipping blank ones (the fields are white-space separated, so
// blank lines carry nothing), and counts them for the error messages.
class LineReader {
public:
    explicit LineReader(std::istream& is) : mIs(is) {}
    bool NextFields(std::vector<std::string>& fields)
    {
        std::string line;
        while (std::getline(mIs, line)) {
            // Counting comes before the test for blank lines, so skipped lines count too and
            // Line() gives the position in the stream.
            ++mLine;
            fields = SplitFields(line);
            if (!fields.empty()) return true;
        }
        return false;
    }
    bool NextRawLine(std::string& line)
    {
        if (!std::getline(mIs, line)) return false;
        ++mLine;
        return true;
    }
    long Line() const { return mLine; }

private:
    std::istream& mIs;
    long mLine = 0;
};

// The atomic power of that name in the crystal, as Find(name, class) would
// pick it, without Find's listing on a miss; null when there is none.
ScatteringPower* FindAtomPower(ObjRegistry<ScatteringPower>& registry, const std::string& name)
{
    // The signed index lets an empty registry start at -1 and skip the loop. Going from the end
    // makes the latest of several equal names win.
    for (long i = registry.GetCount() - 1; i >= 0; --i) {
        ScatteringPower& power = registry.GetByIndex(static_cast<unsigned long>(i));
        if (power.GetName() == name && power.GetClassName() == "ScatteringPowerAtom") return &power;
    }
    return nullptr;
}

// The file's first line is a title unless it starts with a digit.
void SkipTitleLine(std::istream& is, LineReader& reader)
{
    const int first = is.peek();
    if (first == std::char_traits<char>::eof())
        throw KestrixRefusal(std::string(kImportWhere) + ": the file is empty");
    std::string title;
    if (!std::isdigit(static_cast<unsigned char>(first))) {
        std::cout << kImportWhere << ":getting rid of first line..." << std::endl;
        // Read through the reader, not straight from the stream, so that later error messages keep
        // the right line number.
        reader.NextRawLine(title);
    }
}

int ReadAtomCount(LineReader& reader)
{
    std::vector<std::string> fields;
    if (!reader.NextFields(fields))
        throw KestrixRefusal(std::string(kImportWhere) + ": the file ends before the number of atoms");
    int count = 0;
    if (fields.size() != 1 || !ParseInt(fields[0], count))
        Refuse(reader.Line(), "expected the number of atoms alone on the line, found \"" + fields[0] + "\"" +
                                  (fields.size() > 1 ? " and more" : ""));
    if (count < 1) Refuse(reader.Line(), "the number of atoms must be at least 1, not " + fields[0]);
    return count;
}

// Atom line k (from 1) of count: the symbol, then as many references with
// their values as the row needs, which must name earlier rows.
FenskeHallAtom ReadAtomLine(LineReader& reader, int k, int count)
{
    std::vector<std::string> fields;
    if (!reader.NextFields(fields))
        throw KestrixRefusal(std::string(kImportWhere) + ": the file ends after line " +
                             std::to_string(reader.Line()) + " with " + std::to_string(k - 1) + " of the " +
                             std::to_string(count) + " atoms it announces");
    const long line = reader.Line();
    // The symbol is followed by one integer for the first atom, a bond pair for the second, an
    // added angle pair for the third and an added dihedral pair from the fourth on. For k = 3 that
    // is 1 + 2 + 2 = 5 fields, as in "H 1 0.96 2 104.5".
    const std::size_t expected = k == 1 ? 2 : k == 2 ? 3 : k == 3 ? 5 : 7;
    if (fields.size() != expected)
        Refuse(line, "atom " + std::to_string(k) + " needs " + std::to_string(expected) + " fields, found " +
                         std::to_string(fields.size()));
    FenskeHallAtom atom;
    atom.line = line;
    atom.symbol = fields[0];
    int unused = 0;
    auto needInt = [&](std::size_t i, int& value, const char* what) {
        if (!ParseInt(fields[i], value)) Refuse(line, std::string(what) + " \"" + fields[i] + "\" is not an integer");
    };
    auto needReal = [&](std::size_t i, float& value, const char* what) {
        if (!ParseReal(fields[i], value)) Refuse(line, std::string(what) + " \"" + fields[i] + "\" is not a number");
    };
    // The second field of the first line has to be an integer, but its value is dropped.
    if (k == 1) needInt(1, unused, "the field");
    if (k >= 2) {
        needInt(1, atom.bondAtom, "the bond atom");
        needReal(2, atom.bondLength, "the bond length");
    }
    if (k >= 3) {
        needInt(3, atom.angleAtom, "the angle atom");
        needReal(4, atom.angle, "the bond angle");
    }
    if (k >= 4) {
        needInt(5, atom.dihedralAtom, "the dihedral atom");
        needReal(6, atom.dihedral, "the dihedral angle");
    }
    // The check takes 0-based rows and radians, so a reference the line lacks goes in as 0 - 1 =
    // -1. An empty result means the row is accepted.
    const std::string fault =
        ZScatterer::FindReferenceFault(k - 1, atom.bondAtom - 1, atom.angleAtom - 1,
                                       static_cast<float>(atom.angle * kDegToRad), atom.dihedralAtom - 1, 1);
    if (!fault.empty()) Refuse(line, fault);
    return atom;
}

// The powers the file's symbols need that the crystal lacks, built before
// the crystal gets any, so that an unknown symbol leaves the crystal as it was.
using CreatedPowers = std::vector<std::pair<std::string, ScatteringPowerAtom*>>;

ScatteringPowerAtom* FindCreated(const CreatedPowers& created, const std::string& symbol)
{
    for (const auto& entry : created)
        if (entry.first == symbol) return entry.second;
    return nullptr;
}

CreatedPowers CreateMissingPowers(ObjRegistry<ScatteringPower>& powers, const std::vector<FenskeHallAtom>& atoms)
{
    CreatedPowers created;
    for (const FenskeHallAtom& atom : atoms) {
        // Both places are searched, so a repeated symbol gets one power: for C, H, C the second C
        // is found in the crystal or in created.
        if (FindAtomPower(powers, atom.symbol) != nullptr || FindCreated(created, atom.symbol) != nullptr) continue;
        try {
            created.emplace_back(atom.symbol, new ScatteringPowerAtom(atom.symbol, atom.symbol, 1.0f));
        } catch (const KestrixException&) {
            // The powers built so far have not reached the crystal, so they are deleted here;
            // otherwise they would leak when Refuse throws.
            for (auto& entry : created) delete entry.second;
            Refuse(atom.line, "no scattering power can be made for the symbol \"" + atom.symbol + "\"");
        }
    }
    return created;
}

// Appends atom k (from 1) as the row named symbol + k, first giving the
// crystal the power created for its symbol if it still lacks one.
void AddFenskeHallRow(ZScatterer& fragment, Crystal& crystal, const FenskeHallAtom& atom, int k,
                      const CreatedPowers& created)
{
    ObjRegistry<ScatteringPower>& powers = crystal.GetScatteringPowerRegistry();
    std::cout << atom.symbol << " " << atom.bondAtom << " " << atom.bondLength << " " << atom.angleAtom << " "
              << atom.angle << " " << atom.dihedralAtom << " " << atom.dihedral << std::endl;
    if (powers.Find(atom.symbol, "ScatteringPowerAtom", true) == -1) {
        std::cout << "Scattering power" << atom.symbol << "not found, creating it..." << std::endl;
        // CreateMissingPowers made an entry for this symbol, provided that FindAtomPower and Find
        // agree on what is missing. Once added, the power is found by the next atom with the same
        // symbol, so it is not added twice.
        crystal.AddScatteringPower(FindCreated(created, atom.symbol));
    }
    const ScatteringPower* power =
        &powers.GetByIndex(static_cast<unsigned long>(powers.Find(atom.symbol, "ScatteringPowerAtom", true)));
    // Fields a line does not have are 0, references included.
    const int bond = k >= 2 ? atom.bondAtom - 1 : 0;
    const int angleAtom = k >= 3 ? atom.angleAtom - 1 : 0;
    const int dihedralAtom = k >= 4 ? atom.dihedralAtom - 1 : 0;
    // Room for the longest 32-bit int, 11 characters with its sign, and the terminator. With
    // symbol C and k = 12 the row is named C12.
    char number[16];
    std::snprintf(number, sizeof number, "%d", k);
    fragment.AddAtom(atom.symbol + number, power, bond, atom.bondLength, angleAtom,
                     static_cast<float>(atom.angle * kDegToRad), dihedralAtom,
                     static_cast<float>(atom.dihedral * kDegToRad), 1.0f);
}

} // namespace

void ZScatterer::ImportFenskeHallZMatrix(std::istream& is)
{
    // A file's references name the fragment's first rows: read into a
    // fragment that has rows, they would silently tie to the wrong atoms.
    if (mRowCount > 0)
        throw KestrixRefusal(std::string(kImportWhere) + ": the Z-matrix " + GetName() + " already has " +
                             std::to_string(mRowCount) + " atoms; import into an empty Z-matrix");
    Crystal& crystal = GetCrystal();

    // Parse everything before anything changes.
    LineReader reader(is);
    SkipTitleLine(is, reader);
    const int count = ReadAtomCount(reader);
    std::vector<FenskeHallAtom> atoms;
    // The vector grows as lines arrive, so a file announcing far more atoms than it holds is
    // refused at its end, with no memory set aside for the announced number.
    for (int k = 1; k <= count; ++k) atoms.push_back(ReadAtomLine(reader, k, count));

    ObjRegistry<ScatteringPower>& powers = crystal.GetScatteringPowerRegistry();
    const CreatedPowers created = CreateMissingPowers(powers, atoms);
    for (std::size_t i = 0; i < atoms.size(); ++i)
        AddFenskeHallRow(*this, crystal, atoms[i], static_cast<int>(i) + 1, created);

    // The imported geometry stays nearly rigid.
    SetRelativeLimitsByType(gBondLengthRefParType, -0.03f, 0.03f);
    SetRelativeLimitsByType(gBondAngleRefParType, -0.01f, 0.01f);
    SetRelativeLimitsByType(gDihedralAngleRefParType, -0.01f, 0.01f);
}

// Writes the count, then lines of 2, 3, 5 and from the fourth row on 7 fields, as ReadAtomLine
// expects. There is no title; because the count starts with a digit, SkipTitleLine leaves it in
// place.
void ZScatterer::ExportFenskeHallZMatrix(std::ostream& os) const
{
    const long n = mRowCount;
    if (n == 0) return;
    // Check everything first: a refused export writes nothing.
    for (long i = 0; i < n; ++i) {
        const ZAtom& row = Row(static_cast<int>(i));
        if (row.mpScattPow == nullptr)
            throw KestrixRefusal("ZScatterer::ExportFenskeHallZMatrix(): row " + std::to_string(i) + " (" +
                                 row.mName + ") of the Z-matrix " + GetName() +
                                 " is a dummy atom, which a Fenske-Hall Z-matrix cannot hold");
        const std::string& name = row.mpScattPow->GetName();
        // SplitFields cuts at white space, so a name such as "C 1" would come back as two fields,
        // and an empty name would leave its line one field short.
        bool blank = name.empty();
        for (char c : name)
            if (std::isspace(static_cast<unsigned char>(c))) blank = true;
        if (blank)
            throw KestrixRefusal("ZScatterer::ExportFenskeHallZMatrix(): the scattering power \"" + name +
                                 "\" of row " + row.mName + " is not a single word, so it could not be read back");
    }
    os << n << "\n";
    for (long i = 0; i < n; ++i) {
        const ZAtom& row = Row(static_cast<int>(i));
        os << row.mpScattPow->GetName();
        if (i == 0) {
            os << " 1\n";
            continue;
        }
        // Rows go back to counting from 1 and radians to degrees: an mBondAtom of 0 is written as
        // 1, an mAngle of 1.9106 as about 109.47. The digits kept follow the stream's own
        // precision setting.
        os << " " << row.mBondAtom + 1 << " " << row.mBondLength;
        if (i >= 2) os << " " << row.mAngleAtom + 1 << " " << row.mAngle * kRadToDeg;
        if (i >= 3) os << " " << row.mDihedralAtom + 1 << " " << row.mDihedral * kRadToDeg;
        os << "\n";
    }
}

} // namespace Kestrix
