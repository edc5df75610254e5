/*
 * Checks how a space group is built from a symbol and what it then answers: symmetry copies,
 * equivalent and absent reflections, the asymmetric unit box, and the texts it prints or sends.
 * The fixture redirects both user messages and standard output while a test runs, so expectations
 * can be made on either, and a test that looks at a particular listing first empties the capture.
 * Refusals are checked for leaving the earlier group in force and for giving the parser's reason,
 * also from two threads at once. Box results are compared with a brute-force search written here,
 * and the last test builds every setting in the symbol table.
 */
#include "structure/SpaceGroup.h"

#include "framework/KestrixException.h"
#include "tables/spacegroup/sgsymbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <iostream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Kestrix {
namespace {

// The hook is a free function without access to the fixture, so it reaches the running test's
// vector through this pointer, which is null between tests.
std::vector<std::string>* gCaptured = nullptr;
void CaptureMessage(const std::string& text) { gCaptured->push_back(text); }

// Collects the user messages and keeps the listings of the group off the test output.
class SpaceGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pointer is set before the hook is installed, so no message can arrive while it is
        // still null.
        gCaptured = &messages;
        previousHook = gUserMessageHook;
        gUserMessageHook = &CaptureMessage;
        ::testing::internal::CaptureStdout();
    }
    void TearDown() override
    {
        ::testing::internal::GetCapturedStdout();
        // Undone in the reverse order of SetUp: the hook goes back first, then the pointer it used
        // is cleared.
        gUserMessageHook = previousHook;
        gCaptured = nullptr;
    }
    // Standard output since the last call.
    std::string Output()
    {
        // Reading the capture also ends it, so a new one is started before returning. Calling this
        // and ignoring the result is how tests discard the listing of a group they are not
        // interested in.
        const std::string out = ::testing::internal::GetCapturedStdout();
        ::testing::internal::CaptureStdout();
        return out;
    }
    SpaceGroup Make(const std::string& symbol)
    {
        SpaceGroup sg;
        // ASSERT_TRUE cannot be used in a function that returns a value. After a refusal the test
        // therefore goes on with the P1 group of the default constructor, and its later
        // expectations may fail too.
        EXPECT_TRUE(sg.ChangeSymbol(symbol)) << symbol;
        return sg;
    }

    // Filled through gCaptured. Constructing a SpaceGroup already adds messages, so tests that
    // compare the whole list clear it first or build nothing else.
    std::vector<std::string> messages;
    UserMessageHook previousHook = nullptr;
};

// Compares one row of a position, translation or hkl matrix; the row number matters, so callers
// also pin the order of the rows.
void ExpectRow(const QuorMatrix<float>& m, int row, float a, float b, float c, const char* what)
{
    EXPECT_NEAR(m(row, 0), a, 1e-6) << what << " row " << row;
    EXPECT_NEAR(m(row, 1), b, 1e-6) << what << " row " << row;
    EXPECT_NEAR(m(row, 2), c, 1e-6) << what << " row " << row;
}

TEST_F(SpaceGroupTest, DefaultIsP1)
{
    SpaceGroup sg;
    EXPECT_EQ(sg.GetName(), "P1");
    EXPECT_EQ(sg.GetSgNumber(), 1);
    EXPECT_EQ(sg.GetSgOps().nRTMx, 1);
    EXPECT_EQ(sg.GetTranslationCount(), 1);
    EXPECT_FALSE(sg.IsCentrosymmetric());
    // True although P1 has no inversion centre, so this answer means something only together with
    // IsCentrosymmetric.
    EXPECT_TRUE(sg.IsInversionAtOrigin());
    EXPECT_EQ(sg.GetUniqueAxis(), 0);
    EXPECT_EQ(sg.GetAsymmetricUnit().GetXMax(), 1.f);
    EXPECT_EQ(sg.GetAsymmetricUnit().GetYMax(), 1.f);
    EXPECT_EQ(sg.GetAsymmetricUnit().GetZMax(), 1.f);
    EXPECT_EQ(messages, (std::vector<std::string>{"Initializing spacegroup: P1", "Initializing spacegroup: P1... Done"}));
}

TEST_F(SpaceGroupTest, P21c)
{
    SpaceGroup sg = Make("P 21/c");
    EXPECT_EQ(sg.GetName(), "P 21/c");
    EXPECT_EQ(sg.GetSgNumber(), 14);
    EXPECT_STREQ(sg.GetSymbolEntry().hall, "-P 2ybc");
    EXPECT_EQ(sg.GetUniqueAxis(), 1);
    EXPECT_TRUE(sg.IsCentrosymmetric());
    EXPECT_TRUE(sg.HasInversionCentre());
    EXPECT_TRUE(sg.IsInversionAtOrigin());
    // Only the matrices not related by the inversion are stored: 2 of them, times 2 for the
    // inversion, make the 4 copies counted next.
    EXPECT_EQ(sg.GetSgOps().nRTMx, 2);
    EXPECT_EQ(sg.GetSymmetricCount(false, false), 4);
    // The first flag leaves out the copies made by the inversion, halving 4 to 2; the second, used
    // for the F lattice below, leaves out the centring translations.
    EXPECT_EQ(sg.GetSymmetricCount(true, false), 2);

    // The stored matrices come first, then their images through the inversion. Row 1 is -x, y +
    // 1/2, 1/2 - z, so (0.1, 0.2, 0.3) gives (-0.1, 0.7, 0.2), and row 3 is its negative. Without
    // the distinct flag the coordinates are not brought into the cell.
    const QuorMatrix<float> xyz = sg.GetSymmetricPositions(0.1f, 0.2f, 0.3f);
    ASSERT_EQ(xyz.rows(), 4);
    ExpectRow(xyz, 0, 0.1f, 0.2f, 0.3f, "identity");
    ExpectRow(xyz, 1, -0.1f, 0.7f, 0.2f, "2-fold screw");
    ExpectRow(xyz, 2, -0.1f, -0.2f, -0.3f, "inversion");
    ExpectRow(xyz, 3, 0.1f, -0.7f, -0.2f, "glide");

    // The screw axis along b removes 0k0 with k odd, and the c glide removes h0l with l odd. A
    // general reflection such as (1 1 1) is untouched by either.
    EXPECT_TRUE(sg.IsSystematicallyAbsent(0, 1, 0));
    EXPECT_FALSE(sg.IsSystematicallyAbsent(0, 2, 0));
    EXPECT_TRUE(sg.IsSystematicallyAbsent(1, 0, 1));
    EXPECT_FALSE(sg.IsSystematicallyAbsent(2, 0, 2));
    EXPECT_FALSE(sg.IsSystematicallyAbsent(1, 1, 1));

    EXPECT_EQ(sg.GetAsymmetricUnit().GetXMax(), 1.f);
    EXPECT_EQ(sg.GetAsymmetricUnit().GetYMax(), 1.f);
    // A quarter of the cell is the least that can hold one of 4 copies of each point.
    EXPECT_EQ(sg.GetAsymmetricUnit().GetZMax(), 0.25f);
    EXPECT_EQ(messages.back(), "Initializing spacegroup: P 21/c... Done");
}

TEST_F(SpaceGroupTest, UniqueAxisFollowsTheHallSymbol)
{
    // Axes count from 0 for a to 2 for c. Groups without a unique axis, such as P m m m and P -1,
    // also give 0, so 0 alone does not mean that a is unique.
    const struct {
        const char* symbol;
        int axis;
    } cases[] = {{"P 1 1 21/a", 2}, {"P 21/b 1 1", 0}, {"C 2/c", 1}, {"P 2", 1}, {"P m m m", 0}, {"P -1", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Make(c.symbol).GetUniqueAxis(), c.axis) << c.symbol;
    }
}

TEST_F(SpaceGroupTest, InversionCentreAwayFromTheOrigin)
{
    SpaceGroup sg;
    // Drops the listing of the default P1, leaving only the next group's text to be searched.
    Output();
    ASSERT_TRUE(sg.ChangeSymbol("Fd-3m"));
    EXPECT_EQ(sg.GetSgNumber(), 227);
    // A symbol without an extension takes the first origin choice, where the centre is off the
    // origin.
    EXPECT_EQ(sg.GetSymbolEntry().extensionChar, '1');
    EXPECT_TRUE(sg.IsCentrosymmetric());
    EXPECT_FALSE(sg.IsInversionAtOrigin());
    const std::string out = Output();
    // The inversion here maps x to 1/4 - x, and the point it leaves in place is half that shift,
    // 0.125.
    EXPECT_NE(out.find("  There is an inversion center at 0.125 0.125 0.125\n"), std::string::npos) << out;

    ASSERT_TRUE(sg.ChangeSymbol("Fd-3m:2"));
    EXPECT_TRUE(sg.IsInversionAtOrigin());
    EXPECT_NE(Output().find("  There is an inversion center at 0 0 0\n"), std::string::npos);

    // The description keeps six significant digits whatever format an
    // earlier listing left on the stream, and leaves that format alone.
    std::cout << std::fixed << std::setprecision(4);
    ASSERT_TRUE(sg.ChangeSymbol("Fd-3m"));
    const std::string fixedOut = Output();
    EXPECT_NE(fixedOut.find("  There is an inversion center at 0.125 0.125 0.125\n"), std::string::npos) << fixedOut;
    EXPECT_NE(fixedOut.find("     0,0.5,0.5\n"), std::string::npos) << fixedOut;
    // The listing must set its own format and put the caller's back, so the flags and precision
    // set above are still in force.
    EXPECT_TRUE(std::cout.flags() & std::ios::fixed);
    EXPECT_EQ(std::cout.precision(), 4);
    // The stream is shared by the whole test program; the default format is restored so that later
    // tests are not affected.
    std::cout.unsetf(std::ios::floatfield);
    std::cout.precision(6);
}

TEST_F(SpaceGroupTest, PrintListsTheGroup)
{
    SpaceGroup sg;
    Output();
    ASSERT_TRUE(sg.ChangeSymbol("I 4/m m m"));
    // Only the first matrix is spelled out. The comparison stops at the length of this text, which
    // leaves the order of the other seven matrices free.
    const std::string expected = "SpaceGroup:\n"
                                 "  Schoenflies symbol = D4h^17\n"
                                 "  Hermann-Maugin symbol = I 4/m m m\n"
                                 "  Hall symbol = -I 4 2\n"
                                 "  SgNumber = 139\n"
                                 "  Number of Seitz Matrix = 8\n"
                                 "  Number of Translation Vectors = 2\n"
                                 "  List of Seitz Matrices : \n"
                                 "    x,y,z\n";
    const std::string out = Output();
    EXPECT_EQ(out.substr(0, expected.size()), expected);
    EXPECT_NE(out.find("  There is an inversion center at 0 0 0\n"
                       "  List of Translation vectors :\n"
                       "     0,0,0\n"
                       "     0.5,0.5,0.5\n"),
              std::string::npos)
        << out;
}

TEST_F(SpaceGroupTest, FaceCentredCubicCopies)
{
    SpaceGroup sg = Make("F m -3 m");
    // 192 is 24 matrices times 2 for the inversion times 4 centring vectors; without the centring
    // 48 remain.
    EXPECT_EQ(sg.GetSymmetricCount(false, false), 192);
    EXPECT_EQ(sg.GetSymmetricCount(false, true), 48);
    EXPECT_EQ(sg.GetSymmetricPositions(0, 0, 0, false, false, false).rows(), 192);
    const QuorMatrix<float> distinct = sg.GetSymmetricPositions(0, 0, 0, false, false, true);
    // Rotations and inversion all leave the origin where it is, so only the 4 centring
    // translations produce different points.
    ASSERT_EQ(distinct.rows(), 4);
    ExpectRow(distinct, 0, 0, 0, 0, "origin");
    const QuorMatrix<float> tr = sg.GetTranslationVectors();
    ASSERT_EQ(tr.rows(), 4);
    ASSERT_EQ(tr.cols(), 3);
    ExpectRow(tr, 0, 0, 0, 0, "first centring");
    // The order of the three nonzero vectors is left open; only the sum is checked, as in 0 + 0.5
    // + 0.5 = 1.
    for (int i = 1; i < 4; ++i) {
        EXPECT_FLOAT_EQ(tr(i, 0) + tr(i, 1) + tr(i, 2), 1.0f) << "F centring vectors have two halves";
    }
}

TEST_F(SpaceGroupTest, DistinctPositionsAreComparedModuloOne)
{
    SpaceGroup p1;
    const QuorMatrix<float> one = p1.GetSymmetricPositions(0.2f, 0.3f, 0.4f, false, false, true);
    ASSERT_EQ(one.rows(), 1);
    ExpectRow(one, 0, 0.2f, 0.3f, 0.4f, "P1");
    // Asking for distinct positions also wraps them: -0.2 becomes 0.8 and 1.0 becomes 0.
    const QuorMatrix<float> wrapped = p1.GetSymmetricPositions(-0.2f, 0, 1.0f, false, false, true);
    ASSERT_EQ(wrapped.rows(), 1);
    ExpectRow(wrapped, 0, 0.8f, 0, 0, "into the cell");

    // Special positions whose copies land on both sides of a cell edge.
    const struct {
        const char* symbol;
        float x, y, z;
        int copies;
    } cases[] = {
        {"R -3 m:H", 1.f / 3, 2.f / 3, 1.f / 6, 3},
        {"P -1", -1e-8f, 0.5f, 0.f, 1},
        {"P -1", -1e-7f, 0.5f, 0.f, 1}, // 0.9999999 and 1e-7 are 2e-7 apart across the cell edge
        {"P -1", 0.f, 0.f, 1.0f, 1},
        {"P -1", 0.1f, 0.f, 0.f, 2},
        {"F m -3 m", 0.25f, 0.25f, 0.25f, 8},
        {"P 63/m m c", 1.f / 3, 2.f / 3, 0.25f, 2},
    };
    // In P -1, (0.1, 0, 0) has the images 0.1 and 0.9 and so 2 copies, while points on an
    // inversion centre have 1, even when rounding puts the two images on opposite cell edges.
    for (const auto& c : cases) {
        SpaceGroup sg = Make(c.symbol);
        const QuorMatrix<float> xyz = sg.GetSymmetricPositions(c.x, c.y, c.z, false, false, true);
        EXPECT_EQ(xyz.rows(), c.copies) << c.symbol << " " << c.x << " " << c.y << " " << c.z;
        // The range is half open. Adding 1 to -1e-8 rounds to exactly 1.0 in float, so a plain
        // shift into the cell would break the upper bound.
        for (long i = 0; i < xyz.size(); ++i) {
            EXPECT_GE(xyz(i), 0.f) << c.symbol;
            EXPECT_LT(xyz(i), 1.f) << c.symbol;
        }
    }
}

TEST_F(SpaceGroupTest, ReflectionEquivalence)
{
    SpaceGroup p1;
    SpaceGroup pm1 = Make("P -1");
    // The result is 1 for reflections related by the group itself, 2 when they are related only
    // through the Friedel mate, and 0 otherwise. In P -1 the inversion belongs to the group, so
    // hkl and -h-k-l give 1; in P1 they give 2.
    EXPECT_EQ(pm1.AreReflectionsEquivalent(1, 2, 3, -1, -2, -3), 1);
    EXPECT_EQ(p1.AreReflectionsEquivalent(1, 2, 3, -1, -2, -3), 2);
    EXPECT_EQ(p1.AreReflectionsEquivalent(1, 2, 3, 1, 2, 4), 0);
    EXPECT_EQ(p1.AreReflectionsEquivalent(1, 2, 3, 1, 2, 3), 1);

    SpaceGroup p4 = Make("P 4");
    EXPECT_EQ(p4.AreReflectionsEquivalent(1, 2, 3, -2, 1, 3), 1);
    // The 4-fold axis takes (1 2 3) to (-2 1 3), whose negative is (2 -1 -3).
    EXPECT_EQ(p4.AreReflectionsEquivalent(1, 2, 3, 2, -1, -3), 2) << "Friedel mate of a 4-fold image";
    // Swapping h and k needs a mirror or a 2-fold axis across c, which P 4 lacks.
    EXPECT_EQ(p4.AreReflectionsEquivalent(1, 2, 3, 2, 1, 3), 0);
}

TEST_F(SpaceGroupTest, EquivalentReflections)
{
    SpaceGroup p1;
    Output();
    EXPECT_EQ(p1.GetEquivalentReflections(1, 2, 3, false, false).rows(), 1);
    // The notice about Friedel mates is printed only when they are really added, so this call must
    // stay silent.
    EXPECT_EQ(Output(), "");
    const QuorMatrix<float> friedel = p1.GetEquivalentReflections(1, 2, 3, false, true);
    EXPECT_EQ(Output(), "Adding Friedels !\n");
    ASSERT_EQ(friedel.rows(), 2);
    ExpectRow(friedel, 0, 1, 2, 3, "hkl");
    ExpectRow(friedel, 1, -1, -2, -3, "Friedel mate");
    // The first flag keeps one reflection of each Friedel pair and wins over the second, which
    // asks for the mates: one row, and no notice.
    EXPECT_EQ(p1.GetEquivalentReflections(1, 2, 3, true, true).rows(), 1);
    EXPECT_EQ(Output(), "");

    SpaceGroup m3m = Make("F m -3 m");
    // A general reflection has 48 images in m-3m. They form 24 Friedel pairs, of which the flag
    // keeps one member each; (1 1 1) has only the 8 sign combinations.
    EXPECT_EQ(m3m.GetEquivalentReflections(1, 2, 3, true, false).rows(), 24);
    EXPECT_EQ(m3m.GetEquivalentReflections(1, 2, 3, false, false).rows(), 48);
    EXPECT_EQ(m3m.GetEquivalentReflections(1, 1, 1, false, false).rows(), 8);
    SpaceGroup p4 = Make("P 4");
    // (1 2 0) and its images include (-1 -2 0): the Friedel mate is already an image.
    EXPECT_EQ(p4.GetEquivalentReflections(1, 2, 0, true, false).rows(), 2);
}

TEST_F(SpaceGroupTest, SystematicAbsences)
{
    SpaceGroup i4 = Make("I 4/m m m");
    const struct {
        float h, k, l;
        bool absent;
    } centred[] = {{1, 0, 0, true}, {1, 1, 0, false}, {1, 1, 1, true}, {2, 1, 1, false}, {0, 0, 3, true}, {-1, 2, 0, true}};
    // Body centring removes reflections with h + k + l odd: (1 1 1) sums to 3 and is absent, (2 1
    // 1) sums to 4 and is present.
    for (const auto& c : centred) {
        EXPECT_EQ(i4.IsSystematicallyAbsent(c.h, c.k, c.l), c.absent) << c.h << " " << c.k << " " << c.l;
    }
    SpaceGroup p1;
    EXPECT_FALSE(p1.IsSystematicallyAbsent(1, 0, 0));
    // 61 screw along c: 00l present only for l = 6n.
    SpaceGroup p61 = Make("P 61 2 2");
    EXPECT_TRUE(p61.IsSystematicallyAbsent(0, 0, 3));
    EXPECT_FALSE(p61.IsSystematicallyAbsent(0, 0, 6));
    EXPECT_FALSE(p61.IsSystematicallyAbsent(0, 0, -12));
    // d glides of Fd-3m origin choice 1 (the inversion image carries the translation): 0kl with k + l = 4n.
    SpaceGroup fd = Make("Fd-3m");
    // With h = 0 the sums k + l below are 2, 4, 6 and 8; 2 and 6 are not multiples of 4, so those
    // two are absent.
    EXPECT_TRUE(fd.IsSystematicallyAbsent(0, 2, 0));
    EXPECT_FALSE(fd.IsSystematicallyAbsent(0, 4, 0));
    EXPECT_TRUE(fd.IsSystematicallyAbsent(0, 2, 4));
    EXPECT_FALSE(fd.IsSystematicallyAbsent(0, 4, 4));
}

TEST_F(SpaceGroupTest, AsymmetricUnitBoxes)
{
    // The boxes are exact shares of the cell: 1/2 for the 2 copies of P -1, 1/4 for the 4 copies
    // of the next two groups. The leading blank in one symbol must be accepted.
    const struct {
        const char* symbol;
        float x, y, z;
    } cases[] = {
        {"P -1", 1, 1, 0.5f},
        {" P 2 2", 1, 0.5f, 0.5f},
        {"P 21/c", 1, 1, 0.25f},
        {"P 1", 1, 1, 1},
    };
    for (const auto& c : cases) {
        SpaceGroup sg = Make(c.symbol);
        EXPECT_EQ(sg.GetAsymmetricUnit().GetXMax(), c.x) << c.symbol;
        EXPECT_EQ(sg.GetAsymmetricUnit().GetYMax(), c.y) << c.symbol;
        EXPECT_EQ(sg.GetAsymmetricUnit().GetZMax(), c.z) << c.symbol;
    }
}

// The box search done the plain way: every candidate box tested against the
// copies of every grid point, with the early stops.
void PlainAsymmetricUnit(const SpaceGroup& sg, float& xMax, float& yMax, float& zMax)
{
    // The whole cell is the starting answer, so the outputs are set on the early return for P1 as
    // well.
    xMax = yMax = zMax = 1;
    if (sg.GetSgNumber() == 1) {
        return;
    }
    // Copies are computed once for the 13 * 13 * 13 = 2197 grid points, since the loops below go
    // over them again for many boxes.
    std::vector<QuorMatrix<float>> copies;
    for (int i = 0; i < 13; ++i) {
        for (int j = 0; j < 13; ++j) {
            for (int k = 0; k < 13; ++k) {
                // The shift of 0.01 keeps the grid off the origin, where copies would coincide and
                // tell less about a box.
                copies.push_back(sg.GetSymmetricPositions(i / 13.f + 0.01f, j / 13.f + 0.01f, k / 13.f + 0.01f));
            }
        }
    }
    // The fractions must rise: both breaks in the innermost loop rely on later values of c giving
    // larger boxes.
    const float f[8] = {1.f / 8, 1.f / 6, 1.f / 4, 1.f / 3, 1.f / 2, 2.f / 3, 3.f / 4, 1.f};
    // Adding 10 makes negative coordinates positive before fmod, which would otherwise keep their
    // sign: -0.1 gives 9.9 and then 0.9.
    const auto frac = [](float c) { return std::fmod(c + 10.f, 1.f); };
    float v = 1;
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            for (int c = 0; c < 8; ++c) {
                const float w = f[c] * f[b] * f[a];
                // A box larger than the best so far cannot win, nor can any later c. The margin
                // lets boxes of equal volume through, so the last one found wins: in P -1 the half
                // box along a is replaced by the one along b and finally by (1, 1, 1/2).
                if (w - 0.0001f > v) {
                    break;
                }
                bool covers = true;
                for (const QuorMatrix<float>& m : copies) {
                    bool inside = false;
                    for (long r = 0; r < m.rows() && !inside; ++r) {
                        // One copy inside is enough, and all three coordinates must come from the
                        // same copy. The upper faces do not belong to the box.
                        inside = frac(m(r, 0)) < f[a] && frac(m(r, 1)) < f[b] && frac(m(r, 2)) < f[c];
                    }
                    if (!inside) {
                        covers = false;
                        break;
                    }
                }
                if (covers) {
                    xMax = f[a];
                    yMax = f[b];
                    zMax = f[c];
                    v = w;
                    // The first c that covers is the smallest for this a and b, so the rest need
                    // no test.
                    break;
                }
            }
        }
    }
}

TEST_F(SpaceGroupTest, AsymmetricUnitAgreesWithThePlainSearch)
{
    const char* const symbols[] = {"P -1",       "P 1 1 21/a", "C 2/c",   "P n m a", "P 4/n m m:1", "I 41/a:2",
                                   "R -3 m:H",  "R -3 m:R",   "P 61 2 2", "P 63/m m c", "F d -3 m",  "I a -3 d",
                                   "P 2 2 (0 0 1)"};
    for (const char* symbol : symbols) {
        SpaceGroup sg = Make(symbol);
        float x, y, z;
        PlainAsymmetricUnit(sg, x, y, z);
        // Exact equality is meant: both searches have to choose the same fraction, including the
        // choice between boxes of equal volume.
        EXPECT_EQ(sg.GetAsymmetricUnit().GetXMax(), x) << symbol;
        EXPECT_EQ(sg.GetAsymmetricUnit().GetYMax(), y) << symbol;
        EXPECT_EQ(sg.GetAsymmetricUnit().GetZMax(), z) << symbol;
    }
}

TEST_F(SpaceGroupTest, RefusedSymbolKeepsThePreviousGroup)
{
    SpaceGroup sg;
    ASSERT_TRUE(sg.ChangeSymbol("P 21/c"));
    // Taken after the first change, so the later comparison shows only what the refused symbol did
    // to the clock.
    const RefinableObjClock before = sg.GetClock();
    messages.clear();
    Output();

    EXPECT_FALSE(sg.ChangeSymbol("xyz"));
    // The order shows the recovery: the new symbol is tried, the previous group is built again to
    // its end, and only then come the general message and the reason.
    EXPECT_EQ(messages, (std::vector<std::string>{"Initializing spacegroup: xyz", "Initializing spacegroup: P 21/c",
                                                  "Initializing spacegroup: P 21/c... Done",
                                                  "Could not understand spacegroup symbol: xyz",
                                                  "Spacegroup symbol \"xyz\": not in the symbol table; read "
                                                  "as a Hall symbol: Error: Illegal symbol for centring type of cell"}));
    const std::string out = Output();
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(out.rfind("An Error occured ! Cannot build SpaceGroup Info :Cannot understand Spacegroup Symbol !SpaceGroup:\n", 0), 0u)
        << out;
    EXPECT_EQ(sg.GetName(), "P 21/c");
    EXPECT_EQ(sg.GetSgNumber(), 14);
    EXPECT_EQ(sg.GetSymmetricCount(), 4);
    EXPECT_EQ(sg.GetUniqueAxis(), 1);
    EXPECT_EQ(sg.GetAsymmetricUnit().GetZMax(), 0.25f);
    // The clock moves although the group is the same as before, because the previous symbol was
    // initialised anew.
    EXPECT_TRUE(sg.GetClock() > before);

    // Texts that parse as Hall symbols but name no generator, and bad input of every kind.
    for (const char* bad : {"C 1", "P 1 (0 0 6)", "P 2 2 2 2", "4294967310", "", "P 21/c:1", "Q 3"}) {
        // 4294967310 is 2^32 + 14. Cut to 32 bits it would read as 14, the number of the group
        // already set, and pass for a valid symbol.
        EXPECT_FALSE(sg.ChangeSymbol(bad)) << bad;
        EXPECT_EQ(sg.GetName(), "P 21/c") << bad;
        EXPECT_EQ(sg.GetSgNumber(), 14) << bad;
    }
    // The explicit length 6 keeps the NUL and what follows it; a C string would end there and
    // leave the valid symbol P 1.
    EXPECT_FALSE(sg.ChangeSymbol(std::string("P 1\0 2", 6))) << "an embedded NUL must not cut the symbol";
    EXPECT_EQ(sg.GetName(), "P 21/c");
}

// The last message of a refusal says why, as the parser found it.
TEST_F(SpaceGroupTest, ARefusalGivesTheParsersReason)
{
    const struct {
        std::string symbol;
        const char* reason;
    } cases[] = {
        {"P 2 2 2 2", "Error: Need explicit axis symbol"},
        {"P 21/c:1", "Error: Malformed matrix symbol"},
        {"", "Error: Lattice type not specified"},
        {"C 1", "no symmetry generator"},
        {"P 2 (x,y", "Error: Malformed change-of-basis operator"},
        {std::string("P 1\0 2", 6), "\"P 1  2\": it contains a NUL character"},
    };
    SpaceGroup sg;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        messages.clear();
        EXPECT_FALSE(sg.ChangeSymbol(c.symbol));
        // Guards the index size() - 2 below, which would wrap round with fewer than two messages.
        ASSERT_GE(messages.size(), 2u);
        // The general message repeats the symbol unchanged, even with its NUL, whereas the quoted
        // form in the reason shows a blank in that place.
        EXPECT_EQ(messages[messages.size() - 2], "Could not understand spacegroup symbol: " + c.symbol);
        EXPECT_NE(messages.back().find(c.reason), std::string::npos) << messages.back();
        EXPECT_EQ(messages.back().rfind("Spacegroup symbol \"", 0), 0u) << messages.back();
    }
    // An accepted symbol after a refusal sends no reason.
    messages.clear();
    ASSERT_TRUE(sg.ChangeSymbol("P n m a"));
    EXPECT_EQ(messages, (std::vector<std::string>{"Initializing spacegroup: P n m a",
                                                  "Initializing spacegroup: P n m a... Done"}));
}

std::vector<std::string>& ThreadMessages()
{
    // A vector per thread lets the hook run on both threads without a lock and shows which thread
    // a message came from.
    thread_local std::vector<std::string> texts;
    return texts;
}
void CaptureOnThisThread(const std::string& text) { ThreadMessages().push_back(text); }

// Two crystals may set their groups on two threads at once: each refusal
// gets its own reason.
TEST_F(SpaceGroupTest, ReasonsOfTwoThreadsDoNotMix)
{
    // Replaces the fixture's hook, whose single vector must not be written by two threads at once.
    // TearDown restores the hook saved in SetUp.
    gUserMessageHook = &CaptureOnThisThread;
    auto refuse = [](const std::string& symbol, const std::string& reason, int& wrong) {
        SpaceGroup sg;
        for (int i = 0; i < 200; ++i) {
            // Also removes the messages of the constructor, so that an earlier round cannot supply
            // the expected reason.
            ThreadMessages().clear();
            sg.ChangeSymbol(symbol);
            if (ThreadMessages().empty() || ThreadMessages().back().find(reason) == std::string::npos) ++wrong;
        }
    };
    int wrongA = 0, wrongB = 0;
    // std::thread copies its arguments, so std::ref is needed for the count to reach the local
    // variable. Each thread has a counter of its own.
    std::thread a(refuse, "P 2 2 2 2", "Need explicit axis symbol", std::ref(wrongA));
    std::thread b(refuse, "", "Lattice type not specified", std::ref(wrongB));
    // Both counters are read only after the joins, when the threads can no longer write to them.
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}

TEST_F(SpaceGroupTest, ChangeSymbolAlwaysReinitialises)
{
    SpaceGroup sg;
    ASSERT_TRUE(sg.ChangeSymbol("P 21/c"));
    const RefinableObjClock before = sg.GetClock();
    messages.clear();
    ASSERT_TRUE(sg.ChangeSymbol("P 21/c"));
    EXPECT_TRUE(sg.GetClock() > before);
    // The start and the Done message show that the same symbol was built again and not skipped.
    EXPECT_EQ(messages.size(), 2u);
    // The name is kept as given, not in a canonical form.
    ASSERT_TRUE(sg.ChangeSymbol("p21/c"));
    EXPECT_EQ(sg.GetName(), "p21/c");
}

TEST_F(SpaceGroupTest, HallSymbolOutsideTheTable)
{
    SpaceGroup sg;
    Output();
    ASSERT_TRUE(sg.ChangeSymbol("P 2 2 (0 0 1)"));
    EXPECT_EQ(sg.GetName(), "P 2 2 (0 0 1)");
    // Number 0 stands for a group without a table entry. Its symbol pointers are null, so code
    // that reads them as text must check first, as the listing does by printing empty fields.
    EXPECT_EQ(sg.GetSgNumber(), 0);
    EXPECT_EQ(sg.GetSymbolEntry().hall, nullptr);
    EXPECT_EQ(sg.GetSymbolEntry().hm, nullptr);
    EXPECT_EQ(sg.GetUniqueAxis(), 0);
    EXPECT_EQ(sg.GetSymmetricCount(), 4);
    const std::string out = Output();
    EXPECT_NE(out.find("  Schoenflies symbol = \n  Hermann-Maugin symbol = \n  Hall symbol = \n  SgNumber = 0\n"),
              std::string::npos)
        << out;
    // A Hall symbol that the table does list is identified.
    ASSERT_TRUE(sg.ChangeSymbol("-P 2ac 2n"));
    // Identification goes by the Hall symbol here: the row found supplies number 62 and the
    // Hermann-Maugin name that was never typed.
    EXPECT_EQ(sg.GetSgNumber(), 62);
    EXPECT_STREQ(sg.GetSymbolEntry().hm, "P n m a");
}

TEST_F(SpaceGroupTest, EverySettingOfTheTableBuilds)
{
    SpaceGroup sg;
    // The table ends with a row whose number is 0. One object serves for the whole loop, so
    // changing from one setting straight to the next is tested too.
    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        const int n = SgRowHallCount(*row);
        for (int i = 0; i < n; ++i) {
            std::string symbol = row->hm;
            // Rows with two Hall symbols need a suffix to choose one: :H and :R for the R
            // lattices, :1 and :2 for the two origins elsewhere. Index i must follow the same
            // order as the row.
            if (n == 2) {
                symbol += row->hm[0] == 'R' ? (i == 0 ? ":H" : ":R") : (i == 0 ? ":1" : ":2");
            }
            ASSERT_TRUE(sg.ChangeSymbol(symbol)) << symbol;
            EXPECT_EQ(sg.GetSgNumber(), row->SgNumber) << symbol;
            EXPECT_EQ(sg.GetSymbolEntry().hall, SgRowHall(*row, i)) << symbol;
            // A box holding a copy of every point is at least one copy's share of the cell.
            const AsymmetricUnit& au = sg.GetAsymmetricUnit();
            // For P 21/c this is 0.25 * 4 = 1. The bound sits slightly below 1 to allow for float
            // rounding in fractions such as 1/3.
            EXPECT_GE(au.GetXMax() * au.GetYMax() * au.GetZMax() * sg.GetSymmetricCount(), 0.999f) << symbol;
            // Empties the capture after each setting, so the listings do not pile up over the
            // whole table.
            Output();
        }
    }
}

} // namespace
} // namespace Kestrix
