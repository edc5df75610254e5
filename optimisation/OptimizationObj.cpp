/*
 * Turns a set of refined objects and weighted cost functions into what an optimisation run works
 * on. The refined objects are expanded with their sub-objects into a recursive registry, and that
 * registry into a flat parameter list; both derived lists are rebuilt on demand by comparing
 * clocks, so PrepareParameterList has to run after a change and before the parameters are walked.
 * Cost functions sit in three parallel arrays, packed from index 0. The parameter list is also a
 * client of the objects in use, which is how a destroyed object gets dropped from registries and
 * arrays.
 */
#include "optimisation/OptimizationObj.h"

#include <sstream>
#include <stdexcept>

#include "framework/ConsoleLine.h"
#include "framework/DisplayHandOff.h"
#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "framework/RefinablePar.h"

namespace Kestrix {

KESTRIX_DEFINE_OBJREGISTRY(OptimizationObj, gOptimizationObjRegistry, "List of all Optimization objects");

namespace {
// Report lines are built in a stream of their own (numbers in the default
// format, 6 significant digits) and written whole, one at a time: a cost
// function that prints on its first evaluation still comes before its line.
void WriteLine(const std::ostringstream& line)
{
    ConsoleLine::WriteText(line.str() + '\n');
}
} // namespace

// The destination set must already exist. Only the first half of its map entry, the values, is
// overwritten; the other half stays as it was.
void OptimizationObj::ParameterList::CopyParamSet(long fromId, long toId)
{
    const QuorVector<float>& from = GetParamSet(fromId);
    auto to = mParamSets.find(toId);
    if (to == mParamSets.end()) UnknownParamSet(toId);
    to->second.first = from;
}

void OptimizationObj::ParameterList::UsedObjectDestroyed(RefinableObj& obj)
{
    RefinableObj::UsedObjectDestroyed(obj);
    // The owner is null once the optimiser's destructor has cleared it, and then there are no
    // lists left to correct.
    if (mOwner != nullptr) mOwner->ForgetDestroyedObject(obj);
}

OptimizationObj::OptimizationObj(const std::string& name)
    : mName(name), mRefinedObjects("OptimizationObj: " + name + " RefinableObj registry"),
      mRecursiveObjects("OptimizationObj: " + name + " recursive RefinableObj registry"),
      mWatchedObjects("OptimizationObj: " + name + " watched RefinableObj registry"),
      mCostFunctionId(kMaxCostFunctions), mCostFunctionWeight(kMaxCostFunctions)
{
    mParList.SetOwnsPars(false);
    mParList.mOwner = this;
    mCostFunctionId = 0;
    mCostFunctionWeight = 0.0f;
}

OptimizationObj::~OptimizationObj()
{
    // A pending refresh holds this pointer in its callback, so it is dropped before anything else
    // goes.
    ForgetDisplayRefresh(this);
    gOptimizationObjRegistry.Remove(*this);
    mParList.mOwner = nullptr;
    // Destroyed objects have already left the watched registry through ForgetDestroyedObject, so
    // the pointers met here are to living objects.
    for (long i = 0; i < mWatchedObjects.GetCount(); ++i) mWatchedObjects.GetByIndex(i).RemoveClient(mParList);
}

void OptimizationObj::Watch(RefinableObj& obj)
{
    // This test keeps one AddClient per object, matching the single RemoveClient in the
    // destructor.
    if (mWatchedObjects.Find(&obj) >= 0) return;
    mWatchedObjects.Add(obj);
    obj.AddClient(mParList);
}

void OptimizationObj::ForgetDestroyedObject(RefinableObj& obj)
{
    mWatchedObjects.Remove(obj);
    mRefinedObjects.Remove(obj);
    mRecursiveObjects.Remove(obj);
    // Packs the three arrays in place and keeps their order. With owners A, B, A and A destroyed,
    // B moves from slot 1 to slot 0, kept ends at 1, and slots 1 and 2 are cleared below. Indices
    // of later cost functions therefore shift down.
    unsigned long kept = 0;
    for (unsigned long i = 0; i < mCostFunctionCount; ++i) {
        if (mCostFunctionObject[i] == &obj) continue;
        mCostFunctionObject[kept] = mCostFunctionObject[i];
        mCostFunctionId(kept) = mCostFunctionId(i);
        mCostFunctionWeight(kept) = mCostFunctionWeight(i);
        ++kept;
    }
    for (unsigned long i = kept; i < mCostFunctionCount; ++i) {
        mCostFunctionObject[i] = nullptr;
        mCostFunctionId(i) = 0;
        mCostFunctionWeight(i) = 0.0f;
    }
    mCostFunctionCount = kept;
    // Its parameters are already freed, and the objects that held it may not
    // have let it go yet: the lists are rebuilt when next used, not now.
    mParList.ClearParList();
    // Sub-objects reached through the destroyed object may still be listed; the flag forces the
    // rebuild whatever the clocks say.
    mRecursiveListStale = true;
}

void OptimizationObj::RandomizeInitialConfiguration()
{
    PrepareParameterList();
    for (long i = 0; i < mParList.GetFreeParCount(); ++i) {
        RefinablePar& par = mParList.GetFreePar(i);
        // Limits take precedence over a period. A limited parameter gets an absolute value: limits
        // 2 and 6 with r = 0.5 give 2 + 0.5 * 4 = 4. A periodic one is shifted from where it
        // stands.
        if (par.IsLimited()) {
            const float r = static_cast<float>(KestrixRand()) * (1.0f / KESTRIX_RAND_MAX);
            par.MoveTo(par.GetMin() + r * (par.GetMax() - par.GetMin()));
        } else if (par.IsPeriodic()) {
            const float r = static_cast<float>(KestrixRand());
            par.MoveBy(r * par.GetPeriod() * (1.0f / KESTRIX_RAND_MAX));
        }
    }
}

// Values are printed unweighted, and entries with a zero or negative weight are listed although
// GetOverallCost leaves them out.
void OptimizationObj::PrintCostFunctionLines() const
{
    for (unsigned long i = 0; i < mCostFunctionCount; ++i) {
        RefinableObj& obj = *mCostFunctionObject[i];
        const int id = mCostFunctionId(i);
        std::ostringstream line;
        line << obj.GetClassName() << ":" << obj.GetName() << ":" << obj.GetCostFunctionName(id) << "="
             << obj.GetCostFunctionValue(id) << ", weight=" << mCostFunctionWeight(i);
        WriteLine(line);
    }
}

void OptimizationObj::PrintCostReport() const
{
    PrintCostFunctionLines();
    for (long i = 0; i < mRecursiveObjects.GetCount(); ++i) {
        const RefinableObj& obj = mRecursiveObjects.GetByIndex(i);
        const float cost = obj.GetRestraintCost();
        // Tiny restraint costs are hidden from the report but still count in the overall cost.
        if (cost > 0.00001f) {
            std::ostringstream line;
            line << obj.GetClassName() << ":" << obj.GetName() << ": RestraintCost=" << cost;
            WriteLine(line);
        }
    }
}

const std::string& OptimizationObj::GetClassName() const
{
    static const std::string className("OptimizationObj");
    return className;
}

void OptimizationObj::InitOptions()
{
    // Shared by every optimiser, set up once.
    static const std::string name("Save Best Config Regularly");
    static const std::string choices[] = {"No", "Every day", "Every hour", "Every 10mn",
                                          "Every new best config (a lot ! Not Recommended !)"};
    // The count given here must match the number of entries in choices.
    mSaveBestConfigOption.Init(5, &name, choices);
}

void OptimizationObj::RefreshDisplay()
{
    // The panel is looked for where the windows live (see RefinableObj::RefreshDisplay).
    RequestDisplayRefresh(this, [this]() {
        WXOptimizationObj* window = WXGetWindow();
        const OptimizationWindowHooks& hooks = GetOptimizationWindowHooks();
        if (window != nullptr && hooks.pullFromObject) hooks.pullFromObject(window);
    });
    for (long i = 0; i < mRefinedObjects.GetCount(); ++i) mRefinedObjects.GetByIndex(i).RefreshDisplay();
}

void OptimizationObj::RequestStop()
{
    if (mIsOptimizing.load()) mStopRequested.store(true);
}

void OptimizationObj::AddRefinedObject(RefinableObj& obj)
{
    // The recursive list is brought up to date first, so that adding the new object's tree
    // completes it.
    UpdateRecursiveObjectList();
    mRefinedObjects.Add(obj);
    RegisterObjectTree(obj, mRecursiveObjects);
    for (long i = 0; i < mRecursiveObjects.GetCount(); ++i) Watch(mRecursiveObjects.GetByIndex(i));
    WXOptimizationObj* window = WXGetWindow();
    if (window != nullptr) {
        const OptimizationWindowHooks& hooks = GetOptimizationWindowHooks();
        if (hooks.addRefinedObject) hooks.addRefinedObject(window, obj);
    }
}

void OptimizationObj::AddCostFunction(RefinableObj& obj, int id, float weight)
{
    // Tested before anything changes, so a refusal leaves the arrays and the watched objects
    // untouched.
    if (mCostFunctionCount >= static_cast<unsigned long>(kMaxCostFunctions)) {
        std::ostringstream message;
        message << "OptimizationObj::AddCostFunction(): optimiser \"" << mName << "\" already has "
                << kMaxCostFunctions << " cost functions; cost function " << id << " of " << obj.GetClassName()
                << ":" << obj.GetName() << " is not added";
        throw KestrixRefusal(message.str());
    }
    // The owner of a cost function need not be a refined object, so it has to be watched
    // separately.
    Watch(obj);
    mCostFunctionObject[mCostFunctionCount] = &obj;
    mCostFunctionId(mCostFunctionCount) = id;
    mCostFunctionWeight(mCostFunctionCount) = weight;
    ++mCostFunctionCount;
    obj.StartOptimization(false, false);
    obj.FinishOptimization();
    WXOptimizationObj* window = WXGetWindow();
    if (window != nullptr) {
        const OptimizationWindowHooks& hooks = GetOptimizationWindowHooks();
        if (hooks.addCostFunction) hooks.addCostFunction(window, obj, id);
    }
}

// Uses the recursive list as it stands, so it must be current beforehand. Weights 2 and 0 with
// values 3 and 5, plus a restraint cost of 0.5, give 2 * 3 + 0.5 = 6.5; the function with weight 0
// is not even evaluated.
float OptimizationObj::GetOverallCost()
{
    float cost = 0;
    for (unsigned long i = 0; i < mCostFunctionCount; ++i) {
        const float weight = mCostFunctionWeight(i);
        if (weight > 0) cost += weight * mCostFunctionObject[i]->GetCostFunctionValue(mCostFunctionId(i));
    }
    for (RefinableObj* obj : mRecursiveSnapshot.Of(mRecursiveObjects)) cost += obj->GetRestraintCost();
    return cost;
}

void OptimizationObj::SetFixedByType(const RefParType* type, bool fixed)
{
    UpdateRecursiveObjectList();
    for (long i = 0; i < mRecursiveObjects.GetCount(); ++i) mRecursiveObjects.GetByIndex(i).SetFixedByType(type, fixed);
}

void OptimizationObj::MarkNewBestConfiguration()
{
    for (long i = 0; i < mRecursiveObjects.GetCount(); ++i) mRecursiveObjects.GetByIndex(i).MarkNewBestConfiguration();
}

void OptimizationObj::UpdateRecursiveObjectList()
{
    RefinableObjClock newest;
    FindNewestRegistryClock(mRefinedObjects, newest);
    // Equal clocks count as up to date; only a strictly newer one, or the stale flag, leads to a
    // rebuild.
    if (!mRecursiveListStale && !(newest > mRecursiveObjects.GetClock())) return;
    mRecursiveListStale = false;
    mRecursiveObjects.RemoveAll();
    for (long i = 0; i < mRefinedObjects.GetCount(); ++i) RegisterObjectTree(mRefinedObjects.GetByIndex(i), mRecursiveObjects);
    // Objects that dropped out of the list stay watched until they or the optimiser are destroyed.
    for (long i = 0; i < mRecursiveObjects.GetCount(); ++i) Watch(mRecursiveObjects.GetByIndex(i));
}

void OptimizationObj::PrepareParameterList()
{
    UpdateRecursiveObjectList();
    RefinableObjClock newest;
    FindNewestParListClock(mRecursiveObjects, newest);
    // The second test catches a change in the set of objects: one that has left no longer
    // contributes its clock to newest.
    if (newest > mParList.GetParListClock() || mRecursiveObjects.GetClock() > mParList.GetParListClock()) {
        mParList.ClearParList();
        for (long i = 0; i < mRecursiveObjects.GetCount(); ++i) mParList.AddParsOf(mRecursiveObjects.GetByIndex(i));
    }
    // The free-parameter indices are rebuilt on each call, even when the list is kept, so
    // parameters fixed or freed meanwhile are taken into account.
    mParList.BuildFreeParIndex();
    for (long i = 0; i < mRecursiveObjects.GetCount(); ++i) mRecursiveObjects.GetByIndex(i).BuildFreeParIndex();
}

RefinableObj& OptimizationObj::GetCostFunctionObject(unsigned long i) const
{
    // Checked against the count, not the capacity, because unused slots hold null pointers.
    if (i >= mCostFunctionCount) throw std::out_of_range("OptimizationObj::GetCostFunctionObject(): no cost function " + std::to_string(i));
    return *mCostFunctionObject[i];
}

int OptimizationObj::GetCostFunctionId(unsigned long i) const
{
    if (i >= mCostFunctionCount) throw std::out_of_range("OptimizationObj::GetCostFunctionId(): no cost function " + std::to_string(i));
    return mCostFunctionId(i);
}

float OptimizationObj::GetCostFunctionWeight(unsigned long i) const
{
    if (i >= mCostFunctionCount) throw std::out_of_range("OptimizationObj::GetCostFunctionWeight(): no cost function " + std::to_string(i));
    return mCostFunctionWeight(i);
}

void OptimizationObj::SetCostFunctionWeight(unsigned long i, float weight)
{
    if (i >= mCostFunctionCount) throw std::out_of_range("OptimizationObj::SetCostFunctionWeight(): no cost function " + std::to_string(i));
    // A weight of zero or less switches the cost function off while it keeps its slot and index.
    mCostFunctionWeight(i) = weight;
}

} // namespace Kestrix
