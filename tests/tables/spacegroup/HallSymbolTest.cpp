/*
 * Checks the Hall symbol parser and the small readers beneath it. The tests start from a record
 * set up by InitSgOps, parse a symbol into it and look at the return value, the counts and the
 * operations written as x,y,z text. A negative result gives the place of an error, counted from
 * one, while the text goes into an error buffer shared by the calls. That buffer keeps its first
 * message, so tests that compare texts clear it beforehand. The last three tests call the
 * rotation, origin shift and x,y,z readers directly.
 */
#include "tables/spacegroup/sghall.h"
#include "tables/spacegroup/SgOps.h"
#include "tables/spacegroup/sgxyz.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace Kestrix {
namespace {

// Gives the stored matrices only, without lattice translates or inversion images. As a set it
// hides the order in which the generators produced them.
std::set<std::string> StoredText(const SgOps& sgo)
{
    std::set<std::string> s;
    for (int i = 0; i < sgo.nRTMx; ++i) s.insert(RTMx2XYZ(sgo.SeitzMx[i]));
    return s;
}

// The match is on exact text, so an operation stored with an equivalent translation, one lattice
// vector away, is not found.
bool Has(const SgOps& sgo, const char* xyz) { return StoredText(sgo).count(xyz) == 1; }

// The result is minus the one-based position of the offending character. In "P 5" the 5 is the
// third character, giving -3. If the symbol ends too early the position is one past its end, so
// "P" gives -2.
TEST(HallParser, ErrorsAndPositions)
{
    struct Case {
        const char* symbol;
        int options;
        int result;
        const char* error;
    };
    const Case cases[] = {
        {"", 1, -1, "Error: Lattice type not specified"},
        {"-", 1, -2, "Error: Lattice type not specified"},
        {" -  ", 1, -3, "Error: Illegal symbol for centring type of cell"},
        {"Q 3", 1, -1, "Error: Illegal symbol for centring type of cell"},
        {" X 1", 1, -2, "Error: Illegal symbol for centring type of cell"},
        {"P", 1, -2, "Error: Matrix symbol expected"},
        {"P  ", 1, -4, "Error: Matrix symbol expected"},
        {"P (0 0 1)", 1, -3, "Error: Matrix symbol expected"},
        {"P1", 1, -2, "Error: Space expected after lattice type symbol"},
        {"-P2", 1, -3, "Error: Space expected after lattice type symbol"},
        {"P - 2", 1, -4, "Error: Incomplete matrix symbol"},
        {"P -", 1, -4, "Error: Incomplete matrix symbol"},
        {"P x", 1, -3, "Error: Expected a symbol for rotational order"},
        {"P 5", 1, -3, "Error: Expected a symbol for rotational order"},
        {"P 2 2 )", 1, -7, "Error: Expected a symbol for rotational order"},
        {"P 22", 1, -4, "Error: Improper screw translation"},
        {"P 11", 1, -4, "Error: Improper screw translation"},
        {"P 1x", 1, -4, "Error: Inconsistent matrix symbol"},
        {"P 3*x", 1, -5, "Error: Inconsistent matrix symbol"},
        {"P 4'", 1, -4, "Error: Inconsistent matrix symbol"},
        {"P 2*", 1, -4, "Error: Inconsistent matrix symbol"},
        {"P 2xy", 1, -5, "Error: Multiple axis symbols"},
        {"P 2'\"", 1, -5, "Error: Multiple axis symbols"},
        {"P 21'", 1, -5, "Error: Screw translation for non-principal direction"},
        {"P 2(0 0 1)", 1, -4, "Error: Space expected before change-of-basis operator"},
        {"P 2k", 1, -4, "Error: Malformed matrix symbol"},
        {"P 2 2 2", 1, -8, "Error: Need explicit axis symbol"},
        {"P 3 3", 1, -6, "Error: Need explicit axis symbol"},
        {"P 2 (a,b,c)", 1, -6, "Error: Malformed change-of-basis operator"},
        {"P 2 (x,y,z", 1, -11, "Error: Closing parenthesis expected after change-of-basis operator"},
        {"P 2 (0 0 1 x)", 1, -12, "Error: Closing parenthesis expected after change-of-basis operator"},
        {"P 2 (x,x,z)", 1, -11, "Error: Change-of-basis operator is not invertible"},
        {"P 2 (100000x,y,z)", 1, -17, "Error: Change-of-basis operator is not invertible"},
        {"P 2 (0 0 1) x", 1, -13, "Error: Unexpected extra character"},
        {" P 1 ;", 1, -6, "Error: Expected a symbol for rotational order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.symbol + "'");
        // Without this the message of the previous case would still be there, since a later error
        // does not replace it.
        ClearSgError();
        SgOps sgo, before;
        InitSgOps(sgo);
        // The snapshot is taken after InitSgOps, so the byte comparison below shows that a refused
        // symbol added neither a lattice vector nor a matrix before the error was met.
        CopySgOps(before, sgo);
        EXPECT_EQ(HallSymbol2SgOps(c.symbol, sgo, c.options), c.result);
        EXPECT_STREQ(GetSgError(), c.error);
        EXPECT_EQ(std::memcmp(&sgo, &before, sizeof sgo), 0) << "a parse error leaves the record untouched";
    }
    ClearSgError();
}

// The second call still fails through its return value, but the buffer goes on showing the message
// of the first until ClearSgError empties it.
TEST(HallParser, OnlyTheFirstErrorTextIsKept)
{
    ClearSgError();
    SgOps sgo;
    InitSgOps(sgo);
    EXPECT_LT(HallSymbol2SgOps("P1", sgo), 0);
    EXPECT_LT(HallSymbol2SgOps("Q 1", sgo), 0);
    EXPECT_STREQ(GetSgError(), "Error: Space expected after lattice type symbol");
    ClearSgError();
    EXPECT_STREQ(GetSgError(), "");
}

TEST(HallParser, GroupsAndGeneratorCounts)
{
    struct Case {
        const char* symbol;
        int options;
        // On success the parser returns the number of generators, not of operations. The identity,
        // the centring vectors and a change of basis do not count, but a leading minus does: "-P
        // 2ac 2n" has the inversion and two rotations, so 3, while " P 1" has 0.
        int generators, nRTMx, nLTr, centricFactor;
    };
    const Case cases[] = {
        {" P 1", 1, 0, 1, 1, 1},
        {"P 1", 1, 0, 1, 1, 1},
        {"-P 1", 1, 1, 1, 1, 2},
        {" P -1", 1, 1, 1, 1, 2},
        {" C 1", 1, 0, 1, 2, 1},
        {"-P 2ac 2n", 1, 3, 4, 1, 2},
        {" P 61 2 (0 0 5)", 1, 2, 12, 1, 1},
        {" P 2 2", 1, 2, 4, 1, 1},
        {" P 4 2", 1, 2, 8, 1, 1},
        {" P 4 2 3", 1, 3, 24, 1, 1},
        {"-F 4vw 2vw 3", 1, 4, 24, 4, 2},
        {" F 4d 2 3 -1d", 1, 4, 24, 4, 2},
        {" R 3 2\"", 1, 2, 6, 3, 1},
        {" P 3x*", 1, 1, 3, 1, 1},
        {"p 2AC 2N", 1, 2, 4, 1, 1},          // letters of either case
        {"P_2_2", 1, 2, 4, 1, 1},             // '_' is a blank
        {"\tP\t2\t2\t", 1, 2, 4, 1, 1},
        {"P2 2", 0, 2, 4, 1, 1},              // loose blanks
        {"P 2(0 0 1)", 0, 1, 2, 1, 1},
        {"P", 0, 0, 1, 1, 1},
        {"2 2", 3, 2, 4, 1, 1},               // no lattice symbol
        {" P 2 (2x,y,z)", 1, 1, 2, 1, 1},     // its inverse x/2 is exact in rotation base 12
        {" P 2 (x/2,y,z)", 1, 1, 2, 2, 1},    // the old cell edge a is half a new one: a centring
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.symbol + "'");
        SgOps sgo;
        InitSgOps(sgo);
        EXPECT_EQ(HallSymbol2SgOps(c.symbol, sgo, c.options), c.generators);
        EXPECT_EQ(sgo.nRTMx, c.nRTMx);
        EXPECT_EQ(sgo.nLTr, c.nLTr);
        EXPECT_EQ(sgo.centricFactor, c.centricFactor);
    }
}

// A rotation without an axis symbol takes its direction from its place in the symbol and the order
// of the rotation before it. Each case names one operation that reveals the direction, the screw
// part or the shift chosen.
TEST(HallParser, ImplicitAxesAndScrews)
{
    struct Case {
        const char* symbol;
        const char* present;   // an operation the symbol must produce
    };
    // A shift t turns a translation T into T + t - R t. For " P 2 (3 0 0)", t is 3/12 and R
    // reverses x, so x gains 1/4 + 1/4 = 1/2. Along the axis R leaves t alone, which is why " P 21
    // (x,y,z+1/4)" keeps its screw part of 1/2.
    const Case cases[] = {
        {" P 2 2", "x,-y,-z"},          // second 2-fold along x
        {" P 4 2", "x,-y,-z"},
        {" P 3 2", "-y,-x,-z"},         // apostrophe 2-fold in the frame of z (a-b diagonal)
        {" P 6 2", "-y,-x,-z"},
        {" P 3 2\"", "y,x,-z"},
        {" P 2 3", "z,x,y"},            // the 3-fold along the body diagonal
        {" P 4 2 3", "z,x,y"},
        {" P 2y", "-x,y,-z"},
        {" P 2x", "x,-y,-z"},
        {" P 32", "-y,x-y,z+2/3"},
        {" P 65", "x-y,x,z+5/6"},
        {" P 21x", "x+1/2,-y,-z"},
        {" P 2 2.", "-y,-x,-z"},        // '.' stands for the apostrophe
        {" P 2 2;", "y,x,-z"},          // ';' for the double quote
        {" P 2c", "-x,-y,z+1/2"},
        {" P 2d", "-x+1/4,-y+1/4,z+1/4"},
        {" P 21 (x,y,z+1/4)", "-x,-y,z+1/2"},
        {" P 2 (x+1/4,y,z)", "-x+1/2,-y,z"},
        {" P 2 (3 0 0)", "-x+1/2,-y,z"},
        {" P 2 (3,0,0)", "-x+1/2,-y,z"},
        {" P 61 2 (0 0 5)", "-y,-x,-z+5/6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        SgOps sgo;
        InitSgOps(sgo);
        ASSERT_GE(HallSymbol2SgOps(c.symbol, sgo), 0) << GetSgError();
        EXPECT_TRUE(Has(sgo, c.present));
    }
    SgOps sgo;
    InitSgOps(sgo);
    ASSERT_EQ(HallSymbol2SgOps("-P 1", sgo), 1);
    // The bitwise OR is zero only when all three components are zero.
    EXPECT_EQ(sgo.InvTr[0] | sgo.InvTr[1] | sgo.InvTr[2], 0);
    InitSgOps(sgo);
    ASSERT_EQ(HallSymbol2SgOps("-P 1 (1 2 3)", sgo), 1);
    EXPECT_EQ(sgo.InvTr[0], 2);   // the centre moves by the origin shift: InvTr = 2 t
    EXPECT_EQ(sgo.InvTr[1], 4);
    EXPECT_EQ(sgo.InvTr[2], 6);
}

// The parser adds generators to the record and does not reset it, so a caller wanting just the
// symbol's group must call InitSgOps first. The result of 1 counts the 2-fold axis alone; the
// inversion was already present.
TEST(HallParser, AddsToWhatTheRecordHolds)
{
    SgOps sgo;
    InitSgOps(sgo);
    ASSERT_EQ(AddInversion(sgo, nullptr), 1);
    ASSERT_EQ(HallSymbol2SgOps(" P 2y", sgo), 1);
    EXPECT_EQ(sgo.centricFactor, 2);
    EXPECT_EQ(sgo.nRTMx, 2);
}

// Symbols that the parser refuses, with its result and error text.
struct RefusedCase {
    const char* symbol;
    int result;
    const char* error;
};

// Clears the error buffer before each case but not after the last, so the callers clear it
// themselves before they finish or go on.
void ExpectRefused(const std::vector<RefusedCase>& cases)
{
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.symbol);
        ClearSgError();
        SgOps sgo;
        InitSgOps(sgo);
        EXPECT_EQ(HallSymbol2SgOps(c.symbol, sgo), c.result);
        EXPECT_STREQ(GetSgError(), c.error);
    }
}

TEST(HallParser, NumbersAreRangeChecked)
{
    // 4294967310 wraps to 14 in 32 bits: it must not read as a shift of 14/12.
    ExpectRefused({
        {" P 2 (0 0 4294967310)", -9, "Error: Malformed change-of-basis operator"},
        {" P 2 (0 0 99999999999999999999)", -9, "Error: Malformed change-of-basis operator"},
        {" P 2 (x,y,z+1e400)", -13, "Error: Malformed change-of-basis operator"},
        {" P 2 (x,y,z+2e9)", -16, "Error: Malformed change-of-basis operator"},
        {" P 2 (1e9x,y,z)", -11, "Error: Malformed change-of-basis operator"},
        // a basis whose transformed rotations leave the int range
        {" P 4 (x+100000y,y,z)", -20, "Error: Change-of-basis -> out of rotation-base-factor range"},
    });
    ClearSgError();
    // A large shift that fits is a whole number of cells plus its remainder.
    SgOps big, small;
    InitSgOps(big);
    InitSgOps(small);
    // 357913941 is the largest shift that can be multiplied by 6 within a 32-bit int: the product
    // is 2147483646, one below the limit.
    ASSERT_EQ(HallSymbol2SgOps(" P 2 (357913941 0 0)", big), 1) << GetSgError();
    ASSERT_EQ(HallSymbol2SgOps(" P 2 (9 0 0)", small), 1);   // 357913941 = 29826161 * 12 + 9
    EXPECT_EQ(StoredText(big), StoredText(small));
    EXPECT_TRUE(Has(small, "-x+1/2,-y,z"));
}

TEST(HallParser, FailedChangeOfBasisReportsTheClosingParenthesis)
{
    // Doubling x lets a 2-fold axis along z through, as its matrix is diagonal. The 4-fold axis
    // swaps x and y, so one entry becomes 2 and the other 1/2, which is not an integer. A shift of
    // 1/72 is doubled to 1/36 by the 2-fold axis, a third of a twelfth.
    ExpectRefused({
        {" P 4 (2x,y,z)", -13, "Error: Change-of-basis -> out of rotation-base-factor range"},
        {" P 2 (x+1/72,y,z)", -17, "Error: Change-of-basis -> out of translation-base-factor range"},
    });
    // an inversion centre that leaves the twelfths grid
    ClearSgError();
    SgOps sgo;
    InitSgOps(sgo);
    EXPECT_EQ(HallSymbol2SgOps("-P 1 (x+1/72,y,z)", sgo), -17);
    // Searching from the end with start 0 can match only at the front, so this tests the prefix
    // and leaves the line number in the message free to change.
    EXPECT_EQ(std::string(GetSgError()).rfind("Internal Error: file \"sgcb\", line ", 0), 0u) << GetSgError();
    ClearSgError();
}

// The arguments are an improper flag, the rotation order, the axis letter and the direction mark.
// The result is 0, or -1 for a combination that has no matrix here.
TEST(HallParser, GetRMx)
{
    int R[9];
    EXPECT_EQ(GetRMx(0, 4, 'z', 0, R), 0);
    EXPECT_STREQ(RTMx2XYZ(RTMx{{R[0], R[1], R[2], R[3], R[4], R[5], R[6], R[7], R[8]}, {0, 0, 0}}), "-y,x,z");
    EXPECT_EQ(GetRMx(1, 2, 'y', 0, R), 0);
    // The improper flag negates the whole matrix: the 2-fold axis along y is -x,y,-z, and its
    // negative is the mirror x,-y,z.
    EXPECT_STREQ(RTMx2XYZ(RTMx{{R[0], R[1], R[2], R[3], R[4], R[5], R[6], R[7], R[8]}, {0, 0, 0}}), "x,-y,z");
    EXPECT_EQ(GetRMx(0, 2, 'x', '"', R), 0);
    // The axis letter names the frame and the double quote picks the diagonal within it: y,x,-z in
    // the frame of z becomes -x,z,y in the frame of x.
    EXPECT_STREQ(RTMx2XYZ(RTMx{{R[0], R[1], R[2], R[3], R[4], R[5], R[6], R[7], R[8]}, {0, 0, 0}}), "-x,z,y");
    EXPECT_EQ(GetRMx(0, 3, 0, '\'', R), -1);
    EXPECT_EQ(GetRMx(0, 5, 0, 0, R), -1);
    EXPECT_EQ(GetRMx(0, 4, 0, '*', R), -1);
}

// Shifts are written in twelfths and returned in units of 1/72, hence a factor of 6: the 5 in "0 0
// 5)" becomes 30. Components are not reduced to one cell, and negative ones keep their sign.
TEST(HallParser, ReadOriginShift)
{
    int t[3];
    EXPECT_EQ(ReadOriginShift("0 0 5)", ')', t, 72), 6);
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[2], 30);
    EXPECT_EQ(ReadOriginShift(" 1 , -2,3 )", ')', t, 72), 10);
    EXPECT_EQ(t[0], 6);
    EXPECT_EQ(t[1], -12);
    EXPECT_EQ(t[2], 18);
    EXPECT_EQ(ReadOriginShift("1 2)", ')', t, 72), -4);
    EXPECT_EQ(ReadOriginShift("1 2", ')', t, 72), -4);
    // Letters are refused at the first character, which lets a caller tell a plain shift from an
    // x,y,z operator.
    EXPECT_EQ(ReadOriginShift("x,y,z)", ')', t, 72), -1);
    EXPECT_EQ(ReadOriginShift("1,,2,3)", ')', t, 72), -3);
    EXPECT_EQ(ReadOriginShift("4294967310 0 0)", ')', t, 72), -1);
    // The limit applies to the scaled value, so a number that fits an int by itself can still be
    // refused.
    EXPECT_EQ(ReadOriginShift("357913942 0 0)", ')', t, 72), -1);   // 6 times it leaves the int range
    // A long whose product with the factor overflows even a long long (found by fuzzing).
    EXPECT_EQ(ReadOriginShift("2888888888888888888 0 0)", ')', t, 72), -1);
    EXPECT_EQ(ReadOriginShift("357913941 0 0)", ')', t, 72), 14);
    EXPECT_EQ(t[0], 2147483646);
}

// The last two arguments scale the rotation and the translation. With 12 and 72, x/2 is stored as
// 6 and a shift of 1/4 as 18. On success the result counts the characters read including the
// terminator, so text ending at its null character gives its length plus one.
TEST(HallParser, XYZ2RTMx)
{
    RTMx m;
    EXPECT_EQ(XYZ2RTMx("x+1/4,y,z)", ')', m, 12, 72), 10);
    EXPECT_EQ(m.R[0], 12);
    EXPECT_EQ(m.R[4], 12);
    EXPECT_EQ(m.R[8], 12);
    EXPECT_EQ(m.T[0], 18);
    EXPECT_EQ(XYZ2RTMx("-y,x-y,z+2/3", 0, m, 1, 12), 13);
    EXPECT_STREQ(RTMx2XYZ(m), "-y,x-y,z+2/3");
    EXPECT_EQ(XYZ2RTMx(" X/2 ; 2*y ; 1/2+_z", 0, m, 12, 72), 20);
    EXPECT_EQ(m.R[0], 6);
    EXPECT_EQ(m.R[4], 24);
    EXPECT_EQ(m.R[8], 12);
    EXPECT_EQ(m.T[2], 36);
    EXPECT_EQ(XYZ2RTMx("-x:2,.5*y,-1/3+z", 0, m, 12, 72), 17);
    EXPECT_EQ(m.R[0], -6);
    EXPECT_EQ(m.R[4], 6);
    // Translations keep their sign and are not brought into the cell: -1/3 of 72 is -24.
    EXPECT_EQ(m.T[2], -24);
    // Decimals are rounded to the grid if they lie close to it: 0.3333 * 12 = 3.9996 is taken as
    // 4, whereas 0.3 * 12 = 3.6 in the list below is refused.
    EXPECT_EQ(XYZ2RTMx("0.3333+x,y,z", 0, m, 1, 12), 13);
    EXPECT_EQ(m.T[0], 4);

    struct Bad {
        const char* text;
        int result;
    };
    // A number out of range for a double is reported where it starts, as with 1e400. A value that
    // can't be stored on the grid is reported where its row ends, so "x+0.3,y,z" gives -6, the
    // place of the comma.
    const Bad bad[] = {
        {"x,y", -4},        // two rows only
        {"x,y,z,", -6},     // a fourth row
        {"x++y,y,z", -3},
        {"xy,y,z", -2},
        {"x*y,y,z", -3},    // not linear
        {"x/y,y,z", -3},
        {"x/0,y,z", -3},
        {"x2,y,z", -2},
        {"x+0.3,y,z", -6},  // 0.3 is no whole number of twelfths
        {"x,y,z+1e400", -7},
        {"x,y,z+2e9", -10},
        {"x,y,z#", -6},
        {",y,z", -1},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(XYZ2RTMx(b.text, 0, m, 1, 12), b.result);
    }
}

}  // namespace
}  // namespace Kestrix
