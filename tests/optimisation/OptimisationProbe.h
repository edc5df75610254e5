#ifndef KESTRIX_TESTS_OPTIMISATION_OPTIMISATIONPROBE_H
#define KESTRIX_TESTS_OPTIMISATION_OPTIMISATIONPROBE_H

// A refinable object whose cost is a known function of its parameters, and
// which records how the optimiser drives it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/Random.h"
#include "framework/RefParType.h"
#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"

namespace Kestrix {
namespace testing_support {

using CostFunction = std::function<float(const std::vector<float>&)>;

class Probe : public RefinableObj {
public:
    // n parameters limited to [min, max], all starting at start.
    Probe(const std::string& name, int n, CostFunction cost, float start = 0.5f, float min = 0, float max = 1)
        : mValues(n, start), mCost(std::move(cost))
    {
        SetName(name);
        for (int i = 0; i < n; ++i) {
            // The parameter works on the address of its vector element, so mValues must keep its
            // size and storage after construction. Tests may assign a list of the same length
            // through Values(), but must not grow the vector.
            RefinablePar par("p" + std::to_string(i), &mValues[i], min, max, gRootRefParType, 0, true, false, true,
                             false, 1, 1);
            par.SetClock(mClock);
            AddPar(par);
        }
    }

    const std::string& GetClassName() const override
    {
        static const std::string className("Probe");
        return className;
    }
    int GetCostFunctionCount() const override { return 2; }
    const std::string& GetCostFunctionName(int id) const override
    {
        static const std::string names[] = {"Cost0", "Cost1"};
        return names[id];
    }
    const std::string& GetCostFunctionDescription(int id) const override { return GetCostFunctionName(id); }
    float GetCostFunctionValue(int id) override
    {
        if (id == 1) {
            ++secondaryEvaluations;
            return secondaryCost;
        }
        // Counting comes first, so the callback and the throw both see the number of the current
        // evaluation, starting at 1. The default of -1 for throwAtEvaluation can never match.
        ++evaluations;
        if (onEvaluation) onEvaluation(evaluations);
        if (throwAtEvaluation == evaluations) throw std::runtime_error("probe failure");
        return mCost(mValues);
    }
    float GetRestraintCost() const override { return restraintCost; }

    void ApplyRandomMove(float amplitude, const RefParType* type) override
    {
        // Once mRandomMoveDone is set, a further call goes straight to the base class, so a probe
        // reached twice within one move is counted once.
        if (!mRandomMoveDone) {
            ++moves;
            lastAmplitude = amplitude;
            const std::vector<float> before = mValues;
            RefinableObj::ApplyRandomMove(amplitude, type);
            for (std::size_t i = 0; i < mValues.size(); ++i) {
                const float step = GetPar(static_cast<long>(i)).GetMoveStep() * amplitude;
                // The ratio is the actual change over the allowed step: with move step 0.01 and
                // amplitude 8, a change of 0.06 gives 0.75. Zero steps are skipped to avoid
                // dividing by zero.
                if (step > 0) largestStepRatio = std::max(largestStepRatio, std::fabs(mValues[i] - before[i]) / step);
            }
            return;
        }
        RefinableObj::ApplyRandomMove(amplitude, type);
    }
    void StartOptimization(bool allowApproximations, bool enableRestraints) override
    {
        ++starts;
        RefinableObj::StartOptimization(allowApproximations, enableRestraints);
    }
    void FinishOptimization() override
    {
        ++finishes;
        RefinableObj::FinishOptimization();
    }
    void MarkNewBestConfiguration() override { ++newBests; }

    // Bypasses the counters, the callback and the planned failure, so a test can read the cost
    // without disturbing what it measures.
    float Cost() const { return mCost(mValues); }
    std::vector<float>& Values() { return mValues; }

    long evaluations = 0;
    long secondaryEvaluations = 0;
    float secondaryCost = 0;
    float restraintCost = 0;
    long throwAtEvaluation = -1;
    std::function<void(long)> onEvaluation;
    long moves = 0;
    float lastAmplitude = -1;
    float largestStepRatio = 0;
    int starts = 0;
    int finishes = 0;
    int newBests = 0;

private:
    std::vector<float> mValues;
    CostFunction mCost;
    RefinableObjClock mClock;
};

// Sum of squared distances to a minimum.
inline CostFunction Bowl(std::vector<float> minimum)
{
    // The minimum is copied into the function. It needs at least as many coordinates as the probe
    // has parameters, since the loop runs over v.
    return [minimum](const std::vector<float>& v) {
        float cost = 0;
        for (std::size_t i = 0; i < v.size(); ++i) cost += (v[i] - minimum[i]) * (v[i] - minimum[i]);
        return cost;
    };
}

// Holds the generator's seed for the test: constructors and first
// randomisations reseed from the clock otherwise.
class SeededTest : public ::testing::Test {
protected:
    void SetUp() override { Seed(12345); }
    // A fixture that overrides TearDown has to call this one, or the seed stays held for later
    // tests.
    void TearDown() override { HoldRandomSeed(false); }
    static void Seed(unsigned long seed)
    {
        HoldRandomSeed(true);
        SetRandomSeed(seed);
    }
};

} // namespace testing_support
} // namespace Kestrix

#endif
