/*
 * Rewrites a symmetry record in place into one preferred form, so that equal groups end up with
 * equal contents. CanonicalizeSgOps first settles which member of each centric pair is stored,
 * then reduces the translations modulo the lattice, and only then sorts, because the sort keys
 * depend on both. Element 0 of the translation and matrix lists keeps its place throughout. An
 * error return can leave the record partly rewritten.
 */
#include "tables/spacegroup/sgtidy.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "tables/spacegroup/sgmath.h"

namespace Kestrix {

namespace {

const char* const kModule = "sgtidy";

// Negative when a comes first: more zero components; then, where exactly one
// is zero, the non-zero one; then the smaller magnitude; then the larger value.
int CompareVectors(const int a[3], const int b[3])
{
    // For example (0,0,6) precedes (1,1,0) by its two zeros, (6,0,0) precedes (0,6,0) by position,
    // and (3,0,0) precedes (-3,0,0) by sign. Only identical vectors compare equal.
    int za = 0, zb = 0;
    for (int i = 0; i < 3; ++i) {
        za += a[i] == 0;
        zb += b[i] == 0;
    }
    if (za != zb) return za > zb ? -1 : 1;
    for (int i = 0; i < 3; ++i) {
        if ((a[i] == 0) != (b[i] == 0)) return a[i] != 0 ? -1 : 1;
    }
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a[i]) != std::abs(b[i])) return std::abs(a[i]) < std::abs(b[i]) ? -1 : 1;
    }
    for (int i = 0; i < 3; ++i) {
        if (a[i] != b[i]) return a[i] > b[i] ? -1 : 1;
    }
    return 0;
}

// Holds a matrix with its rotation data, so that sorting does not derive the data again at each
// comparison; the two must always move together.
struct MatrixKey {
    RotationInfo info;
    RTMx m;
};

// Negative when a sorts first.
int CompareMatrixKeys(const MatrixKey& a, const MatrixKey& b)
{
    // Higher orders come first, and at equal order the proper rotation precedes the improper one.
    const int ta = std::abs(a.info.type), tb = std::abs(b.info.type);
    if (ta != tb) return ta > tb ? -1 : 1;
    if (a.info.type != b.info.type) return a.info.type > 0 ? -1 : 1;
    int c = CompareVectors(a.info.axis, b.info.axis);
    if (c != 0) return c;
    if (a.info.sense != b.info.sense) return a.info.sense > b.info.sense ? -1 : 1;
    c = CompareVectors(a.m.T, b.m.T);
    if (c != 0) return c;
    // Final tie-break: the result is zero only for matrices that are identical byte for byte, so
    // the order does not depend on the input sequence.
    return std::memcmp(&a.m, &b.m, sizeof a.m);
}

bool LessLTr(const int a[3], const int b[3])
{
    for (int i = 0; i < 3; ++i) {
        if (a[i] != b[i]) return a[i] < b[i];
    }
    return false;
}

}  // namespace

// The output may be the same array as t, as in the calls below, because it is written only after
// the last read of t. With lattice translation (6,6,6), t = (6,6,7) starts as (6,6,-5); the
// shifted candidate (0,0,1) has more zeros and wins.
int ReduceTranslationModLattice(const SgOps& sgo, const int t[3], int out[3])
{
    int best[3];
    for (int i = 0; i < 3; ++i) best[i] = SymmetricMod(t[i], STBF);
    for (int j = 1; j < sgo.nLTr; ++j) {
        int cand[3];
        // Reducing t before the addition keeps the sum small for any input.
        for (int i = 0; i < 3; ++i) cand[i] = SymmetricMod(t[i] % STBF + sgo.LTr[j][i], STBF);
        if (CompareVectors(cand, best) < 0) std::memcpy(best, cand, sizeof best);
    }
    // The comparison needed signed values near zero; the stored form is non-negative, so -1
    // becomes 11.
    for (int i = 0; i < 3; ++i) out[i] = PositiveMod(best[i], STBF);
    return 0;
}

int CanonicalizeSgOps(SgOps& sgo)
{
    // The counts bound all array accesses below, and each list must hold at least its element 0.
    if (sgo.nLTr < 1 || sgo.nLTr > SgOps_mLTr || sgo.nRTMx < 1 || sgo.nRTMx > SgOps_mSMx) {
        return SgInternalError(-1, kModule, __LINE__);
    }
    if (sgo.centricFactor == 2) {
        if (ReduceTranslationModLattice(sgo, sgo.InvTr, sgo.InvTr) != 0) return SgInternalError(-1, kModule, __LINE__);
        for (int i = 1; i < sgo.nRTMx; ++i) {
            RTMx& m = sgo.SeitzMx[i];
            const int type = GetRotationType(m.R);
            if (type == 0) return SgInternalError(-1, kModule, __LINE__);
            if (type < 0) {
                // Keep the proper member of the pair +-R: (-R, InvTr - T).
                for (int k = 0; k < 9; ++k) m.R[k] = -m.R[k];
                for (int k = 0; k < 3; ++k) m.T[k] = PositiveMod(sgo.InvTr[k] - m.T[k], STBF);
            }
        }
    }
    // Has to follow the sign choice, since InvTr - T is a new translation that has not yet been
    // reduced by the lattice.
    for (int i = 1; i < sgo.nRTMx; ++i) {
        RTMx& m = sgo.SeitzMx[i];
        if (ReduceTranslationModLattice(sgo, m.T, m.T) != 0) return SgInternalError(-1, kModule, __LINE__);
    }

    for (int i = 2; i < sgo.nLTr; ++i) {
        for (int j = i; j > 1 && LessLTr(sgo.LTr[j], sgo.LTr[j - 1]); --j) {
            for (int k = 0; k < 3; ++k) std::swap(sgo.LTr[j][k], sgo.LTr[j - 1][k]);
        }
    }
    // Unused slots get fixed contents, so that leftovers cannot make equal groups differ.
    for (int i = sgo.nLTr; i < SgOps_mLTr; ++i) sgo.LTr[i][0] = sgo.LTr[i][1] = sgo.LTr[i][2] = 0;

    MatrixKey keys[SgOps_mSMx];
    // Keys use the same index as the matrices; keys[0] is neither filled nor read.
    for (int i = 1; i < sgo.nRTMx; ++i) {
        keys[i].m = sgo.SeitzMx[i];
        if (GetRotationInfo(keys[i].m.R, keys[i].info) == 0) return SgInternalError(-1, kModule, __LINE__);
    }
    for (int i = 2; i < sgo.nRTMx; ++i) {
        for (int j = i; j > 1 && CompareMatrixKeys(keys[j], keys[j - 1]) < 0; --j) std::swap(keys[j], keys[j - 1]);
    }
    for (int i = 1; i < sgo.nRTMx; ++i) sgo.SeitzMx[i] = keys[i].m;
    for (int i = sgo.nRTMx; i < SgOps_mSMx; ++i) {
        RTMx& m = sgo.SeitzMx[i];
        std::memset(&m, 0, sizeof m);
        m.R[0] = m.R[4] = m.R[8] = -1;
    }
    return 0;
}

}  // namespace Kestrix
