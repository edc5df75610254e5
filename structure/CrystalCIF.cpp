#include "structure/Crystal.h"

#include <cmath>
#include <iomanip>
#include <iterator>
#include <locale>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "structure/Scatterer.h"
#include "structure/ScatteringPower.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ScatteringPowerFullerene.h"
#include "framework/UtcTime.h"
#include "tables/elements/ElementTables.h"
#include "tables/spacegroup/sgxyz.h"

namespace Kestrix {

namespace {

constexpr double kRadToDeg = 57.29577951308232;
// CIF 1.1 limits data block codes to 75 characters after "data_".
constexpr std::size_t kMaxBlockCodeLength = 75;

// Fixed-point text in the C locale, whatever the stream or the process uses;
// "?" (unknown) for a value that is not a number.
std::string Fixed(double value, int decimals)
{
    if (!std::isfinite(value)) return "?";
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << std::fixed << std::setprecision(decimals) << value + 0.0; // + 0.0: no "-0.000"
    return os.str();
}

std::string Integer(long value)
{
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << value;
    return os.str();
}

// A fractional coordinate in [0, 1) as written: rounding happens before the
// wrap, so that 0.9999999 becomes 0 and not "1.000000".
std::string Coordinate(float x)
{
    if (!std::isfinite(x)) return "?";
    constexpr double scale = 1e6;
    double v = std::round((static_cast<double>(x) - std::floor(static_cast<double>(x))) * scale) / scale;
    if (v >= 1.0) v -= 1.0;
    if (v < 0.0) v = 0.0;
    return Fixed(v, 6);
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Printable ASCII without blanks and quotes: what a bare CIF token may hold.
bool IsPlainChar(char c) { return c > ' ' && c < 127 && c != '\'' && c != '"'; }

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Whether text may stand unquoted as a value: a token that no reader takes
// for a data name, a comment, a quoted or bracketed value, a text field, a
// reserved word or the unknown/inapplicable marks.
bool CanStandBare(const std::string& text)
{
    if (text.empty() || text == "?" || text == ".") return false;
    for (char c : text)
        if (!IsPlainChar(c)) return false;
    const char first = text[0];
    if (first == '_' || first == '#' || first == '$' || first == ';' || first == '[' || first == ']') return false;
    for (const char* word : {"data_", "save_", "loop_", "global_", "stop_"})
        if (StartsWithNoCase(text, word)) return false;
    return true;
}

// A value as a CIF token: bare when it can be, else quoted by a quote that
// does not occur followed by a blank inside it, else as a text field.
std::string Value(const std::string& text)
{
    if (CanStandBare(text)) return text;
    auto closesEarly = [&text](char quote) {
        for (std::size_t i = 0; i + 1 < text.size(); ++i)
            if (text[i] == quote && IsBlankChar(text[i + 1])) return true;
        return false;
    };
    if (text.find('\n') == std::string::npos) {
        if (!closesEarly('\'')) return "'" + text + "'";
        if (!closesEarly('"')) return "\"" + text + "\"";
    }
    return "\n;" + text + "\n;\n";
}

// The crystal's name as a data block code: every character a code cannot
// hold becomes '_'.
std::string BlockCode(const std::string& name)
{
    std::string code;
    for (char c : name) {
        if (code.size() == kMaxBlockCodeLength) break;
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '(' || c == ')' || c == '+' || c == '_';
        code += kept ? c : '_';
    }
    return code.empty() ? std::string("crystal") : code;
}

// The power's symbol as CIF readers expect a type symbol: the element in its
// usual case, then the charge as digits and sign ("Fe2+", "O2-").
std::string TypeSymbol(const ScatteringPower& power)
{
    const std::string& symbol = power.GetSymbol();
    const AtomInfo* info = FindAtomInfo(symbol.c_str());
    if (info == nullptr || info->symbol == nullptr) return symbol;
    char normalized[16];
    NormalizeElementLabel(symbol.c_str(), normalized, sizeof normalized);
    std::string charge;
    for (const char* p = normalized; *p != '\0'; ++p)
        if ((*p >= '0' && *p <= '9') || *p == '+' || *p == '-') {
            charge = p;
            break;
        }
    return std::string(info->symbol) + charge;
}

// A component's name as a label: blanks and quotes become '_'; a name that
// could not stand bare gets the type symbol in front; a label already given
// in this block gets the first free numeric suffix "_2", "_3", ...
class LabelMaker {
public:
    std::string Make(const std::string& name, const std::string& typeSymbol)
    {
        std::string label;
        for (char c : name) label += IsPlainChar(c) ? c : '_';
        if (!CanStandBare(label)) label = (typeSymbol.empty() ? std::string("X") : typeSymbol) + label;
        if (!CanStandBare(label)) label = "X" + label;
        std::string unique = label;
        for (int n = 2; mUsed.count(unique) != 0; ++n) unique = label + "_" + Integer(n);
        mUsed.insert(unique);
        return unique;
    }

private:
    std::set<std::string> mUsed;
};

// Text for a comment line: control characters would end it early.
std::string OneLine(const std::string& text)
{
    std::string line;
    for (char c : text) line += (c >= 0 && c < ' ') || c == 127 ? ' ' : c;
    return line;
}

// Every operation of the group: for each centring translation (outer) each
// stored matrix, then, in a centrosymmetric group, their inversion images;
// translations reduced into the cell.
std::vector<std::string> OperationTexts(const SgOps& ops)
{
    std::vector<std::string> texts;
    const int inversions = ops.centricFactor == 2 ? 2 : 1;
    for (int inv = 0; inv < inversions; ++inv) {
        for (int l = 0; l < ops.nLTr; ++l) {
            for (int m = 0; m < ops.nRTMx; ++m) {
                RTMx op = ops.SeitzMx[m];
                for (int i = 0; i < 3; ++i) {
                    int t = op.T[i] + ops.LTr[l][i];
                    if (inv == 1) t = ops.InvTr[i] - t;
                    op.T[i] = ((t % STBF) + STBF) % STBF;
                }
                if (inv == 1)
                    for (int& r : op.R) r = -r;
                char buffer[80];
                const char* text = RTMx2XYZ(op, 1, STBF, 0, 0, 1, nullptr, buffer, sizeof buffer);
                texts.push_back(text != nullptr ? text : "?");
            }
        }
    }
    return texts;
}

// The element of a power (no charge), or "" when it has none.
std::string ElementSymbol(const ScatteringPower& power)
{
    const AtomInfo* info = FindAtomInfo(power.GetSymbol().c_str());
    return info != nullptr && info->symbol != nullptr ? std::string(info->symbol) : std::string();
}

// The number of distinct copies of a position in the cell. A site held a
// hair off a special position (refined coordinates) still counts as on it.
int CopiesInCell(const SpaceGroup& group, float x, float y, float z)
{
    const QuorMatrix<float> all = group.GetSymmetricPositions(x, y, z, false, false, false);
    std::vector<long> kept;
    for (long r = 0; r < all.rows(); ++r) {
        bool seen = false;
        for (long k : kept) {
            bool same = true;
            for (int i = 0; i < 3 && same; ++i) {
                const double d = static_cast<double>(all(r, i)) - all(k, i);
                same = std::fabs(d - std::round(d)) < 1e-4;
            }
            if (same) {
                seen = true;
                break;
            }
        }
        if (!seen) kept.push_back(r);
    }
    return static_cast<int>(kept.size());
}

long Gcd(long a, long b) { return b == 0 ? a : Gcd(b, a % b); }

// A count in a formula: nothing for 1, else at most four decimals without
// trailing zeros.
std::string FormulaCount(double n)
{
    if (std::fabs(n - 1) < 5e-5) return std::string();
    std::string text = Fixed(n, 4);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// Hill order, as CIF asks: with carbon, C then H then the others
// alphabetically; without, all alphabetically.
std::string HillFormula(const std::map<std::string, double>& counts)
{
    std::vector<std::string> order;
    const bool carbon = counts.count("C") != 0;
    if (carbon) {
        order.push_back("C");
        if (counts.count("H") != 0) order.push_back("H");
    }
    for (const auto& entry : counts)
        if (!carbon || (entry.first != "C" && entry.first != "H")) order.push_back(entry.first);
    std::string formula;
    for (const std::string& element : order) {
        if (!formula.empty()) formula += ' ';
        formula += element + FormulaCount(counts.at(element));
    }
    return formula;
}

// The content of the cell per element (atom sites and the atoms of shells,
// weighted by occupancy) per formula unit, Z being the greatest common
// divisor of the sites' multiplicities: the usual Z of ionic and molecular
// structures alike (a common factor of the element counts alone would turn
// C6H6 into CH and K3C60 into C20K). Hill order; "?" without atoms.
std::string FormulaSum(const ScatteringComponentList& list, const SpaceGroup& group)
{
    std::map<std::string, double> cell;
    long z = 0;
    for (int k = 0; k < list.GetComponentCount(); ++k) {
        const ScatteringComponent& comp = list(k);
        if (comp.mpScattPow == nullptr) continue;
        std::string element;
        double atoms = 1;
        if (dynamic_cast<const ScatteringPowerAtom*>(comp.mpScattPow) != nullptr) {
            element = ElementSymbol(*comp.mpScattPow);
        } else if (const auto* shell = dynamic_cast<const ScatteringPowerFullerene*>(comp.mpScattPow)) {
            element = ElementSymbol(shell->GetAtomScatteringPower());
            atoms = std::round(shell->GetAtomCount());
        }
        if (element.empty() || !std::isfinite(comp.mOccupancy)) continue;
        const int copies = CopiesInCell(group, comp.mX, comp.mY, comp.mZ);
        const double n = atoms * comp.mOccupancy * copies;
        if (n <= 0) continue;
        cell[element] += n;
        z = Gcd(copies, z);
    }
    for (auto it = cell.begin(); it != cell.end();) it = it->second < 5e-5 ? cell.erase(it) : std::next(it);
    if (cell.empty() || z <= 0) return "?";
    for (auto& entry : cell) entry.second /= static_cast<double>(z);
    return Value(HillFormula(cell));
}

std::string Trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

void Crystal::WriteCIF(std::ostream& os) const
{
    // Brings the scatterers' own lists (and the fragments' coordinates) up to date.
    GetComponentList();

    os << "data_" << BlockCode(GetName()) << "\n";
    os << "# Written by Kestrix on " << FormatUtcNow("%Y-%m-%d %H:%M:%S UTC") << "\n\n";
    os << "_chemical_formula_sum " << FormulaSum(GetComponentList(), mSpaceGroup) << "\n\n";

    const double a = LatticePar(0), b = LatticePar(1), c = LatticePar(2);
    const double alpha = LatticePar(3), beta = LatticePar(4), gamma = LatticePar(5);
    const double ca = std::cos(alpha), cb = std::cos(beta), cg = std::cos(gamma);
    const double volume2 = 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg;
    const double volume = a * b * c * std::sqrt(volume2 > 0 ? volume2 : 0);
    os << "_cell_length_a    " << Fixed(a, 5) << "\n";
    os << "_cell_length_b    " << Fixed(b, 5) << "\n";
    os << "_cell_length_c    " << Fixed(c, 5) << "\n";
    os << "_cell_angle_alpha " << Fixed(alpha * kRadToDeg, 5) << "\n";
    os << "_cell_angle_beta  " << Fixed(beta * kRadToDeg, 5) << "\n";
    os << "_cell_angle_gamma " << Fixed(gamma * kRadToDeg, 5) << "\n";
    os << "_cell_volume      " << Fixed(volume, 4) << "\n\n";

    // A group outside the table was given by its Hall symbol, which stays its
    // only name; the operations below describe it completely.
    const SgEntry& entry = mSpaceGroup.GetSymbolEntry();
    if (entry.SgNumber > 0 && entry.hm != nullptr) {
        std::string hm = entry.hm;
        if (entry.extensionChar != 0) hm += std::string(":") + static_cast<char>(entry.extensionChar);
        os << "_space_group_name_H-M_alt  " << Value(hm) << "\n";
        os << "_space_group_name_Hall     " << Value(Trimmed(entry.hall != nullptr ? entry.hall : "")) << "\n";
        os << "_space_group_IT_number     " << Integer(entry.SgNumber) << "\n";
    } else {
        os << "_space_group_name_H-M_alt  ?\n";
        os << "_space_group_name_Hall     " << Value(Trimmed(mSpaceGroup.GetName())) << "\n";
        os << "_space_group_IT_number     ?\n";
    }
    os << "\nloop_\n_space_group_symop_id\n_space_group_symop_operation_xyz\n";
    const std::vector<std::string> operations = OperationTexts(mSpaceGroup.GetSgOps());
    for (std::size_t i = 0; i < operations.size(); ++i) os << Integer(static_cast<long>(i + 1)) << " " << operations[i] << "\n";

    // Atom sites in scatterer order; shells are described after them.
    LabelMaker labels;
    std::vector<std::string> sites, shells;
    for (long s = 0; s < mScattererRegistry.GetCount(); ++s) {
        const Scatterer& scatterer = mScattererRegistry.GetByIndex(s);
        const ScatteringComponentList& own = scatterer.GetComponentList();
        for (int k = 0; k < own.GetComponentCount(); ++k) {
            const ScatteringComponent& comp = own(k);
            // A dummy atom scatters nothing.
            if (comp.mpScattPow == nullptr) continue;
            const ScatteringPower& power = *comp.mpScattPow;
            const std::string position = Coordinate(comp.mX) + " " + Coordinate(comp.mY) + " " + Coordinate(comp.mZ);
            if (dynamic_cast<const ScatteringPowerAtom*>(&power) == nullptr) {
                std::string shell = "# " + OneLine(scatterer.GetComponentName(k)) + ": ";
                if (const auto* fullerene = dynamic_cast<const ScatteringPowerFullerene*>(&power))
                    shell += "fullerene-like shell " + OneLine(power.GetName()) + " of " +
                             Integer(std::lround(fullerene->GetAtomCount())) + " " +
                             TypeSymbol(fullerene->GetAtomScatteringPower()) + " atoms, radius " +
                             Fixed(fullerene->GetRadius(), 4) + " A";
                else
                    shell += "scattering power " + OneLine(power.GetName()) + " (" + power.GetClassName() + ")";
                shell += ", centred at " + position + ", occupancy " + Fixed(comp.mOccupancy, 6) +
                         ", not an atom site";
                shells.push_back(shell);
                continue;
            }
            const std::string type = TypeSymbol(power);
            sites.push_back(labels.Make(scatterer.GetComponentName(k), type) + " " + Value(type) + " " + position + " " +
                            Fixed(comp.mOccupancy, 6) + " " + Fixed(power.GetBiso(), 4) + " Biso");
        }
    }
    os << "\n";
    // A loop without values is not valid CIF.
    if (sites.empty()) {
        os << "# no atom sites\n";
    } else {
        os << "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
              "_atom_site_fract_z\n_atom_site_occupancy\n_atom_site_B_iso_or_equiv\n_atom_site_adp_type\n";
        for (const std::string& site : sites) os << site << "\n";
    }
    if (!shells.empty()) {
        os << "\n";
        for (const std::string& shell : shells) os << shell << "\n";
    }
}

} // namespace Kestrix
