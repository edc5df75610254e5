/*
 * Scores a crystal model against measured single-crystal intensities. Observed values sit in
 * arrays parallel to the reflection list, and each sort, cut or import has to keep those arrays in
 * step with it. CalcIcalc turns squared structure factors into scaled intensities and, with the
 * twinning option on, sums them over groups of reflections close in sin(theta)/lambda. The R
 * factors and scale fits then read those cached arrays through GetCompared without refreshing
 * them, so CalcIcalc has to run first, as GetCostFunctionValue does. Clocks decide what is
 * recomputed, which makes the order of ticks and resets part of the logic.
 */
#include "diffraction/DiffractionDataSingleCrystal.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "diffraction/RFactorSums.h"
#include "framework/FormatFloat.h"
#include "framework/KestrixException.h"
#include "structure/Crystal.h"

namespace Kestrix {

KESTRIX_DEFINE_OBJREGISTRY(DiffractionDataSingleCrystal, gDiffractionDataSingleCrystalRegistry,
                           "Global DiffractionDataSingleCrystal Registry");

namespace {

constexpr float kRadToDeg = 57.29578f;

const char* const kNoDataRw = "DiffractionData::Rw() Cannot compute Rw !          There is no observed data !";
const char* const kNoDataR = "DiffractionData::R() Cannot compute R !          There is no observed data !";
const char* const kNoDataChi2 =
    "DiffractionData::Chi2() Cannot compute Chi^2 !          There is no observed data !";
const char* const kNoDataFitRw =
    "DiffractionData::FitScaleFactorForRw() Cannot compute Rw          or scale factor: there is no observed data !";
const char* const kNoDataFitR =
    "DiffractionData::FitScaleFactorForR() Cannot compute R          or scale factor: there is no observed data !";
const char* const kNoDataBestR =
    "DiffractionData::GetBestRFactor() Cannot compute R          or scale factor: there is no observed data !";

// sqrt(num / den), or 1 when the ratio means nothing (no observed intensity,
// no weight, values that overflowed): a cost must stay a number.
float RatioFactor(double num, double den)
{
    // Written as !(den > 0.0) so that a NaN denominator is caught together with zero and negative
    // ones.
    if (!(den > 0.0) || !std::isfinite(den) || !std::isfinite(num)) return 1.0f;
    const float r = static_cast<float>(std::sqrt(num / den));
    // The root can be finite as a double and still not fit a float: a ratio of 1e80 has the root
    // 1e40, beyond the float range, and gives 1.
    return std::isfinite(r) ? r : 1.0f;
}

// A copy of v with n elements: missing ones, and with active >= 0 those from
// `active` on, are 0. Listings never read past a vector, and inactive
// reflections show no stale values.
QuorVector<float> ListingColumn(const QuorVector<float>& v, long n, long active = -1)
{
    // With n = 5, active = 3 and a vector of 4 elements, limit is 3: elements 0 to 2 are copied, 3
    // and 4 are 0. The default active = -1 leaves only the vector's own length as a limit.
    QuorVector<float> out(n);
    const long limit = std::min(v.size(), active < 0 ? n : std::min(active, n));
    for (long i = 0; i < n; ++i) out(i) = i < limit ? v(i) : 0.0f;
    return out;
}

// The observed records of a reflection file, read whole before the data set
// changes.
struct ReflectionRecords {
    // After a successful read all five arrays have exactly one element per record, sigma included,
    // even when the file has no sigma column.
    QuorVector<float> h, k, l, iobs, sigma;
};

// Fills out with count records or throws at the first bad field, naming the record and the column.
// Records are separated by any white space, not by lines, so a missing field shifts the later ones
// instead of ending its record. The count must be positive; both importers check that before the
// call.
void ReadReflectionRecords(std::istream& is, const std::string& method, const std::string& fileName, int count,
                           bool withSigma, ReflectionRecords& out)
{
    static const char* const fieldNames[] = {"H", "K", "L", "Iobs", "Sigma"};
    const int fieldCount = withSigma ? 5 : 4;
    // The count is typed by the user: the arrays grow with what the file
    // holds, so a count far beyond it costs nothing before it is refused.
    QuorVector<float>* const columns[] = {&out.h, &out.k, &out.l, &out.iobs, &out.sigma};
    // Growth doubles but is capped at the count, so the final size is exact without a trim: for
    // 3000 records the capacity goes 1024, 2048, 3000. A count of 1024 or less is allocated at
    // once and never grows.
    long capacity = std::min(count, 1024);
    for (QuorVector<float>* v : columns) v->resize(capacity);
    for (int i = 0; i < count; ++i) {
        if (i == capacity) {
            capacity = std::min(static_cast<long>(count), 2 * capacity);
            for (QuorVector<float>* v : columns) v->resizeKeepData(capacity);
        }
        float values[5] = {0, 0, 0, 0, 0};
        // The tests form one chain, so the first problem found is the one reported. The index
        // range excludes its upper end because 2147483647 has no exact float: the nearest one is
        // 2147483648, which no longer fits an int.
        for (int f = 0; f < fieldCount; ++f) {
            std::string problem;
            if (!(is >> values[f])) {
                problem = is.eof() ? "the file ends before it" : "it is not a number";
            } else if (!std::isfinite(values[f])) {
                problem = "it is not a finite number";
            } else if (f < 3 && !(values[f] >= -2147483648.0f && values[f] < 2147483648.0f)) {
                // Indices are held as integers further on.
                problem = "a Miller index must lie between -2147483648 and 2147483647";
            } else if (f < 3 && values[f] != std::trunc(values[f])) {
                problem = "a Miller index must be a whole number";
            }
            if (!problem.empty()) {
                throw KestrixRefusal(method + " : file \"" + fileName + "\", record " + std::to_string(i + 1) +
                                     " of " + std::to_string(count) + ": cannot read " + fieldNames[f] + " (" +
                                     problem + "). Nothing was imported.");
            }
        }
        out.h(i) = values[0];
        out.k(i) = values[1];
        out.l(i) = values[2];
        out.iobs(i) = values[3];
        // Without a sigma column the uncertainty is that of a count, sqrt(|Iobs|); the absolute
        // value keeps a negative intensity from giving NaN (-25 gives 5).
        out.sigma(i) = withSigma ? values[4] : std::sqrt(std::fabs(values[3]));
    }
}

} // namespace

// What the R factors and scale fits compare: per active reflection, or per
// twinning group.
struct DiffractionDataSingleCrystal::Compared {
    // Borrowed pointers into the data set's own arrays: a Compared is good only until one of these
    // arrays is resized or reassigned, so it is fetched anew for each calculation.
    const float* io = nullptr;
    const float* ic = nullptr;
    const float* w = nullptr;
    // Entries with observed and calculated values, and of those with a weight.
    long n = 0;
    // Never larger than n, so loops over weighted entries may read io, ic and w alike.
    long nWeighted = 0;
};

DiffractionDataSingleCrystal::DiffractionDataSingleCrystal() : RefinableObj(), ScatteringData()
{
    InitRefParList();
    InitOptions();
    RegisterSelf();
}

// Registration comes last: if SetCrystal throws, the destructor does not run, and no registry is
// left holding a half-built object.
DiffractionDataSingleCrystal::DiffractionDataSingleCrystal(Crystal& crystal) : RefinableObj(), ScatteringData()
{
    InitRefParList();
    SetCrystal(crystal);
    InitOptions();
    RegisterSelf();
}

// The RefinableObj base is built afresh, so what it holds does not come from old. The option is
// also set up anew, since the copy must register its own option object, and only the choice is
// carried over. The group arrays are not in the copy list either: they are derived data.
DiffractionDataSingleCrystal::DiffractionDataSingleCrystal(const DiffractionDataSingleCrystal& old)
    : RefinableObj(),
      ScatteringData(old),
      mHasObservedData(old.mHasObservedData),
      mIobs(old.mIobs),
      mSigma(old.mSigma),
      mWeight(old.mWeight),
      mIcalc(old.mIcalc),
      mScaleFactor(old.mScaleFactor),
      mRadiation(old.mRadiation)
{
    InitOptions();
    mTwinningOption.SetChoice(old.mTwinningOption.GetChoice());
    RegisterSelf();
}

// Undoes RegisterSelf, so that neither registry refers to a destroyed object. A registry added
// there needs its removal here.
DiffractionDataSingleCrystal::~DiffractionDataSingleCrystal()
{
    gDiffractionDataSingleCrystalRegistry.Remove(*this);
    gTopRefinableObjRegistry.Remove(*this);
}

void DiffractionDataSingleCrystal::RegisterSelf()
{
    gDiffractionDataSingleCrystalRegistry.Add(*this);
    gTopRefinableObjRegistry.Add(*this);
}

// The caller owns the returned object, which has already entered both registries through the copy
// constructor.
DiffractionDataSingleCrystal* DiffractionDataSingleCrystal::Clone() const
{
    return new DiffractionDataSingleCrystal(*this);
}

const std::string& DiffractionDataSingleCrystal::GetClassName() const
{
    static const std::string className("DiffractionDataSingleCrystal");
    return className;
}

void DiffractionDataSingleCrystal::InitRefParList()
{
    std::cout << "DiffractionDataSingleCrystal::InitRefParList():no parameters !" << std::endl;
}

// Choice 0 is no correction, choice 1 the summing over groups. The strings are static because Init
// is given pointers to them, and they must outlive this call.
void DiffractionDataSingleCrystal::InitOptions()
{
    static const std::string name("Twinning correction");
    static const std::string choices[] = {"None", "Sum metrically equivalent reflections"};
    mTwinningOption.Init(2, &name, choices);
    AddOption(&mTwinningOption);
}

void DiffractionDataSingleCrystal::SetRadiationType(int type)
{
    mRadiation.SetRadiationType(type);
}

void DiffractionDataSingleCrystal::SetWavelength(float lambda)
{
    mRadiation.SetWavelength(lambda);
}

void DiffractionDataSingleCrystal::SetWavelengthByName(const std::string& name, float ratio)
{
    mRadiation.SetWavelengthByName(name, ratio);
}

// Sorts the list through the base class, then applies the same permutation to the intensities,
// sigmas and weights. The result maps new positions to old ones, with any dropped reflection still
// at its head, so a caller's own arrays must be read from index(i + dropped) as is done here. A
// maxTheta of 0 or less sorts without cutting.
QuorVector<long> DiffractionDataSingleCrystal::SortReflections(float maxTheta)
{
    // An empty list is sorted (a stored data set may have no reflections).
    if (mNbRefl == 0) return QuorVector<long>();
    const long oldCount = mNbRefl;
    // Sorted without cutting, so that the permutation covers every kept
    // reflection; the cut is made below, on the observed data too.
    QuorVector<long> index = ScatteringData::SortReflections(-1.0f);
    // Only the (0 0 0) reflection can have gone, and it heads the permutation.
    const long dropped = oldCount - mNbRefl;
    const long n = mNbRefl;

    // Reorders one array, or fills it with a default when there are no observed data or its length
    // does not match the old list. If 5 reflections became 4, dropped is 1 and new element 0 comes
    // from values(index(1)).
    auto follow = [&](QuorVector<float>& values, float defaultValue) {
        QuorVector<float> sorted(n);
        if (mHasObservedData && values.size() == oldCount) {
            // The length test matters: index holds positions in the old list, so an array of
            // another length would be read out of range or misassigned.
            for (long i = 0; i < n; ++i) sorted(i) = values(index(i + dropped));
        } else {
            sorted = defaultValue;
        }
        values = std::move(sorted);
    };
    follow(mIobs, 100.0f);
    follow(mSigma, 1.0f);
    follow(mWeight, 1.0f);

    if (maxTheta > 0.0f && n > 0) {
        // The cut is made in sin(theta)/lambda at the first wavelength. Counting from the front
        // until the limit is reached is enough because the list is in ascending order by now.
        const float maxSin = std::sin(maxTheta) / GetRadiation().GetWavelength()(0);
        const QuorVector<float>& s = GetSinThetaOverLambda();
        long keep = 0;
        while (keep < n && s(keep) < maxSin) ++keep;
        if (keep < n) {
            // The count and every per-reflection array shrink together. The multiplicities are cut
            // only if they have one entry per reflection, and RebuildHklArrays comes last because
            // it works from the shortened list.
            mNbRefl = static_cast<int>(keep);
            mH.resizeKeepData(keep);
            mK.resizeKeepData(keep);
            mL.resizeKeepData(keep);
            if (mMultiplicity.size() == n) mMultiplicity.resizeKeepData(keep);
            mIobs.resizeKeepData(keep);
            mSigma.resizeKeepData(keep);
            mWeight.resizeKeepData(keep);
            RebuildHklArrays();
        }
        // Dropped entries stay in the permutation: with 1 dropped and 10 kept it has 11 elements,
        // and element 0 is the dropped reflection.
        index.resizeKeepData(keep + dropped);
    }
    return index;
}

void DiffractionDataSingleCrystal::GenHKLFullSpace(float maxTheta, bool unique)
{
    ScatteringData::GenHKLFullSpace(maxTheta, unique);
    // Merging and the removal of absences shorten the list after its sort:
    // the values must still be one per reflection.
    mIobs.resize(mNbRefl);
    // Until real data are stored, each generated reflection gets the same placeholder values as in
    // SortReflections: intensity 100, sigma 1 and weight 1.
    mSigma.resize(mNbRefl);
    mWeight.resize(mNbRefl);
    mIobs = 100.0f;
    mSigma = 1.0f;
    mWeight = 1.0f;
    // The group sums were made from the previous intensities and sigmas; the reset forces
    // PrepareTwinningCorrection to build them again.
    mClockTwinning.Reset();
}

// These weights serve the comparison per reflection only. With twinning on, the group weights are
// derived from the sigmas, so setting weights here does not change them.
void DiffractionDataSingleCrystal::SetWeight(const QuorVector<float>& weight)
{
    if (weight.size() != mNbRefl) {
        throw KestrixRefusal("DiffractionDataSingleCrystal::SetWeight(): " + std::to_string(weight.size()) +
                             " weights given for " + std::to_string(mNbRefl) + " reflections of \"" +
                             GetName() + "\"");
    }
    mWeight = weight;
}

const QuorVector<float>& DiffractionDataSingleCrystal::GetIcalc() const
{
    CalcIcalc();
    return mIcalc;
}

// Brings mIcalc, and with twinning on the group sums, up to date with the structure factors, the
// scale and the groups. It returns early only if all of these are older than the last result.
void DiffractionDataSingleCrystal::CalcIcalc() const
{
    // Fetched before the clocks are compared, so that the test below sees the state of the
    // structure factors after this call and not before it.
    const QuorVector<float>& fsq = GetStructureFactorSq();
    const bool twinning = TwinningOn();
    if (twinning) PrepareTwinningCorrection();
    // The option's clock counts too: group sums left stale while the option
    // was off must not be used once it is back on.
    if (mClockStructFactorSq < mClockIcalc && mClockScaleFactor < mClockIcalc &&
        mTwinningOption.GetClock() < mClockIcalc && (!twinning || mClockTwinning < mClockIcalc))
        return;

    const long n = mNbRefl;
    // Reflections past the active ones get an intensity of 0, yet mIcalc keeps one element per
    // reflection, so it can be paired with mIobs by index.
    const long active = std::min<long>(mNbReflUsed, fsq.size());
    mIcalc.resize(n);
    for (long j = 0; j < n; ++j) mIcalc(j) = j < active ? fsq(j) * mScaleFactor : 0.0f;

    if (twinning) {
        const long groups = mGroupIndex.size();
        mGroupIcalc.resize(groups);
        long first = 0;
        // mGroupIndex holds the end of each group, one past its last reflection: ends of 2 and 5
        // mean reflections 0-1 and 2-4. The scale is already in mIcalc, so the sums need no factor
        // of their own.
        for (long g = 0; g < groups; ++g) {
            float sum = 0.0f;
            for (long j = first; j < mGroupIndex(g); ++j) sum += mIcalc(j);
            mGroupIcalc(g) = sum;
            first = mGroupIndex(g);
        }
    }
    mClockIcalc.Tick();
}

// Splits the active part of the list into runs of nearly equal sin(theta)/lambda and sums the
// observed side of each. Only neighbours in the list can share a group, so the grouping depends on
// the order of the reflections.
void DiffractionDataSingleCrystal::PrepareTwinningCorrection() const
{
    // The groups follow the list, the active reflections and their
    // sin(theta)/lambda (a new cell moves reflections between groups).
    CalcSinThetaLambda();
    if (mClockTwinning > mClockHKL && mClockTwinning > mClockNbReflUsed && mClockTwinning > mClockTheta) return;

    const long nUsed = std::min<long>(mNbReflUsed, mNbRefl);
    std::vector<long> ends;
    if (nUsed > 0) {
        // The window is measured from the first reflection of a group, not from the previous one,
        // so a chain of small steps cannot stretch it. Values 0.10000, 0.10006 and 0.10012 give
        // two groups: the limit is 0.1001, and the third value lies beyond it although it is only
        // 0.00006 from the second.
        float limit = mSinThetaLambda(0) + 0.0001f;
        for (long j = 1; j < nUsed; ++j) {
            if (mSinThetaLambda(j) > limit) {
                ends.push_back(j);
                limit = mSinThetaLambda(j) + 0.0001f;
            }
        }
        // Closes the last group, which the loop leaves open. With no active reflection there are
        // no groups at all.
        ends.push_back(nUsed);
    }

    const long groups = static_cast<long>(ends.size());
    mGroupIndex.resize(groups);
    mGroupIobs.resize(groups);
    mGroupWeight.resize(groups);
    long first = 0;
    for (long g = 0; g < groups; ++g) {
        mGroupIndex(g) = ends[g];
        // Intensities add up and uncertainties add in squares: sigmas of 3 and 4 give sigma2 = 25
        // and a group weight of 0.04.
        float iobs = 0.0f, sigma2 = 0.0f;
        for (long j = first; j < ends[g]; ++j) {
            if (j < mIobs.size()) iobs += mIobs(j);
            if (j < mSigma.size()) sigma2 += mSigma(j) * mSigma(j);
        }
        mGroupIobs(g) = iobs;
        // A group without any uncertainty carries no weight (not 1/0).
        const float weight = 1.0f / sigma2;
        mGroupWeight(g) = sigma2 > 0.0f && std::isfinite(weight) ? weight : 0.0f;
        first = ends[g];
    }
    mClockTwinning.Tick();
}

// Chooses between groups and single reflections, so that the R factors and fits need no twinning
// case of their own. The lengths are the smallest of the arrays involved, which keeps the loops in
// bounds even when one array is shorter. Nothing is computed here: the calculated values are those
// of the last CalcIcalc.
DiffractionDataSingleCrystal::Compared DiffractionDataSingleCrystal::GetCompared() const
{
    Compared c;
    if (TwinningOn()) {
        c.io = mGroupIobs.data();
        c.ic = mGroupIcalc.data();
        c.w = mGroupWeight.data();
        c.n = std::min(mGroupIobs.size(), mGroupIcalc.size());
        c.nWeighted = std::min(c.n, mGroupWeight.size());
    } else {
        c.io = mIobs.data();
        c.ic = mIcalc.data();
        c.w = mWeight.data();
        c.n = std::min({static_cast<long>(mNbReflUsed), mIobs.size(), mIcalc.size()});
        c.nWeighted = std::min(c.n, mWeight.size());
    }
    return c;
}

// Uses the scale as it stands, without fitting it, and gives every compared entry the same weight
// by passing no weight array.
float DiffractionDataSingleCrystal::R() const
{
    if (!mHasObservedData) throw KestrixException(kNoDataR);
    const Compared c = GetCompared();
    double num = 0.0, den = 0.0;
    AddRFactorSums(c.ic, c.io, nullptr, 0, c.n, num, den);
    return RatioFactor(num, den);
}

float DiffractionDataSingleCrystal::Rw() const
{
    if (!mHasObservedData) throw KestrixException(kNoDataRw);
    const Compared c = GetCompared();
    double num = 0.0, den = 0.0;
    AddRFactorSums(c.ic, c.io, c.w, 0, c.nWeighted, num, den);
    return RatioFactor(num, den);
}

// A plain weighted sum of squared differences at the current scale, not divided by the number of
// reflections.
float DiffractionDataSingleCrystal::Chi2() const
{
    if (!mHasObservedData) throw KestrixException(kNoDataChi2);
    const Compared c = GetCompared();
    float chi2 = 0.0f;
    for (long j = 0; j < c.nWeighted; ++j) {
        const float d = c.ic[j] - c.io[j];
        chi2 += c.w[j] * d * d;
    }
    return chi2;
}

// Multiplies the current scale by s, so s is a correction relative to the values in mIcalc and not
// a new absolute scale. A refused factor leaves the scale, the intensities and the clocks
// untouched.
void DiffractionDataSingleCrystal::ApplyScale(float s)
{
    // A factor of 0 would lock the scale at 0 for good (every later fit then
    // has nothing to fit), one that is not finite would poison it.
    if (!std::isfinite(s) || s == 0.0f || !std::isfinite(mScaleFactor * s)) return;
    mScaleFactor *= s;
    // The scale's clock ticks before that of mIcalc. The arrays are rescaled in place, and with
    // this order CalcIcalc finds them newer than the scale and does not compute them again.
    mClockScaleFactor.Tick();
    mIcalc *= s;
    if (TwinningOn()) mGroupIcalc *= s;
    mClockIcalc.Tick();
}

// Least squares on the intensities: the sum of (s*Icalc - Iobs)^2 is smallest at s =
// sum(Icalc*Iobs) / sum(Icalc^2). With Icalc 1, 2 and Iobs 2, 4 this is 10 / 5 = 2, and the scale
// doubles.
void DiffractionDataSingleCrystal::FitScaleFactorForR()
{
    if (!mHasObservedData) throw KestrixException(kNoDataFitR);
    const Compared c = GetCompared();
    float num = 0.0f, den = 0.0f;
    for (long j = 0; j < c.n; ++j) {
        num += c.ic[j] * c.io[j];
        den += c.ic[j] * c.ic[j];
    }
    // If every calculated intensity is 0 there is nothing to fit, and the old scale is kept.
    if (den == 0.0f || !std::isfinite(den) || !std::isfinite(num)) return;
    ApplyScale(num / den);
}

// The same fit with each term weighted. An entry of weight 0 has no say: Icalc 1, 2, Iobs 2, 6 and
// weights 1, 0 give s = 2 / 1 = 2.
void DiffractionDataSingleCrystal::FitScaleFactorForRw()
{
    if (!mHasObservedData) throw KestrixException(kNoDataFitRw);
    const Compared c = GetCompared();
    float num = 0.0f, den = 0.0f;
    for (long j = 0; j < c.nWeighted; ++j) {
        num += c.w[j] * c.ic[j] * c.io[j];
        den += c.w[j] * c.ic[j] * c.ic[j];
    }
    if (den == 0.0f || !std::isfinite(den) || !std::isfinite(num)) return;
    ApplyScale(num / den);
}

float DiffractionDataSingleCrystal::GetBestRFactor()
{
    if (!mHasObservedData) throw KestrixException(kNoDataBestR);
    FitScaleFactorForR();
    return R();
}

// Changes the sigmas only; mWeight keeps its values until SetWeightToInvSigmaSq is called after
// this.
void DiffractionDataSingleCrystal::SetSigmaToSqrtIobs()
{
    const long n = mIobs.size();
    mSigma.resize(n);
    for (long i = 0; i < n; ++i) mSigma(i) = std::sqrt(std::fabs(mIobs(i)));
    // The group weights come from the sigmas (rebuilt also while the option
    // is off, so that they are right when it is turned on).
    mClockTwinning.Reset();
}

// Weights are 1/sigma^2, except that sigmas below a fraction of the largest one get weight 0. With
// a fraction of 0.001 and a largest sigma of 50 the threshold is 0.05: a sigma of 0.02 weighs 0, a
// sigma of 2 weighs 0.25.
void DiffractionDataSingleCrystal::SetWeightToInvSigmaSq(float minRelativeSigma)
{
    const long n = mSigma.size();
    mWeight.resize(n);
    if (n > 0) {
        const float threshold = minRelativeSigma * MaxAbsElement(mSigma);
        for (long i = 0; i < n; ++i) {
            const float sigma = mSigma(i);
            // Divided twice because sigma * sigma can overflow a float where the result does not:
            // for a sigma of 1e20 the square is out of range.
            const float weight = (1.0f / sigma) / sigma;
            // A sigma of 0 passes a threshold of 0 but has no finite weight.
            mWeight(i) = sigma >= threshold && sigma != 0.0f && std::isfinite(weight) ? weight : 0.0f;
        }
    }
    mClockTwinning.Reset();
}

void DiffractionDataSingleCrystal::SetUseOnlyLowAngleData(bool /*useOnlyLowAngle*/, unsigned long /*nbRefl*/,
                                                          float /*theta*/)
{
    throw KestrixException(
        "DiffractionDataSingleCrystal::SetUseOnlyLowAngleData() : not yet implemented for DiffractionDataSingleCrystal.");
}

int DiffractionDataSingleCrystal::GetCostFunctionCount() const
{
    return 2;
}

const std::string& DiffractionDataSingleCrystal::GetCostFunctionName(int id) const
{
    static const std::string names[] = {"Best R()", "Best Rw()"};
    if (id == 0 || id == 1) return names[id];
    const std::string text = "DiffractionDataSingleCrystal::GetCostFunctionName(): Not Found !";
    std::cout << text << std::endl;
    throw KestrixLogicError(text + " (cost function " + std::to_string(id) + ")");
}

const std::string& DiffractionDataSingleCrystal::GetCostFunctionDescription(int id) const
{
    static const std::string descriptions[] = {"Crystallographic, unweighted R-factor with best scale",
                                               "Crystallographic, weigthed R-factor with best scale"};
    if (id == 0 || id == 1) return descriptions[id];
    const std::string text = "DiffractionDataSingleCrystal::GetCostFunctionDescription(): Not Found !";
    std::cout << text << std::endl;
    throw KestrixLogicError(text + " (cost function " + std::to_string(id) + ")");
}

// Not a pure query: each call refits the scale and leaves mScaleFactor and the calculated
// intensities changed. The id is checked first, so that an unknown one costs no calculation.
float DiffractionDataSingleCrystal::GetCostFunctionValue(int id)
{
    if (id != 0 && id != 1) {
        const std::string text = "DiffractionDataSingleCrystal::GetCostFunctionValue(): Not Found !";
        std::cout << text << std::endl;
        throw KestrixLogicError(text + " (cost function " + std::to_string(id) + ")");
    }
    // Must precede the fit and the R factor, which read the cached intensities as they are.
    CalcIcalc();
    // A cell that cannot close (free angles during a run) keeps the last
    // good matrices; such a configuration must be refused, not scored.
    if (mHasObservedData && HasCrystal() && !GetCrystal().IsCellValid()) return kInvalidCellCost;
    // Without observed data the cell test above is skipped, and the fit throws the error that says
    // so.
    if (id == 0) {
        FitScaleFactorForR();
        return R();
    }
    FitScaleFactorForRw();
    return Rw();
}

int DiffractionDataSingleCrystal::GetLSQFunctionCount() const
{
    return 1;
}

// Values are per reflection even with twinning on, as are GetLSQObs and GetLSQWeight; the group
// sums are not used for least squares.
const QuorVector<float>& DiffractionDataSingleCrystal::GetLSQCalc(int /*id*/) const
{
    return GetIcalc();
}

const QuorVector<float>& DiffractionDataSingleCrystal::GetLSQObs(int /*id*/) const
{
    return mIobs;
}

const QuorVector<float>& DiffractionDataSingleCrystal::GetLSQWeight(int /*id*/) const
{
    return mWeight;
}

// Common end of the imports and SetHklIobsSigma: replaces the whole list and its observed values,
// or restores the old state and rethrows. All input arrays must have the same length, which the
// callers see to. With sort false the caller's order is kept.
void DiffractionDataSingleCrystal::StoreObservedData(const QuorVector<float>& h, const QuorVector<float>& k,
                                                     const QuorVector<float>& l, const QuorVector<float>& iobs,
                                                     const QuorVector<float>& sigma, const QuorVector<float>& weight,
                                                     bool sort)
{
    // Put back as it was when the new list cannot be placed (no crystal, no
    // wavelength): a failed import must not leave half a data set.
    const int oldCount = mNbRefl;
    // Copied before anything changes, so the handler below can move complete arrays back.
    QuorVector<float> oldH = mH, oldK = mK, oldL = mL;
    QuorVector<int> oldMultiplicity = mMultiplicity;
    QuorVector<float> oldIobs = mIobs, oldSigma = mSigma, oldWeight = mWeight;
    const bool oldHasObservedData = mHasObservedData;
    try {
        mNbRefl = static_cast<int>(h.size());
        mH = h;
        mK = k;
        mL = l;
        mIobs = iobs;
        mSigma = sigma;
        mWeight = weight;
        mMultiplicity.resize(mNbRefl);
        mMultiplicity = 1;
        // Set before the sort: SortReflections carries the observed values along only if this flag
        // is on, and would otherwise overwrite them with its defaults.
        mHasObservedData = true;
        RebuildHklArrays();
        if (sort) {
            SortReflections(-1.0f);
        } else if (mNbRefl > 0) {
            // Even without a sort the angles are computed inside the try block, so that a list
            // that cannot be placed fails here, while the old one can still be restored.
            CalcSinThetaLambda();
        }
    } catch (...) {
        mNbRefl = oldCount;
        mH = std::move(oldH);
        mK = std::move(oldK);
        mL = std::move(oldL);
        mMultiplicity = std::move(oldMultiplicity);
        mIobs = std::move(oldIobs);
        mSigma = std::move(oldSigma);
        mWeight = std::move(oldWeight);
        mHasObservedData = oldHasObservedData;
        // Comes after the old lists and count are back, since the derived arrays have to match
        // them.
        RebuildHklArrays();
        throw;
    }
    // New intensities and sigmas make the group sums out of date, whatever the clocks of the list
    // say.
    mClockTwinning.Reset();
}

void DiffractionDataSingleCrystal::ImportHklIobs(const std::string& fileName, int nbRefl)
{
    const std::string method = "DiffractionDataSingleCrystal::ImportHklIobs()";
    if (nbRefl <= 0) {
        throw KestrixRefusal(method + " : cannot import " + std::to_string(nbRefl) + " reflections from file \"" +
                             fileName + "\": the number of reflections must be at least 1.");
    }
    std::cout << "inputing reflections from file : " << fileName << std::endl;
    std::ifstream fin(fileName.c_str());
    if (!fin) throw KestrixException(method + " : Error opening file for input:" + fileName);
    std::cout << "Number of reflections to import : " << nbRefl << std::endl;
    // The file is read into separate records first: a bad line throws before the current data set
    // has been touched.
    ReflectionRecords records;
    ReadReflectionRecords(fin, method, fileName, nbRefl, false, records);
    std::cout << "Finished reading data>" << std::endl;
    fin.close();

    // Weight 1/Iobs (sigma^2 = |Iobs|), floored at a millionth of the
    // strongest intensity. Without a positive intensity there is no scale to
    // floor at: every reflection then weighs the same.
    float floor = 1e-6f * records.iobs.max();
    if (!(floor > 0.0f) || !std::isfinite(1.0f / floor)) floor = 1.0f;
    // With a strongest intensity of 1e6 the floor is 1: an intensity of 100 weighs 0.01, while 0.5
    // and -3 both weigh 1. Weak and negative intensities thus share the largest weight instead of
    // giving a huge or negative one.
    QuorVector<float> weight(nbRefl);
    for (int i = 0; i < nbRefl; ++i) {
        const float iobs = records.iobs(i);
        weight(i) = iobs >= floor ? 1.0f / iobs : 1.0f / floor;
    }

    StoreObservedData(records.h, records.k, records.l, records.iobs, records.sigma, weight, true);
    // Reports mNbRefl and not the requested count, because the sort may have dropped the (0 0 0)
    // reflection.
    gUserMessageHook("Imported HKLIobs, with " + std::to_string(mNbRefl) + " reflections");
    std::cout << "Finished storing data..." << std::endl;
}

void DiffractionDataSingleCrystal::ImportHklIobsSigma(const std::string& fileName, int nbRefl, int nbHeaderLines)
{
    const std::string method = "DiffractionDataSingleCrystal::ImportHklIobsSigma()";
    if (nbRefl <= 0) {
        throw KestrixRefusal(method + " : cannot import " + std::to_string(nbRefl) + " reflections from file \"" +
                             fileName + "\": the number of reflections must be at least 1.");
    }
    if (nbHeaderLines < 0) {
        throw KestrixRefusal(method + " : cannot skip " + std::to_string(nbHeaderLines) +
                             " header lines of file \"" + fileName + "\".");
    }
    std::cout << "inputing reflections from file : " << fileName << std::endl;
    std::ifstream fin(fileName.c_str());
    if (!fin) throw KestrixException(method + " : Error opening file for input:" + fileName);
    // Reaching the end of the file while skipping is refused even if the last header line has
    // text, as no reflection can follow it.
    for (int i = 0; i < nbHeaderLines; ++i) {
        // Whole lines, whatever their length.
        if (!fin.ignore(std::numeric_limits<std::streamsize>::max(), '\n') || fin.eof()) {
            throw KestrixRefusal(method + " : file \"" + fileName + "\" ends within its " +
                                 std::to_string(nbHeaderLines) + " header lines (at line " +
                                 std::to_string(i + 1) + "). Nothing was imported.");
        }
    }
    std::cout << "Number of reflections to import : " << nbRefl << std::endl;
    ReflectionRecords records;
    ReadReflectionRecords(fin, method, fileName, nbRefl, true, records);
    std::cout << "Finished reading data>" << std::endl;
    fin.close();

    // Weight 1/sigma^2, with sigmas floored at a thousandth of the largest;
    // without a positive sigma every reflection weighs the same.
    float floor = 0.001f * records.sigma.max();
    if (!(floor > 0.0f) || !std::isfinite((1.0f / floor) / floor)) floor = 1.0f;
    // With a largest sigma of 20 the floor is 0.02: a sigma of 2 weighs 0.25, a sigma of 0 weighs
    // 2500. Small sigmas are raised to the floor here, whereas SetWeightToInvSigmaSq gives them
    // weight 0.
    QuorVector<float> weight(nbRefl);
    for (int i = 0; i < nbRefl; ++i) {
        const float sigma = records.sigma(i);
        weight(i) = sigma >= floor ? (1.0f / sigma) / sigma : (1.0f / floor) / floor;
    }

    StoreObservedData(records.h, records.k, records.l, records.iobs, records.sigma, weight, true);
    gUserMessageHook("Imported HKLIobsSigma, with " + std::to_string(mNbRefl) + " reflections");
    std::cout << "Finished storing data..." << std::endl;
}

// Takes the list in the caller's order and does not sort it, so that results can be matched to the
// input by position.
void DiffractionDataSingleCrystal::SetHklIobsSigma(const QuorVector<long>& h, const QuorVector<long>& k,
                                                   const QuorVector<long>& l, const QuorVector<float>& iobs,
                                                   const QuorVector<float>& sigma)
{
    const long n = h.size();
    if (k.size() != n || l.size() != n || iobs.size() != n || sigma.size() != n) {
        throw KestrixRefusal("DiffractionDataSingleCrystal::SetHklIobsSigma(): H, K, L, Iobs and Sigma must have "
                             "as many elements (" +
                             std::to_string(n) + ", " + std::to_string(k.size()) + ", " +
                             std::to_string(l.size()) + ", " + std::to_string(iobs.size()) + ", " +
                             std::to_string(sigma.size()) + ")");
    }
    // Checked before the conversion to float, while the values are still exact, and before any
    // member changes.
    for (long i = 0; i < n; ++i) {
        for (long index : {h(i), k(i), l(i)}) {
            if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
                throw KestrixRefusal("DiffractionDataSingleCrystal::SetHklIobsSigma(): reflection " +
                                     std::to_string(i + 1) + " (" + std::to_string(h(i)) + " " +
                                     std::to_string(k(i)) + " " + std::to_string(l(i)) +
                                     "): a Miller index must lie between -2147483648 and 2147483647");
        }
    }
    QuorVector<float> hf(n), kf(n), lf(n), weight(n);
    for (long i = 0; i < n; ++i) {
        hf(i) = static_cast<float>(h(i));
        kf(i) = static_cast<float>(k(i));
        lf(i) = static_cast<float>(l(i));
    }
    // No weights are given, so all are 0. Until SetWeight or SetWeightToInvSigmaSq is called, a
    // weighted fit per reflection has a zero denominator and leaves the scale alone.
    weight = 0.0f;
    StoreObservedData(hf, kf, lf, iobs, sigma, weight, false);
    gUserMessageHook("Changed HKL list, with " + std::to_string(mNbRefl) + " reflections");
}

void DiffractionDataSingleCrystal::PrintObsData() const
{
    // Refreshes the last column of the table, which is read straight from mSinThetaLambda below.
    CalcSinThetaLambda();
    const long n = mNbRefl;
    std::cout << "DiffractionData : " << GetName() << std::endl;
    std::cout << "Number of observed reflections : " << mNbRefl << std::endl;
    std::cout << "       H        K        L     Iobs        Sigma       sin(theta)/lambda)" << std::endl;
    std::cout << mH.size() << std::endl
              << mK.size() << std::endl
              << mL.size() << std::endl
              << mIobs.size() << std::endl
              << mSigma.size() << std::endl
              << mSinThetaLambda.size() << std::endl;
    const QuorVector<float> iobs = ListingColumn(mIobs, n);
    const QuorVector<float> sigma = ListingColumn(mSigma, n);
    std::cout << FormatVertVectorHKLFloats<float>(mH, mK, mL, iobs, sigma, mSinThetaLambda, 12, 4);
}

void DiffractionDataSingleCrystal::PrintObsCalcData() const
{
    CalcIcalc();
    const long n = mNbRefl;
    const long active = mNbReflUsed;
    // A copy, so that mTheta itself stays in radians.
    QuorVector<float> theta = mTheta;
    theta *= kRadToDeg;
    QuorVector<float> multiplicity(n);
    // A missing multiplicity is shown as 1, not as the 0 that ListingColumn would put in.
    for (long i = 0; i < n; ++i) multiplicity(i) = i < mMultiplicity.size() ? mMultiplicity(i) : 1.0f;
    const QuorVector<float> iobs = ListingColumn(mIobs, n);
    const QuorVector<float> sigma = ListingColumn(mSigma, n);
    const QuorVector<float> weight = ListingColumn(mWeight, n);
    const QuorVector<float> icalc = ListingColumn(mIcalc, n, active);
    const QuorVector<float> re = ListingColumn(mFhklCalcReal, n, active);
    const QuorVector<float> im = ListingColumn(mFhklCalcImag, n, active);

    // The scale in the default format, whatever an earlier table left set
    // on the stream.
    std::ostringstream scale;
    scale << mScaleFactor;
    std::cout << "DiffractionData : " << GetName() << std::endl;
    std::cout << " Scale Factor : " << scale.str() << std::endl;
    std::cout << "Number of observed reflections : " << mNbRefl << std::endl;
    std::cout << "       H        K        L     Iobs        Sigma       Icalc  "
              << "      multiplicity     Theta      SiThSL       Re(F)     Im(F)    Weight" << std::endl;
    std::cout << FormatVertVectorHKLFloats<float>(mH, mK, mL, iobs, sigma, icalc, multiplicity, theta,
                                                  mSinThetaLambda, re, im, weight, 12, 4);
}

void DiffractionDataSingleCrystal::WriteReflectionTable(const std::string& fileName) const
{
    const std::string method = "DiffractionDataSingleCrystal::WriteReflectionTable()";
    // Everything is computed before the file is opened: if the calculation throws, an existing
    // file of that name has not been emptied.
    CalcIcalc();
    const long n = mNbRefl;
    const long active = mNbReflUsed;
    QuorVector<float> theta = mTheta;
    theta *= kRadToDeg;
    const QuorVector<float> icalc = ListingColumn(mIcalc, n, active);
    const QuorVector<float> re = ListingColumn(mFhklCalcReal, n, active);
    const QuorVector<float> im = ListingColumn(mFhklCalcImag, n, active);

    std::ofstream out(fileName.c_str());
    if (!out) throw KestrixRefusal(method + " : Error opening file for output:" + fileName);
    if (mHasObservedData) {
        const QuorVector<float> iobs = ListingColumn(mIobs, n);
        out << "#    H        K        L      Iobs   Icalc    theta"
            << " sin(theta)/lambda  Re(F)   Im(F)" << std::endl;
        out << FormatVertVectorHKLFloats<float>(mH, mK, mL, iobs, icalc, theta, mSinThetaLambda, re, im, 12, 4);
    } else {
        out << "#    H        K        L      Icalc    theta  sin(theta)/lambda"
            << "  Re(F)   Im(F)" << std::endl;
        out << FormatVertVectorHKLFloats<float>(mH, mK, mL, icalc, theta, mSinThetaLambda, re, im, 12, 4);
    }
    // Closing flushes what is still buffered, so the test after it also catches a write that fails
    // only at the end, such as on a full disk.
    out.close();
    if (!out) throw KestrixRefusal(method + " : Error writing file:" + fileName);
}

} // namespace Kestrix
