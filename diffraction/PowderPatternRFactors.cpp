// Cost functions of a powder pattern: profile R factors and the least-squares
// fit of the scale factors that precedes them.
#include <cmath>
#include <iostream>

#include "diffraction/PowderPattern.h"
#include "diffraction/RFactorSums.h"
#include "diffraction/ScatteringData.h"
#include "framework/KestrixException.h"
#include "framework/QuorMatrix.h"
#include "structure/Crystal.h"

namespace Kestrix {

namespace {

// The index is not checked here; callers must have limited id to 0..3. The strings are static, so
// the returned reference stays valid after the call.
const std::string& CostFunctionName(int id)
{
    static const std::string names[4] = {"Best R", "Best Rw", "Best R, integrated", "Best Rw,integrated"};
    return names[id];
}

const std::string& CostFunctionDescription(int id)
{
    static const std::string descriptions[4] = {
        "unweighted R-factor (best scale)", "weigthed R-factor (best scale)",
        "unweighted R-factor (best scale), integrated", "weigthed R-factor (best scale), integrated"};
    return descriptions[id];
}

// Prints the base message to standard output, then throws, so callers need no return after it.
[[noreturn]] void CostFunctionNotFound(const char* base, const char* method, int id, const std::string& name)
{
    std::cout << base << std::endl;
    throw KestrixLogicError(std::string(method) + ": the powder pattern \"" + name + "\" has no cost function " +
                           std::to_string(id) + " (0 to 3)");
}

} // namespace

int PowderPattern::GetCostFunctionCount() const
{
    // Must agree with the two string tables, the 0 to 3 range checks and the switch in
    // GetCostFunctionValue.
    return 4;
}

const std::string& PowderPattern::GetCostFunctionName(int id) const
{
    if (id < 0 || id > 3)
        CostFunctionNotFound("RefinableObj::GetCostFunctionName(): Not Found !", "PowderPattern::GetCostFunctionName()",
                             id, GetName());
    return CostFunctionName(id);
}

const std::string& PowderPattern::GetCostFunctionDescription(int id) const
{
    if (id < 0 || id > 3)
        CostFunctionNotFound("RefinableObj::GetCostFunctionDescription(): Not Found !",
                             "PowderPattern::GetCostFunctionDescription()", id, GetName());
    return CostFunctionDescription(id);
}

// Evaluating a cost also refits: when the fit succeeds, the scale factors and the calculated
// pattern are left at the new values, which is why this method is not const.
float PowderPattern::GetCostFunctionValue(int id)
{
    if (id < 0 || id > 3)
        CostFunctionNotFound("RefinableObj::GetCostFunctionValue(): Not Found !", "PowderPattern::GetCostFunctionValue()",
                             id, GetName());
    // A cell that has lost its volume keeps its last good matrices, so its
    // pattern would look fine: the move must be rejected instead.
    for (long j = 0; j < mPowderPatternComponentRegistry.GetCount(); ++j) {
        // The cast gives null for a component that is not ScatteringData, and such a component is
        // passed over. HasCrystal is asked before GetCrystal.
        const auto* data = dynamic_cast<const ScatteringData*>(&mPowderPatternComponentRegistry.GetByIndex(j));
        if (data != nullptr && data->HasCrystal() && !data->GetCrystal().IsCellValid()) return kInvalidCellCost;
    }
    // The range check above leaves only id 3 for the default branch.
    switch (id) {
    case 0:
        return FitProfileScaleFactorsAndR("PowderPattern::FitScaleFactorForR()", false);
    case 1:
        return FitProfileScaleFactorsAndR("PowderPattern::FitScaleFactorForRw()", true);
    case 2:
        // The fit must come first, so that the R factor is taken at the best scales.
        FitScaleFactorForIntegratedR();
        return GetIntegratedR();
    default:
        FitScaleFactorForIntegratedRw();
        return GetIntegratedRw();
    }
}

// Square root of num / den, so sums of 4 and 100 give 0.2. Where no meaningful ratio exists, for
// example when den is 0 because there is no observed intensity, the result is 1 rather than NaN or
// infinity.
float PowderPattern::RatioToRFactor(double num, double den)
{
    if (!(den > 0.0) || !std::isfinite(den) || !std::isfinite(num)) return 1.0f;
    const double q = num / den;
    // Two finite sums can still overflow in the division, and a negative ratio has no real root;
    // both give 1.
    if (!(q >= 0.0) || !std::isfinite(q)) return 1.0f;
    return static_cast<float>(std::sqrt(q));
}

// Compares array sizes with mNbPointUsed, so callers run CalcPowderPattern first. It must precede
// the summations, which work on raw pointers and carry no size of their own.
void PowderPattern::CheckObservedData(const char* caller, bool withWeight) const
{
    const long nbUsed = mNbPointUsed;
    if (mPowderPatternObs.size() < nbUsed || (withWeight && mPowderPatternWeight.size() < nbUsed))
        throw KestrixRefusal(std::string(caller) + ": the powder pattern \"" + GetName() + "\" has no observed " +
                             (withWeight ? "intensities and weights" : "intensities") + " for its " +
                             std::to_string(nbUsed) + " active points");
}

float PowderPattern::GetR() const
{
    CalcPowderPattern();
    CheckObservedData("PowderPattern::GetR()", false);
    double num = 0.0;
    double den = 0.0;
    // The ranges add to the same num and den, so the result is one ratio over the included points,
    // not a mean of one R per range.
    for (const auto& range : GetIncludedRanges())
        AddRFactorSums(mPowderPatternCalc.data(), mPowderPatternObs.data(), nullptr, range.first, range.second, num,
                       den);
    return RatioToRFactor(num, den);
}

float PowderPattern::GetRw() const
{
    CalcPowderPattern();
    CheckObservedData("PowderPattern::GetRw()", true);
    double num = 0.0;
    double den = 0.0;
    for (const auto& range : GetIncludedRanges())
        AddRFactorSums(mPowderPatternCalc.data(), mPowderPatternObs.data(), mPowderPatternWeight.data(), range.first,
                       range.second, num, den);
    return RatioToRFactor(num, den);
}

// Lists the registry indices of the scalable components and sizes the fit arrays to match. Row a
// of the normal equations belongs to component mScalableComponentIndex(a): if only components 1
// and 2 of three are scalable, the list is {1, 2}.
void PowderPattern::BuildScalableIndex()
{
    const long nbComponent = mPowderPatternComponentRegistry.GetCount();
    long n = 0;
    for (long j = 0; j < nbComponent; ++j)
        if (mPowderPatternComponentRegistry.GetByIndex(j).IsScalable()) ++n;
    mScalableComponentIndex.resize(n);
    // Restarts as the write position; after the second pass n is the count again and sizes the
    // matrices.
    n = 0;
    for (long j = 0; j < nbComponent; ++j)
        if (mPowderPatternComponentRegistry.GetByIndex(j).IsScalable()) mScalableComponentIndex(n++) = static_cast<int>(j);
    mFitNormalMatrix.resize(n, n);
    mFitRhs.resize(n, 1);
    mFitSolution.resize(n, 1);
}

// Expects the normal equations to be filled. With nothing to fit or no usable solution it returns
// before any change, so the former scale factors and pattern stay.
void PowderPattern::SolveAndApplyScaleFactors()
{
    if (mScalableComponentIndex.size() == 0 || !SolveScaleFactors()) return;
    const long n = mScalableComponentIndex.size();
    // The scales must be stored before the pattern is summed again, because ResumCalculatedPattern
    // reads them from mScaleFactor.
    for (long a = 0; a < n; ++a) mScaleFactor(mScalableComponentIndex(a)) = mFitSolution(a, 0);
    mClockScaleFactor.Tick();
    ResumCalculatedPattern();
    mClockPowderPatternCalc.Tick();
}

// Solves the normal equations into mFitSolution and tells whether the result can be used. It
// leaves mScaleFactor alone, so after false the callers still have their old scales. At least one
// scalable component is required.
bool PowderPattern::SolveScaleFactors()
{
    const long n = mScalableComponentIndex.size();
    if (n == 1) {
        // With one phase the least-squares scale is a plain quotient: a right-hand side of 50 over
        // 25 gives 2. A zero divisor yields infinity or NaN, which the finite check at the end
        // turns into false.
        mFitSolution(0, 0) = mFitRhs(0, 0) / mFitNormalMatrix(0, 0);
    } else {
        // Solved on the matrix scaled to a unit diagonal: the same solution,
        // but the singularity test of the inversion becomes relative, so a
        // pattern of small intensities is not taken for a singular one.
        QuorVector<double> d(n);
        // d holds the square roots of the diagonal. For a diagonal of 4 and 9, d is 2 and 3, and
        // an off-diagonal 2 becomes 2 / (2 * 3) = 0.333 while the diagonal becomes 1.
        for (long a = 0; a < n; ++a) {
            const double m = mFitNormalMatrix(a, a);
            if (!(m > 0.0) || !std::isfinite(m)) return false; // a phase that is 0 over every included point
            d(a) = std::sqrt(m);
        }
        QuorMatrix<float> scaled(n, n);
        QuorMatrix<float> rhs(n, 1);
        for (long a = 0; a < n; ++a) {
            for (long b = 0; b < n; ++b) scaled(a, b) = static_cast<float>(mFitNormalMatrix(a, b) / (d(a) * d(b)));
            rhs(a, 0) = static_cast<float>(mFitRhs(a, 0) / d(a));
        }
        QuorMatrix<float> inverse;
        // Phases with proportional patterns make the matrix singular, since their scales cannot be
        // told apart. The exception becomes false here, so that a trial in a refinement is not
        // aborted by it.
        try {
            inverse = InvertMatrix(scaled);
        } catch (const KestrixLogicError&) {
            return false;
        }
        const QuorMatrix<float> x = MatrixProduct(inverse, rhs);
        // The scaled system yields each scale multiplied by d(a), so dividing by d(a) recovers the
        // scale itself.
        for (long a = 0; a < n; ++a) mFitSolution(a, 0) = static_cast<float>(x(a, 0) / d(a));
    }
    for (long a = 0; a < n; ++a)
        if (!std::isfinite(mFitSolution(a, 0))) return false;
    return true;
}

namespace {

// M(a, b) = sum w c_a c_b and b(a) = sum w (obs - bkg) c_a over the included
// points; without weights w = 1, without a background sum bkg = 0. With one
// or two phases all of them are formed in one pass.
void FillProfileNormalEquations(const std::vector<std::pair<long, long>>& ranges, const std::vector<const float*>& c,
                                const float* obs, const float* bkg, const float* w, QuorMatrix<float>& m,
                                QuorMatrix<float>& rhs)
{
    // c must hold at least one component, as c[0] is read without a test.
    const long n = static_cast<long>(c.size());
    if (n <= 2) {
        // Starts at zero and accumulates over the ranges. The order is M(0,0), b(0), M(0,1),
        // M(1,1), b(1); the last three are used only with two phases.
        double sums[5] = {0, 0, 0, 0, 0};
        for (const auto& range : ranges)
            AddProfileFitSums(c[0], n == 2 ? c[1] : nullptr, obs, bkg, w, range.first, range.second, sums);
        m(0, 0) = static_cast<float>(sums[0]);
        rhs(0, 0) = static_cast<float>(sums[1]);
        if (n == 2) {
            m(0, 1) = m(1, 0) = static_cast<float>(sums[2]);
            m(1, 1) = static_cast<float>(sums[3]);
            rhs(1, 0) = static_cast<float>(sums[4]);
        }
        return;
    }
    const auto weight = [w](long k) { return w != nullptr ? static_cast<double>(w[k]) : 1.0; };
    // The background is not fitted, so it is taken off the observation first: 120 observed over a
    // background of 100 leaves 20 for the phases to explain.
    const auto target = [obs, bkg](long k) {
        return bkg != nullptr ? static_cast<double>(obs[k]) - bkg[k] : static_cast<double>(obs[k]);
    };
    for (long a = 0; a < n; ++a) {
        const float* ca = c[a];
        // The matrix is symmetric, so only b >= a is summed and then mirrored; three phases need 6
        // sums instead of 9. Sums run in double and are rounded to float once, when stored.
        for (long b = a; b < n; ++b) {
            const float* cb = c[b];
            double sum = 0.0;
            for (const auto& range : ranges)
                for (long k = range.first; k < range.second; ++k)
                    sum += weight(k) * (static_cast<double>(ca[k]) * cb[k]);
            m(a, b) = m(b, a) = static_cast<float>(sum);
        }
        double sum = 0.0;
        for (const auto& range : ranges)
            for (long k = range.first; k < range.second; ++k) sum += weight(k) * (target(k) * ca[k]);
        rhs(a, 0) = static_cast<float>(sum);
    }
}

} // namespace

// Collects, for each component in registry order, a pointer to its calculated pattern and the
// factor to apply. The pointers are borrowed from the components' arrays and must be used before
// those are recomputed or resized.
void PowderPattern::ComponentsAtTheirScales(std::vector<const float*>& c, std::vector<double>& s) const
{
    const long nbComponent = mPowderPatternComponentRegistry.GetCount();
    c.resize(nbComponent);
    s.resize(nbComponent);
    for (long j = 0; j < nbComponent; ++j) {
        c[j] = GetComponentCalc(j).data();
        // A component that is not scalable enters with factor 1, whatever mScaleFactor holds for
        // it.
        s[j] = mPowderPatternComponentRegistry.GetByIndex(j).IsScalable() ? mScaleFactor(j) : 1.0;
    }
}

void PowderPattern::ResumCalculatedPattern() const
{
    // Adding c * (new - old scale) in place would lose everything below the
    // rounding of the old terms: a scale that drops from 1 to 1e-9 leaves
    // only noise. The components are summed again at their new scales, in
    // double so that the result is the sum rounded once.
    std::vector<const float*> c;
    std::vector<double> s;
    ComponentsAtTheirScales(c, s);
    // Writes through a raw pointer, so mPowderPatternCalc must already have room for the active
    // points; the callers here run CalcPowderPattern beforehand.
    SumScaledComponents(mNbPointUsed, c, s, mPowderPatternCalc.data());
}

void PowderPattern::FitScaleFactorForR()
{
    FitProfileScaleFactors("PowderPattern::FitScaleFactorForR()", false);
}

void PowderPattern::FitScaleFactorForRw()
{
    FitProfileScaleFactors("PowderPattern::FitScaleFactorForRw()", true);
}

// The component patterns are brought up to date first, as the normal equations are built from
// them. Only the scales and the summed pattern change; no R factor is computed.
void PowderPattern::FitProfileScaleFactors(const char* caller, bool weighted)
{
    CalcPowderPattern();
    BuildScalableIndex();
    // Returns before the check of the observed data, so a pattern with nothing to scale needs
    // none.
    if (mScalableComponentIndex.size() == 0) return;
    CheckObservedData(caller, weighted);
    FillProfileFit(weighted);
    SolveAndApplyScaleFactors();
}

// Needs BuildScalableIndex for the matrix sizes and CheckObservedData for the array lengths, both
// before this call.
void PowderPattern::FillProfileFit(bool weighted)
{
    const long n = mScalableComponentIndex.size();
    std::vector<const float*> c(n);
    for (long a = 0; a < n; ++a) c[a] = GetComponentCalc(mScalableComponentIndex(a)).data();
    // A background array of size 0 or 1 counts as no background, and the null pointer then stands
    // for zero.
    const float* bkg = mPowderPatternBackgroundCalc.size() > 1 ? mPowderPatternBackgroundCalc.data() : nullptr;
    FillProfileNormalEquations(GetIncludedRanges(), c, mPowderPatternObs.data(), bkg,
                               weighted ? mPowderPatternWeight.data() : nullptr, mFitNormalMatrix, mFitRhs);
}

// Fit and R factor in one go for GetCostFunctionValue: the sums are taken directly from the
// pattern just rebuilt, without the further CalcPowderPattern call that GetR or GetRw would make.
float PowderPattern::FitProfileScaleFactorsAndR(const char* caller, bool weighted)
{
    CalcPowderPattern();
    BuildScalableIndex();
    const long n = mScalableComponentIndex.size();
    if (n > 0) {
        CheckObservedData(caller, weighted);
        FillProfileFit(weighted);
    }
    // With nothing to fit, or equations that cannot be solved, the cost is the R factor at the
    // present scales. GetR and GetRw check the observed data themselves, which covers the case n
    // == 0 that skipped the check above.
    if (n == 0 || !SolveScaleFactors()) return weighted ? GetRw() : GetR();
    for (long a = 0; a < n; ++a) mScaleFactor(mScalableComponentIndex(a)) = mFitSolution(a, 0);
    mClockScaleFactor.Tick();
    // The pattern at the new scales, then its R over the included points,
    // as GetR / GetRw compute it.
    std::vector<const float*> c;
    std::vector<double> s;
    ComponentsAtTheirScales(c, s);
    SumScaledComponents(mNbPointUsed, c, s, mPowderPatternCalc.data());
    double num = 0.0;
    double den = 0.0;
    for (const auto& range : GetIncludedRanges())
        AddRFactorSums(mPowderPatternCalc.data(), mPowderPatternObs.data(),
                       weighted ? mPowderPatternWeight.data() : nullptr, range.first, range.second, num, den);
    // Ticked after the scale factor clock, so that the pattern counts as newer than the scales it
    // was summed with.
    mClockPowderPatternCalc.Tick();
    return RatioToRFactor(num, den);
}

} // namespace Kestrix
