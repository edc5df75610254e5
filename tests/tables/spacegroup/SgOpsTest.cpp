/*
 * Checks the record that holds the operations of a space group, and the integer arithmetic beneath
 * it. The record splits a group into lattice translations, one optional inversion and a list of
 * matrices; adding an operation can extend a different part than the one addressed, and the Expand
 * functions also close the lists under products. Translations in the record count twelfths of a
 * cell edge, while change-of-basis operations use base 12 for rotations and 72 for translations. A
 * record must go through InitSgOps before anything is added. Errors are kept as text, the first
 * one winning, so tests clear it before provoking the next.
 */
#include "tables/spacegroup/SgOps.h"
#include "tables/spacegroup/sgcb.h"
#include "tables/spacegroup/sghall.h"
#include "tables/spacegroup/sgmath.h"
#include "tables/spacegroup/sgxyz.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/tables/spacegroup/SpaceGroupTestSupport.h"

namespace Kestrix {
namespace {

using KestrixTest::Op;

const RTMx Identity = Op({1, 0, 0, 0, 1, 0, 0, 0, 1});
// Maps (x, y, z) to (-y, x, z), a fourfold rotation about z. Matrices in the record hold plain
// integers, without the factor 12 of change-of-basis operations.
const RTMx Four = Op({0, -1, 0, 1, 0, 0, 0, 0, 1});

// Only the first nRTMx entries are in use. They come out in stored order, so comparisons with this
// list also fix the order in which matrices are added.
std::vector<std::string> Texts(const SgOps& sgo)
{
    std::vector<std::string> v;
    for (int i = 0; i < sgo.nRTMx; ++i) v.push_back(RTMx2XYZ(sgo.SeitzMx[i]));
    return v;
}

std::vector<std::vector<int>> Lattice(const SgOps& sgo)
{
    std::vector<std::vector<int>> v;
    for (int j = 0; j < sgo.nLTr; ++j) v.push_back({sgo.LTr[j][0], sgo.LTr[j][1], sgo.LTr[j][2]});
    return v;
}

using V = std::vector<std::vector<int>>;

// The identity and the zero translation are stored entries, so an empty group starts with counts
// of 1, not 0.
TEST(SgOpsRecord, InitIsP1)
{
    SgOps sgo;
    // Filling the record with a nonzero pattern first exposes a field that InitSgOps fails to set.
    std::memset(&sgo, 0x5a, sizeof sgo);
    InitSgOps(sgo);
    EXPECT_EQ(sgo.closureOff, 0);
    EXPECT_EQ(sgo.nLTrDone, 1);
    EXPECT_EQ(sgo.nRTMxDone, 1);
    EXPECT_EQ(sgo.nLTr, 1);
    EXPECT_EQ(sgo.centricFactor, 1);
    EXPECT_EQ(sgo.nRTMx, 1);
    EXPECT_EQ(Lattice(sgo), (V{{0, 0, 0}}));
    EXPECT_EQ(std::memcmp(&sgo.SeitzMx[0], &Identity, sizeof Identity), 0);
    // The bitwise OR is zero only if all three components are.
    EXPECT_EQ(sgo.InvTr[0] | sgo.InvTr[1] | sgo.InvTr[2], 0);
}

TEST(SgOpsRecord, FieldOrderIsTheInterface)
{
    // the structure-factor code reads the record directly
    EXPECT_EQ(offsetof(SgOps, closureOff), 0u);
    EXPECT_EQ(offsetof(SgOps, nRTMx), 5 * sizeof(int));
    // Six int counters come first, then three ints for each translation, three for the inversion
    // and twelve for each matrix. The total size checked below leaves no room for padding, so a
    // new or moved field breaks the readers of this layout.
    EXPECT_EQ(offsetof(SgOps, LTr), 6 * sizeof(int));
    EXPECT_EQ(offsetof(SgOps, InvTr), (6 + 3 * SgOps_mLTr) * sizeof(int));
    EXPECT_EQ(offsetof(SgOps, SeitzMx), (9 + 3 * SgOps_mLTr) * sizeof(int));
    EXPECT_EQ(sizeof(RTMx), 12 * sizeof(int));
    EXPECT_EQ(sizeof(SgOps), (9 + 3 * SgOps_mLTr + 12 * SgOps_mSMx) * sizeof(int));
}

TEST(SgOpsRecord, LatticeTranslations)
{
    SgOps sgo;
    InitSgOps(sgo);
    // Whole cells are multiples of 12 and reduce to zero. The last vector, (18, -6, 12), reduces
    // to (6, 6, 0) and so repeats the one before it.
    const int zero[3] = {0, 0, 0}, cells[3] = {12, -24, 36}, c[3] = {6, 6, 0}, cAgain[3] = {18, -6, 12};
    EXPECT_EQ(AddLatticeTranslation(sgo, zero), 0);
    EXPECT_EQ(AddLatticeTranslation(sgo, cells), 0);
    EXPECT_EQ(sgo.nLTr, 1);
    // The result is 1 for a new translation, 0 for one already known and -1 when the list is full.
    EXPECT_EQ(AddLatticeTranslation(sgo, c), 1);
    EXPECT_EQ(AddLatticeTranslation(sgo, cAgain), 0);
    EXPECT_EQ(Lattice(sgo), (V{{0, 0, 0}, {6, 6, 0}}));

    // 108 distinct vectors fit, the 109th does not
    ClearSgError();
    InitSgOps(sgo);
    // The count starts at 1 for the zero vector already present. Each vector has z = 1, so none
    // equals it, and the 144 pairs of x and y are more than enough to fill the list. This call
    // adds single vectors without their sums, which keeps the count predictable.
    int added = 1;
    for (int x = 0; x < 12 && added < SgOps_mLTr; ++x) {
        for (int y = 0; y < 12 && added < SgOps_mLTr; ++y) {
            const int t[3] = {x, y, 1};
            added += AddLatticeTranslation(sgo, t);
        }
    }
    ASSERT_EQ(sgo.nLTr, SgOps_mLTr);
    const int extra[3] = {0, 0, 5};
    EXPECT_EQ(AddLatticeTranslation(sgo, extra), -1);
    EXPECT_STREQ(GetSgError(), "Internal Error: SgOps_mLTr too small");
    ClearSgError();
}

TEST(SgOpsRecord, FourFoldClosure)
{
    SgOps sgo;
    InitSgOps(sgo);
    EXPECT_EQ(ExpandSgOps(sgo, &Four), 0);
    // The list shows the powers of the generator in order: its square is -x,-y,z and its cube
    // y,-x,z.
    EXPECT_EQ(Texts(sgo), (std::vector<std::string>{"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}));
    EXPECT_EQ(sgo.nLTr, 1);
    // The done counters have caught up with the list lengths, so no products are left to form.
    EXPECT_EQ(sgo.nRTMxDone, 4);
    EXPECT_EQ(sgo.nLTrDone, 1);
}

TEST(SgOpsRecord, MatricesImplyTranslationsAndInversions)
{
    SgOps sgo;
    InitSgOps(sgo);
    // the same rotation with another translation: their difference is a lattice translation
    EXPECT_EQ(AddRTMx(sgo, Op({1, 0, 0, 0, 1, 0, 0, 0, 1}, {6, 6, 0})), 1);
    EXPECT_EQ(Lattice(sgo), (V{{0, 0, 0}, {6, 6, 0}}));
    EXPECT_EQ(sgo.nRTMx, 1);

    InitSgOps(sgo);
    // An inversion is not stored as a matrix: it sets centricFactor to 2 and fills InvTr, and
    // nRTMx stays at 1.
    EXPECT_EQ(AddRTMx(sgo, Op({-1, 0, 0, 0, -1, 0, 0, 0, -1}, {3, 0, 0})), 1);
    EXPECT_EQ(sgo.centricFactor, 2);
    EXPECT_EQ(sgo.InvTr[0], 3);
    EXPECT_EQ(sgo.nRTMx, 1);
    // A second inversion cannot be stored beside the first. Its difference from it, 9 - 3 = 6,
    // becomes a lattice translation instead.
    EXPECT_EQ(AddRTMx(sgo, Op({-1, 0, 0, 0, -1, 0, 0, 0, -1}, {9, 0, 0})), 1);
    EXPECT_EQ(Lattice(sgo), (V{{0, 0, 0}, {6, 0, 0}}));
    const int t3[3] = {3, 0, 0};
    EXPECT_EQ(AddInversion(sgo, t3), 0);   // the same centre: no new translation
}

TEST(SgOpsRecord, InversionCommutesWithStoredMatrices)
{
    // a 2-fold at the origin and an inversion centre at (1/8, 0, 0) imply the translation (1/2, 0, 0)
    SgOps sgo;
    InitSgOps(sgo);
    ASSERT_EQ(ExpandSgOps(sgo, nullptr), 0);
    // Applying this twofold before or after the inversion gives x + 3 or x - 3, with the same y
    // and -z. The two results differ by 6 twelfths, which is the translation expected below.
    const RTMx two = Op({-1, 0, 0, 0, -1, 0, 0, 0, 1});
    ASSERT_EQ(ExpandSgOps(sgo, &two), 0);
    const int t[3] = {3, 0, 0};
    EXPECT_EQ(ExpandInversion(sgo, t), 0);
    EXPECT_EQ(sgo.centricFactor, 2);
    EXPECT_EQ(Lattice(sgo), (V{{0, 0, 0}, {6, 0, 0}}));
    // the same centre again adds nothing; another one adds the difference
    EXPECT_EQ(AddInversion(sgo, t), 0);
    // The difference from the stored centre is (3, 6, 0) - (3, 0, 0) = (0, 6, 0), which is not in
    // the lattice yet.
    const int u[3] = {3, 6, 0};
    EXPECT_EQ(AddInversion(sgo, u), 1);
}

TEST(SgOpsRecord, LatticeClosureUnderRotations)
{
    // The fourfold turns (6, 6, 0) into (-6, 6, 0), the same vector modulo 12, so nothing is
    // added. It turns (0, 6, 6) into (6, 0, 6), and the sum of those two gives (6, 6, 0), which
    // completes the face-centred lattice.
    const int cVec[3] = {6, 6, 0}, aVec[3] = {0, 6, 6};
    SgOps sgo;
    InitSgOps(sgo);
    ASSERT_EQ(ExpandLTr(sgo, cVec), 0);
    ASSERT_EQ(ExpandSgOps(sgo, &Four), 0);
    EXPECT_EQ(Lattice(sgo), (V{{0, 0, 0}, {6, 6, 0}}));

    InitSgOps(sgo);
    ASSERT_EQ(ExpandLTr(sgo, aVec), 0);
    ASSERT_EQ(ExpandSgOps(sgo, &Four), 0);
    EXPECT_EQ(Lattice(sgo), (V{{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}}));

    // sums of translations close the list too: R and its double give the obverse lattice
    InitSgOps(sgo);
    // Twice this vector is (16, 8, 8), or (4, 8, 8) modulo 12; three times it is a whole cell, so
    // the list closes at three entries.
    const int r[3] = {8, 4, 4};
    ASSERT_EQ(ExpandLTr(sgo, r), 0);
    EXPECT_EQ(Lattice(sgo), (V{{0, 0, 0}, {8, 4, 4}, {4, 8, 8}}));
}

TEST(SgOpsRecord, TooManyRotationsAndOverflowAreRefused)
{
    ClearSgError();
    SgOps sgo;
    InitSgOps(sgo);
    ASSERT_EQ(HallSymbol2SgOps(" P 4 2 3", sgo), 3);
    // 24 is the number of proper rotations of a cube, the most a crystallographic group can have.
    // The sixfold matrix below is none of them, so it would be a 25th.
    ASSERT_EQ(sgo.nRTMx, 24);
    const RTMx six = Op({1, -1, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(AddRTMx(sgo, six), -1);
    EXPECT_STREQ(GetSgError(), "Error: Non-crystallographic rotation matrix encountered");

    // a shear of infinite order fills the list
    ClearSgError();
    InitSgOps(sgo);
    // Each power of this matrix raises the upper entry by one, so no power returns to the identity
    // and closure would never end by itself.
    const RTMx shear = Op({1, 1, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(ExpandSgOps(sgo, &shear), -1);
    EXPECT_STREQ(GetSgError(), "Error: Non-crystallographic rotation matrix encountered");

    // products that leave the int range fail instead of wrapping
    ClearSgError();
    InitSgOps(sgo);
    // Squaring this matrix needs 2000000000 + 2000000000, which is beyond the largest int,
    // 2147483647.
    const RTMx huge = Op({1, 2000000000, 0, 0, 1, 0, 0, 0, 1});
    EXPECT_EQ(ExpandSgOps(sgo, &huge), -1);
    EXPECT_STREQ(GetSgError(), "Error: Non-crystallographic rotation matrix encountered");
    ClearSgError();
    InitSgOps(sgo);
    const int cVec[3] = {6, 6, 0};
    // With a centring in place the matrix must also be applied to (6, 6, 0), so the overflow can
    // arise in a translation as well as in a matrix product.
    ASSERT_EQ(ExpandLTr(sgo, cVec), 0);
    EXPECT_EQ(ExpandSgOps(sgo, &huge), -1);
    ClearSgError();
}

TEST(SgOpsRecord, CopyAndCompare)
{
    SgOps a, b;
    InitSgOps(a);
    // The counts expected from the Hall parser in these tests fit one for each rotation symbol
    // plus one for a leading minus sign.
    ASSERT_EQ(HallSymbol2SgOps("-P 2ac 2n", a), 3);
    CopySgOps(b, a);
    EXPECT_EQ(CompareSgOps(a, b), 0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);

    // counters first, as signed ints
    b.nLTr = 2;
    EXPECT_LT(CompareSgOps(a, b), 0);
    EXPECT_GT(CompareSgOps(b, a), 0);
    CopySgOps(b, a);
    // Compared as raw bytes, -1 would rank above 0; as a signed int it ranks below, so a must come
    // out greater.
    b.closureOff = -1;
    EXPECT_GT(CompareSgOps(a, b), 0);
    CopySgOps(b, a);
    // The two twofold generators give four matrices, so index 3 is the last one in use and a
    // difference there must still be noticed.
    b.SeitzMx[3].T[2] += 1;
    EXPECT_NE(CompareSgOps(a, b), 0);
    EXPECT_EQ(CompareSgOps(a, b), -CompareSgOps(b, a));
}

TEST(SgOpsRecord, InternalErrorText)
{
    ClearSgError();
    // The first argument is handed back unchanged, which lets a caller record the error and return
    // its code in one statement.
    EXPECT_EQ(SgInternalError(-7, "sgmath", 42), -7);
    EXPECT_STREQ(GetSgError(), "Internal Error: file \"sgmath\", line 42");
    EXPECT_EQ(SgInternalError(-1, "sgcb", 1), -1);
    // A text already recorded is kept, so the report names the first cause and not an error that
    // followed from it.
    RecordSgError("Error: later");
    EXPECT_STREQ(GetSgError(), "Internal Error: file \"sgmath\", line 42");
    ClearSgError();
    RecordSgError("Error: first");
    EXPECT_STREQ(GetSgError(), "Error: first");
    ClearSgError();
}

// Each thread has its own holder: a parse on one thread neither fills nor
// clears the text another thread is about to read.
TEST(SgOpsRecord, ErrorTextIsKeptPerThread)
{
    ClearSgError();
    RecordSgError("Error: main");
    std::string seen[2];
    // The yield between writing and reading gives the other thread a chance to overwrite a shared
    // holder. Each thread writes only its own element of seen, and the main thread reads them
    // after both joins, so no lock is needed.
    auto work = [&seen](int k, const char* text) {
        for (int i = 0; i < 1000; ++i) {
            ClearSgError();
            RecordSgError(text);
            std::this_thread::yield();
            if (std::string(GetSgError()) != text) {
                seen[k] = GetSgError();
                return;
            }
        }
        ClearSgError();
        seen[k] = "ok";
    };
    std::thread a(work, 0, "Error: first thread");
    std::thread b(work, 1, "Error: second thread");
    a.join();
    b.join();
    EXPECT_EQ(seen[0], "ok");
    EXPECT_EQ(seen[1], "ok");
    EXPECT_STREQ(GetSgError(), "Error: main");
    ClearSgError();
}

TEST(SgMath, IntegerRoutines)
{
    // The result is never negative, and a zero operand leaves the size of the other.
    const int gcd[][3] = {{12, 18, 6}, {-12, 18, 6}, {12, -18, 6}, {7, 0, 7}, {-7, 0, 7}, {0, 0, 0}, {0, 5, 5}};
    for (const auto& g : gcd) EXPECT_EQ(Gcd(g[0], g[1]), g[2]) << g[0] << "," << g[1];
    // A zero counts as absent here, not as a factor: Lcm(0, 6) is 6 and Lcm(0, 0) is 1, so the
    // result can serve as a divisor.
    const int lcm[][3] = {{4, 6, 12}, {-4, 6, 12}, {0, 6, 6}, {5, 0, 5}, {-5, 0, 5}, {0, 0, 1}};
    for (const auto& l : lcm) EXPECT_EQ(Lcm(l[0], l[1]), l[2]) << l[0] << "," << l[1];

    int n, d;
    // The sign always ends up in the numerator: 6/-12 becomes -1/2.
    ReduceFraction(6, -12, n, d);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(d, 2);
    ReduceFraction(-8, 12, n, d);
    EXPECT_EQ(n, -2);
    EXPECT_EQ(d, 3);

    // The columns are value, modulus, PositiveMod and SymmetricMod. The symmetric range excludes
    // -6 and includes 6, so -6 maps to 6 and 7 to -5. A modulus of zero or less returns the value
    // unchanged.
    const int mods[][4] = {{-1, 12, 11, -1}, {13, 12, 1, 1}, {6, 12, 6, 6}, {7, 12, 7, -5}, {-6, 12, 6, 6},
                           {0, 12, 0, 0},    {5, 0, 5, 5},   {-5, -3, -5, -5}};
    for (const auto& m : mods) {
        EXPECT_EQ(PositiveMod(m[0], m[1]), m[2]) << m[0] << " mod " << m[1];
        EXPECT_EQ(SymmetricMod(m[0], m[1]), m[3]) << m[0] << " smod " << m[1];
    }

    const int v[3] = {6, 12, -18};
    int out[3];
    EXPECT_EQ(DivideExact(v, 6, out, 1, 3), 0);
    EXPECT_EQ(out[2], -3);
    // The fourth argument multiplies before the division: 6/12 is not whole and fails, but 2 *
    // 6/12 = 1 succeeds. A zero divisor is refused.
    EXPECT_EQ(DivideExact(v, 12, out, 1, 3), -1);
    EXPECT_EQ(DivideExact(v, 12, out, 2, 3), 0);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(DivideExact(v, 0, out, 1, 3), -1);
}

TEST(SgMath, DeterminantAndInverse)
{
    const int singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
    int out[9];
    EXPECT_EQ(Determinant(singular), 0);
    // The return value is the determinant, so 0 means that no inverse was produced.
    EXPECT_EQ(InverseMatrix(singular, out, 1), 0);

    EXPECT_EQ(Determinant(Four.R), 1);
    EXPECT_EQ(Trace(Four.R), 1);
    EXPECT_EQ(InverseMatrix(Four.R, out, 1), 1);
    const int four3[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(out, four3, sizeof out), 0);

    // in rotation base 12: 2x has the inverse x/2, x/5 has none
    const int twoX[9] = {24, 0, 0, 0, 12, 0, 0, 0, 12};
    // The determinant is returned unscaled, in powers of the base. The inverse entry is 12 * 12 /
    // 24 = 6, which is one half in base 12.
    EXPECT_EQ(InverseMatrix(twoX, out, 12), 24 * 12 * 12);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[4], 12);
    // The determinant is not zero, but 12 * 12 / 60 = 2.4 cannot be written in base 12, so this
    // also counts as having no inverse.
    const int fiveX[9] = {60, 0, 0, 0, 12, 0, 0, 0, 12};
    EXPECT_EQ(InverseMatrix(fiveX, out, 12), 0);

    // inverse operation: (x+1/4, y, z) -> (x-1/4, y, z), translation base 72
    RTMx cb = Op({12, 0, 0, 0, 12, 0, 0, 0, 12}, {18, 0, 0}), inv;
    EXPECT_NE(InverseRTMx(cb, inv, 12), 0);
    EXPECT_EQ(inv.R[0], 12);
    // The translation is negated but not reduced into the cell, where it would read 54.
    EXPECT_EQ(inv.T[0], -18);
    // entries whose products leave 64 bits are refused, not wrapped
    const int big[9] = {INT_MAX, INT_MAX, 0, INT_MIN, INT_MAX, 0, 0, 0, INT_MAX};
    EXPECT_EQ(Determinant(big), 0);
    EXPECT_EQ(InverseMatrix(big, out, 12), 0);
}

TEST(SgMath, RealToRational)
{
    int n = -99;
    // 0.3333 * 12 = 3.9996 is close enough to 4, whereas 0.3 * 12 = 3.6 below is refused.
    EXPECT_EQ(RealToRational(0.3333, 12, n), 0);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(RealToRational(-0.125, 72, n), 0);
    EXPECT_EQ(n, -9);
    EXPECT_EQ(RealToRational(-0.33334, 12, n), 0);
    EXPECT_EQ(n, -4);
    EXPECT_EQ(RealToRational(2.0, 12, n), 0);
    EXPECT_EQ(n, 24);
    // Reset so that the final check can show that none of the refused values touched the output.
    n = -99;
    EXPECT_EQ(RealToRational(0.3, 12, n), -1);
    EXPECT_EQ(RealToRational(1.0, 0, n), -1);
    EXPECT_EQ(RealToRational(std::numeric_limits<double>::infinity(), 12, n), -1);
    EXPECT_EQ(RealToRational(std::nan(""), 12, n), -1);
    EXPECT_EQ(RealToRational(1e9, 12, n), -1);
    EXPECT_EQ(n, -99);
}

TEST(SgMath, RotationTypesAxesAndSenses)
{
    // A negative type is a rotation combined with inversion, and 0 means no crystallographic
    // rotation. The sense is 0 for orders 1 and 2, where turning either way gives the same
    // operation.
    struct Case {
        RTMx m;
        int type;
        int axis[3];
        int sense;
    };
    // Opposite turns share one axis and differ only in sense, as the two threefolds about (1, 1,
    // 1) show. For a negative type the sense is that of the matrix times -1: the -4 entry negated
    // is the fourfold with sense 1.
    const Case cases[] = {
        {Op({1, 0, 0, 0, 1, 0, 0, 0, 1}), 1, {0, 0, 0}, 0},
        {Op({-1, 0, 0, 0, -1, 0, 0, 0, -1}), -1, {0, 0, 0}, 0},
        {Op({-1, 0, 0, 0, -1, 0, 0, 0, 1}), 2, {0, 0, 1}, 0},
        {Op({1, 0, 0, 0, 1, 0, 0, 0, -1}), -2, {0, 0, 1}, 0},
        {Op({-1, 0, 0, 0, 1, 0, 0, 0, 1}), -2, {1, 0, 0}, 0},
        {Op({0, -1, 0, -1, 0, 0, 0, 0, -1}), 2, {-1, 1, 0}, 0},
        {Op({0, 0, 1, 1, 0, 0, 0, 1, 0}), 3, {1, 1, 1}, 1},
        {Op({0, 1, 0, 0, 0, 1, 1, 0, 0}), 3, {1, 1, 1}, -1},
        {Op({0, -1, 0, 1, -1, 0, 0, 0, 1}), 3, {0, 0, 1}, 1},
        {Op({0, 1, 0, -1, 1, 0, 0, 0, -1}), -3, {0, 0, 1}, 1},
        {Op({0, -1, 0, 1, 0, 0, 0, 0, 1}), 4, {0, 0, 1}, 1},
        {Op({0, 1, 0, -1, 0, 0, 0, 0, 1}), 4, {0, 0, 1}, -1},
        {Op({0, 1, 0, -1, 0, 0, 0, 0, -1}), -4, {0, 0, 1}, 1},
        {Op({1, 0, 0, 0, 0, -1, 0, 1, 0}), 4, {1, 0, 0}, 1},
        {Op({1, 0, 0, 0, 0, 1, 0, -1, 0}), 4, {1, 0, 0}, -1},
        {Op({1, -1, 0, 1, 0, 0, 0, 0, 1}), 6, {0, 0, 1}, 1},
        {Op({-1, 1, 0, -1, 0, 0, 0, 0, -1}), -6, {0, 0, 1}, 1},
        {Op({2, 0, 0, 0, 1, 0, 0, 0, 1}), 0, {0, 0, 0}, 0},      // det 2
        {Op({2, 1, 0, 1, 1, 0, 0, 0, 1}), 0, {0, 0, 0}, 0},      // det 1, trace 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RTMx2XYZ(c.m));
        EXPECT_EQ(GetRotationType(c.m.R), c.type);
        RotationInfo info;
        EXPECT_EQ(GetRotationInfo(c.m.R, info), c.type);
        // For type 0 only the return value is checked, not the contents of info.
        if (c.type == 0) continue;
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.axis[0], c.axis[0]);
        EXPECT_EQ(info.axis[1], c.axis[1]);
        EXPECT_EQ(info.axis[2], c.axis[2]);
        EXPECT_EQ(info.sense, c.sense);
    }
}

TEST(SgMath, RowEchelonAndBackSubstitution)
{
    // rank 2; the companion starts as the identity and so records the row operations
    const int orig[9] = {2, 4, 0, 3, 6, 1, 1, 2, 1};
    int m[9];
    std::memcpy(m, orig, sizeof m);
    int comp[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    EXPECT_EQ(RowEchelon(m, 3, 3, comp, 3), 2);
    EXPECT_GT(m[0], 0);
    EXPECT_EQ(m[3], 0);
    EXPECT_EQ(m[4], 0);
    // The second pivot lies in the third column, because the second column depends on the first.
    // Pivots are expected to be positive.
    EXPECT_GT(m[5], 0);
    EXPECT_EQ(m[6] | m[7] | m[8], 0);
    int product[9];
    ASSERT_EQ(RotMxMultiply(comp, orig, product), 0);
    EXPECT_EQ(std::memcmp(product, m, sizeof m), 0);
    // Swapping rows, changing a sign or adding a whole multiple of another row keeps the
    // determinant at 1 or -1, so the integer solutions are unchanged.
    EXPECT_EQ(std::abs(Determinant(comp)), 1);
    int flags[3];
    int x[3] = {0, 1, 0};   // the free unknown (column 1) set to 1
    // The return value is the common denominator of the solution, and a flag of 1 marks a free
    // unknown, whose value the caller supplies. Here 2x + 4 * 1 = 0 gives x = -2.
    EXPECT_EQ(BackSubstitute(m, 3, 3, nullptr, x, flags), 1);
    EXPECT_EQ(flags[0], 0);
    EXPECT_EQ(flags[1], 1);
    EXPECT_EQ(flags[2], 0);
    EXPECT_EQ(x[0], -2);
    EXPECT_EQ(x[2], 0);

    // an inconsistent row: 0 = 1
    const int z[4] = {1, 0, 0, 0};
    const int rhs[2] = {0, 1};
    int y[2] = {0, 0};
    EXPECT_EQ(BackSubstitute(z, 2, 2, rhs, y, nullptr), 0);

    // a denominator: 2 x = 1
    const int two[1] = {2};
    const int one[1] = {1};
    int s[1] = {0};
    // The numerator goes into s and the denominator is returned, so 1 and 2 together mean x = 1/2.
    // A return of 0, as above, means there is no solution.
    EXPECT_EQ(BackSubstitute(two, 1, 1, one, s, nullptr), 2);
    EXPECT_EQ(s[0], 1);
}

TEST(SgChangeOfBasis, TransformsTheWholeGroup)
{
    SgOps source, target;
    InitSgOps(source);
    ASSERT_EQ(HallSymbol2SgOps("-P 2ybc", source), 2);
    // origin moved to (1/4, 1/4, 1/4): CB translation in base 72
    const RTMx cb = Op({12, 0, 0, 0, 12, 0, 0, 0, 12}, {18, 18, 18});
    RTMx inv;
    ASSERT_NE(InverseRTMx(cb, inv, 12), 0);
    InitSgOps(target);
    ASSERT_EQ(TransformSgOps(source, cb, inv, target), 0);
    EXPECT_EQ(target.nRTMx, 2);
    EXPECT_EQ(target.centricFactor, 2);
    // The inversion now maps x to -x + 1/2, and the record stores that translation, 6 twelfths,
    // not the position of the centre.
    EXPECT_EQ(target.InvTr[0], 6);   // the centre moved to (1/4,1/4,1/4): InvTr = 2 * 3
    EXPECT_EQ(target.InvTr[1], 6);
    EXPECT_EQ(target.InvTr[2], 6);
    EXPECT_STREQ(RTMx2XYZ(target.SeitzMx[1]), "-x+1/2,y+1/2,-z");

    // back again gives the source
    SgOps back;
    InitSgOps(back);
    // The operation and its inverse swap places for the way back. The comparison with the source
    // covers the counters too, so the round trip must restore the whole record.
    ASSERT_EQ(TransformSgOps(target, inv, cb, back), 0);
    EXPECT_EQ(CompareSgOps(back, source), 0);

    // a basis with half the a edge brings a centring
    const RTMx half = Op({6, 0, 0, 0, 12, 0, 0, 0, 12});
    // This basis scales x by 6/12, so the old cell translation of 12 lands on 6. That is no longer
    // a whole cell and must appear in the lattice list.
    ASSERT_NE(InverseRTMx(half, inv, 12), 0);
    InitSgOps(target);
    ASSERT_EQ(TransformSgOps(source, half, inv, target), 0);
    EXPECT_EQ(Lattice(target), (V{{0, 0, 0}, {6, 0, 0}}));
}

}  // namespace
}  // namespace Kestrix
