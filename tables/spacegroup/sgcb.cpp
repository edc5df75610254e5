/*
 * Carries a symmetry group over to another basis by conjugating its operations, M' = CB.M.CBinv.
 * Lattice translations go first, then the inversion, then the matrices, and each image is handed
 * to an expanding call that adds it to the target. Products run in 64 bits with the bases
 * multiplied through and are divided back at the end, where a remainder means that the operation
 * cannot be expressed in the new basis.
 */
#include "tables/spacegroup/sgcb.h"

#include <climits>
#include <cstdint>

namespace Kestrix {

namespace {

const char* const kModule = "sgcb";

bool FitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

// r.v + add (r rows of three ints), exactly in 64 bits; false on overflow.
bool MulVecAdd(const int r[9], const int64_t v[3], const int64_t add[3], int64_t out[3])
{
    // out is written while v is still being read, so the two must be different arrays. After a
    // false return out may be half filled.
    for (int i = 0; i < 3; ++i) {
        int64_t s = add[i];
        for (int k = 0; k < 3; ++k) {
            int64_t p;
            if (__builtin_mul_overflow(int64_t(r[3 * i + k]), v[k], &p) || __builtin_add_overflow(s, p, &s)) {
                return false;
            }
        }
        out[i] = s;
    }
    return true;
}

// r.v for a 64-bit v, no offset.
bool MulVecAdd64(const int r[9], const int64_t v[3], int64_t out[3])
{
    const int64_t zero[3] = {0, 0, 0};
    return MulVecAdd(r, v, zero, out);
}

int64_t PositiveMod64(int64_t a, int64_t m)
{
    // The % operator keeps the sign of the dividend: -1 % 12 is -1, which becomes 11.
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// Image of a translation t (twelfths) in the new basis, with sign sigma for
// the inverse operator's translation. 0; -1 on overflow (text recorded);
// -2 when the image is not a whole number of twelfths.
int TranslationImage(const int t[3], int sigma, const RTMx& cb, const RTMx& cbInv, int image[3])
{
    int64_t v[3], w[3], add[3];
    for (int i = 0; i < 3; ++i) {
        // Conjugating (I,t) or (-I,t) gives the translation CB.R.(t + sigma*CBinv.T) + CB.T. The 6
        // lifts twelfths to base 72, and the 12 lifts CB.T to 864, the base of the product. With
        // an identity CB, t = 6 becomes 36, then 432, and 432 / 72 is 6 again.
        v[i] = 6 * int64_t(t[i]) + sigma * int64_t(cbInv.T[i]);
        add[i] = 12 * int64_t(cb.T[i]);
    }
    if (!MulVecAdd(cb.R, v, add, w)) {
        RecordSgError("Error: Change-of-basis -> out of translation-base-factor range");
        return -1;
    }
    for (int i = 0; i < 3; ++i) {
        if (w[i] % 72 != 0) return -2;
        // Translations are kept modulo whole cells: reducing here keeps huge
        // origin shifts in range without changing the group.
        image[i] = int(PositiveMod64(w[i] / 72, STBF));
    }
    return 0;
}

}  // namespace

int TransformSgOps(const SgOps& source, const RTMx& cb, const RTMx& cbInv, SgOps& target)
{
    int image[3];
    int st;
    // The old cell edges are sent through too, since they may be fractions of the new cell: for x'
    // = x/2 the edge (12,0,0) becomes (6,0,0), a new centring translation.
    const int units[3][3] = {{STBF, 0, 0}, {0, STBF, 0}, {0, 0, STBF}};
    for (int u = 0; u < 3 + source.nLTr; ++u) {
        const int* t = u < 3 ? units[u] : source.LTr[u - 3];
        st = TranslationImage(t, +1, cb, cbInv, image);
        if (st == -2) return SgInternalError(-1, kModule, __LINE__);
        if (st < 0 || ExpandLTr(target, image) < 0) return -1;
    }
    if (source.centricFactor == 2) {
        st = TranslationImage(source.InvTr, -1, cb, cbInv, image);
        if (st == -2) return SgInternalError(-1, kModule, __LINE__);
        if (st < 0 || ExpandInversion(target, image) < 0) return -1;
    }
    // Starts at 1 because SeitzMx[0] is the identity; the implied -R partners follow from the
    // inversion added above.
    for (int i = 1; i < source.nRTMx; ++i) {
        const RTMx& m = source.SeitzMx[i];
        // L = M.CBinv: rotation base 12, translation base 72.
        const int64_t zero[3] = {0, 0, 0};
        int64_t lr[9], lt[3];
        for (int c = 0; c < 3; ++c) {
            const int64_t col[3] = {cbInv.R[c], cbInv.R[3 + c], cbInv.R[6 + c]};
            int64_t out[3];
            if (!MulVecAdd(m.R, col, zero, out)) {
                RecordSgError("Error: Change-of-basis -> out of rotation-base-factor range");
                return -1;
            }
            for (int r = 0; r < 3; ++r) lr[3 * r + c] = out[r];
        }
        const int64_t mt6[3] = {6 * int64_t(m.T[0]), 6 * int64_t(m.T[1]), 6 * int64_t(m.T[2])};
        const int64_t invT[3] = {cbInv.T[0], cbInv.T[1], cbInv.T[2]};
        if (!MulVecAdd(m.R, invT, mt6, lt)) {
            RecordSgError("Error: Change-of-basis -> out of translation-base-factor range");
            return -1;
        }
        // M' = CB.L: rotation base 144, translation base 864.
        RTMx mp;
        for (int c = 0; c < 3; ++c) {
            const int64_t col[3] = {lr[c], lr[3 + c], lr[6 + c]};
            int64_t out[3];
            if (!MulVecAdd64(cb.R, col, out)) {
                RecordSgError("Error: Change-of-basis -> out of rotation-base-factor range");
                return -1;
            }
            for (int r = 0; r < 3; ++r) {
                // An element 1 arrives as 12 * 12 = 144 under an identity CB. A remainder means
                // the operation has no integer matrix in the new basis.
                if (out[r] % 144 != 0 || !FitsInt(out[r] / 144)) {
                    RecordSgError("Error: Change-of-basis -> out of rotation-base-factor range");
                    return -1;
                }
                mp.R[3 * r + c] = int(out[r] / 144);
            }
        }
        const int64_t add[3] = {12 * int64_t(cb.T[0]), 12 * int64_t(cb.T[1]), 12 * int64_t(cb.T[2])};
        int64_t tt[3];
        if (!MulVecAdd(cb.R, lt, add, tt)) {
            RecordSgError("Error: Change-of-basis -> out of translation-base-factor range");
            return -1;
        }
        for (int r = 0; r < 3; ++r) {
            // 864 is one whole cell and a multiple of 72, so reducing first does not alter the
            // divisibility test. Moving the origin by 18 (a quarter) turns the -x of a twofold
            // axis into 216 + 216 = 432, hence T = 6, a half.
            const int64_t t = PositiveMod64(tt[r], 864);
            if (t % 72 != 0) {
                RecordSgError("Error: Change-of-basis -> out of translation-base-factor range");
                return -1;
            }
            mp.T[r] = int(t / 72);
        }
        if (ExpandSgOps(target, &mp) < 0) return -1;
    }
    return 0;
}

}  // namespace Kestrix
