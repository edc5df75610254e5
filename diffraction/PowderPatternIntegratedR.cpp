// Integrated R factors of a powder pattern: observed and calculated
// intensities summed over one interval per reflection, which makes the
// costs insensitive to small errors of peak shape and position.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "framework/KestrixException.h"

namespace Kestrix {

namespace {

// Integration intervals while they are being built; dropped ones stay in
// place, marked, until the list is compacted.
struct Interval {
    long first;
    long last;
    bool dropped;
};

// Overlapping neighbours (in order of their first point) are split at the
// middle of the overlap, the earlier one keeping the middle point.
void MergeOverlaps(std::vector<Interval>& intervals)
{
    const long count = static_cast<long>(intervals.size());
    for (long j = 0; j + 1 < count; ++j) {
        Interval& current = intervals[j];
        if (current.dropped) continue;
        if (current.last >= intervals[j + 1].first) {
            current.last = (current.last + intervals[j + 1].first) / 2;
            for (long k = j + 1; k < count && intervals[k].first <= current.last; ++k) {
                intervals[k].first = current.last + 1;
                if (intervals[k].first > intervals[k].last) intervals[k].dropped = true;
            }
        }
        if (current.first > current.last) current.dropped = true;
    }
}

// Cuts the intervals back at the excluded regions (point indices, sorted by
// their minimum). The comparisons are strict: an interval that starts at a
// region's first point or ends at its last, or that spans the region, stays.
void TrimAtExcludedRegions(std::vector<Interval>& intervals, const std::vector<std::pair<long, long>>& regions)
{
    const long count = static_cast<long>(intervals.size());
    if (count == 0) return;
    long i = 0;
    for (std::size_t r = 0; r < regions.size(); ++r) {
        const long eMin = regions[r].first;
        const long eMax = regions[r].second;
        while (intervals[i].last < eMin) {
            if (++i >= count) return;
        }
        while (intervals[i].first < eMax) {
            Interval& interval = intervals[i];
            if (interval.first > eMin && interval.last < eMax) {
                interval.dropped = true;
            } else if (interval.first < eMin && interval.last < eMax) {
                interval.last = eMin;
            } else if (interval.first > eMin && interval.last > eMax) {
                interval.first = eMax;
            }
            if (i == count - 1) break;
            ++i;
        }
        // An interval may reach into the next region as well.
        if (r + 1 < regions.size()) {
            const long nextMin = regions[r + 1].first;
            while (i > 0 && intervals[i].last >= nextMin) --i;
        }
    }
}

} // namespace

void PowderPattern::PrepareIntegratedR() const
{
    bool stale = !(RefinableObjClock() < mClockIntegration);
    const long nbComponent = mPowderPatternComponentRegistry.GetCount();
    for (long c = 0; c < nbComponent && !stale; ++c) {
        const PowderPatternComponent& component = mPowderPatternComponentRegistry.GetByIndex(c);
        const QuorVector<long>* first = nullptr;
        const QuorVector<long>* last = nullptr;
        component.GetIntegrationLimits(first, last);
        if (mClockIntegration < component.GetClockIntegrationLimits()) stale = true;
    }
    UpdateActivePointCount();
    if (mClockIntegration < mClockNbPointUsed) stale = true;
    if (!stale) return;

    const long nbUsed = mNbPointUsed;
    if (mPowderPatternObs.size() < nbUsed || mPowderPatternSigma.size() < nbUsed) {
        throw KestrixRefusal("PowderPattern::PrepareIntegratedR(): the powder pattern \"" + GetName() + "\" has " +
                             std::to_string(mPowderPatternObs.size()) + " observed points for " +
                             std::to_string(nbUsed) + " active ones: no observed data to integrate");
    }

    std::vector<Interval> intervals;
    for (long c = 0; c < nbComponent; ++c) {
        const PowderPatternComponent& component = mPowderPatternComponentRegistry.GetByIndex(c);
        const QuorVector<long>* first = nullptr;
        const QuorVector<long>* last = nullptr;
        component.GetIntegrationLimits(first, last);
        if (first == nullptr || last == nullptr) continue;
        const long n = std::min(first->size(), last->size());
        for (long i = 0; i < n; ++i) intervals.push_back({(*first)(i), (*last)(i), false});
    }
    std::stable_sort(intervals.begin(), intervals.end(),
                     [](const Interval& a, const Interval& b) { return a.first < b.first; });

    for (Interval& interval : intervals) {
        if (interval.first < 0) interval.first = 0;
        if (interval.first >= nbUsed || interval.last < 0) interval.dropped = true;
        if (interval.last >= nbUsed) interval.last = nbUsed - 1;
    }
    MergeOverlaps(intervals);

    const long nbRegion = mExcludedRegionMin2Theta.size();
    if (nbRegion > 0) {
        std::vector<std::pair<long, long>> regions;
        for (long r = 0; r < nbRegion; ++r) {
            regions.emplace_back(GetPointIndex(mExcludedRegionMin2Theta(r)),
                                 GetPointIndex(mExcludedRegionMax2Theta(r)));
        }
        TrimAtExcludedRegions(intervals, regions);
    }

    // An interval that ends before it starts holds no point.
    intervals.erase(std::remove_if(intervals.begin(), intervals.end(),
                                   [](const Interval& s) { return s.dropped || s.first > s.last; }),
                    intervals.end());
    const long m = static_cast<long>(intervals.size());
    mIntegrationFirst.resize(m);
    mIntegrationLast.resize(m);
    mIntegratedObs.resize(m);
    mIntegratedWeight.resize(m);
    float largestWeight = 0;
    for (long s = 0; s < m; ++s) {
        mIntegrationFirst(s) = intervals[s].first;
        mIntegrationLast(s) = intervals[s].last;
        float obs = 0;
        float variance = 0;
        for (long p = intervals[s].first; p <= intervals[s].last; ++p) {
            obs += mPowderPatternObs(p);
            variance += mPowderPatternSigma(p) * mPowderPatternSigma(p);
        }
        mIntegratedObs(s) = obs;
        mIntegratedWeight(s) = 1 / variance;
        if (std::isfinite(mIntegratedWeight(s))) largestWeight = std::max(largestWeight, mIntegratedWeight(s));
    }
    // An interval without any uncertainty (nothing counted in it) would weigh
    // infinitely: it counts as much as the most precise other one.
    for (long s = 0; s < m; ++s)
        if (!std::isfinite(mIntegratedWeight(s))) mIntegratedWeight(s) = largestWeight > 0 ? largestWeight : 1.0f;
    mClockIntegration.Tick();
}

namespace {

// Sum of v over the points first .. last.
float IntervalSum(const QuorVector<float>& v, long first, long last)
{
    float sum = 0;
    for (long p = first; p <= last; ++p) sum += v(p);
    return sum;
}

// The sums of an integrated R factor over the intervals, with weights for Rw.
template <bool Weighted>
void IntegratedRFactorSums(const QuorVector<float>& calc, const QuorVector<long>& first, const QuorVector<long>& last,
                           const QuorVector<float>& obs, const QuorVector<float>& weight, float& num, float& den)
{
    for (long s = 0; s < first.size(); ++s) {
        const float diff = IntervalSum(calc, first(s), last(s)) - obs(s);
        if constexpr (Weighted) {
            num += weight(s) * diff * diff;
            den += weight(s) * obs(s) * obs(s);
        } else {
            num += diff * diff;
            den += obs(s) * obs(s);
        }
    }
}

} // namespace

float PowderPattern::GetIntegratedR() const
{
    CalcPowderPattern();
    PrepareIntegratedR();
    float num = 0, den = 0;
    IntegratedRFactorSums<false>(mPowderPatternCalc, mIntegrationFirst, mIntegrationLast, mIntegratedObs,
                                 mIntegratedWeight, num, den);
    return RatioToRFactor(num, den);
}

float PowderPattern::GetIntegratedRw() const
{
    CalcPowderPattern();
    PrepareIntegratedR();
    float num = 0, den = 0;
    IntegratedRFactorSums<true>(mPowderPatternCalc, mIntegrationFirst, mIntegrationLast, mIntegratedObs,
                                mIntegratedWeight, num, den);
    return RatioToRFactor(num, den);
}

namespace {

// The normal equations of the integrated fits, for the scalable components
// (registry indices) against the integrated observed intensities minus the
// integrated background; weighted when weight is given.
template <class CalcOf>
void FillIntegratedNormalEquations(const QuorVector<int>& scalable, CalcOf calcOf, const QuorVector<long>& first,
                                   const QuorVector<long>& last, const QuorVector<float>& obs,
                                   const QuorVector<float>& background, const QuorVector<float>* weight,
                                   QuorMatrix<float>& normal, QuorMatrix<float>& rhs)
{
    const long n = scalable.size();
    const long m = first.size();
    // Kept between evaluations: a fit runs at every trial.
    static thread_local std::vector<float> integrated;
    static thread_local std::vector<float> target;
    integrated.assign(static_cast<std::size_t>(n * m), 0.0f);
    target.assign(static_cast<std::size_t>(m), 0.0f);
    for (long j = 0; j < n; ++j) {
        const QuorVector<float>& c = calcOf(scalable(j));
        for (long s = 0; s < m; ++s) integrated[j * m + s] = IntervalSum(c, first(s), last(s));
    }
    const bool hasBackground = background.size() > 1;
    for (long s = 0; s < m; ++s)
        target[s] = hasBackground ? obs(s) - IntervalSum(background, first(s), last(s)) : obs(s);
    for (long j = 0; j < n; ++j) {
        const float* cj = &integrated[j * m];
        for (long l = j; l < n; ++l) {
            const float* cl = &integrated[l * m];
            float sum = 0;
            for (long s = 0; s < m; ++s) sum += (weight != nullptr ? (*weight)(s) : 1.0f) * cj[s] * cl[s];
            normal(j, l) = sum;
            normal(l, j) = sum;
        }
        float b = 0;
        for (long s = 0; s < m; ++s) b += (weight != nullptr ? (*weight)(s) : 1.0f) * target[s] * cj[s];
        rhs(j, 0) = b;
    }
}

} // namespace

void PowderPattern::FitScaleFactorForIntegratedR()
{
    FitIntegratedScaleFactors(false);
}

void PowderPattern::FitScaleFactorForIntegratedRw()
{
    FitIntegratedScaleFactors(true);
}

void PowderPattern::FitIntegratedScaleFactors(bool weighted)
{
    CalcPowderPattern();
    PrepareIntegratedR();
    BuildScalableIndex();
    FillIntegratedNormalEquations(
        mScalableComponentIndex, [this](long i) -> const QuorVector<float>& { return GetComponentCalc(i); },
        mIntegrationFirst, mIntegrationLast, mIntegratedObs, mPowderPatternBackgroundCalc,
        weighted ? &mIntegratedWeight : nullptr, mFitNormalMatrix, mFitRhs);
    SolveAndApplyScaleFactors();
}

} // namespace Kestrix
