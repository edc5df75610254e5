#ifndef KESTRIX_STRUCTURE_ZMOVEMINIMIZER_H
#define KESTRIX_STRUCTURE_ZMOVEMINIMIZER_H

#include <string>

#include "framework/QuorVector.h"
#include "framework/RefinableObj.h"
#include "optimisation/MonteCarloObj.h"

namespace Kestrix {

class ZScatterer;

// Puts a Z-matrix fragment back near a recorded conformation after a torsion
// move, by a short silent simulated-annealing run of its own over copies of
// the fragment's parameters (same values and clock, own fixed flags and
// limits). Its one cost is the weighted mean squared displacement of the
// rows from the recorded positions.
//
// The fragment is deliberately neither a sub-object nor a refined object of
// the minimiser: the nested run must not reset, start or finish the outer
// run's objects. Built internal: it is in no registry, and its optimiser is
// not listed among the optimisers (building it reseeds the generator).
class ZMoveMinimizer : public RefinableObj {
public:
    explicit ZMoveMinimizer(ZScatterer& fragment);
    ~ZMoveMinimizer() override;

    int GetCostFunctionCount() const override;
    // "Conformation change", whatever id.
    const std::string& GetCostFunctionName(int id) const override;
    // "Conformation change distances squared", whatever id.
    const std::string& GetCostFunctionDescription(int id) const override;
    // Weighted mean squared displacement (A^2) from the recorded conformation.
    float GetCostFunctionValue(int id) override;

    // Takes the fragment's current Cartesian coordinates as the target;
    // weights of another size become all 1.
    void RecordConformation();
    void SetAtomWeights(const QuorVector<float>& weights);
    const QuorVector<float>& GetAtomWeights() const { return mWeights; }
    // A silent run of nbTrials trials, unless every weight is below 0.001.
    void Minimize(long nbTrials);

    // The trials a restoration takes for a displacement cost (A^2): none up
    // to 0.05, then 100 below 1, 200 below 5, 500 beyond.
    static long TrialBudget(float cost);

    const MonteCarloObj& GetOptimizer() const { return mOptimizer; }

private:
    ZScatterer* mpFragment;
    MonteCarloObj mOptimizer;
    QuorVector<float> mX0;
    QuorVector<float> mY0;
    QuorVector<float> mZ0;
    QuorVector<float> mWeights;
};

} // namespace Kestrix

#endif
