/*
 * Integer helpers for symmetry operations: fractions, 3 by 3 matrices stored row by row, linear
 * equations and the classification of rotations. Determinants and inverses are formed in 64 bits,
 * and an inverse that is not exact is refused rather than rounded. GetRotationInfo ties much of
 * this together: determinant and trace give the type, then row reduction and back substitution
 * give the axis. Functions that return a determinant, type or denominator use 0 for failure, while
 * those that return a status use -1.
 */
#include "tables/spacegroup/sgmath.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace Kestrix {

namespace {

const char* const kModule = "sgmath";

bool FitsInt(int64_t v) { return v >= INT_MIN && v <= INT_MAX; }

// a*d - b*c exactly, false on overflow of 64 bits.
bool CrossDiff(int a, int d, int b, int c, int64_t& out)
{
    return !__builtin_sub_overflow(int64_t(a) * d, int64_t(b) * c, &out);
}

bool Determinant64(const int R[9], int64_t& det)
{
    // Expansion along the first row, R[0]*m0 - R[1]*m1 + R[2]*m2, with m0 to m2 the minors of the
    // lower two rows.
    int64_t m0, m1, m2;
    if (!CrossDiff(R[4], R[8], R[5], R[7], m0) || !CrossDiff(R[3], R[8], R[5], R[6], m1) ||
        !CrossDiff(R[3], R[7], R[4], R[6], m2)) {
        return false;
    }
    int64_t t0, t1, t2, s;
    if (__builtin_mul_overflow(int64_t(R[0]), m0, &t0) || __builtin_mul_overflow(int64_t(R[1]), m1, &t1) ||
        __builtin_mul_overflow(int64_t(R[2]), m2, &t2) || __builtin_sub_overflow(t0, t1, &s) ||
        __builtin_add_overflow(s, t2, &s)) {
        return false;
    }
    det = s;
    return true;
}

}  // namespace

int Gcd(int a, int b)
{
    // Widening before the change of sign keeps INT_MIN defined. Gcd(0, 0) is 0, so a caller that
    // divides by the result must test for it.
    uint64_t x = a < 0 ? uint64_t(-int64_t(a)) : uint64_t(a);
    uint64_t y = b < 0 ? uint64_t(-int64_t(b)) : uint64_t(b);
    while (y != 0) {
        const uint64_t r = x % y;
        x = y;
        y = r;
    }
    return x > uint64_t(INT_MAX) ? INT_MAX : int(x);   // only Gcd(INT_MIN, INT_MIN|0) gets clamped
}

int Lcm(int a, int b)
{
    // A zero is passed over: Lcm(0, 6) is 6 and Lcm(0, 0) is 1. Otherwise Lcm(4, 6) is 4 / 2 * 6 =
    // 12, and 0 means that the result does not fit an int.
    if (a == 0) a = 1;
    if (b == 0) return a < 0 ? -a : a;
    const int g = Gcd(a, b);
    const int64_t l = std::llabs(int64_t(a) / g * int64_t(b));
    return FitsInt(l) ? int(l) : 0;
}

void ReduceFraction(int n, int d, int& rn, int& rd)
{
    int g = Gcd(n, d);
    if (g == 0) {
        rn = n;
        rd = d;
        return;
    }
    // Moves the sign to the numerator: 6/-4 becomes -3/2.
    if (d < 0) g = -g;
    rn = n / g;
    rd = d / g;
}

int PositiveMod(int a, int m)
{
    if (m <= 0) return a;
    int r = a % m;
    if (r < 0) r += m;
    return r;
}

int SymmetricMod(int a, int m)
{
    if (m <= 0) return a;
    int r = PositiveMod(a, m);
    // Results lie above -m/2 and up to m/2: with m = 12, 6 stays 6 and 7 becomes -5.
    if (r > m / 2) r -= m;
    return r;
}

int DivideExact(const int* v, int den, int* out, int num, int n)
{
    if (den == 0) return -1;
    for (int i = 0; i < n; ++i) {
        // Each element is read before it is written, so v and out may be the same array. After -1
        // the earlier elements of out have already been replaced.
        const int64_t p = int64_t(v[i]) * num;
        if (p % den != 0) return -1;
        const int64_t q = p / den;
        if (!FitsInt(q)) return -1;
        out[i] = int(q);
    }
    return 0;
}

int Determinant(const int R[9])
{
    int64_t d;
    // A zero can mean overflow as well as a singular matrix; GetRotationType rejects both alike.
    if (!Determinant64(R, d) || !FitsInt(d)) return 0;
    return int(d);
}

int Trace(const int R[9]) { return R[0] + R[4] + R[8]; }

int InverseMatrix(const int R[9], int out[9], int base)
{
    int64_t det;
    if (!Determinant64(R, det) || det == 0 || !FitsInt(det)) return 0;
    // adj[i][j] is the cofactor of element (j, i)
    int64_t adj[9];
    if (!CrossDiff(R[4], R[8], R[5], R[7], adj[0]) || !CrossDiff(R[2], R[7], R[1], R[8], adj[1]) ||
        !CrossDiff(R[1], R[5], R[2], R[4], adj[2]) || !CrossDiff(R[5], R[6], R[3], R[8], adj[3]) ||
        !CrossDiff(R[0], R[8], R[2], R[6], adj[4]) || !CrossDiff(R[2], R[3], R[0], R[5], adj[5]) ||
        !CrossDiff(R[3], R[7], R[4], R[6], adj[6]) || !CrossDiff(R[1], R[6], R[0], R[7], adj[7]) ||
        !CrossDiff(R[0], R[4], R[1], R[3], adj[8])) {
        return 0;
    }
    // The matrix meant is R/base, so its inverse in the same base is adj * base * base / det. The
    // identity in base 12 has det 1728 and adj 144 on the diagonal, and 144 * 144 / 1728 is 12
    // again.
    int64_t b2;
    if (__builtin_mul_overflow(int64_t(base), int64_t(base), &b2)) return 0;
    // Collecting the elements here lets out be R itself and leaves it unchanged on failure.
    int res[9];
    for (int i = 0; i < 9; ++i) {
        int64_t p;
        if (__builtin_mul_overflow(adj[i], b2, &p)) return 0;
        if (p % det != 0) return 0;
        const int64_t q = p / det;
        if (!FitsInt(q)) return 0;
        res[i] = int(q);
    }
    for (int i = 0; i < 9; ++i) out[i] = res[i];
    return int(det);
}

int InverseRTMx(const RTMx& m, RTMx& out, int base)
{
    if (base == 0) return 0;
    RTMx r;
    const int det = InverseMatrix(m.R, r.R, base);
    if (det == 0) return 0;
    for (int i = 0; i < 3; ++i) {
        // 64 bits: R.T may exceed an int even when the quotient does not.
        int64_t t = 0;
        for (int k = 0; k < 3; ++k) {
            int64_t p;
            if (__builtin_mul_overflow(int64_t(r.R[3 * i + k]), int64_t(m.T[k]), &p) ||
                __builtin_add_overflow(t, p, &t)) {
                return 0;
            }
        }
        // Dividing by the rotation base brings the product back to the base of m.T: with the
        // identity in base 12, T = 30 gives 360 and then -30.
        if (t % base != 0) return 0;
        const int64_t q = -(t / base);
        if (!FitsInt(q)) return 0;
        r.T[i] = int(q);
    }
    out = r;
    return det;
}

int RowEchelon(int* M, int rows, int cols, int* companion, int ccols)
{
    auto swapRows = [&](int a, int b) {
        if (a == b) return;
        for (int k = 0; k < cols; ++k) std::swap(M[a * cols + k], M[b * cols + k]);
        if (companion != nullptr) {
            for (int k = 0; k < ccols; ++k) std::swap(companion[a * ccols + k], companion[b * ccols + k]);
        }
    };
    // Works as Euclid's algorithm on each column: the smallest non-zero entry becomes the pivot,
    // multiples of it are subtracted below, and the column is repeated until nothing is left under
    // the pivot. Entries 4 and 6 become 4 and 2, then 2 and 0. The pivot shrinks with each repeat,
    // so the loop ends. The companion takes the same steps, and the result is the rank.
    int r = 0;
    int c = 0;
    while (r < rows && c < cols) {
        int e = r;
        while (e < rows && M[e * cols + c] == 0) ++e;
        if (e == rows) {
            ++c;
            continue;
        }
        swapRows(e, r);
        for (int k = e + 1; k < rows; ++k) {
            const int v = M[k * cols + c];
            if (v != 0 && std::abs(v) < std::abs(M[r * cols + c])) swapRows(k, r);
        }
        if (M[r * cols + c] < 0) {
            for (int k = 0; k < cols; ++k) M[r * cols + k] = -M[r * cols + k];
            if (companion != nullptr) {
                for (int k = 0; k < ccols; ++k) companion[r * ccols + k] = -companion[r * ccols + k];
            }
        }
        bool cleared = true;
        const int pivot = M[r * cols + c];
        for (int k = r + 1; k < rows; ++k) {
            const int f = M[k * cols + c] / pivot;
            if (f != 0) {
                for (int q = 0; q < cols; ++q) M[k * cols + q] -= f * M[r * cols + q];
                if (companion != nullptr) {
                    for (int q = 0; q < ccols; ++q) companion[k * ccols + q] -= f * companion[r * ccols + q];
                }
            }
            if (M[k * cols + c] != 0) cleared = false;
        }
        if (cleared) {
            ++r;
            ++c;
        }
    }
    return r;
}

int BackSubstitute(const int* M, int rows, int cols, const int* rhs, int* x, int* flagIndep)
{
    if (flagIndep != nullptr) {
        for (int k = 0; k < cols; ++k) flagIndep[k] = 1;
    }
    // Solves M.x = den * rhs from the last row upwards, with M in echelon form and a null rhs
    // meaning zero. The caller must set the free entries of x beforehand; the pivot entries are
    // overwritten.
    int den = 1;
    for (int row = rows - 1; row >= 0; --row) {
        int i = 0;
        while (i < cols && M[row * cols + i] == 0) ++i;
        if (i == cols) {
            // A row of zeros with a non-zero right side has no solution.
            if (rhs != nullptr && rhs[row] != 0) return 0;
            continue;
        }
        if (flagIndep != nullptr) flagIndep[i] = 0;
        if (x == nullptr) continue;
        int v = 0;
        for (int k = i + 1; k < cols; ++k) v -= M[row * cols + k] * x[k];
        if (rhs != nullptr) v += den * rhs[row];
        int pivot = M[row * cols + i];
        int g = Gcd(v, pivot);
        if (pivot < 0) g = -g;
        if (g != 0) {
            v /= g;
            pivot /= g;
        }
        x[i] = v;
        // Scaling the other entries avoids fractions: for the row (2, 1) with x[1] = 1, x[0]
        // becomes -1, x[1] becomes 2 and den becomes 2.
        if (pivot != 1) {
            for (int k = 0; k < cols; ++k) {
                if (k != i) x[k] *= pivot;
            }
            den *= pivot;
        }
    }
    return den;
}

int RealToRational(double x, int base, int& n)
{
    if (base == 0 || !std::isfinite(x)) return -1;
    const double xb = x * base;
    if (!std::isfinite(xb)) return -1;
    const double r = std::round(xb);   // half away from zero
    if (r < double(INT_MIN) || r > double(INT_MAX)) return -1;
    // The tolerance applies to x, not to x * base. The decimal 0.3333 in base 12 gives 3.9996,
    // rounds to 4 and passes, since 0.0004 / 12 is far below the limit.
    if (std::fabs(xb - r) / std::fabs(double(base)) > 0.0001) return -1;
    n = int(r);
    return 0;
}

int GetRotationType(const int R[9])
{
    const int d = Determinant(R);
    if (d != 1 && d != -1) return 0;
    // The twofold diag(-1,-1,1) has determinant 1 and trace -1, giving 2; the mirror diag(1,1,-1)
    // has -1 and 1, giving -2.
    switch (Trace(R)) {
    case 3: return 1;
    case -3: return -1;
    case 2: return 6;
    case -2: return -6;
    case 0: return d == 1 ? 3 : -3;
    case 1: return d == 1 ? 4 : -2;
    case -1: return d == 1 ? 2 : -4;
    default: return 0;
    }
}

int GetRotationInfo(const int R[9], RotationInfo& info)
{
    info.type = 0;
    info.axis[0] = info.axis[1] = info.axis[2] = 0;
    info.sense = 0;
    const int type = GetRotationType(R);
    if (type == 0) return 0;
    // s * R is the proper rotation, so 3 and -3 along one direction get the same axis.
    const int s = type < 0 ? -1 : 1;
    if (std::abs(type) > 1) {
        int P[9];
        for (int k = 0; k < 9; ++k) P[k] = s * R[k];
        P[0] -= 1;
        P[4] -= 1;
        P[8] -= 1;
        // The axis solves (s*R - I).x = 0, and rank 2 leaves one free direction. Any other rank
        // returns 0 with info still cleared.
        if (RowEchelon(P, 3, 3) != 2) return 0;
        int flags[3];
        BackSubstitute(P, 3, 3, nullptr, nullptr, flags);
        int nFree = 0;
        int freeCol = -1;
        for (int k = 0; k < 3; ++k) {
            if (flags[k]) {
                ++nFree;
                freeCol = k;
            }
        }
        if (nFree != 1) return SgInternalError(0, kModule, __LINE__);
        int axis[3] = {0, 0, 0};
        axis[freeCol] = 1;
        if (BackSubstitute(P, 3, 3, nullptr, axis, nullptr) < 1) return SgInternalError(0, kModule, __LINE__);
        // Making the last non-zero component positive gives a rotation and its inverse the same
        // axis, so that the sense tells them apart.
        const int last = axis[2] != 0 ? axis[2] : (axis[1] != 0 ? axis[1] : axis[0]);
        if (last < 0) {
            for (int k = 0; k < 3; ++k) axis[k] = -axis[k];
        }
        for (int k = 0; k < 3; ++k) info.axis[k] = axis[k];
    }
    // Traces 3 and -1 belong to orders 1 and 2, which are their own inverses and have no sense.
    const int st = s * Trace(R);
    if (st == 3 || st == -1) {
        info.sense = 0;
    } else if (info.axis[1] == 0 && info.axis[2] == 0) {
        info.sense = info.axis[0] * s * R[7] > 0 ? 1 : -1;
    } else {
        // This is the sign of the determinant of (1,0,0), its image and the axis. A fourfold about
        // z has R[3] = 1 and axis (0,0,1), giving 1. For an axis along x that determinant would
        // vanish, so the branch above uses (0,1,0) instead.
        info.sense = s * (R[3] * info.axis[2] - R[6] * info.axis[1]) > 0 ? 1 : -1;
    }
    info.type = type;
    return type;
}

}  // namespace Kestrix
