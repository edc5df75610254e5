#ifndef KESTRIX_FRAMEWORK_REFINABLEOBJ_H
#define KESTRIX_FRAMEWORK_REFINABLEOBJ_H

#include <atomic>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/ObjRegistry.h"
#include "framework/QuorVector.h"
#include "framework/RefObjOpt.h"
#include "framework/RefinableObjClock.h"
#include "framework/RefinablePar.h"
#include "framework/Restraint.h"
#include "framework/WindowHooks.h"

namespace Kestrix {

class RefParType;
class XMLQuorTag;

// Base of every object that owns refinable parameters. It gives each a name,
// a parameter list, restraints, options, registries of sub-objects (what it is
// made of) and of clients (who uses it), saved parameter sets and a free-
// parameter index, and the virtual operations through which the optimiser,
// the XML persistence and the windows handle every object alike.
//
// Building a parameter list: construct the parameter on the stack, SetClock
// with the owner's clock, set steps or flags, then AddPar (a heap copy).
// An owner that adds a sub-object also registers itself as its client.
class RefinableObj {
public:
    // Joins gRefinableObjRegistry.
    RefinableObj();
    // Joins gRefinableObjRegistry unless internal.
    explicit RefinableObj(bool internal);
    RefinableObj(const RefinableObj&) = delete;
    RefinableObj& operator=(const RefinableObj&) = delete;
    // Deletes the owned parameters, leaves gRefinableObjRegistry, withdraws
    // from its sub-objects' clients, tells each of its own clients that it
    // goes (UsedObjectDestroyed), destroys the window. It does not leave
    // gTopRefinableObjRegistry: the classes that join it leave it themselves.
    virtual ~RefinableObj();

    virtual const std::string& GetClassName() const;
    virtual const std::string& GetName() const;
    // Also renames the sub-object registry "Registry for sub-objects of <name>".
    virtual void SetName(const std::string& name);
    // Header line, then one line per used parameter, on standard output.
    virtual void Print() const;
    virtual void AddClient(RefinableObj& client);
    virtual void RemoveClient(RefinableObj& client);
    // obj, which this object is a client of, is being destroyed, in any
    // order with respect to this one: forget it. The base takes it out of the
    // sub-object list; classes that keep a pointer to it drop the pointer.
    // Only obj's RefinableObj part is left by then: compare addresses only.
    virtual void UsedObjectDestroyed(RefinableObj& obj);

    // Run bracket: marks the object, Prepare(), then the sub-objects. The
    // windows are locked and unlocked by whoever starts the run.
    virtual void StartOptimization(bool allowApproximations, bool enableRestraints);
    virtual void FinishOptimization();
    // Random values within the limits (limited) or the period (periodic) for
    // every free parameter, then the sub-objects. The first call of the
    // process seeds the generator from the clock.
    virtual void RandomizeConfiguration();
    // Once per trial (see ResetRandomMoveFlag): every free parameter of the
    // type moves by a uniform step in [-moveStep, +moveStep] x amplitude; then
    // the sub-objects.
    virtual void ApplyRandomMove(float amplitude, const RefParType* type);

    // Cost functions: none in the base; asking for one prints a line and
    // throws KestrixLogicError.
    virtual int GetCostFunctionCount() const;
    virtual const std::string& GetCostFunctionName(int id) const;
    virtual const std::string& GetCostFunctionDescription(int id) const;
    virtual float GetCostFunctionValue(int id);

    // Least-squares functions: none in the base (KestrixException when asked).
    virtual int GetLSQFunctionCount() const;
    virtual const QuorVector<float>& GetLSQCalc(int id) const;
    virtual const QuorVector<float>& GetLSQObs(int id) const;
    virtual const QuorVector<float>& GetLSQWeight(int id) const;
    virtual const QuorVector<float>& GetLSQDerivative(int id, RefinablePar& par);

    // The XML form; the base writes and reads nothing.
    virtual void WriteXML(std::ostream& os, int depth) const;
    virtual void ReadXML(std::istream& is, const XMLQuorTag& tag);

    // The window shows the object's values; nothing without one. On a run's
    // thread the refresh is noted and made by the thread of the windows
    // while the run stands still (framework/DisplayHandOff.h).
    virtual void RefreshDisplay();
    // Numbers this object's parameters in the optimiser's list: one gene group each.
    virtual void FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup);
    // Sum of the restraints' costs (the restraint list is empty: 0).
    virtual float GetRestraintCost() const;
    virtual void MarkNewBestConfiguration();
    // Brings derived data up to date; the base asks the sub-objects.
    virtual void Prepare();
    // Builds the generic window of the object inside parent and remembers it.
    virtual WXRefinableObj* WXCreate(wxWindow* parent);

    WXRefinableObj* WXGetWindow() const { return mWindow; }
    // Deletes the window, if any, and forgets it.
    void WXDestroy();
    // Forgets the window without deleting it (called by its destructor).
    void WXDetach() { mWindow = nullptr; }

    // Parameter list.
    // Appends a heap copy (same value, same clock), ticks the list clock.
    void AddPar(const RefinablePar& par);
    // Appends the pointer itself (shared), ticks the list clock.
    void AddPar(RefinablePar* par);
    // AddPar(pointer) for every parameter of other, in order.
    void AddParsOf(RefinableObj& other);
    // Empties the list (deleting owned parameters), forgets the free index and
    // the saved sets, ticks the list clock (also when already empty).
    void ClearParList();
    // Takes parameter i out of the list (deleting it when owned), forgets the
    // free index and the saved sets, ticks the list clock.
    void RemovePar(long i);
    long GetParCount() const { return static_cast<long>(mParList.size()); }
    // std::out_of_range outside the list.
    RefinablePar& GetPar(long i);
    const RefinablePar& GetPar(long i) const;
    // The parameter controlling *p; null (after a message and the listing) when none.
    RefinablePar* GetPar(const float* p);
    const RefinablePar* GetPar(const float* p) const;
    // Highest index of a parameter controlling *p, or -1.
    long FindPar(const float* p) const;
    const RefinableObjClock& GetParListClock() const { return mParListClock; }
    void SetOwnsPars(bool ownsPars) { mOwnsPars = ownsPars; }

    // Free parameters: not fixed and used, as of the last BuildFreeParIndex.
    void BuildFreeParIndex();
    // -1 until the index is built.
    long GetFreeParCount() const { return mFreeParCount; }
    // std::out_of_range unless 0 <= i < GetFreeParCount().
    RefinablePar& GetFreePar(long i);

    // Selection by type, on this object's parameters then recursively on
    // every sub-object. The fixed flag ticks no clock.
    void FixAll();
    void UnfixAll();
    void SetFixedByType(const RefParType* type, bool fixed);
    void SetRelativeLimitsByType(const RefParType* type, float lo, float hi);
    void SetMoveStepByType(const RefParType* type, float step);

    void AddSubObject(RefinableObj& obj);
    void RemoveSubObject(RefinableObj& obj);
    ObjRegistry<RefinableObj>& GetSubObjects() { return mSubObjRegistry; }
    const ObjRegistry<RefinableObj>& GetSubObjects() const { return mSubObjRegistry; }

    // Ignored when already registered.
    void AddOption(RefObjOpt* opt);
    long GetOptionCount() const { return mOptionRegistry.GetCount(); }
    // std::out_of_range outside the list.
    RefObjOpt& GetOption(long i);
    const RefObjOpt& GetOption(long i) const;

    // Clears the random-move flag here and in every sub-object, recursively.
    void ResetRandomMoveFlag();

    // Saved parameter sets: the raw values of every parameter of the list.
    // An unknown id prints a line and throws KestrixLogicError.
    // Takes the lowest free id, saves the current values in it, returns it.
    long CreateParamSet(const std::string& name);
    void SaveParamSet(long id);
    // SetValue on every parameter that is free (not fixed, used); limits apply.
    void RestoreParamSet(long id);
    const QuorVector<float>& GetParamSet(long id) const;
    void ClearParamSets() { mParamSets.clear(); }

protected:
    // FillGeneGroups of an object whose parameters all share one gene group
    // (the next free one, taken only when the list holds any of them).
    void FillOneGeneGroup(const RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup) const;

    std::string mName;
    std::vector<RefinablePar*> mParList;
    // Not owned; nothing adds to it in this system.
    std::vector<Restraint*> mRestraintList;
    std::map<long, std::pair<QuorVector<float>, std::string>> mParamSets;
    long mFreeParCount = -1;
    QuorVector<long> mFreeParIndex;
    // Set between StartOptimization and FinishOptimization.
    bool mBeingOptimised = false;
    ObjRegistry<RefinableObj> mSubObjRegistry;
    ObjRegistry<RefinableObj> mClientRegistry;
    ObjRegistry<RefObjOpt> mOptionRegistry;
    bool mOwnsPars = true;
    RefinableObjClock mParListClock;
    // The object has already moved in this trial.
    bool mRandomMoveDone = false;
    // The sub-objects as the trial loop walks them, without the lock.
    RegistrySnapshot<RefinableObj> mSubObjSnapshot;
    WXRefinableObj* mWindow = nullptr;

    // The failure of a saved-set id that is not in use: its line on standard
    // output, then KestrixLogicError naming the id.
    [[noreturn]] static void UnknownParamSet(long id);

private:
    std::pair<QuorVector<float>, std::string>& FindParamSet(long id);
    const std::pair<QuorVector<float>, std::string>& FindParamSet(long id) const;

    bool mInternal;
};

// Every refinable object not built as internal ("Global RefinableObj registry").
KESTRIX_DECLARE_OBJREGISTRY(RefinableObj, gRefinableObjRegistry);
// The objects that can head an optimisation: crystals, single-crystal data,
// powder patterns ("Global Top RefinableObj registry").
KESTRIX_DECLARE_OBJREGISTRY(RefinableObj, gTopRefinableObjRegistry);

// True until the first RandomizeConfiguration of the process has seeded the
// generator from the clock.
extern std::atomic<bool> gNeedRandomSeed;

// Raises clock to the newest list clock of reg and, recursively, of the
// sub-object registries of its objects: the newest membership change in the tree.
void FindNewestRegistryClock(const ObjRegistry<RefinableObj>& reg, RefinableObjClock& clock);
// Raises clock to the newest parameter-list clock of the objects of reg and,
// recursively, of their sub-objects.
void FindNewestParListClock(const ObjRegistry<RefinableObj>& reg, RefinableObjClock& clock);
// Registers obj in reg, then its sub-objects recursively, depth first.
void RegisterObjectTree(RefinableObj& obj, ObjRegistry<RefinableObj>& reg);

} // namespace Kestrix

#endif
