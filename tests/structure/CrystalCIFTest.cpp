// The crystal as a CIF file: what it holds, to the token, and what an
// independent reader (gemmi) makes of it.
#include "structure/Crystal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "structure/Atom.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ScatteringPowerFullerene.h"
#include "structure/ZPolyhedron.h"
#include "structure/ZScatterer.h"
#include "tables/spacegroup/sgsymbols.h"
#include "tests/structure/CIFCheckSupport.h"
#include "tests/support/CoutCapture.h"

namespace KestrixTest {
namespace {

using namespace Kestrix;

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180;

std::string CIFText(const Crystal& crystal)
{
    std::ostringstream os;
    crystal.WriteCIF(os);
    return os.str();
}

std::vector<std::vector<std::string>> AtomRows(const std::string& cif)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream is(cif);
    std::string line;
    while (std::getline(is, line) && line != "_atom_site_adp_type") {
    }
    while (std::getline(is, line) && !line.empty() && line[0] != '#') {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        rows.push_back(row);
    }
    return rows;
}

std::string Line(const std::string& cif, const std::string& tag)
{
    std::istringstream is(cif);
    for (std::string line; std::getline(is, line);)
        if (line.compare(0, tag.size() + 1, tag + " ") == 0) return line;
    return "";
}

std::string Fixed(double v, int decimals)
{
    std::ostringstream os;
    os << std::fixed;
    os.precision(decimals);
    os << v;
    return os.str();
}

// The manifest lines of one crystal's file: block, constrained cell,
// operation count and, with sites, our own expansion of every atom row.
std::string Manifest(const Crystal& crystal, const std::string& file, const std::string& block, bool sites)
{
    std::ostringstream m;
    m.precision(9);
    m << "cif " << file << "\nblock " << block << "\ncell";
    for (int i = 0; i < 6; ++i) m << " " << (i < 3 ? crystal.LatticePar(i) : crystal.LatticePar(i) / kDeg);
    m << "\nops " << crystal.GetSpaceGroup().GetSymmetricCount(false, false) << "\n";
    if (sites) {
        const ScatteringComponentList& list = crystal.GetComponentList();
        for (int c = 0; c < list.GetComponentCount(); ++c) {
            if (list(c).mpScattPow == nullptr) continue;
            const QuorMatrix<float> copies =
                crystal.GetSpaceGroup().GetSymmetricPositions(list(c).mX, list(c).mY, list(c).mZ, false, false, true);
            for (long r = 0; r < copies.rows(); ++r)
                m << "site " << copies(r, 0) << " " << copies(r, 1) << " " << copies(r, 2) << "\n";
        }
    }
    return m.str();
}

void ExpectCheckerAgrees(const std::string& manifestText, const std::string& manifestFile)
{
    {
        std::ofstream os(manifestFile);
        os << manifestText;
    }
    std::string output;
    EXPECT_EQ(RunCIFChecker(manifestFile, output), 0) << output;
}

// Every setting of the symbol table with one atom in a general position:
// gemmi finds the same cell, builds the same group from the operations loop
// as from the written name and Hall symbol, and expands the atom to the
// copies our own expansion gives.
TEST(CrystalCIF, EverySettingOfTheTableReadsBackWithTheSameCellOperationsAndAtoms)
{
    CoutCapture quiet; // the space group describes itself at every change
    Crystal crystal;
    auto* power = new ScatteringPowerAtom("Zn", "Zn", 0.8f);
    crystal.AddScatteringPower(power);
    // No copy comes within 0.5 A of another in any of the groups, so that
    // gemmi's expansion (which merges copies closer than 0.4 A) keeps them all.
    crystal.AddScatterer(new Atom(0.3139f, 0.108f, 0.5419f, "Zn1", power));

    std::string manifest;
    int settings = 0;
    for (int r = 0; r < SgTableRowCount; ++r) {
        const SgTableRow& row = SgMainTable[r];
        const int halls = SgRowHallCount(row);
        for (int which = 0; which < halls; ++which) {
            std::string symbol = row.hm;
            if (halls == 2) symbol += std::string(":") + (row.hm[0] == 'R' ? "HR"[which] : "12"[which]);
            crystal.Init(7.1f, 8.3f, 9.7f, 82 * kDeg, 97 * kDeg, 103 * kDeg, symbol, "setting");
            ASSERT_STREQ(crystal.GetSpaceGroup().GetSymbolEntry().hall, SgRowHall(row, which)) << symbol;
            const std::string file = "setting" + std::to_string(settings++) + ".cif";
            WriteCIFFile(crystal, file);
            manifest += Manifest(crystal, file, "setting", true) + "end\n";
        }
    }
    EXPECT_EQ(settings, 530);

    // A group outside the table is named by its Hall symbol alone.
    crystal.Init(7.1f, 8.3f, 9.7f, 90 * kDeg, 90 * kDeg, 90 * kDeg, "P 2 2 (0 0 1)", "setting");
    ASSERT_EQ(crystal.GetSpaceGroup().GetSgNumber(), 0);
    const std::string cif = CIFText(crystal);
    EXPECT_EQ(Line(cif, "_space_group_name_H-M_alt"), "_space_group_name_H-M_alt  ?");
    EXPECT_EQ(Line(cif, "_space_group_name_Hall"), "_space_group_name_Hall     'P 2 2 (0 0 1)'");
    WriteCIFFile(crystal, "unlisted.cif");
    manifest += Manifest(crystal, "unlisted.cif", "setting", true) + "end\n";

    ExpectCheckerAgrees(manifest, "settings.txt");
}

// An atom on a special position, a Z-matrix fragment with a dummy row, a
// polyhedron outside the cell and a dummy atom: one row per component that
// scatters, in scatterer order, named after it, at its position brought into
// the cell, with the occupancy the structure factors use.
TEST(CrystalCIF, AtomSitesAreTheScatteringComponentsWithoutDummies)
{
    CoutCapture quiet;
    Crystal crystal;
    // b long enough that no atom but those put on them comes near the mirrors.
    crystal.Init(8.482f, 12.0f, 6.959f, 90 * kDeg, 90 * kDeg, 90 * kDeg, "P n m a", "mixed");
    auto* lead = new ScatteringPowerAtom("Pb", "Pb", 1.4f);
    auto* sulphur = new ScatteringPowerAtom("S", "S", 0.6f);
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.3f);
    auto* carbon = new ScatteringPowerAtom("C", "C", 2.0f);
    for (ScatteringPower* p : {static_cast<ScatteringPower*>(lead), static_cast<ScatteringPower*>(sulphur),
                               static_cast<ScatteringPower*>(oxygen), static_cast<ScatteringPower*>(carbon)})
        crystal.AddScatteringPower(p);

    auto* pb = new Atom(0.1879f, 0.25f, 0.1671f, "Pb1", lead); // on the mirror
    pb->Init(0.1879f, 0.25f, 0.1671f, "Pb1", lead, 0.75f);
    crystal.AddScatterer(pb);
    auto* fragment = new ZScatterer("frag", crystal, 0.37f, 0.0f, 0.61f, 0, 0, 0);
    fragment->AddAtom("C1", carbon, 0, 0, 0, 0, 0, 0, 0.5f);
    fragment->AddAtom("X", nullptr, 0, 1.0f, 0, 0, 0, 0, 1.0f);
    fragment->AddAtom("C2", carbon, 1, 1.2f, 0, 100 * kDeg, 0, 0, 1.0f);
    crystal.AddScatterer(fragment);
    crystal.AddScatterer(new ZPolyhedron(0, crystal, 1.2f, -0.5f, 0.05f, "SO4", sulphur, oxygen, 1.48f, 1, 0.3f, 0.2f,
                                         0.1f));
    crystal.AddScatterer(new Atom(0.3f, 0.3f, 0.3f, "Q", nullptr));
    crystal.AddScatterer(new Atom(0.0f, 0.9999999f, -1e-8f, "Pb1", lead)); // a repeated name

    const std::string cif = CIFText(crystal);
    const std::vector<std::vector<std::string>> rows = AtomRows(cif);
    const std::vector<std::string> labels = {"Pb1", "C1", "C2", "SO4_S", "SO4_O1", "SO4_O2", "SO4_O3", "SO4_O4",
                                             "Pb1_2"};
    const std::vector<std::string> types = {"Pb", "C", "C", "S", "O", "O", "O", "O", "Pb"};
    const std::vector<float> occupancies = {0.75f, 0.5f, 1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(rows.size(), labels.size()) << cif;
    EXPECT_EQ(cif.find(" X "), std::string::npos);
    EXPECT_EQ(cif.find("Q "), std::string::npos);

    // The positions the structure factors use, dummies left out.
    std::vector<const ScatteringComponent*> components;
    const ScatteringComponentList& list = crystal.GetComponentList();
    for (int c = 0; c < list.GetComponentCount(); ++c)
        if (list(c).mpScattPow != nullptr) components.push_back(&list(c));
    ASSERT_EQ(components.size(), labels.size());

    std::string manifest = Manifest(crystal, "mixed.cif", "mixed", true);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 8u) << i;
        EXPECT_EQ(rows[i][0], labels[i]);
        EXPECT_EQ(rows[i][1], types[i]);
        const float xyz[3] = {components[i]->mX, components[i]->mY, components[i]->mZ};
        for (int k = 0; k < 3; ++k) {
            const double v = std::stod(rows[i][2 + k]);
            EXPECT_GE(v, 0.0) << labels[i];
            EXPECT_LT(v, 1.0) << labels[i];
            const double d = v - xyz[k];
            EXPECT_NEAR(d - std::round(d), 0.0, 1e-6) << labels[i] << " " << k;
        }
        EXPECT_EQ(rows[i][5], Fixed(occupancies[i], 6)) << labels[i];
        EXPECT_EQ(rows[i][6], Fixed(components[i]->mpScattPow->GetBiso(), 4)) << labels[i];
        EXPECT_EQ(rows[i][7], "Biso");
        manifest += "atom " + rows[i][0] + " " + rows[i][1] + " " + rows[i][2] + " " + rows[i][3] + " " + rows[i][4] +
                    " " + rows[i][5] + " " + rows[i][6] + "\n";
    }
    // The nearly-one and negative-zero coordinates of the last atom.
    EXPECT_EQ(rows[8][2] + " " + rows[8][3] + " " + rows[8][4], "0.000000 0.000000 0.000000");

    WriteCIFFile(crystal, "mixed.cif");
    ExpectCheckerAgrees(manifest + "end\n", "mixed.txt");
}

// The header: block code, the program and date comment, the cell with its
// volume, the group's names and every operation, all in the C locale.
TEST(CrystalCIF, HeaderHoldsTheCellAndTheGroupInTheCLocale)
{
    CoutCapture quiet;
    Crystal crystal;
    crystal.Init(4.9160f, 4.9160f, 5.4054f, 90 * kDeg, 90 * kDeg, 120 * kDeg, "P 32 2 1", "quartz");

    // Decimal commas everywhere around the writer must not reach the file.
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    std::ostringstream os;
    os.imbue(std::locale(std::locale::classic(), new Comma));
    crystal.WriteCIF(os);
    std::locale::global(previous);
    const std::string cif = os.str();

    EXPECT_EQ(cif.compare(0, 13, "data_quartz\n#"), 0) << cif;
    EXPECT_NE(cif.find("# Written by Kestrix on 20"), std::string::npos);
    EXPECT_EQ(Line(cif, "_cell_length_a"), "_cell_length_a    4.91600");
    EXPECT_EQ(Line(cif, "_cell_length_c"), "_cell_length_c    5.40540");
    EXPECT_EQ(Line(cif, "_cell_angle_alpha"), "_cell_angle_alpha 90.00000");
    EXPECT_EQ(Line(cif, "_cell_angle_gamma"), "_cell_angle_gamma 120.00000");
    // a^2 c sin(120 deg)
    EXPECT_EQ(Line(cif, "_cell_volume"), "_cell_volume      113.1311");
    EXPECT_EQ(Line(cif, "_space_group_name_H-M_alt"), "_space_group_name_H-M_alt  'P 32 2 1'");
    EXPECT_EQ(Line(cif, "_space_group_name_Hall"), "_space_group_name_Hall     'P 32 2\"'");
    EXPECT_EQ(Line(cif, "_space_group_IT_number"), "_space_group_IT_number     154");
    const char* operations[] = {"1 x,y,z", "2 -y,x-y,z+2/3", "3 -x+y,-x,z+1/3", "4 y,x,-z", "5 -x,-x+y,-z+2/3",
                                "6 x-y,-y,-z+1/3"};
    for (const char* op : operations)
        EXPECT_NE(cif.find(std::string("\n") + op + "\n"), std::string::npos) << op << "\n" << cif;
    EXPECT_EQ(cif.find("\n7 "), std::string::npos);
    // Without atoms there is no (empty, invalid) atom loop.
    EXPECT_EQ(cif.find("_atom_site_label"), std::string::npos);
    EXPECT_NE(cif.find("# no atom sites"), std::string::npos);

    // Origin choices and axes are named, so that a reader going by the name
    // takes the right setting.
    const struct {
        const char* symbol;
        const char* name;
        const char* hall;
    } settings[] = {{"F d -3 m", "'F d -3 m:1'", "'F 4d 2 3 -1d'"},
                    {"F d -3 m:2", "'F d -3 m:2'", "'-F 4vw 2vw 3'"},
                    {"R -3 c", "'R -3 c:H'", "'-R 3 2\"c'"},
                    {"R -3 c:R", "'R -3 c:R'", "'-P 3* 2n'"},
                    {"P 21/c", "'P 1 21/c 1'", "-P_2ybc"}};
    for (const auto& s : settings) {
        crystal.Init(10, 10, 10, 90 * kDeg, 90 * kDeg, 90 * kDeg, s.symbol, "quartz");
        const std::string text = CIFText(crystal);
        EXPECT_EQ(Line(text, "_space_group_name_H-M_alt"), std::string("_space_group_name_H-M_alt  ") + s.name);
        std::string hall = s.hall;
        if (hall == "-P_2ybc") hall = "'-P 2ybc'";
        EXPECT_EQ(Line(text, "_space_group_name_Hall"), "_space_group_name_Hall     " + hall);
    }
    // Centring and inversion: 48 x 4 x 2 rows, the inversion images last.
    crystal.Init(10, 10, 10, 90 * kDeg, 90 * kDeg, 90 * kDeg, "F d -3 m", "quartz");
    const std::string fd3m = CIFText(crystal);
    EXPECT_NE(fd3m.find("\n192 "), std::string::npos);
    EXPECT_EQ(fd3m.find("\n193 "), std::string::npos);
    EXPECT_NE(fd3m.find("\n97 -x+1/4,-y+1/4,-z+1/4\n"), std::string::npos) << fd3m;
}

// A name with blanks, quotes and other characters makes a valid block code;
// labels become plain tokens, unique within the block.
TEST(CrystalCIF, NamesBecomeValidBlockCodesAndLabels)
{
    CoutCapture quiet;
    const struct {
        std::string name;
        std::string block;
    } cases[] = {
        {"PbSO4", "PbSO4"},
        {"my 'odd' \"crystal\" #1", "my__odd___crystal___1"},
        {"", "crystal"},
        {"tab\tand\nline", "tab_and_line"},
        {std::string(100, 'a'), std::string(75, 'a')},
    };
    std::string manifest;
    int n = 0;
    for (const auto& c : cases) {
        Crystal crystal;
        crystal.Init(5, 6, 7, 90 * kDeg, 90 * kDeg, 90 * kDeg, "P m m m", c.name);
        auto* oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
        crystal.AddScatteringPower(oxygen);
        crystal.AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "O 1 'a'", oxygen));
        crystal.AddScatterer(new Atom(0.2f, 0.2f, 0.3f, "_x", oxygen));
        crystal.AddScatterer(new Atom(0.3f, 0.2f, 0.3f, "O_1__a_", oxygen));
        crystal.AddScatterer(new Atom(0.4f, 0.2f, 0.3f, "O 1 'a'", oxygen));
        const std::string cif = CIFText(crystal);
        EXPECT_EQ(cif.substr(0, cif.find('\n')), "data_" + c.block);
        const std::vector<std::vector<std::string>> rows = AtomRows(cif);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows[0][0], "O_1__a_");
        EXPECT_EQ(rows[1][0], "O_x");
        EXPECT_EQ(rows[2][0], "O_1__a__2");
        EXPECT_EQ(rows[3][0], "O_1__a__3");
        const std::string file = "named" + std::to_string(n++) + ".cif";
        WriteCIFFile(crystal, file);
        manifest += Manifest(crystal, file, c.block, false) + "end\n";
    }
    ExpectCheckerAgrees(manifest, "named.txt");
}

// Type symbols as readers expect them; a fullerene-like shell is no atom and
// is described in a comment with its radius.
TEST(CrystalCIF, TypeSymbolsAndShells)
{
    CoutCapture quiet;
    Crystal crystal;
    crystal.Init(14.2f, 14.2f, 14.2f, 90 * kDeg, 90 * kDeg, 90 * kDeg, "F m -3 m", "C60");
    const struct {
        const char* symbol;
        const char* type;
    } symbols[] = {{"Fe2+", "Fe2+"}, {"fe3+", "Fe3+"}, {"O2-", "O2-"}, {"Na+", "Na1+"}, {"CL", "Cl"}};
    float x = 0.05f;
    for (const auto& s : symbols) {
        auto* power = new ScatteringPowerAtom(s.symbol, s.symbol, 1.0f);
        crystal.AddScatteringPower(power);
        crystal.AddScatterer(new Atom(x, 0.11f, 0.17f, "A", power));
        x += 0.05f;
    }
    auto* ball = new ScatteringPowerFullerene;
    crystal.AddScatteringPower(ball);
    crystal.AddScatterer(new Atom(0, 0, 0, "Ball", ball));

    const std::string cif = CIFText(crystal);
    const std::vector<std::vector<std::string>> rows = AtomRows(cif);
    ASSERT_EQ(rows.size(), 5u) << cif;
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][1], symbols[i].type);
    EXPECT_NE(cif.find("\n# Ball: fullerene-like shell C60 of 60 C atoms, radius 3.5600 A, centred at 0.000000 "
                       "0.000000 0.000000, occupancy 1.000000, not an atom site\n"),
              std::string::npos)
        << cif;
    EXPECT_EQ(cif.find("Ball C"), std::string::npos);

    WriteCIFFile(crystal, "c60.cif");
    ExpectCheckerAgrees(Manifest(crystal, "c60.cif", "C60", false) + "end\n", "c60.txt");
}

// The formula of the cell's content divided by Z (the greatest common
// divisor of whole counts), or of the asymmetric unit when the counts are
// not whole; Hill order (C, H, then alphabetical; all alphabetical without C).
TEST(CrystalCIF, FormulaSumIsTheContentPerFormulaUnitInHillOrder)
{
    CoutCapture quiet;
    struct Site {
        const char* symbol;
        float x, y, z, occupancy;
    };
    struct Case {
        const char* what;
        const char* group;
        std::vector<Site> sites;
        const char* formula;
    };
    const float hair = 0.25f + 2e-6f;
    const std::vector<Case> cases = {
        // PbSO4 (anglesite): four sites on the mirror, one general (Z = 4);
        // Pb held a hair off the mirror.
        {"anglesite", "P n m a",
         {{"Pb", 0.1879f, hair, 0.1671f, 1}, {"S", 0.0654f, 0.25f, 0.6841f, 1}, {"O", 0.9082f, 0.25f, 0.5954f, 1},
          {"O", 0.1935f, 0.25f, 0.5432f, 1}, {"O", 0.0811f, 0.0272f, 0.8086f, 1}},
         "'O4 Pb S'"},
        {"carbon first, then hydrogen", "P 21/c",
         {{"O", 0.2f, 0.4f, 0.1f, 1}, {"H", 0.11f, 0.21f, 0.31f, 1}, {"C", 0.1f, 0.2f, 0.3f, 1},
          {"H", 0.12f, 0.22f, 0.32f, 1}, {"C", 0.3f, 0.1f, 0.4f, 1}, {"H", 0.13f, 0.23f, 0.33f, 1},
          {"H", 0.14f, 0.24f, 0.34f, 1}},
         "'C2 H4 O'"},
        {"no carbon: hydrogen in the alphabet, ion charges dropped", "P -1",
         {{"Na1+", 0, 0, 0, 1}, {"O2-", 0.2f, 0.3f, 0.1f, 1}, {"H", 0.3f, 0.35f, 0.15f, 1}},
         "'H2 Na O2'"},
        {"a molecule whose counts share a factor: one per copy", "P 21/c",
         {{"C", 0.1f, 0.2f, 0.3f, 1}, {"C", 0.2f, 0.3f, 0.1f, 1}, {"H", 0.3f, 0.1f, 0.2f, 1},
          {"H", 0.15f, 0.35f, 0.25f, 1}},
         "'C2 H2'"},
        {"partly occupied", "P -1",
         {{"Fe2+", 0.1f, 0.2f, 0.3f, 0.5f}, {"O", 0.3f, 0.2f, 0.1f, 0.3f}, {"O", 0.4f, 0.1f, 0.2f, 1}},
         "'Fe0.5 O1.3'"},
        {"one element", "F m -3 m", {{"Cu", 0, 0, 0, 1}}, "Cu"},
        {"no atoms", "P 1", {}, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Crystal crystal;
        crystal.Init(8.482f, 5.398f, 6.959f, 90 * kDeg, 95 * kDeg, 90 * kDeg, c.group, "formula");
        int n = 0;
        for (const Site& site : c.sites) {
            auto* power = new ScatteringPowerAtom(site.symbol + std::to_string(n), site.symbol, 1.0f);
            crystal.AddScatteringPower(power);
            auto* atom = new Atom(site.x, site.y, site.z, "A" + std::to_string(++n), power);
            atom->Init(site.x, site.y, site.z, atom->GetName(), power, site.occupancy);
            crystal.AddScatterer(atom);
        }
        EXPECT_EQ(Line(CIFText(crystal), "_chemical_formula_sum"), std::string("_chemical_formula_sum ") + c.formula);
    }
}

// A shell counts its atoms: K3C60 (K on 8c and 4b, the ball on 4a) is
// K12 C240 in the cell.
TEST(CrystalCIF, FormulaSumCountsTheAtomsOfAShell)
{
    CoutCapture quiet;
    Crystal crystal;
    crystal.Init(14.24f, 14.24f, 14.24f, 90 * kDeg, 90 * kDeg, 90 * kDeg, "F m -3 m", "K3C60");
    auto* ball = new ScatteringPowerFullerene;
    auto* potassium = new ScatteringPowerAtom("K", "K1+", 1.0f);
    crystal.AddScatteringPower(ball);
    crystal.AddScatteringPower(potassium);
    crystal.AddScatterer(new Atom(0, 0, 0, "Ball", ball));
    crystal.AddScatterer(new Atom(0.25f, 0.25f, 0.25f, "K1", potassium));
    crystal.AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "K2", potassium));
    EXPECT_EQ(Line(CIFText(crystal), "_chemical_formula_sum"), "_chemical_formula_sum 'C60 K3'");
}

} // namespace
} // namespace KestrixTest
