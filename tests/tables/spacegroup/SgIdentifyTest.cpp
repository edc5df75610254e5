/*
 * Checks the way back from a set of operations to a row of the space group table, and the steps
 * this relies on. Hall symbols are parsed into records, which are then identified, put into
 * canonical form or classified by point group. Identification has to give the same answer whatever
 * generators built the group, so the canonical form is tested both by comparing equal groups and
 * by its layout. A result of 0 means that no row matches, while -1 means that the record could not
 * be processed.
 */
#include "tables/spacegroup/sgidentify.h"
#include "tables/spacegroup/SgOps.h"
#include "tables/spacegroup/sghall.h"
#include "tables/spacegroup/sgmath.h"
#include "tables/spacegroup/sgsymbols.h"
#include "tables/spacegroup/sgtidy.h"
#include "tables/spacegroup/sgtype.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/tables/spacegroup/SpaceGroupTestSupport.h"

namespace Kestrix {
namespace {

// Returns a fresh record for each call, so tests may alter it freely. EXPECT is used because the
// fatal ASSERT macros can't return from a function with a result; after a failed parse the caller
// still receives the record.
SgOps Parse(const char* hall)
{
    SgOps sgo;
    InitSgOps(sgo);
    EXPECT_GE(HallSymbol2SgOps(hall, sgo, HallStrictBlanks), 0) << hall;
    return sgo;
}

using KestrixTest::Str;

TEST(SgIdentify, EverySettingIsIdentifiedBackToItsRow)
{
    int settings = 0;
    // The table ends with a row whose number is 0. A row can carry more than one Hall symbol, and
    // each counts as a setting of its own.
    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        for (int which = 0; which < SgRowHallCount(*row); ++which) {
            ++settings;
            const char* hall = SgRowHall(*row, which);
            SCOPED_TRACE(std::to_string(row->SgNumber) + " " + row->hm + " [" + hall + "]");
            // The earliest row with the same Hall symbol wins (three pairs of
            // settings of number 68 share one).
            const SgTableRow* expectedRow = row;
            int expectedWhich = which;
            // The break leaves only the inner loop; the outer one stops because expectedRow no
            // longer equals row. If no earlier symbol has the same text, the row itself stays the
            // expected one.
            for (const SgTableRow* r = SgMainTable; r != row && expectedRow == row; ++r) {
                for (int w = 0; w < SgRowHallCount(*r); ++w) {
                    if (std::strcmp(SgRowHall(*r, w), hall) == 0) {
                        expectedRow = r;
                        expectedWhich = w;
                        break;
                    }
                }
            }
            SgEntry entry;
            ASSERT_EQ(SgOps2SgEntry(Parse(hall), &entry), row->SgNumber);
            EXPECT_EQ(entry.SgNumber, row->SgNumber);
            EXPECT_EQ(entry.hm, expectedRow->hm);
            // These are character pointers, so EXPECT_EQ compares addresses: the entry has to
            // point to the table's own string, not to a copy with equal text.
            EXPECT_EQ(entry.hall, SgRowHall(*expectedRow, expectedWhich));
            // The table may hold a null extension, which is expected to read as empty text.
            EXPECT_EQ(Str(entry.extension), Str(expectedRow->extension != nullptr ? expectedRow->extension : ""));
            EXPECT_EQ(Str(entry.schoenflies), Str(SchoenfliesSymbols[row->SgNumber]));
            // The index picks one letter of the literal. A row with a single symbol has no letter;
            // with two, numbers 143 to 167 get H for the first and R for the second, and the
            // others get 1 and 2. So " R 3" gives H and " P 3*" gives R.
            const int expectedChar = SgRowHallCount(*row) == 1 ? 0
                                     : (row->SgNumber >= 143 && row->SgNumber <= 167) ? "HR"[which]
                                                                                     : "12"[which];
            EXPECT_EQ(entry.extensionChar, expectedChar);
            EXPECT_EQ(GetPointGroupCode(Parse(hall)), PointGroupOfSgNumber(row->SgNumber));
        }
    }
    // Guards the loops themselves: a table cut short would otherwise pass with fewer settings
    // checked.
    EXPECT_EQ(settings, 530);
}

TEST(SgIdentify, TellingSettings)
{
    struct Case {
        const char* hall;
        int number;
        const char* extension;
        const char* hm;
        int extensionChar;
    };
    const Case cases[] = {
        {"-P 2ac 2n", 62, "", "P n m a", 0},
        {" P 2 2 -1n", 48, "", "P n n n", '1'},
        {"-P 2ab 2bc", 48, "", "P n n n", '2'},
        {" P 3*", 146, "", "R 3", 'R'},
        {" R 3", 146, "", "R 3", 'H'},
        {"-P 2ybc", 14, "b1", "P 1 21/c 1", 0},
        {" P 61 2 (0 0 5)", 178, "", "P 61 2 2", 0},
        // the same group written with other generators and blanks
        {" P 2x 2y", 16, "", "P 2 2 2", 0},
        {"-P 2c 2ab", 62, "cab", "P b n m", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hall);
        SgEntry entry;
        EXPECT_EQ(SgOps2SgEntry(Parse(c.hall), &entry), c.number);
        EXPECT_EQ(Str(entry.extension), c.extension);
        EXPECT_EQ(Str(entry.hm), c.hm);
        EXPECT_EQ(entry.extensionChar, c.extensionChar);
    }
    // The entry is optional; with a null pointer only the number is returned.
    EXPECT_EQ(SgOps2SgEntry(Parse("-P 2ac 2n"), nullptr), 62);
}

TEST(SgIdentify, UnlistedGroupsLeaveTheEntryCleared)
{
    SgEntry entry;
    // Stale values are put in on purpose, so the checks below fail if an unsuccessful search
    // leaves the entry as it was.
    entry.SgNumber = 99;
    entry.hall = "stale";
    // a non-standard origin
    EXPECT_EQ(SgOps2SgEntry(Parse(" P 2 2 (0 0 1)"), &entry), 0);
    EXPECT_EQ(entry.SgNumber, 0);
    EXPECT_EQ(entry.hall, nullptr);
    EXPECT_EQ(entry.hm, nullptr);

    // the reverse-obverse rhombohedral lattice is never identified
    SgOps q;
    InitSgOps(q);
    // In twelfths this is (1/3, 2/3, 1/3). Twice the vector is (8, 16, 8), reduced to (8, 4, 8),
    // and three times it is a whole cell, so the lattice closes with three vectors.
    const int v1[3] = {4, 8, 4};
    ASSERT_EQ(ExpandLTr(q, v1), 0);
    ASSERT_EQ(q.nLTr, 3);
    EXPECT_EQ(IdentifyCentring(q.nLTr, q.LTr), 'Q');
    EXPECT_EQ(SgOps2SgEntry(q, &entry), 0);
    EXPECT_EQ(entry.SgNumber, 0);

    // a centring that is none of the nine
    SgOps odd;
    InitSgOps(odd);
    // Half a cell along a alone closes with two vectors, so the lattice is valid, but no centring
    // letter stands for it.
    const int v2[3] = {6, 0, 0};
    ASSERT_EQ(ExpandLTr(odd, v2), 0);
    EXPECT_EQ(IdentifyCentring(odd.nLTr, odd.LTr), 0);
    EXPECT_EQ(SgOps2SgEntry(odd, &entry), 0);
}

TEST(SgIdentify, CentringTypesAreRecognisedInAnyOrder)
{
    for (const CentringType& ct : CentringTypes) {
        SCOPED_TRACE(ct.symbol);
        int reversed[4][3];
        reversed[0][0] = reversed[0][1] = reversed[0][2] = 0;
        // The zero vector stays first and the others are reversed: with four vectors, slots 1, 2
        // and 3 receive vectors 3, 2 and 1. For a primitive cell the loop does not run.
        for (int k = 1; k < ct.nTrV; ++k) std::memcpy(reversed[k], ct.TrV[ct.nTrV - k], sizeof reversed[k]);
        EXPECT_EQ(IdentifyCentring(ct.nTrV, reversed), ct.symbol);
    }
}

// Both records must be canonicalized before CompareSgOps, since parsing leaves matrices in the
// order the generators gave them. The pairs vary the generators, the way the inversion is written
// and a change of basis that does nothing.
TEST(SgCanonicalForm, EqualGroupsGetEqualRecords)
{
    // pairs that generate the same operations in different orders or forms
    const char* pairs[][2] = {
        {" P 2x 2y", " P 2 2"},
        {" P 2y 2", " P 2 2"},
        {"-P 2 2", " P 2 2 -1"},
        {" F 4d 2 3 -1d", " F 4d 2 3 -1d (0 0 0)"},
        {"-P 2ac 2n", "-P 2ac 2n (x,y,z)"},
        {" P 4 2 3", " P 2 2 3 4z"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(std::string(p[0]) + " / " + p[1]);
        SgOps a = Parse(p[0]);
        SgOps b = Parse(p[1]);
        ASSERT_EQ(CanonicalizeSgOps(a), 0);
        ASSERT_EQ(CanonicalizeSgOps(b), 0);
        EXPECT_EQ(CompareSgOps(a, b), 0);
    }
    // and different groups stay different
    SgOps a = Parse(" P 2 2");
    // The second axis carries an extra shift of c/2, so the rotations agree and only the
    // translations tell the two groups apart.
    SgOps b = Parse(" P 2 2c");
    ASSERT_EQ(CanonicalizeSgOps(a), 0);
    ASSERT_EQ(CanonicalizeSgOps(b), 0);
    EXPECT_NE(CompareSgOps(a, b), 0);
}

TEST(SgCanonicalForm, Layout)
{
    SgOps sgo = Parse("-F 4vw 2vw 3");
    ASSERT_EQ(CanonicalizeSgOps(sgo), 0);
    // proper rotations only, largest order first, reduced translations
    EXPECT_EQ(GetRotationType(sgo.SeitzMx[1].R), 4);
    // The group has an inversion centre, so each pair of R and -R can be represented by its proper
    // member. Slot 0 is left out of the loop.
    for (int i = 1; i < sgo.nRTMx; ++i) EXPECT_GT(GetRotationType(sgo.SeitzMx[i].R), 0);
    // Slot 0 is skipped, and the rest must ascend by x and then by y. The comparison does not look
    // at z.
    for (int j = 2; j < sgo.nLTr; ++j) {
        EXPECT_TRUE(sgo.LTr[j - 1][0] < sgo.LTr[j][0] ||
                    (sgo.LTr[j - 1][0] == sgo.LTr[j][0] && sgo.LTr[j - 1][1] <= sgo.LTr[j][1]));
    }
    // Slots past the count must be zero, so that leftovers can't make equal groups differ.
    for (int j = sgo.nLTr; j < SgOps_mLTr; ++j) EXPECT_EQ(sgo.LTr[j][0] | sgo.LTr[j][1] | sgo.LTr[j][2], 0);
    SgOps p1 = Parse(" P 1");
    ASSERT_EQ(CanonicalizeSgOps(p1), 0);
    // Unused matrix slots are not zero but have -1 along the diagonal. This group has one
    // operation, so every slot from 1 on is unused.
    for (int i = 1; i < SgOps_mSMx; ++i) {
        EXPECT_EQ(p1.SeitzMx[i].R[0], -1);
        EXPECT_EQ(p1.SeitzMx[i].R[4], -1);
        EXPECT_EQ(p1.SeitzMx[i].R[8], -1);
    }
}

// C centring adds (6, 6, 0), so each translation has two equivalent forms within the cell. Taking
// it from (7, 6, 1) leaves (1, 0, 1), and adding it to (0, 6, 0) gives (6, 12, 0), reduced to (6,
// 0, 0). Negative input is first brought into the cell.
TEST(SgCanonicalForm, TranslationsAreReducedModuloTheLattice)
{
    const SgOps c = Parse(" C 1");
    const int cases[][2][3] = {
        {{6, 6, 0}, {0, 0, 0}},   // a lattice vector
        {{7, 6, 1}, {1, 0, 1}},
        {{6, 0, 0}, {6, 0, 0}},   // equivalent to (0,6,0): the earlier non-zero component wins
        {{0, 6, 0}, {6, 0, 0}},
        {{-1, 0, 0}, {11, 0, 0}},
    };
    for (const auto& k : cases) {
        int out[3];
        ASSERT_EQ(ReduceTranslationModLattice(c, k[0], out), 0);
        EXPECT_EQ(out[0], k[1][0]);
        EXPECT_EQ(out[1], k[1][1]);
        EXPECT_EQ(out[2], k[1][2]);
    }
}

// The code depends on the rotations alone, so lattice centring and screw parts make no difference.
// Settings that differ only in how the axes lie share a code: " P -4 2" and " P -4 -2" both give
// PG_4b2m.
TEST(SgType, PointGroupCodes)
{
    struct Case {
        const char* hall;
        int code;
    };
    const Case cases[] = {
        {" P 1", PG_1},       {"-P 1", PG_1b},        {" P 2y", PG_2},       {" P -2y", PG_m},
        {"-P 2ybc", PG_2_m},  {" P 2 2", PG_222},     {" P 2 -2", PG_mm2},   {"-P 2ac 2n", PG_mmm},
        {" P 4", PG_4},       {" P -4", PG_4b},       {"-P 4", PG_4_m},      {" P 4 2", PG_422},
        {" P 4 -2", PG_4mm},  {" P -4 2", PG_4b2m},   {" P -4 -2", PG_4b2m}, {"-P 4 2", PG_4_mmm},
        {" P 3", PG_3},       {"-P 3", PG_3b},        {" P 3 2", PG_32},     {" P 3 2\"", PG_32},
        {" P 3 -2", PG_3m},   {"-P 3 2", PG_3bm},     {" P 6", PG_6},        {" P -6", PG_6b},
        {"-P 6", PG_6_m},     {" P 6 2", PG_622},     {" P 6 -2", PG_6mm},   {" P -6 2", PG_6bm2},
        {" P -6 -2", PG_6bm2}, {"-P 6 2", PG_6_mmm},  {" P 2 2 3", PG_23},   {"-P 2 2 3", PG_m3b},
        {" P 4 2 3", PG_432}, {" P -4 2 3", PG_4b3m}, {"-P 4 2 3", PG_m3bm}, {" R 3 2\"", PG_32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hall);
        EXPECT_EQ(GetPointGroupCode(Parse(c.hall)), c.code);
    }
    const int ranges[][3] = {{1, 1, PG_1}, {75, 80, PG_4}, {111, 122, PG_4b2m}, {149, 155, PG_32},
                             {174, 174, PG_6b}, {221, 230, PG_m3bm}};
    // Both ends of a range are included, so the first and last number of each listed class are
    // tested. The numbers 0 and 231 below lie just outside the table.
    for (const auto& r : ranges) {
        for (int n = r[0]; n <= r[1]; ++n) EXPECT_EQ(PointGroupOfSgNumber(n), r[2]) << n;
    }
    EXPECT_EQ(PointGroupOfSgNumber(0), PG_Unknown);
    EXPECT_EQ(PointGroupOfSgNumber(231), PG_Unknown);
}

TEST(SgType, RecordOfNoCrystalClassIsUnknown)
{
    ClearSgError();
    SgOps sgo;
    InitSgOps(sgo);
    // a stored matrix that is not a rotation of a group
    sgo.nRTMx = 2;
    // Clearing the whole slot first sets the translation and the off-diagonal entries to zero. The
    // matrix then has the diagonal 2, 1, 1 and determinant 2, while a symmetry operation needs 1
    // or -1.
    std::memset(&sgo.SeitzMx[1], 0, sizeof(RTMx));
    sgo.SeitzMx[1].R[0] = 2;
    sgo.SeitzMx[1].R[4] = 1;
    sgo.SeitzMx[1].R[8] = 1;
    EXPECT_EQ(GetPointGroupCode(sgo), PG_Unknown);
    EXPECT_EQ(std::string(GetSgError()).rfind("Internal Error: file \"sgtype\", line ", 0), 0u) << GetSgError();
    SgEntry entry;
    // The failure is passed on as -1, distinct from the 0 returned for a sound group that no row
    // lists.
    EXPECT_EQ(SgOps2SgEntry(sgo, &entry), -1);   // canonical form fails on it
    // The error buffer outlives the test, and the message left in it would hide the first error of
    // a later one.
    ClearSgError();
}

}  // namespace
}  // namespace Kestrix
