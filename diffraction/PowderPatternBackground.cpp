/*
 * Turns a short list of angle and intensity points into one background value per grid point of the
 * parent pattern, by straight segments or a cubic spline. SetPoints stores the points, including
 * those imported from a text file, and exposes each intensity as a refinable parameter that points
 * straight into the stored array. The curve is a cache: readers go through CalcPowderPattern,
 * which recomputes it only when the clocks, the array size or the interpolation mode show it is
 * stale. The parent pattern must be set before the curve is asked for, because the grid comes from
 * it.
 */
#include "diffraction/PowderPatternBackground.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "diffraction/DiffractionTypes.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderWindowHooks.h"
#include "diffraction/TextFileScanner.h"
#include "framework/CubicSpline.h"
#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"

namespace Kestrix {

PowderPatternBackground::PowderPatternBackground() = default;

PowderPatternBackground::~PowderPatternBackground() = default;

const std::string& PowderPatternBackground::GetClassName() const
{
    static const std::string className = "PowderPatternBackground";
    return className;
}

void PowderPatternBackground::ImportUserBackground(const std::string& fileName)
{
    const std::string method = "PowderPatternBackground::ImportUserBackground()";
    TextFileScanner file(fileName, method, method + " : Error opening file for input:");
    // Complete pairs up to the first thing that is not a number: a footer,
    // an odd count or a file not numeric from the start (no point) is read
    // as far as it goes.
    std::vector<float> pairs;
    const std::string stop = file.ReadNumberRows(2, pairs);
    // The values lie flat, angle then intensity, so 6 numbers make 3 points and pair i starts at 2
    // * i.
    const long n = static_cast<long>(pairs.size() / 2);
    QuorVector<float> x(n);
    QuorVector<float> y(n);
    for (long i = 0; i < n; ++i) {
        // Degrees in the file become radians, the unit of the pattern's grid: 90 is stored as
        // about 1.5708.
        x(i) = pairs[2 * i] * 0.017453292f;
        y(i) = pairs[2 * i + 1];
    }
    // An import goes back to linear interpolation, whatever mode was in use before.
    mInterpolation = 0;
    SetPoints(x, y);
    char text[80];
    std::snprintf(text, sizeof text, "Imported %d background points", static_cast<int>(n));
    gUserMessageHook(text);
    if (!stop.empty())
        gUserMessageHook(method + ": reading of \"" + fileName + "\" stopped at " + stop + "; the " +
                         std::to_string(n) + " complete pairs before it were imported");
    RefreshDisplay();
}

void PowderPatternBackground::SetPoints(const QuorVector<float>& twoTheta, const QuorVector<float>& intensity,
                                        const QuorVector<bool>* fixed)
{
    // The old parameters point into the old intensities: they go first.
    ClearParList();
    mNbPoint = static_cast<int>(twoTheta.size());
    mPoint2Theta = twoTheta;
    // This must be in place before the loop, which hands each parameter the address of its
    // element; a later reallocation of the array would leave those addresses dangling.
    mPointIntensity = intensity;
    for (int i = 0; i < mNbPoint; ++i) {
        // With a list shorter than the points, those past its end start free: for a list holding
        // one true and 3 points, point 0 is fixed, 1 and 2 are not.
        const bool isFixed = fixed == nullptr || (i < fixed->size() && (*fixed)(i));
        RefinablePar par("Background_Point_" + std::to_string(i), mPointIntensity.data() + i, 0.0f, 1000.0f,
                         gScattDataBackgroundRefParType, 1, false, isFixed, true, false, 1.0f, 1.0f);
        par.SetDerivStep(0.001f);
        // The parameters share the points clock, the one CalcPowderPattern compares with its own
        // to detect stale values.
        par.SetClock(mClockPoints);
        AddPar(par);
    }
    mClockPoints.Tick();
}

void PowderPatternBackground::SetPowderPattern(PowderPattern& pattern)
{
    mpParentPowderPattern = &pattern;
}

const QuorVector<float>& PowderPatternBackground::GetCalculatedPattern() const
{
    CalcPowderPattern();
    return mCalcPattern;
}

void PowderPatternBackground::CalcPowderPattern() const
{
    if (mpParentPowderPattern == nullptr)
        throw KestrixRefusal("PowderPatternBackground::CalcPowderPattern(): the background \"" + GetName() +
                             "\" belongs to no powder pattern");
    const PowderPattern& pattern = *mpParentPowderPattern;
    const long nbPoint = pattern.GetPointCount();
    // The mode is compared by value because it is set without ticking a clock; its initial -1
    // forces the first computation.
    if (mClockCalc > mClockPoints && mClockCalc > pattern.GetGridClock() && mLastInterpolation == mInterpolation &&
        mCalcPattern.size() == nbPoint)
        return;

    mCalcPattern.resize(nbPoint);
    float* calc = mCalcPattern.data();
    const double min = pattern.Get2ThetaMin();
    const double step = pattern.Get2ThetaStep();
    const long nb = mNbPoint;
    if (nb == 0) {
        mCalcPattern = 0.0f;
    } else if (nb == 1) {
        mCalcPattern = mPointIntensity(0);
    } else {
        // In order of 2theta, whatever order the points were given in.
        const QuorVector<long> order = SortIndex(mPoint2Theta);
        QuorVector<float> x(nb);
        QuorVector<float> y(nb);
        for (long i = 0; i < nb; ++i) {
            x(i) = mPoint2Theta(order(i));
            y(i) = mPointIntensity(order(i));
        }
        if (mInterpolation == 1) {
            // The spline needs strictly increasing abscissae: of equal ones the first is kept.
            QuorVector<float> xs(nb);
            QuorVector<float> ys(nb);
            long m = 0;
            for (long i = 0; i < nb; ++i) {
                // Angles 0.1, 0.2, 0.2, 0.3 leave three points: the second 0.2 is skipped together
                // with its intensity.
                if (m > 0 && !(x(i) > xs(m - 1))) continue;
                xs(m) = x(i);
                ys(m) = y(i);
                ++m;
            }
            // All angles were equal, so no slope can be formed and the curve is constant.
            if (m < 2) {
                mCalcPattern = ys(0);
            } else {
                xs.resizeKeepData(m);
                ys.resizeKeepData(m);
                // The end slopes are those of the outermost chords: (0.1, 10) and (0.2, 30) give
                // 200 per radian. The strict increase enforced above keeps the divisors from being
                // zero.
                const float slopeFirst = (ys(1) - ys(0)) / (xs(1) - xs(0));
                const float slopeLast = (ys(m - 1) - ys(m - 2)) / (xs(m - 1) - xs(m - 2));
                const CubicSpline spline(xs, ys, slopeFirst, slopeLast);
                for (long i = 0; i < nbPoint; ++i) calc[i] = spline(static_cast<float>(min + i * step));
            }
        } else {
            // j is the right end of the current segment and only moves forward, since t grows with
            // i, so one pass over the points serves the whole grid. It stops at the last segment,
            // which is then extended: with just (0.1, 10) and (0.2, 30), t = 0.3 gives 50.
            double x0 = x(0), y0 = y(0), x1 = x(1), y1 = y(1);
            long j = 1;
            for (long i = 0; i < nbPoint; ++i) {
                const double t = min + i * step;
                // Points closer than a grid step are passed over together.
                while (t >= x1 && j < nb - 1) {
                    ++j;
                    x0 = x1;
                    y0 = y1;
                    x1 = x(j);
                    y1 = y(j);
                }
                // Equal angles can remain here only as the first or the last pair, where no
                // further advance has happened; their mean avoids a division by zero.
                calc[i] = x1 > x0 ? static_cast<float>((y0 * (x1 - t) + y1 * (t - x0)) / (x1 - x0))
                                  : static_cast<float>((y0 + y1) / 2);
            }
        }
    }
    mLastInterpolation = mInterpolation;
    // Ticked after the values are filled, so that the next call finds this clock later than those
    // of the points and the grid.
    mClockCalc.Tick();
}

void PowderPatternBackground::GetIntegrationLimits(const QuorVector<long>*& first, const QuorVector<long>*& last) const
{
    first = nullptr;
    last = nullptr;
}

void PowderPatternBackground::SetMaxSinThetaOvLambda(float /*limit*/) {}

void PowderPatternBackground::Prepare() {}

void PowderPatternBackground::FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup)
{
    FillOneGeneGroup(list, groups, firstGroup);
}

WXRefinableObj* PowderPatternBackground::WXCreate(wxWindow* parent)
{
    const PowderWindowHooks& hooks = GetPowderWindowHooks();
    if (!hooks.createBackgroundWindow)
        throw KestrixRefusal("PowderPatternBackground::WXCreate(): no window library to show the background " +
                             GetName());
    mWindow = hooks.createBackgroundWindow(parent, this);
    return mWindow;
}

} // namespace Kestrix
