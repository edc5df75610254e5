// The structure-factor calculation of ScatteringData: a chain of cached
// steps (components, geometry, per-power factors, global temperature factor,
// final sum), each run only when one of its inputs is newer than its result.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "diffraction/StructureFactorKernel.h"
#include "framework/ConsoleLine.h"
#include "framework/KestrixException.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/SpaceGroup.h"

namespace Kestrix {

namespace {

const char* const kNoCrystalMessage =
    "ScatteringData::CalcSinThetaLambda()       Cannot compute sin(theta)/lambda : there is no crystal affected "
    "to this       ScatteringData object yet.";
const char* const kNoReflectionMessage =
    "ScatteringData::CalcSinThetaLambda()       Cannot compute sin(theta)/lambda : there are no reflections !";

// The rhombohedral centring of hexagonal axes in the obverse setting,
// (2/3, 1/3, 1/3) and (1/3, 2/3, 2/3), in twelfths.
bool HasObverseRhombohedralCentring(const SgOps& ops)
{
    // Exactly three lattice translations are expected, entry 0 being the one the loop skips. The
    // other two may come in either order, so each sets its own flag. The reverse setting, (4, 8,
    // 4) and (8, 4, 8), sets neither and goes through the general cosine sum in CentringFactors.
    if (ops.nLTr != 3) return false;
    bool a = false, b = false;
    for (int t = 1; t < 3; ++t) {
        const int* v = ops.LTr[t];
        if (v[0] == 8 && v[1] == 4 && v[2] == 4) a = true;
        if (v[0] == 4 && v[1] == 8 && v[2] == 8) b = true;
    }
    return a && b;
}

// Every rotation is a diagonal of signs, so each symmetric coordinate is
// +-x + t along its own axis. P1 gains nothing from the factorised sums.
bool HasFactorisedSums(const SgOps& ops, bool centro)
{
    if (ops.nRTMx == 1 && !centro) return false;
    for (int s = 0; s < ops.nRTMx; ++s) {
        const int* r = ops.SeitzMx[s].R;
        // R is stored row by row, so entries 0, 4 and 8 are the diagonal. A twofold axis (-x, -y,
        // z) passes; a fourfold one with x' = -y has R[1] = -1 and sends the whole group to
        // SumPerSymmetricPosition.
        if (r[1] != 0 || r[2] != 0 || r[3] != 0 || r[5] != 0 || r[6] != 0 || r[7] != 0) return false;
    }
    return true;
}

// Per-axis term arrays hold whole vectors of 16 terms, and at least the
// entries the factorised kernel reads at once.
constexpr int kAxisVector = 16;
int RoundUpToAxisVector(int count)
{
    // Integer division rounds down, so adding 15 first rounds up: 16 stays 16 and 17 becomes 32.
    return (count + kAxisVector - 1) / kAxisVector * kAxisVector;
}
int AxisStride(int span)
{
    // The AVX-512 kernel loads two full registers from each term array whatever the span, so a
    // short axis still needs that much readable memory.
    return RoundUpToAxisVector(std::max(span, kFactorisedRegisterSpan));
}

// The per-reflection part of the factorised sums (coefficients, offsets into
// the per-axis terms), kept per thread for the reflections and the
// operations it was computed for: in a run both stay the same from trial to
// trial while the atoms move.
struct FactorisedSetup {
    // The key of the cache: the indices as floats, then the shift of the inversion centre and the
    // operations as integers. Everything below, apart from the two scratch vectors, is derived
    // from these.
    std::vector<float> h, k, l;
    std::vector<int> ops;
    // Lowest index and number of terms per axis; span is the largest of the three sizes.
    int lo[3] = {0, 0, 0};
    int size[3] = {0, 0, 0};
    int span = 0;
    // Index minus the lowest index of its axis, so an offset is never negative and can address a
    // term array directly.
    std::vector<int> ih, ik, il;
    // Sixteen blocks of n floats. Block S (0 to 7) holds the real and block 8 + S the imaginary
    // coefficient of the product that takes the sine on the axes whose bit is set in S (1 for x, 2
    // for y, 4 for z) and the cosine on the others.
    std::vector<float> coef;
    bool realPhases = true;
    // Scratch for the per-axis terms of one atom, and for the key.
    std::vector<float> axis;
    std::vector<int> keyScratch;

    void Update(const float* hp, const float* kp, const float* lp, int n, const SgOps& ops, const int inv[3]);
};

// Expands the sum over the operations of exp(2 pi i h.(Rx + t)) into eight products of per-axis
// sines and cosines, and stores the coefficient of each product for each reflection. The
// coordinates do not enter, so one setup serves all the atoms. It returns at once when neither the
// reflections, the operations nor the shift have changed. SumFactorised has to call it before it
// takes any pointer into the vectors, since they may be reallocated here.
void FactorisedSetup::Update(const float* hp, const float* kp, const float* lp, int n, const SgOps& sgOps,
                             const int inv[3])
{
    std::vector<int>& key = keyScratch;
    key.clear();
    key.insert(key.end(), inv, inv + 3);
    for (int s = 0; s < sgOps.nRTMx; ++s) {
        key.insert(key.end(), sgOps.SeitzMx[s].R, sgOps.SeitzMx[s].R + 9);
        key.insert(key.end(), sgOps.SeitzMx[s].T, sgOps.SeitzMx[s].T + 3);
    }
    // Compared bit for bit: the indices are whole numbers.
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(n);
    // The size test must come before the byte comparisons, which would otherwise read past the
    // stored vectors; h, k and l always have the same length. A zero whose sign differs merely
    // costs a needless update.
    if (key == ops && static_cast<int>(h.size()) == n && std::memcmp(hp, h.data(), bytes) == 0 &&
        std::memcmp(kp, k.data(), bytes) == 0 && std::memcmp(lp, l.data(), bytes) == 0)
        return;
    ops = key;
    h.assign(hp, hp + n);
    k.assign(kp, kp + n);
    l.assign(lp, lp + n);

    std::vector<int> idx(3L * n);
    for (int a = 0; a < 3; ++a) {
        const float* v = a == 0 ? hp : a == 1 ? kp : lp;
        // Starting from 0 keeps index 0 inside the range even if no reflection has it. Indices
        // from -3 to 4 give a lowest index of -3 and 8 terms, so -3 is read at offset 0 and 4 at
        // offset 7; indices from 2 to 5 give 6 terms starting at 0.
        int low = 0, high = 0;
        for (int j = 0; j < n; ++j) {
            idx[3L * j + a] = static_cast<int>(std::lround(v[j]));
            low = std::min(low, idx[3L * j + a]);
            high = std::max(high, idx[3L * j + a]);
        }
        lo[a] = low;
        size[a] = high - low + 1;
    }
    ih.resize(n);
    ik.resize(n);
    il.resize(n);
    for (int j = 0; j < n; ++j) {
        ih[j] = idx[3L * j] - lo[0];
        ik[j] = idx[3L * j + 1] - lo[1];
        il[j] = idx[3L * j + 2] - lo[2];
    }

    // Translations in 1/24 of the cell give phases in 1/24 of a turn, whose
    // sines and cosines are exact, so that the coefficients that cancel are 0.
    double cos24[24], sin24[24];
    for (int m = 0; m < 24; ++m) {
        cos24[m] = std::cos(m * 3.14159265358979324 / 12);
        sin24[m] = std::sin(m * 3.14159265358979324 / 12);
        // realPhases is decided by comparing with exactly 0, so the tiny residues that std::cos
        // and std::sin leave at quarter turns have to be removed here.
        if (std::fabs(cos24[m]) < 1e-12) cos24[m] = 0;
        if (std::fabs(sin24[m]) < 1e-12) sin24[m] = 0;
    }
    const int nSym = sgOps.nRTMx;
    coef.assign(16L * n, 0.0f);
    realPhases = true;
    for (int j = 0; j < n; ++j) {
        double re[8] = {0}, im[8] = {0};
        for (int s = 0; s < nSym; ++s) {
            const RTMx& m = sgOps.SeitzMx[s];
            long phase = 0;
            // T is in twelfths and the shift in twenty-fourths, hence the factor 2. A translation
            // of one half (T = 6) with index 1 and no shift gives 12, which is half a turn.
            for (int a = 0; a < 3; ++a) phase += static_cast<long>(idx[3L * j + a]) * (2 * m.T[a] - inv[a]);
            // The C++ remainder keeps the sign of the phase, so 24 is added to reach 0 to 23: -5
            // becomes 19.
            const int p = static_cast<int>(((phase % 24) + 24) % 24);
            for (int set = 0; set < 8; ++set) {
                int sign = 1;
                // Cosine is even and sine is odd, so a reversed axis changes the sign of a product
                // only if that axis contributes its sine. With the operations (x, y, z) and (-x,
                // -y, z + 1/2) and l = 1, set 0 gets 1 - 1 = 0, while set 6 (sines of y and z)
                // gets 1 + 1 = 2.
                for (int a = 0; a < 3; ++a)
                    if (set & (1 << a)) sign *= m.R[4 * a];
                re[set] += sign * cos24[p];
                im[set] += sign * sin24[p];
            }
        }
        for (int set = 0; set < 8; ++set) {
            // Times i to the number of sines taken.
            const int turns = __builtin_popcount(set) & 3;
            // The real and imaginary parts of i^turns * (re + i im). In the example of set 6 two
            // sines are taken, so i squared turns the 2 into a real coefficient of -2.
            const double cr = turns == 0 ? re[set] : turns == 1 ? -im[set] : turns == 2 ? -re[set] : im[set];
            const double ci = turns == 0 ? im[set] : turns == 1 ? re[set] : turns == 2 ? -im[set] : -re[set];
            coef[static_cast<std::size_t>(set) * n + j] = static_cast<float>(cr);
            coef[static_cast<std::size_t>(8 + set) * n + j] = static_cast<float>(ci);
            const bool even = (turns & 1) == 0;
            // Without quarter translations, the sets with an even number of sines are purely real
            // and the others purely imaginary, so the kernel can leave out half of the products. A
            // single coefficient that breaks the pattern, for any reflection, sends the whole
            // setup through the full sum.
            if ((even && ci != 0) || (!even && cr != 0)) realPhases = false;
        }
    }
    span = std::max({size[0], size[1], size[2]});
    // A cosine and a sine array for each of the three axes, all with the stride that SumFactorised
    // uses to place its pointers.
    axis.assign(6L * AxisStride(span), 0.0f);
}

// What the sums over the atoms read: the components, the reflections in use
// and how the space group is handled.
struct PhaseSumInput {
    // The lists, the index and the operations are references and h, k and l are borrowed pointers,
    // so this must not outlive the call that builds it.
    const ScatteringComponentList& components;
    // One entry per component: its row in the per-power sums, or a negative value for a component
    // that the sums skip.
    const QuorVector<long>& powerIndex;
    const SgOps& ops;
    bool centro;
    bool inversionAtOrigin;
    int nUsed;
    const float* h;
    const float* k;
    const float* l;
    bool useApproximation;
};

// A centrosymmetric sum covers half the positions and counts twice: the 2
// goes into the atom's weight (scaling by 2 is exact, so the sums are those
// of doubling them afterwards).
float CentroWeight(const PhaseSumInput& in, const ScatteringComponent& comp)
{
    const float w = comp.mOccupancy * comp.mDynPopCorr;
    return in.centro ? 2.0f * w : w;
}

// The position of a component as the sums take it: in the cell, and in the
// approximate mode resolved to 1/10000 of it.
float SumPosition(double x, bool useApproximation)
{
    return useApproximation ? ResolveApproximatePosition(x) : ReduceToCell(x);
}

// The cosines and sines of 2 pi m x for the setup's indices m along one axis.
// Whole vectors of terms are computed (the entries past the axis's own are
// never read), so that the loops run without a tail.
void FillAxisTerms(const FactorisedSetup& setup, int a, float x, float* c, float* sn)
{
    // The kernel takes the sine output before the cosine output, the reverse of this function's
    // own parameters. The rounded count still fits, because AxisStride rounds up the largest of
    // the three sizes.
    SinCos2PiSeries(x, setup.lo[a], RoundUpToAxisVector(setup.size[a]), sn, c);
}

// Per-axis terms of each atom times per-reflection coefficients: no phase
// per symmetric position.
void SumFactorised(const PhaseSumInput& in, std::vector<QuorVector<float>>& rg, std::vector<QuorVector<float>>& ig)
{
    // Kept between calls on the same thread. Two data sets that take turns on one thread displace
    // each other's setup, which costs time but not correctness, because Update compares the full
    // key.
    thread_local FactorisedSetup setup;
    const bool shifted = in.centro && !in.inversionAtOrigin;
    // The shift stays 0 when the group has no centre or has it at the origin. Otherwise the
    // coefficients refer to positions relative to the centre, and ApplyInversionCentrePhase has to
    // follow.
    const int inv[3] = {shifted ? in.ops.InvTr[0] : 0, shifted ? in.ops.InvTr[1] : 0, shifted ? in.ops.InvTr[2] : 0};
    setup.Update(in.h, in.k, in.l, in.nUsed, in.ops, inv);
    float* terms[3][2];
    float* next = setup.axis.data();
    const int stride = AxisStride(setup.span);
    for (int a = 0; a < 3; ++a) {
        terms[a][0] = next;
        terms[a][1] = next + stride;
        next += 2L * stride;
    }
    const int nComponent = in.components.GetComponentCount();
    for (int i = 0; i < nComponent; ++i) {
        const long p = in.powerIndex(i);
        if (p < 0) continue;
        const ScatteringComponent& comp = in.components(i);
        const float coord[3] = {SumPosition(comp.mX, in.useApproximation), SumPosition(comp.mY, in.useApproximation),
                                SumPosition(comp.mZ, in.useApproximation)};
        // The coordinates of the listed atom are used as they are: rotations and translations are
        // already in the coefficients. In the approximate mode it is therefore this one position
        // that is rounded, not each symmetric copy.
        for (int a = 0; a < 3; ++a) FillAxisTerms(setup, a, coord[a], terms[a][0], terms[a][1]);
        // A null imaginary output tells the kernel to form real sums only. In a centrosymmetric
        // group each position has a partner whose sine cancels its own, and CentroWeight has
        // already counted the partner's cosine.
        AccumulatePhasesFactorised(setup.ih.data(), setup.ik.data(), setup.il.data(), in.nUsed, setup.span,
                                   terms[0][0], terms[0][1], terms[1][0], terms[1][1], terms[2][0], terms[2][1],
                                   setup.coef.data(), setup.realPhases, CentroWeight(in, comp),
                                   rg[p].data(), in.centro ? nullptr : ig[p].data());
    }
}

// One phase per symmetric position of each atom, for every group. With the
// inversion centre away from the origin, the positions are taken relative to
// it and the phase of the centre is applied afterwards.
void SumPerSymmetricPosition(const PhaseSumInput& in, std::vector<QuorVector<float>>& rg,
                             std::vector<QuorVector<float>>& ig)
{
    const SgOps& ops = in.ops;
    double shift[3] = {0, 0, 0};
    if (in.centro && !in.inversionAtOrigin) {
        // InvTr is the translation of the inversion in twelfths, and the centre lies halfway along
        // it, hence 24: an InvTr of 6 puts the centre at 1/4.
        for (int c = 0; c < 3; ++c) shift[c] = ops.InvTr[c] / 24.0;
    }
    const bool approx = in.useApproximation;
    const int nComponent = in.components.GetComponentCount();
    for (int i = 0; i < nComponent; ++i) {
        const long p = in.powerIndex(i);
        if (p < 0) continue;
        const ScatteringComponent& comp = in.components(i);
        const float w = CentroWeight(in, comp);
        float* re = rg[p].data();
        float* im = in.centro ? nullptr : ig[p].data();
        // Whole cells can be dropped because the indices are whole numbers. The products with R
        // stay in double, and SumPosition reduces again afterwards, since a rotation or
        // translation can lead out of the cell: x = 0.75 with a translation of 1/2 gives 1.25,
        // which is taken as 0.25.
        const double x = ReduceToCell(comp.mX), y = ReduceToCell(comp.mY), z = ReduceToCell(comp.mZ);
        for (int s = 0; s < ops.nRTMx; ++s) {
            const RTMx& m = ops.SeitzMx[s];
            const float xs = SumPosition(m.R[0] * x + m.R[1] * y + m.R[2] * z + m.T[0] / 12.0 - shift[0], approx);
            const float ys = SumPosition(m.R[3] * x + m.R[4] * y + m.R[5] * z + m.T[1] / 12.0 - shift[1], approx);
            const float zs = SumPosition(m.R[6] * x + m.R[7] * y + m.R[8] * z + m.T[2] / 12.0 - shift[2], approx);
            AccumulatePhasesExact(in.h, in.k, in.l, in.nUsed, xs, ys, zs, w, re, im);
        }
    }
}

// The lattice centring as a factor per reflection (set to 1 beforehand),
// computed exactly.
void CentringFactors(const SgOps& ops, int sgNumber, const float* h2pi, const float* k2pi, const float* l2pi,
                     int nUsed, float* factor)
{
    if (sgNumber >= 143 && sgNumber <= 167 && HasObverseRhombohedralCentring(ops)) {
        // Modulo 3, the phases of the two centring vectors are (h - k - l)/3 and its negative, so
        // their cosines are equal and one is enough. Reflection (1, 1, 0) gives 1 + 2 = 3, and (1,
        // 0, 0) gives 1 + 2 * (-0.5) = 0, a systematic absence.
        for (int j = 0; j < nUsed; ++j) factor[j] = 1.0f + 2.0f * std::cos((h2pi[j] - k2pi[j] - l2pi[j]) / 3.0f);
        return;
    }
    for (int j = 0; j < nUsed; ++j) {
        // The 1 stands for the zero translation, which the loop skips. Cosines suffice because the
        // centring vectors come with their negatives, up to whole cells, so the sines cancel. For
        // body centring (6, 6, 6) the factor is 2 when h + k + l is even and 0 when it is odd.
        float c = 1.0f;
        for (int t = 1; t < ops.nLTr; ++t) {
            c += std::cos(h2pi[j] * (ops.LTr[t][0] / 12.0f) + k2pi[j] * (ops.LTr[t][1] / 12.0f) +
                          l2pi[j] * (ops.LTr[t][2] / 12.0f));
        }
        factor[j] = c;
    }
}

// The phase of an inversion centre away from the origin, on the real sums
// the centrosymmetric path produced.
void ApplyInversionCentrePhase(const SgOps& ops, const float* h2pi, const float* k2pi, const float* l2pi, int nUsed,
                               std::vector<QuorVector<float>>& rg, std::vector<QuorVector<float>>& ig)
{
    const int nPower = static_cast<int>(rg.size());
    const float tx = ops.InvTr[0] / 24.0f, ty = ops.InvTr[1] / 24.0f, tz = ops.InvTr[2] / 24.0f;
    for (int j = 0; j < nUsed; ++j) {
        // The indices already carry the factor 2 pi, so this is in radians. With the centre at x =
        // 1/4 and h = 1 the phase is pi/2, and the real sum moves entirely into the imaginary
        // part.
        const float phase = h2pi[j] * tx + k2pi[j] * ty + l2pi[j] * tz;
        const float c = std::cos(phase), s = std::sin(phase);
        for (int p = 0; p < nPower; ++p) {
            // The imaginary part must be taken first, since the next line overwrites the real sum
            // it is made from.
            ig[p](j) = rg[p](j) * s;
            rg[p](j) *= c;
        }
    }
}

} // namespace

// Fills the Cartesian reciprocal-space vectors, sin(theta)/lambda and theta for all the
// reflections, not just those in use. It needs a crystal and at least one reflection, and returns
// early only if its result is strictly newer than the wavelength, the indices and the lattice.
void ScatteringData::CalcSinThetaLambda() const
{
    if (mpCrystal == nullptr) throw KestrixException(kNoCrystalMessage);
    if (mNbRefl == 0) throw KestrixException(kNoReflectionMessage);
    const Radiation& radiation = GetRadiation();
    if (mClockTheta > radiation.GetClockWavelength() && mClockTheta > mClockHKL &&
        mClockTheta > mpCrystal->GetLatticeClock())
        return;

    // Refused before anything is overwritten.
    const float lambda = radiation.GetWavelength()(0);
    // Written as a negation so that a NaN wavelength is refused as well.
    if (!(lambda > 0.0f)) {
        ConsoleLine::WriteText("Wavelength not given in ScatteringData::CalcSinThetaLambda() !\n");
        throw std::domain_error("ScatteringData::CalcSinThetaLambda(): the wavelength (" + std::to_string(lambda) +
                                ") must be above 0");
    }

    const QuorMatrix<float>& b = mpCrystal->GetBMatrix();
    const long n = mNbRefl;
    mX.resize(n);
    mY.resize(n);
    mZ.resize(n);
    mSinThetaLambda.resize(n);
    mTheta.resize(n);
    for (long i = 0; i < n; ++i) {
        const float h = mH(i), k = mK(i), l = mL(i);
        mX(i) = b(0, 0) * h + b(0, 1) * k + b(0, 2) * l;
        mY(i) = b(1, 0) * h + b(1, 1) * k + b(1, 2) * l;
        mZ(i) = b(2, 0) * h + b(2, 1) * k + b(2, 2) * l;
        // Half the length of the reciprocal vector: if the matrix takes (1, 0, 0) to a vector of
        // length 0.2, the value is 0.1.
        mSinThetaLambda(i) = std::sqrt(mX(i) * mX(i) + mY(i) * mY(i) + mZ(i) * mZ(i)) * 0.5f;
        const float sinTheta = mSinThetaLambda(i) * lambda;
        // Beyond sin(theta) = 1 the arcsine would give NaN; pi is stored there instead, a value
        // that asin itself never returns.
        mTheta(i) = sinTheta > 1.0f ? 3.1415927f : std::asin(sinTheta);
    }
    mClockTheta.Tick();
}

// Brings the whole chain up to date first. The reference points at the cached array, whose
// contents change with the next recalculation.
const QuorVector<float>& ScatteringData::GetStructureFactorReal() const
{
    CalcStructureFactor();
    return mFhklCalcReal;
}

const QuorVector<float>& ScatteringData::GetStructureFactorImag() const
{
    CalcStructureFactor();
    return mFhklCalcImag;
}

// The squared moduli have a clock of their own, so they are formed only when asked for after a new
// sum. Reflections not in use come out as 0, because their real and imaginary parts are cleared.
const QuorVector<float>& ScatteringData::GetStructureFactorSq() const
{
    CalcStructureFactor();
    if (mClockStructFactorSq > mClockStructFactor) return mFhklCalcSq;
    const long n = mNbRefl;
    mFhklCalcSq.resize(n);
    for (long j = 0; j < n; ++j) {
        mFhklCalcSq(j) = mFhklCalcReal(j) * mFhklCalcReal(j) + mFhklCalcImag(j) * mFhklCalcImag(j);
    }
    mClockStructFactorSq.Tick();
    return mFhklCalcSq;
}

// Runs the chain in order: the flags and indices are refreshed first, because all the later steps
// rely on them. The recalculation flags for the geometry and the final sum are cleared only once
// that sum is done, so an exception on the way leaves them set and the next call repeats the work.
void ScatteringData::CalcStructureFactor() const
{
    UpdateScatteringComponents();
    CalcSinThetaLambda();

    if (mGeomFhklCalcNeedRecalc) {
        const ScatteringComponentList& components = *mpScattCompList;
        const int n = components.GetComponentCount();
        mComponentPowerIndex.resize(n);
        for (int i = 0; i < n; ++i) {
            const ScatteringPower* power = components(i).mpScattPow;
            // A component without a power (dummy atom) scatters nothing.
            mComponentPowerIndex(i) = power == nullptr ? -1 : mScatteringPowerIndex(power->GetPowerIndex());
        }
        CalcGeometricStructureFactor(components, mpCrystal->GetSpaceGroup(), mComponentPowerIndex, mRealGeomSF,
                                     mImagGeomSF, mUseFastLessPreciseFunc);
        mFhklCalcNeedRecalc = true;
    }

    // These steps raise mFhklCalcNeedRecalc themselves when they renew anything, so they must all
    // run before the flag is tested below.
    CalcScatteringFactors();
    CalcResonantTerms();
    CalcTemperatureFactors();
    CalcGlobalTemperatureFactor();
    // The global factor raises no flag; its clock shows that it was renewed after the last sum.
    if (mClockGlobalTemperatureFact > mClockStructFactor) mFhklCalcNeedRecalc = true;
    if (!mFhklCalcNeedRecalc) return;

    const long nRefl = mNbRefl;
    mFhklCalcReal.resize(nRefl);
    mFhklCalcImag.resize(nRefl);
    // The powers are added up in place, so both arrays start from zero. The entries past
    // mNbReflUsed are never added to and stay 0.
    mFhklCalcReal = 0.0f;
    mFhklCalcImag = 0.0f;
    float* __restrict re = mFhklCalcReal.data();
    float* __restrict im = mFhklCalcImag.data();
    const int nUsed = mNbReflUsed;
    for (int p = 0; p < mNbScatteringPower; ++p) {
        AddPowerContribution(nUsed, mRealGeomSF[p].data(), mImagGeomSF[p].data(), mScatteringFactor[p].data(),
                             mTemperatureFactor[p].data(), mIgnoreImagScattFact ? 0.0f : mFsecond(p), mIgnoreImagScattFact,
                             re, im);
    }
    mFhklCalcNeedRecalc = false;
    mGeomFhklCalcNeedRecalc = false;
    CalcGlobalTemperatureFactor();
    if (mGlobalTemperatureFactor.size() > 0) {
        const float* __restrict g = mGlobalTemperatureFactor.data();
        // This factor is common to all the scattering powers, so it is applied once to the
        // finished sum.
        for (int j = 0; j < nUsed; ++j) {
            re[j] *= g[j];
            im[j] *= g[j];
        }
    }
    // Ticked last, so that the result counts as newer than its inputs and GetStructureFactorSq
    // sees that its squares are out of date.
    mClockStructFactor.Tick();
}

// Decides what has to be recalculated: it compares the crystal's component list with the copy kept
// from the previous call, renumbers the scattering powers and checks the clocks of the inputs. It
// raises flags and leaves it to the calculating steps to clear them. CalcStructureFactor has to
// call it before anything that uses the compact power indices or the number of reflections in use.
void ScatteringData::UpdateScatteringComponents() const
{
    if (mpCrystal == nullptr) throw KestrixException(kNoCrystalMessage);
    const ScatteringComponentList& list = mpCrystal->GetComponentList();
    mpScattCompList = &list;
    const int n = list.GetComponentCount();

    // Anything that moves a component, its occupancy, its correction or its
    // power changes the geometric parts.
    if (n != mLastScattCompList.GetComponentCount()) {
        mGeomFhklCalcNeedRecalc = true;
    } else {
        for (int i = 0; i < n; ++i) {
            const ScatteringComponent& c = list(i);
            const ScatteringComponent& o = mLastScattCompList(i);
            // Compared exactly, so even the smallest move counts as a change.
            if (c.mX != o.mX || c.mY != o.mY || c.mZ != o.mZ || c.mOccupancy != o.mOccupancy ||
                c.mpScattPow != o.mpScattPow || c.mDynPopCorr != o.mDynPopCorr) {
                mGeomFhklCalcNeedRecalc = true;
                break;
            }
        }
    }

    // The powers in use, numbered in increasing order of their global index.
    long largest = -1;
    // With no component, or dummy atoms alone, this stays at -1 and both maps below are empty.
    for (int i = 0; i < n; ++i) {
        const ScatteringPower* power = list(i).mpScattPow;
        if (power != nullptr && power->GetPowerIndex() > largest) largest = power->GetPowerIndex();
    }
    QuorVector<long> newMap(largest + 1);
    QuorVector<bool> used(largest + 1);
    used = false;
    for (int i = 0; i < n; ++i) {
        const ScatteringPower* power = list(i).mpScattPow;
        if (power != nullptr) used(power->GetPowerIndex()) = true;
    }
    int count = 0;
    for (long g = 0; g <= largest; ++g) {
        // Powers with global indices 2 and 5 give the map 0, 0, 0, 0, 0, 1 and the list 2, 5. An
        // unused index also maps to 0, so the map may be consulted only for powers that are in
        // use.
        newMap(g) = used(g) ? count : 0;
        if (used(g)) ++count;
    }
    QuorVector<long> newList(count);
    for (long g = 0, c = 0; g <= largest; ++g) {
        if (used(g)) newList(c++) = g;
    }

    // The compact list is compared too: two maps can be equal while
    // different powers hold the same compact index.
    const bool sameSize = newMap.size() == mScatteringPowerIndex.size();
    bool sameContents = sameSize && count == mNbScatteringPower;
    for (long g = 0; sameContents && g < newMap.size(); ++g) sameContents = newMap(g) == mScatteringPowerIndex(g);
    // Powers 2 and 5 give the same map as powers 3 and 5; only the lists 2, 5 and 3, 5 tell them
    // apart.
    for (int c = 0; sameContents && c < count; ++c) sameContents = newList(c) == mScatteringPowerIndex2(c);
    if (!sameContents) {
        if (sameSize) ConsoleLine::WriteText("->Contents of index has changed!\n");
        mScatteringPowerIndex = newMap;
        mScatteringPowerIndex2 = newList;
        mNbScatteringPower = count;
        // The compact index addresses all the per-power arrays. Once it changes meaning, none of
        // their contents can be kept.
        mScattFactNeedRecalc = true;
        mThermicFactNeedRecalc = true;
        mAnomalousNeedRecalc = true;
        mScatteringFactor.assign(count, QuorVector<float>());
        mTemperatureFactor.assign(count, QuorVector<float>());
        // The number of vectors set here matters too: CalcGeometricStructureFactor takes the
        // number of powers from it.
        mRealGeomSF.assign(count, QuorVector<float>());
        mImagGeomSF.assign(count, QuorVector<float>());
        mGeomFhklCalcNeedRecalc = true;
    } else {
        for (int c = 0; c < count; ++c) {
            // The clock of a power does not tell which of its parameters changed, so all three
            // kinds of factor are renewed. The flags cover all the powers together, so the first
            // newer one ends the search.
            if (GetScatteringPower(static_cast<int>(newList(c)))->GetClock() > mClockScattFactor) {
                mScattFactNeedRecalc = true;
                mThermicFactNeedRecalc = true;
                mAnomalousNeedRecalc = true;
                break;
            }
        }
    }

    const Radiation& radiation = GetRadiation();
    const RefinableObjClock& wavelengthClock = radiation.GetClockWavelength();
    const RefinableObjClock& typeClock = radiation.GetClockRadiationType();
    const RefinableObjClock& latticeClock = mpCrystal->GetLatticeClock();
    // Both kinds of factor depend on where the reflections lie in reciprocal space, so new indices
    // or a new lattice make them stale as well.
    if (mClockScattFactor < wavelengthClock || mClockScattFactor < mClockHKL || mClockScattFactor < latticeClock)
        mScattFactNeedRecalc = true;
    if (mClockThermicFact < wavelengthClock || mClockThermicFact < mClockHKL || mClockThermicFact < latticeClock)
        mThermicFactNeedRecalc = true;
    if (typeClock > mClockScattFactor || typeClock > mClockScattFactorResonant) {
        mAnomalousNeedRecalc = true;
        mScattFactNeedRecalc = true;
    }
    if (wavelengthClock > mClockScattFactorResonant) mAnomalousNeedRecalc = true;

    if (mClockStructFactor < mClockHKL) mGeomFhklCalcNeedRecalc = true;
    // A new space group changes the symmetric copies.
    if (mClockGeomStructFact < mpCrystal->GetSpaceGroup().GetClock()) mGeomFhklCalcNeedRecalc = true;

    // Kept for the comparison at the next call, so it must not be replaced before the comparison
    // above is done.
    mLastScattCompList = list;

    // The count has to be refreshed before its clock is read. The geometric sums cover just the
    // reflections in use, so a different number makes them stale.
    CountActiveReflections();
    if (mClockGeomStructFact < mClockNbReflUsed) mGeomFhklCalcNeedRecalc = true;
}

// Stores, for each power, the scattering factor with the real resonant term already added. That is
// why the resonant terms are brought up to date first. The imaginary term stays apart and enters
// in AddPowerContribution.
void ScatteringData::CalcScatteringFactors() const
{
    if (!mScattFactNeedRecalc) return;
    CalcResonantTerms();
    for (int p = 0; p < mNbScatteringPower; ++p) {
        const ScatteringPower* power = GetScatteringPower(static_cast<int>(mScatteringPowerIndex2(p)));
        mScatteringFactor[p] = power->GetScatteringFactor(*this, -1);
        // The summing kernel reads these arrays through bare pointers, so a wrong length has to be
        // refused here. The flag is still set at this point, and the next call tries again.
        if (mScatteringFactor[p].size() != mNbRefl) {
            throw KestrixRefusal("ScatteringData::CalcScatteringFactors(): scattering power \"" +
                                 power->GetName() + "\" gave " + std::to_string(mScatteringFactor[p].size()) +
                                 " scattering factors for " + std::to_string(mNbRefl) + " reflections");
        }
        mScatteringFactor[p] += mFprime(p);
    }
    mScattFactNeedRecalc = false;
    mFhklCalcNeedRecalc = true;
    mClockScattFactor.Tick();
}

void ScatteringData::CalcResonantTerms() const
{
    if (!mAnomalousNeedRecalc) return;
    mFprime.resize(mNbScatteringPower);
    mFsecond.resize(mNbScatteringPower);
    if (GetRadiation().GetWavelength()(0) == 0.0f) {
        mFprime = 0.0f;
        mFsecond = 0.0f;
        return;
    }
    for (int p = 0; p < mNbScatteringPower; ++p) {
        const ScatteringPower* power = GetScatteringPower(static_cast<int>(mScatteringPowerIndex2(p)));
        const QuorMatrix<float> real = power->GetResonantTermReal(*this, -1);
        const QuorMatrix<float> imag = power->GetResonantTermImag(*this, -1);
        // A single value per power is used for all the reflections, and an empty matrix counts as
        // no resonant scattering.
        mFprime(p) = real.size() > 0 ? real(0) : 0.0f;
        mFsecond(p) = imag.size() > 0 ? imag(0) : 0.0f;
    }
    mAnomalousNeedRecalc = false;
    mFhklCalcNeedRecalc = true;
    mClockScattFactorResonant.Tick();
}

void ScatteringData::CalcTemperatureFactors() const
{
    if (!mThermicFactNeedRecalc) return;
    for (int p = 0; p < mNbScatteringPower; ++p) {
        const ScatteringPower* power = GetScatteringPower(static_cast<int>(mScatteringPowerIndex2(p)));
        mTemperatureFactor[p] = power->GetTemperatureFactor(*this, -1);
        // Same rule as for the scattering factors: the kernel does not check lengths.
        if (mTemperatureFactor[p].size() != mNbRefl) {
            throw KestrixRefusal("ScatteringData::CalcTemperatureFactors(): scattering power \"" +
                                 power->GetName() + "\" gave " + std::to_string(mTemperatureFactor[p].size()) +
                                 " temperature factors for " + std::to_string(mNbRefl) + " reflections");
        }
    }
    mThermicFactNeedRecalc = false;
    mFhklCalcNeedRecalc = true;
    mClockThermicFact.Tick();
}

void ScatteringData::CalcGlobalTemperatureFactor() const
{
    CalcSinThetaLambda();
    if (mClockGlobalTemperatureFact > mClockGlobalBiso && mClockGlobalTemperatureFact > mClockTheta &&
        mClockGlobalTemperatureFact > mClockNbReflUsed)
        return;
    mGlobalTemperatureFactor.resize(mNbRefl);
    const int nUsed = CountActiveReflections();
    for (int j = 0; j < nUsed; ++j) {
        const float s = mSinThetaLambda(j);
        mGlobalTemperatureFactor(j) = std::exp(-mGlobalBiso * s * s);
    }
    // A neutral factor for the reflections not in use, so that the array is defined over its full
    // length.
    for (int j = nUsed; j < mNbRefl; ++j) mGlobalTemperatureFactor(j) = 1.0f;
    mClockGlobalTemperatureFact.Tick();
}

// Sums the phases of the atoms separately for each scattering power, without scattering or
// temperature factors, so a change in those leaves the result valid. The two output vectors need
// the same number of entries, and the non-negative values in powerIndex must lie below it. The
// number of reflections in use must be up to date beforehand.
void ScatteringData::CalcGeometricStructureFactor(const ScatteringComponentList& components,
                                                  const SpaceGroup& spaceGroup, const QuorVector<long>& powerIndex,
                                                  std::vector<QuorVector<float>>& rg,
                                                  std::vector<QuorVector<float>>& ig, bool useApproximation) const
{
    const SgOps& ops = spaceGroup.GetSgOps();
    const bool centro = spaceGroup.HasInversionCentre();
    const bool inversionAtOrigin = spaceGroup.IsInversionAtOrigin();
    if (useApproximation) InitSinCosTables();

    const long nRefl = mNbRefl;
    const int nUsed = mNbReflUsed;
    const int nPower = static_cast<int>(rg.size());
    for (int p = 0; p < nPower; ++p) {
        rg[p].resize(nRefl);
        ig[p].resize(nRefl);
        rg[p] = 0.0f;
        ig[p] = 0.0f;
    }

    const PhaseSumInput in{components, powerIndex, ops,       centro,    inversionAtOrigin,
                           nUsed,      mH.data(), mK.data(), mL.data(), useApproximation};
    // The factorised setup compares and measures index arrays, so it is not entered with no
    // reflections. Otherwise the form of the rotations alone decides between the two sums.
    if (nUsed > 0 && HasFactorisedSums(ops, centro))
        SumFactorised(in, rg, ig);
    else
        SumPerSymmetricPosition(in, rg, ig);

    if (ops.nLTr > 1) {
        mCentringFactor.resize(nRefl);
        mCentringFactor = 1.0f;
        CentringFactors(ops, spaceGroup.GetSgNumber(), mH2Pi.data(), mK2Pi.data(), mL2Pi.data(), nUsed,
                        mCentringFactor.data());
        for (int p = 0; p < nPower; ++p) {
            rg[p] *= mCentringFactor;
            // In a centrosymmetric group the imaginary sums are still 0 here.
            if (!centro) ig[p] *= mCentringFactor;
        }
    }

    // This must follow the centring: it derives the imaginary sums from the real ones, which by
    // then carry the centring factor.
    if (centro && !inversionAtOrigin)
        ApplyInversionCentrePhase(ops, mH2Pi.data(), mK2Pi.data(), mL2Pi.data(), nUsed, rg, ig);
    mClockGeomStructFact.Tick();
}

} // namespace Kestrix
