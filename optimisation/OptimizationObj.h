#ifndef KESTRIX_OPTIMISATION_OPTIMIZATIONOBJ_H
#define KESTRIX_OPTIMISATION_OPTIMIZATIONOBJ_H

#include <atomic>
#include <iosfwd>
#include <string>

#include "framework/ObjRegistry.h"
#include "framework/QuorVector.h"
#include "framework/RefObjOpt.h"
#include "framework/RefinableObj.h"
#include "optimisation/OptimizationWindowHooks.h"

namespace Kestrix {

class RefParType;
class WXQuorObj;
class WXOptimizationObj;
class XMLQuorTag;

// The trial budget of a run, owned by the caller: the batch run shares one
// among all its optimisers, the optimiser's window owns one that it shows and
// edits while the run counts it down on the worker thread, and a Z-matrix
// conformation minimiser gives each nested run a counter of its own. A run
// decrements it once per trial and ends when it is used up; the count found
// at the start is the length its schedules follow.
using TrialCounter = std::atomic<long>;

// Abstract base of the global optimisers. It ties a set of refined objects to
// up to 20 weighted cost functions of those objects and supplies what any run
// needs: the flat list of the parameters of all refined objects and all their
// sub-objects, the overall cost, a random start, fixing by type, and the
// cost report. The run itself and the window come from the subclass.
//
// It is not a refinable object: its parameter list is a refinable object of
// its own, unnamed and registered like any other, that points to the refined
// objects' parameters without owning them and keeps the runs' saved sets.
// Bodies in optimisation/OptimizationObj.cpp and persistence/MonteCarloObjXML.cpp.
class OptimizationObj {
public:
    static constexpr int kMaxCostFunctions = 20;

    // Neither initialises the options nor registers the optimiser: the
    // subclass constructor does both.
    explicit OptimizationObj(const std::string& name);
    OptimizationObj(const OptimizationObj&) = delete;
    OptimizationObj& operator=(const OptimizationObj&) = delete;
    // Leaves gOptimizationObjRegistry and stops watching its objects; the
    // parameters are not deleted.
    virtual ~OptimizationObj();

    // A random value for every free parameter: uniform within its limits when
    // limited, within one period when periodic; others stay.
    virtual void RandomizeInitialConfiguration();
    // Runs trials while nbTrials is above 0, decrementing it once per trial
    // (parallel tempering: whole sweeps); ends early when the best cost falls below finalCost
    // or a stop was requested. Ends with the best configuration in place.
    // A failure inside the run is propagated after the objects are back in
    // the best configuration found (if any) and their run is finished.
    virtual void Optimize(TrialCounter& nbTrials, bool silent = false, float finalCost = 0) = 0;
    // One line per cost function and per object with a restraint cost.
    virtual void PrintCostReport() const;
    virtual const std::string& GetClassName() const;
    virtual void InitOptions();
    // The optimiser's window, then the refined objects' windows, show their
    // values (on a run's thread: noted, see RefinableObj::RefreshDisplay).
    virtual void RefreshDisplay();
    // The optimiser's element "GlobalOptimObj" of the working-set files.
    // Reading resolves the refined objects and the owners of the cost
    // functions by name and class among the registered objects.
    virtual void WriteXML(std::ostream& os, int depth) const = 0;
    virtual void ReadXML(std::istream& is, const XMLQuorTag& tag) = 0;
    // The element on standard output.
    void Print() const;

    virtual WXOptimizationObj* WXCreate(WXQuorObj* parent) = 0;
    virtual WXOptimizationObj* WXGetWindow() const = 0;
    virtual void WXDestroy() = 0;
    virtual void WXDetach() = 0;

    const std::string& GetName() const { return mName; }
    // The registries keep the names built from the first name.
    void SetName(const std::string& name) { mName = name; }

    bool IsOptimizing() const { return mIsOptimizing.load(); }
    // Only while a run is under way; the run reads it after each trial
    // (simulated annealing) or sweep (parallel tempering).
    void RequestStop();

    // Adds obj (once) and, recursively, its sub-objects to the objects taking
    // part in a run. An object destroyed later leaves the refined objects and
    // the cost functions by itself; the run goes on with the others.
    void AddRefinedObject(RefinableObj& obj);
    // Cost function id of obj, counted with weight (only when positive). The
    // object is not added to the refined objects. A 21st is refused
    // (KestrixException).
    void AddCostFunction(RefinableObj& obj, int id, float weight);
    // Weighted cost functions plus the restraint costs of all objects taking part.
    float GetOverallCost();
    // Fixes or frees the parameters of a type in all objects taking part.
    void SetFixedByType(const RefParType* type, bool fixed);
    void MarkNewBestConfiguration();
    // Brings the list of objects taking part up to date with their sub-objects.
    void UpdateRecursiveObjectList();
    // Rebuilds the flat list when an object or a parameter list changed since,
    // then the free-parameter indices.
    void PrepareParameterList();

    const ObjRegistry<RefinableObj>& GetRefinedObjects() const { return mRefinedObjects; }
    const ObjRegistry<RefinableObj>& GetRecursiveObjects() const { return mRecursiveObjects; }
    RefinableObj& GetParList() { return mParList; }
    const RefinableObj& GetParList() const { return mParList; }
    unsigned long GetCostFunctionCount() const { return mCostFunctionCount; }
    RefinableObj& GetCostFunctionObject(unsigned long i) const;
    int GetCostFunctionId(unsigned long i) const;
    float GetCostFunctionWeight(unsigned long i) const;
    // The window edits weights in place.
    void SetCostFunctionWeight(unsigned long i, float weight);
    RefObjOpt& GetSaveBestConfigOption() { return mSaveBestConfigOption; }
    const RefObjOpt& GetSaveBestConfigOption() const { return mSaveBestConfigOption; }
    float GetBestCost() const { return mBestCost; }
    long GetTrialCount() const { return mTrialCount; }

protected:
    // Lets a run copy one saved set into another without moving the
    // parameters (the exchange of two parallel-tempering worlds).
    class ParameterList : public RefinableObj {
    public:
        void CopyParamSet(long fromId, long toId);
        // Watches the optimiser's objects as their client, so that one
        // destroyed is dropped before the lists hold a dangling pointer.
        void UsedObjectDestroyed(RefinableObj& obj) override;
        OptimizationObj* mOwner = nullptr;
    };

    // The cost-function lines of the report.
    void PrintCostFunctionLines() const;
    // Makes the parameter list a client of obj (once), to hear of its end.
    void Watch(RefinableObj& obj);
    // obj (only its RefinableObj part left) goes: out of the refined and
    // recursive objects and the cost functions; the flat list is rebuilt.
    void ForgetDestroyedObject(RefinableObj& obj);

    ParameterList mParList;
    std::string mName;
    long mTrialCount = 0;
    float mBestCost = -1;
    long mBestParSetId = -1;
    std::atomic<bool> mIsOptimizing{false};
    std::atomic<bool> mStopRequested{false};
    ObjRegistry<RefinableObj> mRefinedObjects;
    ObjRegistry<RefinableObj> mRecursiveObjects;
    // The list the cost of every trial walks, without the lock.
    RegistrySnapshot<RefinableObj> mRecursiveSnapshot;
    ObjRegistry<RefinableObj> mWatchedObjects;
    bool mRecursiveListStale = false;
    unsigned long mCostFunctionCount = 0;
    RefinableObj* mCostFunctionObject[kMaxCostFunctions] = {};
    QuorVector<int> mCostFunctionId;
    QuorVector<float> mCostFunctionWeight;
    RefObjOpt mSaveBestConfigOption;
};

// Every optimiser that is not internal ("List of all Optimization objects").
KESTRIX_DECLARE_OBJREGISTRY(OptimizationObj, gOptimizationObjRegistry);

} // namespace Kestrix

#endif
