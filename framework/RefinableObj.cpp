/*
 * Implements the behaviour shared by objects that own refinable parameters, most of it as a walk
 * over the object's own parameter list followed by the same call on its sub-objects. An
 * optimisation first builds the free-parameter index, then for each trial clears the move flags
 * and applies random moves, while saved sets bring earlier values back. The index and the saved
 * sets both refer to parameters by list position, so removing a parameter discards them. Clocks
 * record changes of lists and values, and the client registry lets a dying object tell its users.
 */
#include "framework/RefinableObj.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "framework/ConsoleLine.h"
#include "framework/DisplayHandOff.h"
#include "framework/FormatFloat.h"
#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "framework/RefParType.h"

namespace Kestrix {

KESTRIX_DEFINE_OBJREGISTRY(RefinableObj, gRefinableObjRegistry, "Global RefinableObj registry");
KESTRIX_DEFINE_OBJREGISTRY(RefinableObj, gTopRefinableObjRegistry, "Global Top RefinableObj registry");

std::atomic<bool> gNeedRandomSeed{true};

namespace {
// One draw of the process-wide generator as a fraction in [0, 1].
float RandomFraction()
{
    // Both sides are cast before dividing, as an integer division would give 0 for nearly every
    // draw. A draw equal to KESTRIX_RAND_MAX gives exactly 1, so the upper end can be reached.
    return static_cast<float>(KestrixRand()) / static_cast<float>(KESTRIX_RAND_MAX);
}
} // namespace

RefinableObj::RefinableObj() : RefinableObj(false) {}

RefinableObj::RefinableObj(bool internal)
    : mSubObjRegistry("Registry for sub-objects"), mClientRegistry("Registry for Clients"), mInternal(internal)
{
    if (!mInternal) gRefinableObjRegistry.Add(*this);
}

RefinableObj::~RefinableObj()
{
    // Comes first because a pending refresh note holds this pointer and must not be served once
    // destruction has begun.
    ForgetDisplayRefresh(this);
    if (!mParList.empty() && mOwnsPars)
        for (RefinablePar* par : mParList) delete par;
    if (!mInternal) gRefinableObjRegistry.Remove(*this);
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i) mSubObjRegistry.GetByIndex(i).RemoveClient(*this);
    // Whatever still uses this object is told, so that no list or pointer
    // outlives it (a crystal deleted before the data that use it).
    while (mClientRegistry.GetCount() > 0) {
        // Index 0 is taken each time because the registry shrinks as the loop goes. The client is
        // removed before it is told, so the loop advances even if its UsedObjectDestroyed does
        // nothing, and the count is read afresh in case that call removes other clients.
        RefinableObj& client = mClientRegistry.GetByIndex(0);
        mClientRegistry.Remove(client);
        client.UsedObjectDestroyed(*this);
    }
    WXDestroy();
}

const std::string& RefinableObj::GetClassName() const
{
    static const std::string className = "RefinableObj";
    return className;
}

const std::string& RefinableObj::GetName() const
{
    return mName;
}

void RefinableObj::SetName(const std::string& name)
{
    mName = name;
    mSubObjRegistry.SetName("Registry for sub-objects of " + name);
}

// Built in a stream of its own and written in one piece: the limits come out
// in the format FormatFloat left on that stream (fixed, 12 decimals), as the
// listing has always looked, and a run on another thread neither cuts into
// the listing nor sees its format.
void RefinableObj::Print() const
{
    // The header counts all parameters, but unused ones get no line. The number between the #
    // signs is the list position, so it can skip values: with parameter 1 unused, the lines start
    // with #0# and #2#. A fixed parameter shows only "Fixed", even when it also has limits.
    std::ostringstream os;
    os << "Refinable Object:" << GetName() << ", with " << mParList.size() << " parameters" << '\n';
    for (std::size_t i = 0; i < mParList.size(); ++i) {
        const RefinablePar& par = *mParList[i];
        if (!par.IsUsed()) continue;
        os << "#" << i << "#" << par.GetName() << ": " << FormatFloat(par.GetDisplayValue(), 18, 12) << " ";
        if (par.IsFixed()) {
            os << "Fixed";
        } else if (par.IsLimited()) {
            os << "Limited (" << par.GetDisplayMin() << "," << par.GetDisplayMax() << ")";
            if (par.IsPeriodic()) os << ",Periodic";
        }
        os << '\n';
    }
    ConsoleLine::WriteText(os.str());
}

void RefinableObj::AddClient(RefinableObj& client)
{
    mClientRegistry.Add(client);
}

void RefinableObj::RemoveClient(RefinableObj& client)
{
    mClientRegistry.Remove(client);
}

void RefinableObj::UsedObjectDestroyed(RefinableObj& obj)
{
    mSubObjRegistry.Remove(obj);
}

void RefinableObj::StartOptimization(bool allowApproximations, bool /*enableRestraints*/)
{
    // The mark is set before Prepare(), so an override of Prepare() can already see that a run is
    // starting. Prepare() itself descends through the sub-objects before any of them receives its
    // own StartOptimization.
    mBeingOptimised = true;
    Prepare();
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i)
        mSubObjRegistry.GetByIndex(i).StartOptimization(allowApproximations, false);
}

void RefinableObj::FinishOptimization()
{
    mBeingOptimised = false;
    RefreshDisplay();
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i) mSubObjRegistry.GetByIndex(i).FinishOptimization();
}

void RefinableObj::RandomizeConfiguration()
{
    // exchange reads and clears the flag in one atomic step, so two threads starting together
    // cannot both seed the generator.
    if (gNeedRandomSeed.exchange(false)) SeedRandomFromTime();
    // Rebuilt here so that parameters fixed or released since the last build are taken into
    // account; each sub-object does the same in its own call.
    BuildFreeParIndex();
    for (long i = 0; i < mFreeParCount; ++i) {
        RefinablePar& par = *mParList[mFreeParIndex(i)];
        // Limits win over the period when a parameter has both. With limits 2 and 6, a fraction of
        // 0.25 gives 2 + 0.25 * 4 = 3. A free parameter with neither limits nor a period keeps its
        // value, there being no range to draw from.
        if (par.IsLimited()) {
            const float r = RandomFraction();
            par.MoveTo(par.GetMin() + r * (par.GetMax() - par.GetMin()));
        } else if (par.IsPeriodic()) {
            const float r = RandomFraction();
            par.MoveTo(r * par.GetPeriod());
        }
    }
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i) mSubObjRegistry.GetByIndex(i).RandomizeConfiguration();
}

// The flag makes an object reachable from several refined objects (a power
// shared by two crystals) move only once per trial.
void RefinableObj::ApplyRandomMove(float amplitude, const RefParType* type)
{
    if (mRandomMoveDone) return;
    ClockTicks ticks;
    // Relies on the last BuildFreeParIndex. Before the first build the count is -1, so no
    // parameter of this object moves, though its sub-objects are still visited.
    for (long i = 0; i < mFreeParCount; ++i) {
        RefinablePar& par = *mParList[mFreeParIndex(i)];
        if (par.GetType() == nullptr || !par.GetType()->BelongsTo(type)) continue;
        // The fraction is drawn before the fixed test, so a parameter fixed after the index was
        // built still uses up one draw and the later parameters get the same random numbers as
        // before.
        const float r = RandomFraction();
        if (par.IsFixed()) continue;
        // Centres the fraction on 0 and scales it. With a step of 0.1 and an amplitude of 2, r =
        // 0.75 gives 0.25 * 0.2 * 2 = 0.1, and r = 0 or 1 gives the extremes, -0.2 and +0.2.
        par.MoveByUnticked((r - 0.5f) * (2 * par.GetMoveStep()) * amplitude);
        ticks.Add(par);
    }
    ticks.Flush();
    const std::vector<RefinableObj*>& subObjects = mSubObjSnapshot.Of(mSubObjRegistry);
    for (std::size_t i = 0; i < subObjects.size(); ++i) subObjects[i]->ApplyRandomMove(amplitude, type);
    mRandomMoveDone = true;
}

// Zero keeps a caller that loops up to this count away from the accessors below, which throw for
// every id. A class that overrides the count must override them as well.
int RefinableObj::GetCostFunctionCount() const
{
    return 0;
}

const std::string& RefinableObj::GetCostFunctionName(int id) const
{
    ConsoleLine::WriteText("RefinableObj::GetCostFunctionName(): Not Found !\n");
    throw KestrixLogicError("RefinableObj::GetCostFunctionName(): " + GetName() + " has no cost function " +
                            std::to_string(id));
}

const std::string& RefinableObj::GetCostFunctionDescription(int id) const
{
    ConsoleLine::WriteText("RefinableObj::GetCostFunctionDescription(): Not Found !\n");
    throw KestrixLogicError("RefinableObj::GetCostFunctionDescription(): " + GetName() + " has no cost function " +
                            std::to_string(id));
}

float RefinableObj::GetCostFunctionValue(int id)
{
    ConsoleLine::WriteText("RefinableObj::GetCostFunctionValue(): no cost functions !\n");
    throw KestrixLogicError("RefinableObj::GetCostFunctionValue(): " + GetName() + " has no cost function " +
                            std::to_string(id));
}

int RefinableObj::GetLSQFunctionCount() const
{
    return 0;
}

const QuorVector<float>& RefinableObj::GetLSQCalc(int /*id*/) const
{
    throw KestrixException("Error: called RefinableObj::GetLSQCalc()");
}

const QuorVector<float>& RefinableObj::GetLSQObs(int /*id*/) const
{
    throw KestrixException("Error: called RefinableObj::GetLSQObs()");
}

const QuorVector<float>& RefinableObj::GetLSQWeight(int /*id*/) const
{
    throw KestrixException("Error: called RefinableObj::GetLSQWeight()");
}

const QuorVector<float>& RefinableObj::GetLSQDerivative(int /*id*/, RefinablePar& /*par*/)
{
    throw KestrixException("Error: called RefinableObj::GetLSQDerivative()");
}

void RefinableObj::WriteXML(std::ostream& /*os*/, int /*depth*/) const {}

void RefinableObj::ReadXML(std::istream& /*is*/, const XMLQuorTag& /*tag*/) {}

void RefinableObj::RefreshDisplay()
{
    // The window pointer is read on the thread of the windows only: a run's
    // thread notes the object, and the window is looked for when the note is served.
    RequestDisplayRefresh(this, [this]() {
        // Both tests are made when the note is served, since the window may have been closed after
        // the request, and a program without windows may have no hook installed.
        if (mWindow != nullptr && GetWindowHooks().pullFromObject) GetWindowHooks().pullFromObject(mWindow);
    });
}

// Parameters are matched by address, so list must hold this object's own pointers, as AddParsOf
// gives, and not copies. With firstGroup 3 and matches at positions 0 and 4, groups(0) becomes 3,
// groups(4) becomes 4 and firstGroup ends at 5. Other positions are left untouched, so several
// objects can fill the same vector in turn.
void RefinableObj::FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup)
{
    for (long i = 0; i < list.GetParCount(); ++i)
        for (const RefinablePar* par : mParList)
            if (&list.GetPar(i) == par) groups(i) = firstGroup++;
}

void RefinableObj::FillOneGeneGroup(const RefinableObj& list, QuorVector<unsigned int>& groups,
                                   unsigned int& firstGroup) const
{
    // The number is taken at the first match only. With firstGroup 3 and matches at 0 and 4, both
    // positions get 3 and firstGroup becomes 4; with no match firstGroup is unchanged, so no empty
    // group is left in the numbering.
    bool taken = false;
    unsigned int group = 0;
    for (long i = 0; i < list.GetParCount(); ++i) {
        const RefinablePar* par = &list.GetPar(i);
        if (std::find(mParList.begin(), mParList.end(), par) == mParList.end()) continue;
        if (!taken) {
            group = firstGroup++;
            taken = true;
        }
        groups(i) = group;
    }
}

float RefinableObj::GetRestraintCost() const
{
    float cost = 0;
    for (const Restraint* restraint : mRestraintList) cost += restraint->GetRestraintCost();
    return cost;
}

void RefinableObj::MarkNewBestConfiguration() {}

void RefinableObj::Prepare()
{
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i) mSubObjRegistry.GetByIndex(i).Prepare();
}

WXRefinableObj* RefinableObj::WXCreate(wxWindow* parent)
{
    const WindowHooks& hooks = GetWindowHooks();
    if (!hooks.createRefinableObjWindow)
        throw KestrixRefusal("RefinableObj::WXCreate(): no window library to show " + GetName());
    mWindow = hooks.createRefinableObjWindow(parent, this);
    return mWindow;
}

void RefinableObj::WXDestroy()
{
    WXRefinableObj* window = mWindow;
    // Cleared before the window is destroyed, so that code run by the window's destruction finds
    // no window here.
    mWindow = nullptr;
    if (window != nullptr && GetWindowHooks().destroyRefinableObjWindow)
        GetWindowHooks().destroyRefinableObjWindow(window);
}

void RefinableObj::AddPar(const RefinablePar& par)
{
    mParList.push_back(new RefinablePar(par));
    mParListClock.Tick();
}

// With mOwnsPars true the list would delete this pointer too. A list that borrows parameters from
// other objects therefore needs SetOwnsPars(false), or they would be deleted twice.
void RefinableObj::AddPar(RefinablePar* par)
{
    mParList.push_back(par);
    mParListClock.Tick();
}

void RefinableObj::AddParsOf(RefinableObj& other)
{
    // The count is read once, so the loop also ends when other is this object and its list grows
    // during the walk.
    const long count = other.GetParCount();
    for (long i = 0; i < count; ++i) AddPar(&other.GetPar(i));
}

void RefinableObj::ClearParList()
{
    if (!mParList.empty()) {
        if (mOwnsPars)
            for (RefinablePar* par : mParList) delete par;
        mParList.clear();
    }
    // Positions no longer mean the same parameters, so the free index and the saved values, both
    // kept by position, cannot survive.
    mFreeParCount = -1;
    ClearParamSets();
    mParListClock.Tick();
}

void RefinableObj::RemovePar(long i)
{
    // at() throws before anything has changed. A negative i becomes a huge unsigned value and is
    // refused in the same way, so the erase below sees only a valid position.
    RefinablePar* par = mParList.at(static_cast<std::size_t>(i));
    mParList.erase(mParList.begin() + i);
    if (mOwnsPars) delete par;
    mFreeParCount = -1;
    ClearParamSets();
    mParListClock.Tick();
}

RefinablePar& RefinableObj::GetPar(long i)
{
    return *mParList.at(static_cast<std::size_t>(i));
}

const RefinablePar& RefinableObj::GetPar(long i) const
{
    return *mParList.at(static_cast<std::size_t>(i));
}

RefinablePar* RefinableObj::GetPar(const float* p)
{
    const long i = FindPar(p);
    if (i < 0) {
        ConsoleLine line;
        line << "RefinableObj::GetPar(*f):Cannot find parameter :" << p;
        line.Write();
        Print();
        return nullptr;
    }
    return mParList[i];
}

const RefinablePar* RefinableObj::GetPar(const float* p) const
{
    return const_cast<RefinableObj*>(this)->GetPar(p);
}

// Compares addresses, not values. The scan runs from the end and goes on after a match to detect a
// second one: with matches at 2 and 5 it keeps 5, reports the duplicate on reaching 2, and returns
// 5.
long RefinableObj::FindPar(const float* p) const
{
    long found = -1;
    for (long i = GetParCount() - 1; i >= 0; --i) {
        if (mParList[i]->mValue != p) continue;
        if (found >= 0) {
            ConsoleLine line;
            line << "RefinableObj::FindPar(*f) : "
                 << "found duplicate refinable variable name ! This *cannot* be !!" << p;
            line.Write();
            break;
        }
        found = i;
    }
    return found;
}

// Keeps list order. With four parameters, number 1 fixed and number 3 unused, the index starts 0,
// 2 and the count is 2; entries past the count carry no meaning. Fixing or releasing a parameter
// later does not update the index, so it must be built again.
void RefinableObj::BuildFreeParIndex()
{
    mFreeParCount = 0;
    mFreeParIndex.resize(GetParCount());
    for (long i = 0; i < GetParCount(); ++i)
        if (!mParList[i]->IsFixed() && mParList[i]->IsUsed()) mFreeParIndex(mFreeParCount++) = i;
}

RefinablePar& RefinableObj::GetFreePar(long i)
{
    // The index vector is as long as the whole list, so only mFreeParCount marks its valid part.
    // An index not yet built, count -1, refuses every i and is reported as 0 free parameters.
    if (i < 0 || i >= mFreeParCount)
        throw std::out_of_range("RefinableObj::GetFreePar(): index " + std::to_string(i) + " but " +
                                std::to_string(mFreeParCount < 0 ? 0 : mFreeParCount) + " free parameters");
    return GetPar(mFreeParIndex(i));
}

void RefinableObj::FixAll()
{
    for (RefinablePar* par : mParList) par->SetFixed(true);
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i) mSubObjRegistry.GetByIndex(i).FixAll();
}

void RefinableObj::UnfixAll()
{
    for (RefinablePar* par : mParList) par->SetFixed(false);
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i) mSubObjRegistry.GetByIndex(i).UnfixAll();
}

// Parameters without a type are skipped, so even the root type does not select them, whereas
// FixAll and UnfixAll do reach them.
void RefinableObj::SetFixedByType(const RefParType* type, bool fixed)
{
    for (RefinablePar* par : mParList)
        if (par->GetType() != nullptr && par->GetType()->BelongsTo(type)) par->SetFixed(fixed);
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i) mSubObjRegistry.GetByIndex(i).SetFixedByType(type, fixed);
}

void RefinableObj::SetRelativeLimitsByType(const RefParType* type, float lo, float hi)
{
    for (RefinablePar* par : mParList)
        if (par->GetType() != nullptr && par->GetType()->BelongsTo(type)) par->SetRelativeLimits(lo, hi);
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i)
        mSubObjRegistry.GetByIndex(i).SetRelativeLimitsByType(type, lo, hi);
}

void RefinableObj::SetMoveStepByType(const RefParType* type, float step)
{
    for (RefinablePar* par : mParList)
        if (par->GetType() != nullptr && par->GetType()->BelongsTo(type)) par->SetMoveStep(step);
    for (long i = 0; i < mSubObjRegistry.GetCount(); ++i) mSubObjRegistry.GetByIndex(i).SetMoveStepByType(type, step);
}

// Makes the link in one direction only. The owner must also call obj.AddClient(*this), since the
// destructor of obj tells only its registered clients, and this list would otherwise keep a
// reference to a dead object.
void RefinableObj::AddSubObject(RefinableObj& obj)
{
    mSubObjRegistry.Add(obj);
}

void RefinableObj::RemoveSubObject(RefinableObj& obj)
{
    mSubObjRegistry.Remove(obj);
}

void RefinableObj::AddOption(RefObjOpt* opt)
{
    mOptionRegistry.Add(*opt);
}

RefObjOpt& RefinableObj::GetOption(long i)
{
    return mOptionRegistry.GetByIndex(static_cast<unsigned long>(i));
}

const RefObjOpt& RefinableObj::GetOption(long i) const
{
    return mOptionRegistry.GetByIndex(static_cast<unsigned long>(i));
}

// Needed before each trial: ApplyRandomMove returns at once while the flag is set. The walk
// descends whatever the flag's state, so sub-objects that moved through another owner are cleared
// too.
void RefinableObj::ResetRandomMoveFlag()
{
    mRandomMoveDone = false;
    const std::vector<RefinableObj*>& subObjects = mSubObjSnapshot.Of(mSubObjRegistry);
    for (std::size_t i = 0; i < subObjects.size(); ++i) subObjects[i]->ResetRandomMoveFlag();
}

long RefinableObj::CreateParamSet(const std::string& name)
{
    long id = 0;
    // The map is sorted by id, so the first key that differs from the running count marks a gap:
    // keys 0, 1, 3 give 2, and keys 0, 1 give 2 as well.
    for (const auto& set : mParamSets) {
        if (set.first != id) break;
        ++id;
    }
    // The entry has to exist before SaveParamSet, which throws for an unknown id.
    mParamSets[id] = std::make_pair(QuorVector<float>(), name);
    SaveParamSet(id);
    return id;
}

void RefinableObj::SaveParamSet(long id)
{
    QuorVector<float>& values = FindParamSet(id).first;
    values.resize(GetParCount());
    for (long i = 0; i < GetParCount(); ++i) values(i) = mParList[i]->GetValue();
}

void RefinableObj::RestoreParamSet(long id)
{
    const QuorVector<float>& values = FindParamSet(id).first;
    // Adding parameters keeps the saved sets, so a set can be shorter than the list. With 5 saved
    // values and 7 parameters, the last two keep their current values until the set is saved
    // again.
    const long count = values.size() < GetParCount() ? values.size() : GetParCount();
    ClockTicks ticks;
    for (long i = 0; i < count; ++i) {
        RefinablePar& par = *mParList[i];
        if (par.IsFixed() || !par.IsUsed()) continue;
        par.SetValueUnticked(values(i));
        ticks.Add(par);
    }
}

const QuorVector<float>& RefinableObj::GetParamSet(long id) const
{
    return FindParamSet(id).first;
}

void RefinableObj::UnknownParamSet(long id)
{
    ConsoleLine::WriteText("RefinableObj::FindParamSet(long): Unknown saved set !\n");
    throw KestrixLogicError("RefinableObj::FindParamSet(long): no saved set " + std::to_string(id));
}

std::pair<QuorVector<float>, std::string>& RefinableObj::FindParamSet(long id)
{
    // find is used rather than operator[], which would silently create an empty set for an unknown
    // id.
    auto pos = mParamSets.find(id);
    if (pos == mParamSets.end()) UnknownParamSet(id);
    return pos->second;
}

const std::pair<QuorVector<float>, std::string>& RefinableObj::FindParamSet(long id) const
{
    return const_cast<RefinableObj*>(this)->FindParamSet(id);
}

// clock is both input and result: it only ever moves to a newer time, so one variable can be
// passed over several registries to get the newest of them all.
void FindNewestRegistryClock(const ObjRegistry<RefinableObj>& reg, RefinableObjClock& clock)
{
    if (reg.GetClock() > clock) clock = reg.GetClock();
    for (long i = 0; i < reg.GetCount(); ++i) FindNewestRegistryClock(reg.GetByIndex(i).GetSubObjects(), clock);
}

void FindNewestParListClock(const ObjRegistry<RefinableObj>& reg, RefinableObjClock& clock)
{
    for (long i = 0; i < reg.GetCount(); ++i) {
        const RefinableObj& obj = reg.GetByIndex(i);
        if (obj.GetParListClock() > clock) clock = obj.GetParListClock();
        FindNewestParListClock(obj.GetSubObjects(), clock);
    }
}

void RegisterObjectTree(RefinableObj& obj, ObjRegistry<RefinableObj>& reg)
{
    reg.Add(obj);
    ObjRegistry<RefinableObj>& subObjects = obj.GetSubObjects();
    for (long i = 0; i < subObjects.GetCount(); ++i) RegisterObjectTree(subObjects.GetByIndex(i), reg);
}

} // namespace Kestrix
