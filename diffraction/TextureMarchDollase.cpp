/*
 * Computes one correction value per reflection for a powder whose crystallites are partly
 * oriented, as a random share plus a March-Dollase term for each texture phase. AddPhase exposes
 * the numbers of a phase as refinable parameters tied to one clock, and CalcCorr recomputes only
 * when that clock or those of the reflections have advanced. During an optimisation,
 * StartOptimization must come first, since it measures the direction length that the random moves
 * and the cost rely on. MarkNewBestConfiguration stores the values that later moves lean towards
 * and from which GetTextureCost measures the distance.
 */
#include "diffraction/TextureMarchDollase.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "diffraction/DiffractionTypes.h"
#include "diffraction/ScatteringData.h"
#include "framework/KestrixException.h"
#include "framework/QuorMatrix.h"
#include "framework/Random.h"
#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/SpaceGroup.h"

namespace Kestrix {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A value in [v - d, v + d] drawn from the Cauchy distribution of centre c
// and half-width g, restricted to that interval: the draws lean towards the
// centre (the best configuration) but never leave the move's bounds.
float BoundedCauchyDraw(float v, float d, float c, float g)
{
    // The negated comparisons also catch NaN. A zero width, as from a zero amplitude, leaves the
    // value where it is.
    if (!(d > 0) || !(g > 0) || !std::isfinite(v) || !std::isfinite(c)) return v;
    auto cdf = [c, g](double x) { return std::atan((x - c) / g) / kPi + 0.5; };
    const double lo = cdf(static_cast<double>(v) - d);
    const double hi = cdf(static_cast<double>(v) + d);
    // Inverse-transform sampling: u is uniform between the cumulative probabilities of the two
    // bounds, and the tangent turns it back into a value. With v = c = 0, d = 1 and g = 8, u runs
    // from about 0.460 to 0.540, which maps back onto -1 to 1.
    const double u = lo + (static_cast<double>(KestrixRand()) / KESTRIX_RAND_MAX) * (hi - lo);
    const double x = c + g * std::tan(kPi * (u - 0.5));
    // Rounding must not carry the value past the bounds.
    return static_cast<float>(std::clamp(x, static_cast<double>(v) - d, static_cast<double>(v) + d));
}

float Length(float x, float y, float z)
{
    return std::sqrt(x * x + y * y + z * z);
}

} // namespace

TexturePhaseMarchDollase::TexturePhaseMarchDollase(float fraction, float march, float h, float k, float l,
                                                   TextureMarchDollase& texture)
    : mFraction(fraction),
      mMarchCoeff(march),
      mH(h),
      mK(k),
      mL(l),
      mpTexture(&texture),
      // Moves made before the first best configuration is marked stay
      // centred on the start.
      mSavedFraction(fraction),
      mSavedMarchCoeff(march),
      mSavedH(h),
      mSavedK(k),
      mSavedL(l)
{
}

TexturePhaseMarchDollase::~TexturePhaseMarchDollase()
{
    WXDestroy();
}

const std::string& TexturePhaseMarchDollase::GetName() const
{
    return GetClassName();
}

const std::string& TexturePhaseMarchDollase::GetClassName() const
{
    static const std::string name = "TexturePhaseMarchDollase";
    return name;
}

WXTexturePhaseMarchDollase* TexturePhaseMarchDollase::WXCreate(wxWindow* parent)
{
    const TextureWindowHooks& hooks = GetTextureWindowHooks();
    // Thrown before mpWindow is touched, so a refused call leaves the phase as it was.
    if (!hooks.createPhaseWindow)
        throw KestrixRefusal("TexturePhaseMarchDollase::WXCreate(): no window library to show a texture phase");
    mpWindow = hooks.createPhaseWindow(parent, this);
    return mpWindow;
}

void TexturePhaseMarchDollase::WXDestroy()
{
    WXTexturePhaseMarchDollase* window = mpWindow;
    // Cleared before the hook runs, so a call that comes back here during the destruction, or a
    // second call later, finds no window and does nothing.
    mpWindow = nullptr;
    if (window != nullptr && GetTextureWindowHooks().destroyPhaseWindow)
        GetTextureWindowHooks().destroyPhaseWindow(window);
}

TextureMarchDollase::TextureMarchDollase(const ScatteringData& data) : ScatteringCorr(data), RefinableObj() {}

TextureMarchDollase::~TextureMarchDollase()
{
    // The registry does not own the phases, and nothing else deletes them.
    std::vector<TexturePhaseMarchDollase*> phases;
    // The pointers are copied out first so that the registry can be emptied before the deletions
    // and never refers to a destroyed phase.
    for (long i = 0; i < mPhaseRegistry.GetCount(); ++i) phases.push_back(&mPhaseRegistry.GetByIndex(i));
    mPhaseRegistry.RemoveAll();
    for (TexturePhaseMarchDollase* phase : phases) delete phase;
}

const std::string& TextureMarchDollase::GetName() const
{
    return GetClassName();
}

const std::string& TextureMarchDollase::GetClassName() const
{
    static const std::string name = "TextureMarchDollase";
    return name;
}

void TextureMarchDollase::AddPhase(float fraction, float march, float h, float k, float l)
{
    // NaN has to be tested for explicitly: every range comparison with it is false, so it would
    // pass as valid. The checks come before the allocation, so a refusal leaves nothing behind. A
    // direction of 0 0 0 is accepted; CalcCorr counts such a phase as random powder.
    const auto finite = [](float v) { return std::isfinite(v); };
    if (!finite(fraction) || !finite(march) || !finite(h) || !finite(k) || !finite(l) || fraction < 0 ||
        fraction > 1 || march < 0.1f || march > 10) {
        throw KestrixRefusal("TextureMarchDollase::AddPhase(): refused phase (fraction " + std::to_string(fraction) +
                             ", March coefficient " + std::to_string(march) + ", direction " +
                             std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) +
                             "): the fraction must lie in 0..1, the March coefficient in 0.1..10, "
                             "and every value must be a number");
    }
    auto* phase = new TexturePhaseMarchDollase(fraction, march, h, k, l, *this);
    RefinableObj::Print();
    // The count is taken before the phase is registered, so numbering starts at 0: the first phase
    // gets Fraction_0, MarchCoeff_0 and so on.
    const std::string n = std::to_string(GetPhaseCount());
    struct Row {
        std::string name;
        float* value;
        float min, max;
        bool limited;
        float step;
    };
    // Each row points at a field of the phase itself. ApplyRandomMove and StartOptimization later
    // look the parameters up by these same addresses, so a phase must stay where it was allocated
    // for as long as its parameters exist.
    const Row rows[] = {
        {"Fraction_" + n, &phase->mFraction, 0.0f, 1.0f, true, 0.05f},
        {"MarchCoeff_" + n, &phase->mMarchCoeff, 0.1f, 10.0f, true, 0.1f},
        {"H_" + n, &phase->mH, -10.0f, 10.0f, false, 0.01f},
        {"K_" + n, &phase->mK, -10.0f, 10.0f, false, 0.01f},
        {"L_" + n, &phase->mL, -10.0f, 10.0f, false, 0.01f},
    };
    for (const Row& row : rows) {
        RefinablePar par(row.name, row.value, row.min, row.max, gScattDataCorrIntRefParType, 0, row.limited, true,
                         true, false, 1.0f, 1.0f);
        par.SetDerivStep(1e-7f);
        par.SetMoveStep(row.step);
        // All the parameters share this clock, the one CalcCorr compares with its own to decide
        // whether its result is out of date.
        par.SetClock(mClockTexture);
        AddPar(par);
    }
    RefinableObj::Print();
    mPhaseRegistry.Add(*phase);
    // A new phase changes the correction although no parameter moved.
    mClockTexture.Tick();
}

int TextureMarchDollase::GetPhaseCount() const
{
    return static_cast<int>(mPhaseRegistry.GetCount());
}

float TextureMarchDollase::GetFraction(int phase) const
{
    return mPhaseRegistry.GetByIndex(static_cast<unsigned long>(phase)).mFraction;
}

float TextureMarchDollase::GetMarchCoeff(int phase) const
{
    return mPhaseRegistry.GetByIndex(static_cast<unsigned long>(phase)).mMarchCoeff;
}

float TextureMarchDollase::GetH(int phase) const
{
    return mPhaseRegistry.GetByIndex(static_cast<unsigned long>(phase)).mH;
}

float TextureMarchDollase::GetK(int phase) const
{
    return mPhaseRegistry.GetByIndex(static_cast<unsigned long>(phase)).mK;
}

float TextureMarchDollase::GetL(int phase) const
{
    return mPhaseRegistry.GetByIndex(static_cast<unsigned long>(phase)).mL;
}

// Builds the correction in mCorr: the random share first, then for each phase the mean of the
// March-Dollase function over the symmetry equivalents of its direction, weighted by the phase's
// fraction.
void TextureMarchDollase::CalcCorr() const
{
    const ScatteringData& data = *mpData;
    const int nbActive = data.CountActiveReflections();
    // The theta clock stamps X, Y, Z too: a new cell moves the reflections.
    if (mClockTexture < mClockCorr && data.GetClockNbReflUsed() < mClockCorr && data.GetClockTheta() < mClockCorr)
        return;

    const long nbPhase = mPhaseRegistry.GetCount();
    float sum = 0;
    for (long p = 0; p < nbPhase; ++p) sum += mPhaseRegistry.GetByIndex(p).mFraction;
    float random = 1 - sum;
    float divisor = 1;
    // Fractions summing to 1 or more leave no random share and are scaled back to a total of 1.
    // For example 0.9 and 0.6 sum to 1.5 and become 0.6 and 0.4, while 0.3 and 0.2 stay as they
    // are and leave 0.5 random.
    if (sum >= 1) {
        random = 0;
        divisor = sum;
    }

    const long nbRefl = data.GetReflectionCount();
    mCorr.resize(nbRefl);
    // Gives every reflection the random share as its starting value; those beyond nbActive keep
    // just that, since the loops below stop at nbActive.
    mCorr = random;
    if (nbPhase > 0 && nbActive > 0) {
        const float* x = data.GetReflX().data();
        const float* y = data.GetReflY().data();
        const float* z = data.GetReflZ().data();
        // 1/|X(i)|; (0 0 0) is never in a list, but a zero vector must not
        // give 0/0.
        std::vector<float> invLength(nbActive);
        for (int i = 0; i < nbActive; ++i) {
            const float len = Length(x[i], y[i], z[i]);
            invLength[i] = len > 0 ? 1 / len : 0;
        }
        const Crystal& crystal = data.GetCrystal();
        float* corr = mCorr.data();
        for (long p = 0; p < nbPhase; ++p) {
            const TexturePhaseMarchDollase& phase = mPhaseRegistry.GetByIndex(p);
            const float r = phase.mMarchCoeff;
            const float f = phase.mFraction / divisor;
            const QuorMatrix<float> equiv =
                crystal.GetSpaceGroup().GetEquivalentReflections(phase.mH, phase.mK, phase.mL, true, false);
            const long nbEquiv = equiv.rows();
            if (nbEquiv == 0) {
                // A phase without a direction cannot be oriented: it counts
                // as random powder.
                for (int i = 0; i < nbActive; ++i) corr[i] += f;
                continue;
            }
            // The fraction is split evenly over the equivalents, so the weight of a phase does not
            // depend on how many the space group yields.
            const float w = f / nbEquiv;
            const float invR = 1 / r;
            // With this, t below equals r²c² + (1 - c²)/r, where c is the cosine between the
            // texture direction and the reflection. For r = 1, a is 0 and t is 1, so the phase
            // adds exactly its fraction, like random powder. For r = 2, a reflection along the
            // direction has t = 4 and gets w/8, and one perpendicular to it has t = 0.5 and gets
            // about 2.83 w.
            const float a = r * r - invR;
            for (long e = 0; e < nbEquiv; ++e) {
                float ux = equiv(e, 0), uy = equiv(e, 1), uz = equiv(e, 2);
                crystal.MillerToOrthonormal(ux, uy, uz);
                const float len = Length(ux, uy, uz);
                // Avoids dividing by a zero length; the share of this equivalent is added as
                // random powder, so the total weight is kept.
                if (!(len > 0)) {
                    for (int i = 0; i < nbActive; ++i) corr[i] += w;
                    continue;
                }
                ux /= len;
                uy /= len;
                uz /= len;
                for (int i = 0; i < nbActive; ++i) {
                    const float c = (ux * x[i] + uy * y[i] + uz * z[i]) * invLength[i];
                    // Rounding can lift the squared cosine of parallel vectors just above 1. The
                    // cap keeps t between 1/r and r², hence positive under the square root.
                    const float c2 = std::min(c * c, 1.0f);
                    const float t = invR + c2 * a;
                    corr[i] += w / (t * std::sqrt(t));
                }
            }
        }
    }
    // Ticked last, so the next call returns early until one of the clocks tested above advances.
    mClockCorr.Tick();
}

void TextureMarchDollase::ApplyRandomMove(float amplitude, const RefParType* type)
{
    // Lets the move happen once until the flag is cleared again. The flag is set below even when
    // the type does not match and nothing moved.
    if (mRandomMoveDone) return;
    if (gScattDataCorrIntRefParType->BelongsTo(type)) {
        for (long p = 0; p < mPhaseRegistry.GetCount(); ++p) {
            TexturePhaseMarchDollase& phase = mPhaseRegistry.GetByIndex(p);
            RefinablePar& fraction = *GetPar(&phase.mFraction);
            RefinablePar& march = *GetPar(&phase.mMarchCoeff);
            RefinablePar& h = *GetPar(&phase.mH);
            RefinablePar& k = *GetPar(&phase.mK);
            RefinablePar& l = *GetPar(&phase.mL);

            if (!fraction.IsFixed()) {
                // The half-width of 8 d is wide against the interval, so the draw is nearly
                // uniform with a slight pull towards the best fraction. Amplitude 1 and step 0.05
                // allow a change of at most 0.05 either way.
                const float d = amplitude * fraction.GetMoveStep();
                fraction.MoveTo(BoundedCauchyDraw(phase.mFraction, d, phase.mSavedFraction, 8 * d));
            }
            // mNorm is the length found by StartOptimization; a phase without a direction has 0
            // there and is not turned.
            if ((!h.IsFixed() || !k.IsFixed() || !l.IsFixed()) && phase.mNorm > 0) {
                const Crystal& crystal = mpData->GetCrystal();
                float x = phase.mH, y = phase.mK, z = phase.mL;
                crystal.MillerToOrthonormal(x, y, z);
                float xs = phase.mSavedH, ys = phase.mSavedK, zs = phase.mSavedL;
                crystal.MillerToOrthonormal(xs, ys, zs);
                // The step is relative to the length of the direction, and the step of H serves
                // all three axes. A length of 0.5 with amplitude 1 and step 0.01 gives moves of up
                // to 0.005 along each orthonormal axis.
                const float d = phase.mNorm * amplitude * h.GetMoveStep();
                float nx = BoundedCauchyDraw(x, d, xs, 4 * d);
                float ny = BoundedCauchyDraw(y, d, ys, 4 * d);
                float nz = BoundedCauchyDraw(z, d, zs, 4 * d);
                const float len = Length(nx, ny, nz);
                if (len > 0) {
                    // Brings the vector back to its starting length, so that only the orientation
                    // changes. CalcCorr normalises the direction, so nothing there would stop the
                    // length from drifting over many moves.
                    const float scale = phase.mNorm / len;
                    nx *= scale;
                    ny *= scale;
                    nz *= scale;
                    crystal.OrthonormalToMiller(nx, ny, nz);
                    h.MoveTo(nx);
                    k.MoveTo(ny);
                    l.MoveTo(nz);
                }
            }
            if (!march.IsFixed()) {
                const float d = amplitude * march.GetMoveStep();
                // The coefficient moves on a logarithmic scale, so it changes by a factor and
                // stays positive. Amplitude 1 and step 0.1 allow factors from about 0.905 to
                // 1.105.
                const float logR = std::log(phase.mMarchCoeff);
                march.MoveTo(std::exp(BoundedCauchyDraw(logR, d, std::log(phase.mSavedMarchCoeff), 4 * d)));
            }
        }
    }
    mRandomMoveDone = true;
}

// Sums a quadratic penalty for how far each phase has strayed from its last marked best
// configuration; it is 0 right after MarkNewBestConfiguration.
float TextureMarchDollase::GetTextureCost() const
{
    float cost = 0;
    for (long p = 0; p < mPhaseRegistry.GetCount(); ++p) {
        const TexturePhaseMarchDollase& phase = mPhaseRegistry.GetByIndex(p);
        // A change of 0.04 in the fraction gives 1, and so adds 1 to the cost.
        const float df = (phase.mSavedFraction - phase.mFraction) * 25;
        // The ratio makes doubling and halving cost the same, about 57; a factor of 10 costs 625.
        const float dr = std::log10(phase.mSavedMarchCoeff / phase.mMarchCoeff) * 25;
        cost += df * df + dr * dr;
        // A phase without a direction has no direction to stray from.
        if (phase.mNorm > 0) {
            float x = phase.mH - phase.mSavedH, y = phase.mK - phase.mSavedK, z = phase.mL - phase.mSavedL;
            mpData->GetCrystal().MillerToOrthonormal(x, y, z);
            cost += 25 * (x * x + y * y + z * z) / phase.mNorm;
        }
    }
    return cost;
}

void TextureMarchDollase::StartOptimization(bool allowApproximations, bool enableRestraints)
{
    for (long p = 0; p < mPhaseRegistry.GetCount(); ++p) {
        TexturePhaseMarchDollase& phase = mPhaseRegistry.GetByIndex(p);
        RefinablePar& h = *GetPar(&phase.mH);
        RefinablePar& k = *GetPar(&phase.mK);
        RefinablePar& l = *GetPar(&phase.mL);
        // The direction moves as one vector.
        if (!h.IsFixed() || !k.IsFixed() || !l.IsFixed()) {
            // ApplyRandomMove changes all three indices together, so a single free one frees the
            // other two.
            h.SetFixed(false);
            k.SetFixed(false);
            l.SetFixed(false);
        }
        float x = phase.mH, y = phase.mK, z = phase.mL;
        mpData->GetCrystal().MillerToOrthonormal(x, y, z);
        // Measured once per optimisation and then kept as the reference length, which the random
        // moves restore and the cost divides by.
        phase.mNorm = Length(x, y, z);
    }
    RefinableObj::StartOptimization(allowApproximations, enableRestraints);
}

// Stores the current values as the centres of the coming random draws and the zero point of
// GetTextureCost.
void TextureMarchDollase::MarkNewBestConfiguration()
{
    for (long p = 0; p < mPhaseRegistry.GetCount(); ++p) {
        TexturePhaseMarchDollase& phase = mPhaseRegistry.GetByIndex(p);
        phase.mSavedFraction = phase.mFraction;
        phase.mSavedMarchCoeff = phase.mMarchCoeff;
        phase.mSavedH = phase.mH;
        phase.mSavedK = phase.mK;
        phase.mSavedL = phase.mL;
    }
}

WXRefinableObj* TextureMarchDollase::WXCreate(wxWindow* /*parent*/)
{
    return mWindow;
}

TextureWindowHooks& GetTextureWindowHooks()
{
    // A local static is constructed on first use, so the hooks can be set or read even during the
    // initialisation of other static objects.
    static TextureWindowHooks hooks;
    return hooks;
}

TextureWindowHooks SetTextureWindowHooks(const TextureWindowHooks& hooks)
{
    // Has to be a copy: the getter returns a reference to the object overwritten on the next line.
    // The caller can pass the returned hooks back in to restore them.
    TextureWindowHooks previous = GetTextureWindowHooks();
    GetTextureWindowHooks() = hooks;
    return previous;
}

} // namespace Kestrix
