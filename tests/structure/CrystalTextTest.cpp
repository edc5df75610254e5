// The crystal's text description and its table of minimal distances, to the
// character.
#include "structure/Crystal.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "structure/Atom.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZPolyhedron.h"

namespace Kestrix {
namespace {

// Builds small crystals and compares the text they write, spacing and decimals included, with
// expected strings. Each test sets the cell and group, adds scattering powers and then the
// scatterers that refer to them, and reads the result through a string stream. Short outputs are
// compared whole; longer ones are split into lines and checked at fixed indices, which depend on
// the number of components and on the length of the legend. The tests share no crystal, so each
// can run alone.
constexpr float kPi = 3.14159265358979f;

// Spelling, double spaces and trailing spaces are part of the expected output, so tidying them
// here breaks the comparisons. The text adds eight lines, the first and last of them empty,
// between the last component and the total.
const std::string kLegend =
    "\n"
    "Occupancy = occ * dyn, where:\n"
    "        - occ is the 'real' occupancy\n"
    "        - dyn is the dynamical occupancy correction, indicating  either\n"
    "          an atom on a special position, or several identical atoms \n"
    "          overlapping (dyn=0.5 -> atom on a symetry plane / 2fold axis..\n"
    "                               -> OR 2 atoms strictly overlapping)\n"
    "\n";

std::string Text(const Crystal& crystal)
{
    std::ostringstream os;
    crystal.WriteText(os);
    return os.str();
}

// A final newline adds no extra entry, but an empty line before it does: text ending in "\n\n"
// gives one empty last string.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    return lines;
}

// An iron atom Fe1 (power "Fe", Biso 0.5) in a crystal of the given group.
struct IronCrystal {
    explicit IronCrystal(const std::string& group, float x, float y, float z)
    {
        // Angles go in as radians and are printed in degrees, so 2 * kPi / 3 appears as 120.00000.
        crystal.Init(10, 11, 12, kPi / 2, kPi / 2, 2 * kPi / 3, group, "Fe test");
        iron = new ScatteringPowerAtom("Fe", "Fe", 0.5f);
        crystal.AddScatteringPower(iron);
        // The atom keeps referring to the power made above. Both are handed to the crystal as raw
        // pointers and are not deleted here.
        crystal.AddScatterer(new Atom(x, y, z, "Fe1", iron));
    }
    Crystal crystal;
    ScatteringPowerAtom* iron = nullptr;
};

TEST(CrystalTextTest, OneAtomInP1)
{
    IronCrystal c("P1", 0.25f, 0.5f, 0.0f);
    // The adjacent literals join first; the + then works because kLegend is a std::string.
    const std::string expected =
        "crystal : Fe test(P1)\n"
        "    Cell dimensions : 10.00000   11.00000   12.00000   90.00000   90.00000   120.00000 \n"
        "List of scattering components (atoms): 1\n"
        "Fe1              at :  0.2500  0.5000  0.0000 , Occup=1.0000  * 1.0000  ,ScattPow:Fe              , "
        "Biso=    0.5000 \n" +
        kLegend + " Total number of components (atoms) in one unit cell : 1.0000\n\n";
    EXPECT_EQ(Text(c.crystal), expected);
}

TEST(CrystalTextTest, AtomOnTheInversionCentre)
{
    // Two symmetric positions x occupancy 1 x correction 0.5.
    IronCrystal c("P-1", 0.0f, 0.0f, 0.0f);
    const std::vector<std::string> lines = Lines(Text(c.crystal));
    // Three heading lines, one component, eight legend lines, the total and an empty line make 14.
    // The assertion stops the test before a shorter result could be indexed out of range.
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "crystal : Fe test(P-1)");
    EXPECT_EQ(lines[3], "Fe1              at :  0.0000  0.0000  0.0000 , Occup=1.0000  * 0.5000  ,ScattPow:Fe              "
                        ", Biso=    0.5000 ");
    EXPECT_EQ(lines[12], " Total number of components (atoms) in one unit cell : 1.0000");
    EXPECT_EQ(lines[13], "");
}

TEST(CrystalTextTest, EmptyCrystal)
{
    Crystal crystal;
    crystal.Init(5, 6, 7, kPi / 2, kPi / 2, kPi / 2, "P1", "empty");
    // Without components the total keeps the cell's five decimals.
    EXPECT_EQ(Text(crystal), "crystal : empty(P1)\n"
                             "    Cell dimensions :  5.00000    6.00000    7.00000   90.00000   90.00000   90.00000 \n"
                             "List of scattering components (atoms): 0\n" +
                                 kLegend + " Total number of components (atoms) in one unit cell : 0.00000\n\n");

    std::ostringstream os;
    crystal.PrintMinDistanceTable(0.05f, os);
    // With no components the header is just the 15 blanks above the row names, and no rows follow.
    EXPECT_EQ(os.str(), "Table of minimal distances between all components (atoms)\n" + std::string(15, ' ') + "\n");
}

TEST(CrystalTextTest, FragmentComponentsAndDummyAtom)
{
    Crystal crystal;
    crystal.Init(10, 10, 10, kPi / 2, kPi / 2, kPi / 2, "P1", "mixed");
    auto* iron = new ScatteringPowerAtom("Fe", "Fe", 0.5f);
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.25f);
    crystal.AddScatteringPower(iron);
    crystal.AddScatteringPower(oxygen);
    // The polyhedron expands into five components, the centre T_Fe and the corners T_O1 to T_O4,
    // so with the dummy atom the list has six.
    crystal.AddScatterer(new ZPolyhedron(0, crystal, 0.5f, 0.5f, 0.5f, "T", iron, oxygen, 2.0f, 1, 0, 0, 0));
    // A dummy atom has a position but no power: its line says so.
    crystal.AddScatterer(new Atom(0.1f, 0.2f, 0.3f, "Q", nullptr));

    const std::vector<std::string> lines = Lines(Text(crystal));
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[2], "List of scattering components (atoms): 6");
    // The first 45 characters end after the third coordinate, leaving the occupancy out of this
    // check.
    EXPECT_EQ(lines[3].substr(0, 45), "T_Fe             at :  0.5000  0.5000  0.5000");
    const char* corners[] = {"T_O1", "T_O2", "T_O3", "T_O4"};
    for (int k = 0; k < 4; ++k) {
        // Names are padded to 16 characters, with one more blank before the position.
        EXPECT_EQ(lines[4 + k].substr(0, 17), (corners[k] + std::string(12, ' ')).substr(0, 16) + " ");
        EXPECT_NE(lines[4 + k].find(",ScattPow:O               , Biso=    1.2500 "), std::string::npos) << lines[4 + k];
    }
    EXPECT_EQ(lines[8], "Q                at :  0.1000  0.2000  0.3000 , Occup=0.0000  * 1.0000  ,ScattPow:DUMMY!          ");
    // Each of the five powered atoms counts 1; the dummy, with occupancy 0, adds nothing.
    EXPECT_EQ(lines[17], " Total number of components (atoms) in one unit cell : 5.0000");
}

TEST(CrystalTextTest, MinDistanceTable)
{
    Crystal crystal;
    crystal.Init(10, 10, 10, kPi / 2, kPi / 2, kPi / 2, "P1", "pair");
    auto* iron = new ScatteringPowerAtom("Fe", "Fe", 0.5f);
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
    crystal.AddScatteringPower(iron);
    crystal.AddScatteringPower(oxygen);
    crystal.AddScatterer(new Atom(0, 0, 0, "Fe1", iron));
    crystal.AddScatterer(new Atom(0.2f, 0, 0, "O1", oxygen));
    crystal.AddScatterer(new Atom(0.5f, 0.5f, 0.35f, "O2long", oxygen));

    std::ostringstream os;
    // In this cubic cell of edge 10, Fe1 to O1 is 0.2 * 10 = 2.000. O1 to O2long differs by 3, 5
    // and 3.5, giving sqrt(46.25) = 6.801. The table is symmetric with a zero diagonal.
    crystal.PrintMinDistanceTable(0.05f, os);
    // Names are cut to 7 characters in the header, to 14 at the rows; the
    // values start one column left of the names above them.
    EXPECT_EQ(os.str(), "Table of minimal distances between all components (atoms)\n"
                        "               Fe1    O1     O2long \n"
                        "Fe1            0.000  2.000  7.890 \n"
                        "O1             2.000  0.000  6.801 \n"
                        "O2long         7.890  6.801  0.000 \n");
}

} // namespace
} // namespace Kestrix
