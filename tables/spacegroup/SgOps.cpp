/*
 * Builds a space group by adding generators to an integer record and multiplying until nothing new
 * appears. Each candidate matrix is compared with those stored: a repeated rotation part yields a
 * lattice translation, a negated one an inversion centre, and only a new one takes a matrix slot.
 * ExpandSgOps closes the matrices first and then has ExpandLTr close the translations, while
 * nLTrDone and nRTMxDone mark what is already combined. InitSgOps must run before any of this. A
 * failed addition or closure returns -1 and may leave the record partly extended.
 */
#include "tables/spacegroup/SgOps.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Kestrix {

namespace {

// Per thread: two crystals may set their groups at once (window mode).
thread_local const char* gSgErrorText = nullptr;
// gSgErrorText points into this buffer after an internal error, so text obtained earlier from here
// changes if the holder is cleared and another internal error follows.
thread_local char gSgInternalErrorBuffer[128];

const int IdentityR[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

int ProductOverflow();

void ReduceTranslation(int t[3])
{
    for (int i = 0; i < 3; ++i) {
        // % keeps the sign of its left operand, so -3 stays -3 and needs the added 12 to become 9;
        // 15 gives 3 directly.
        t[i] %= STBF;
        if (t[i] < 0) t[i] += STBF;
    }
}

// Exact sum of three int products; false when the result leaves the int range.
bool Dot3(int a0, int b0, int a1, int b1, int a2, int b2, int& out)
{
    const int64_t p0 = int64_t(a0) * b0, p1 = int64_t(a1) * b1, p2 = int64_t(a2) * b2;
    int64_t s = 0;
    // Each product is at most 2^62 in size, yet two of them can reach 2^63, one past the int64
    // maximum. The third could not bring such a sum back into int range, so giving up early loses
    // no valid result.
    if (__builtin_add_overflow(p0, p1, &s) || __builtin_add_overflow(s, p2, &s)) return false;
    if (s < INT_MIN || s > INT_MAX) return false;
    out = int(s);
    return true;
}

// R.InvTr + 2T - InvTr: the lattice translation that makes the inversion
// commute with (R, T).
int AddCommutationTranslation(SgOps& sgo, const RTMx& m)
{
    int v[3];
    if (RotMxMultiplyVector(m.R, sgo.InvTr, v) != 0) return ProductOverflow();
    for (int i = 0; i < 3; ++i) {
        // (R,T).(-I,v) has translation R.v+T and the reverse order v-T; their difference must be a
        // lattice translation. With v = 0, T = (0,6,0) gives (0,12,0), which is zero, but T =
        // (0,3,0) forces the centring (0,6,0).
        v[i] = (v[i] % STBF) + 2 * (m.T[i] % STBF) - sgo.InvTr[i];
    }
    return AddLatticeTranslation(sgo, v) < 0 ? -1 : 0;
}

// (Ra,Ta).(Rb,Tb), translation reduced into 0..11.
int MultiplyRTMx(const RTMx& a, const RTMx& b, RTMx& ab)
{
    // ab must not be the same object as a, because a.R is still needed for the translation after
    // ab.R is written.
    if (RotMxMultiply(a.R, b.R, ab.R) != 0) return ProductOverflow();
    int t[3];
    if (RotMxMultiplyVector(a.R, b.T, t) != 0) return ProductOverflow();
    for (int i = 0; i < 3; ++i) ab.T[i] = (t[i] % STBF) + (a.T[i] % STBF);
    ReduceTranslation(ab.T);
    return 0;
}

int SignOf(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// A product that leaves the int range can only come from an absurd matrix.
int ProductOverflow()
{
    RecordSgError("Error: Non-crystallographic rotation matrix encountered");
    return -1;
}

}  // namespace

int RotMxMultiply(const int a[9], const int b[9], int ab[9])
{
    // The local result lets ab be a or b, and leaves ab untouched on failure.
    int r[9];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!Dot3(a[3 * i], b[j], a[3 * i + 1], b[3 + j], a[3 * i + 2], b[6 + j], r[3 * i + j])) {
                return -1;
            }
        }
    }
    std::memcpy(ab, r, sizeof r);
    return 0;
}

int RotMxMultiplyVector(const int r[9], const int v[3], int rv[3])
{
    int out[3];
    for (int i = 0; i < 3; ++i) {
        if (!Dot3(r[3 * i], v[0], r[3 * i + 1], v[1], r[3 * i + 2], v[2], out[i])) return -1;
    }
    std::memcpy(rv, out, sizeof out);
    return 0;
}

bool EqualRotMx(const int a[9], const int b[9])
{
    for (int i = 0; i < 9; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool EqualMinusRotMx(const int a[9], const int b[9])
{
    for (int i = 0; i < 9; ++i) {
        // Widened because the negative of INT_MIN does not fit an int.
        if (int64_t(a[i]) != -int64_t(b[i])) return false;
    }
    return true;
}

void InitSgOps(SgOps& sgo)
{
    // Unused slots must be zero too, since CompareSgOps compares the arrays over their full
    // length.
    std::memset(&sgo, 0, sizeof sgo);
    sgo.closureOff = 0;
    sgo.nLTrDone = 1;
    sgo.nRTMxDone = 1;
    sgo.nLTr = 1;
    sgo.centricFactor = 1;
    sgo.nRTMx = 1;
    std::memcpy(sgo.SeitzMx[0].R, IdentityR, sizeof IdentityR);
}

int AddLatticeTranslation(SgOps& sgo, const int t[3])
{
    int r[3] = {t[0], t[1], t[2]};
    // Duplicates are found by plain equality, which works only on translations reduced to 0..11.
    ReduceTranslation(r);
    for (int i = 0; i < sgo.nLTr; ++i) {
        if (sgo.LTr[i][0] == r[0] && sgo.LTr[i][1] == r[1] && sgo.LTr[i][2] == r[2]) return 0;
    }
    if (sgo.nLTr >= SgOps_mLTr) {
        RecordSgError("Internal Error: SgOps_mLTr too small");
        return -1;
    }
    std::memcpy(sgo.LTr[sgo.nLTr], r, sizeof r);
    ++sgo.nLTr;
    return 1;
}

int AddInversion(SgOps& sgo, const int* t)
{
    const int zero[3] = {0, 0, 0};
    if (t == nullptr) t = zero;
    if (sgo.centricFactor == 2) {
        // Two inversion centres differ by a lattice translation.
        const int d[3] = {(sgo.InvTr[0] - t[0] % STBF), (sgo.InvTr[1] - t[1] % STBF),
                          (sgo.InvTr[2] - t[2] % STBF)};
        return AddLatticeTranslation(sgo, d);
    }
    int r[3] = {t[0], t[1], t[2]};
    ReduceTranslation(r);
    std::memcpy(sgo.InvTr, r, sizeof r);
    sgo.centricFactor = 2;
    // Matrices stored before the inversion have not been checked against it yet. The identity in
    // slot 0 would only add zero.
    for (int i = 1; i < sgo.nRTMx; ++i) {
        if (AddCommutationTranslation(sgo, sgo.SeitzMx[i]) < 0) return -1;
    }
    return 1;
}

int ExpandInversion(SgOps& sgo, const int* t)
{
    if (AddInversion(sgo, t) < 0) return -1;
    return ExpandLTr(sgo, nullptr);
}

int AddRTMx(SgOps& sgo, const RTMx& m)
{
    for (int i = 0; i < sgo.nRTMx; ++i) {
        const RTMx& s = sgo.SeitzMx[i];
        // Slot 0 holds the identity, so a pure translation ends in this branch and a pure
        // inversion in the next one.
        if (EqualRotMx(s.R, m.R)) {
            const int d[3] = {s.T[0] - m.T[0] % STBF, s.T[1] - m.T[1] % STBF, s.T[2] - m.T[2] % STBF};
            return AddLatticeTranslation(sgo, d);
        }
        if (EqualMinusRotMx(s.R, m.R)) {
            // (-I,v).(R,T) has translation v-T, so v is the sum of both translations.
            const int inv[3] = {m.T[0] % STBF + s.T[0], m.T[1] % STBF + s.T[1], m.T[2] % STBF + s.T[2]};
            return AddInversion(sgo, inv);
        }
    }
    // Crystallographic point groups have at most 48 rotation parts, 24 up to sign, so a further
    // matrix means that the generators form no such group.
    if (sgo.nRTMx >= SgOps_mSMx) {
        RecordSgError("Error: Non-crystallographic rotation matrix encountered");
        return -1;
    }
    RTMx& n = sgo.SeitzMx[sgo.nRTMx];
    n = m;
    ReduceTranslation(n.T);
    ++sgo.nRTMx;
    if (sgo.centricFactor == 2 && AddCommutationTranslation(sgo, n) < 0) return -1;
    return 1;
}

int ExpandLTr(SgOps& sgo, const int* t)
{
    int v[3];
    // Matrices added since the last closure are applied to the old translations here; the loop
    // below applies all matrices to the new ones.
    for (int i = sgo.nRTMxDone; i < sgo.nRTMx; ++i) {
        for (int j = 1; j < sgo.nLTrDone; ++j) {
            if (RotMxMultiplyVector(sgo.SeitzMx[i].R, sgo.LTr[j], v) != 0) return ProductOverflow();
            if (AddLatticeTranslation(sgo, v) < 0) return -1;
        }
    }
    sgo.nRTMxDone = sgo.nRTMx;

    // Sums LTr[b] + LTr[a] are formed for 1 <= b <= a, starting at the first translation not yet
    // combined. From (8,4,4) alone, doubling adds (4,8,8); the remaining sums give zero or a known
    // entry, and a reaches nLTr = 3.
    int a = sgo.nLTrDone;
    int b = 1;
    const int* pending = t;
    int sum[3];
    for (;;) {
        if (pending != nullptr && AddLatticeTranslation(sgo, pending) < 0) return -1;
        // The list grows while it is scanned: every new translation is
        // rotated by every matrix before it counts as done.
        for (int j = sgo.nLTrDone; j < sgo.nLTr; ++j) {
            for (int i = 1; i < sgo.nRTMx; ++i) {
                if (RotMxMultiplyVector(sgo.SeitzMx[i].R, sgo.LTr[j], v) != 0) return ProductOverflow();
                if (AddLatticeTranslation(sgo, v) < 0) return -1;
            }
        }
        sgo.nLTrDone = sgo.nLTr;
        if (a < b) {
            ++a;
            b = 1;
        }
        if (a == sgo.nLTr) return 0;
        for (int k = 0; k < 3; ++k) sum[k] = sgo.LTr[b][k] + sgo.LTr[a][k];
        pending = sum;
        ++b;
    }
}

int ExpandSgOps(SgOps& sgo, const RTMx* m)
{
    // The old count is the slot m will take if it is new. Each matrix from there on is multiplied
    // by slots 1 to i, its own square included, and products that are new extend the range. If m
    // takes no slot, or is null, the loop ends at once.
    int i = sgo.nRTMx;
    int j = 1;
    RTMx product;
    const RTMx* pending = m;
    for (;;) {
        if (pending != nullptr && AddRTMx(sgo, *pending) < 0) return -1;
        if (i < j) {
            ++i;
            j = 1;
        }
        if (i >= sgo.nRTMx) break;
        if (MultiplyRTMx(sgo.SeitzMx[j], sgo.SeitzMx[i], product) != 0) return -1;
        pending = &product;
        ++j;
    }
    // Products may have added translations that are not yet rotated or summed, so this must come
    // last.
    return ExpandLTr(sgo, nullptr) < 0 ? -1 : 0;
}

void CopySgOps(SgOps& target, const SgOps& source)
{
    if (&target != &source) std::memcpy(&target, &source, sizeof target);
}

int CompareSgOps(const SgOps& a, const SgOps& b)
{
    // The closure counters and the order of the lists count as well, so one group built in two
    // ways can compare unequal. The memcmp order is not numeric (-1 sorts after 1), only
    // consistent.
    const int ca[6] = {a.closureOff, a.nLTrDone, a.nRTMxDone, a.nLTr, a.centricFactor, a.nRTMx};
    const int cb[6] = {b.closureOff, b.nLTrDone, b.nRTMxDone, b.nLTr, b.centricFactor, b.nRTMx};
    for (int i = 0; i < 6; ++i) {
        if (ca[i] != cb[i]) return ca[i] < cb[i] ? -1 : 1;
    }
    int c = std::memcmp(a.LTr, b.LTr, sizeof a.LTr);
    if (c != 0) return SignOf(c);
    c = std::memcmp(a.InvTr, b.InvTr, sizeof a.InvTr);
    if (c != 0) return SignOf(c);
    return SignOf(std::memcmp(a.SeitzMx, b.SeitzMx, sizeof a.SeitzMx));
}

void RecordSgError(const char* text)
{
    // Only the pointer is kept, so the text must outlive its use. Later texts are dropped until
    // ClearSgError, which leaves the first cause readable.
    if (gSgErrorText == nullptr && text != nullptr) gSgErrorText = text;
}

int SgInternalError(int status, const char* module, int line)
{
    if (gSgErrorText == nullptr) {
        std::snprintf(gSgInternalErrorBuffer, sizeof gSgInternalErrorBuffer,
                      "Internal Error: file \"%s\", line %d", module, line);
        gSgErrorText = gSgInternalErrorBuffer;
    }
    return status;
}

const char* GetSgError() { return gSgErrorText != nullptr ? gSgErrorText : ""; }

void ClearSgError() { gSgErrorText = nullptr; }

}  // namespace Kestrix
