/*
 * Checks how RefinableObj behaves while an optimiser drives it: starting and finishing a run,
 * random moves, full randomisation, saved parameter sets and gene groups. Most tests use a ToyAtom
 * with five parameters or a ToyCrystal that has four of its own and two atoms below it. They take
 * a snapshot of the values or clocks, make a call on one object and compare, which shows how far
 * the call reaches through the tree. Random moves act on the index of free parameters, so that
 * index has to exist before a move can change anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/Random.h"
#include "framework/RefinableObj.h"
#include "tests/framework/FrameworkTestSupport.h"

using namespace Kestrix;
using namespace KestrixTest;

namespace {

// Holds the generator's seed for the test (constructors and the first
// randomisation reseed from the clock otherwise).
class SeededTest : public testing::Test {
protected:
    void SetUp() override
    {
        mWasHeld = IsRandomSeedHeld();
        HoldRandomSeed(true);
        SetRandomSeed(12345);
    }
    void TearDown() override { HoldRandomSeed(mWasHeld); }

private:
    bool mWasHeld = false;
};

// Exposes what only subclasses see.
class ProbeObj : public ToyAtom {
public:
    explicit ProbeObj(const std::string& name) : ToyAtom(name) {}
    // Counts the call before passing it on, because the base version goes on to prepare the
    // sub-objects.
    void Prepare() override
    {
        ++prepared;
        RefinableObj::Prepare();
    }
    bool BeingOptimised() const { return mBeingOptimised; }
    // Removes one saved set directly, which leaves a gap in the ids for the next CreateParamSet to
    // fill.
    void DropParamSet(long id) { mParamSets.erase(id); }
    int prepared = 0;
};

// Copies the values in parameter order, so two snapshots can be compared exactly with == or index
// by index.
std::vector<float> Values(const RefinableObj& obj)
{
    std::vector<float> v;
    for (long i = 0; i < obj.GetParCount(); ++i) v.push_back(obj.GetPar(i).GetValue());
    return v;
}

// Every value of the tree, the crystal's first.
std::vector<float> TreeValues(const ToyCrystal& c)
{
    std::vector<float> v = Values(c);
    for (const ToyAtom* atom : {&c.atom1, &c.atom2})
        for (float x : Values(*atom)) v.push_back(x);
    return v;
}

// Uses the same order as TreeValues (crystal, atom1, atom2), because callers pair entry i of one
// with entry i of the other. The pointers are borrowed from the crystal and must not outlive it.
std::vector<const RefinablePar*> TreePars(const ToyCrystal& c)
{
    std::vector<const RefinablePar*> pars;
    for (const RefinableObj* obj : std::vector<const RefinableObj*>{&c, &c.atom1, &c.atom2})
        for (long i = 0; i < obj->GetParCount(); ++i) pars.push_back(&obj->GetPar(i));
    return pars;
}

} // namespace

using RefinableObjMoves = SeededTest;
using RefinableObjRandomize = SeededTest;
using ToyTree = SeededTest;

TEST(RefinableObjRun, StartAndFinishBracketTheTree)
{
    RecordingWindowLayer windows;
    ProbeObj owner("owner"), sub("sub");
    owner.AddSubObject(sub);
    owner.WXCreate(nullptr);
    sub.WXCreate(nullptr);
    // Creating the windows may log as well; only what the run itself asks for is of interest.
    windows.log.clear();

    owner.StartOptimization(true, true);
    EXPECT_TRUE(owner.BeingOptimised());
    EXPECT_TRUE(sub.BeingOptimised());
    // The owner's Prepare reaches the sub-object, which also prepares itself.
    EXPECT_EQ(1, owner.prepared);
    // One call comes from the sub-object's own start and one through the owner's Prepare, so
    // Prepare must tolerate being repeated within a run.
    EXPECT_EQ(2, sub.prepared);
    // The windows are locked by whoever starts the run, not by the objects.
    EXPECT_TRUE(windows.log.empty());
    windows.log.clear();

    owner.FinishOptimization();
    EXPECT_FALSE(owner.BeingOptimised());
    EXPECT_FALSE(sub.BeingOptimised());
    EXPECT_EQ((std::vector<std::string>{"pull owner", "pull sub"}), windows.log);
    // sub is declared after owner and so is destroyed first; without this the owner would still
    // list a dead object.
    owner.RemoveSubObject(sub);

    // Without a window nothing is asked of the window layer.
    windows.log.clear();
    ProbeObj lone("lone");
    lone.StartOptimization(false, false);
    lone.RefreshDisplay();
    lone.FinishOptimization();
    EXPECT_TRUE(windows.log.empty());
}

TEST(RefinableObjRun, BaseHasNoCostOrLeastSquaresFunctions)
{
    RefinableObj obj;
    EXPECT_EQ(0, obj.GetCostFunctionCount());
    EXPECT_EQ(0, obj.GetLSQFunctionCount());
    EXPECT_EQ(0, obj.GetRestraintCost());
    struct Case {
        const char* message;
        // A plain function pointer is enough, as these lambdas capture nothing and receive the
        // object as an argument.
        void (*call)(RefinableObj&);
    };
    // The printed line and the exception text differ: the first is specific to the function, the
    // second names the missing cost function. Both are checked for each case.
    const Case cases[] = {
        {"RefinableObj::GetCostFunctionName(): Not Found !\n", [](RefinableObj& o) { o.GetCostFunctionName(0); }},
        {"RefinableObj::GetCostFunctionDescription(): Not Found !\n",
         [](RefinableObj& o) { o.GetCostFunctionDescription(0); }},
        {"RefinableObj::GetCostFunctionValue(): no cost functions !\n",
         [](RefinableObj& o) { o.GetCostFunctionValue(0); }},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        try {
            c.call(obj);
            ADD_FAILURE() << c.message;
        } catch (const KestrixLogicError& e) {
            EXPECT_NE(std::string(e.what()).find("has no cost function 0"), std::string::npos) << e.what();
        }
        EXPECT_EQ(c.message, testing::internal::GetCapturedStdout());
    }
    testing::internal::CaptureStdout();
    try {
        obj.GetLSQCalc(0);
        ADD_FAILURE() << "GetLSQCalc";
    } catch (const KestrixException& e) {
        EXPECT_EQ("Error: called RefinableObj::GetLSQCalc()", e.GetMessage());
    }
    // The parameter is built on the address of v, so v is declared first and outlives it.
    float v = 0;
    RefinablePar par("p", &v, 0, 1, &Types().cell, 0, true, false, true, false, 1, 0);
    EXPECT_THROW(obj.GetLSQObs(0), KestrixException);
    EXPECT_THROW(obj.GetLSQWeight(0), KestrixException);
    EXPECT_THROW(obj.GetLSQDerivative(0, par), KestrixException);
    testing::internal::GetCapturedStdout();
}

TEST(RefinableObjMoves, OnceUntilTheFlagIsReset)
{
    ToyAtom atom("a");
    // Without this index the first move would change nothing, as the next test shows.
    atom.BuildFreeParIndex();
    const std::vector<float> start = Values(atom);
    atom.ApplyRandomMove(1, gRootRefParType);
    const std::vector<float> moved = Values(atom);
    EXPECT_NE(start, moved);
    // A repeated request before the flag is reset is ignored. This lets an object be reached
    // several times in one trial and still move once.
    atom.ApplyRandomMove(1, gRootRefParType);
    EXPECT_EQ(moved, Values(atom));
    atom.ResetRandomMoveFlag();
    atom.ApplyRandomMove(1, gRootRefParType);
    EXPECT_NE(moved, Values(atom));
}

TEST(RefinableObjMoves, NothingMovesWithoutAFreeIndex)
{
    ToyAtom atom("a");
    const std::vector<float> start = Values(atom);
    // The parameters are not fixed, but no free index has been built, so the move finds nothing to
    // change.
    atom.ApplyRandomMove(1, gRootRefParType);
    EXPECT_EQ(start, Values(atom));
}

TEST(RefinableObjMoves, ZeroAmplitudeTicksWithoutMoving)
{
    ToyAtom atom("a");
    atom.BuildFreeParIndex();
    const std::vector<float> start = Values(atom);
    const RefinableObjClock before = atom.Clock();
    atom.ApplyRandomMove(0, gRootRefParType);
    EXPECT_EQ(start, Values(atom));
    // The clock ticks even though the values are identical, so a newer clock means a move was
    // made, not that a value changed.
    EXPECT_TRUE(atom.Clock() > before);
}

TEST(RefinableObjMoves, OnlyTheGivenTypeMovesThroughTheTree)
{
    ToyCrystal crystal("toy");
    // The index is built on the crystal and on both atoms, since the move below is applied to the
    // parameters of all three.
    for (RefinableObj* obj : std::vector<RefinableObj*>{&crystal, &crystal.atom1, &crystal.atom2})
        obj->BuildFreeParIndex();
    const std::vector<float> start = TreeValues(crystal);
    const std::vector<const RefinablePar*> pars = TreePars(crystal);
    // One call on the crystal is enough to reach both atoms; the type argument limits which
    // parameters move.
    crystal.ApplyRandomMove(1, &Types().translation);
    const std::vector<float> after = TreeValues(crystal);
    int moved = 0;
    for (std::size_t i = 0; i < pars.size(); ++i) {
        const bool isTranslation = pars[i]->GetType() == &Types().translation;
        if (!isTranslation) {
            EXPECT_EQ(start[i], after[i]) << pars[i]->GetName();
        }
        if (start[i] != after[i]) ++moved;
    }
    // Six of the tree's 14 parameters, 4 in the crystal and 5 in each atom.
    EXPECT_EQ(6, moved); // x, y, z of both atoms
}

TEST(RefinableObjRandomize, StaysWithinLimitsAndLeavesTheRest)
{
    ToyCrystal crystal("toy");
    crystal.GetPar(1L).SetFixed(true);     // b
    crystal.atom1.GetPar(0L).SetFixed(true); // x of Cu1
    const std::vector<float> start = TreeValues(crystal);
    const std::vector<const RefinablePar*> pars = TreePars(crystal);
    // Starts beyond any expected value, so the first draw replaces both extremes.
    std::vector<float> lowest(pars.size(), 1e9f), highest(pars.size(), -1e9f);
    // Enough draws to make the spread check below dependable: for uniform values, the chance that
    // none of 500 falls in the lowest tenth is 0.9 to the power 500, about 1e-23.
    for (int draw = 0; draw < 500; ++draw) {
        crystal.RandomizeConfiguration();
        const std::vector<float> v = TreeValues(crystal);
        for (std::size_t i = 0; i < pars.size(); ++i) {
            lowest[i] = std::min(lowest[i], v[i]);
            highest[i] = std::max(highest[i], v[i]);
        }
    }
    for (std::size_t i = 0; i < pars.size(); ++i) {
        const RefinablePar& p = *pars[i];
        // These must never be touched. Fixed and unused parameters are left alone, and one with
        // neither limits nor a period has no range to draw from. Both extremes equal to the start
        // value prove that no draw changed it.
        if (p.IsFixed() || !p.IsUsed() || (!p.IsLimited() && !p.IsPeriodic())) {
            EXPECT_EQ(start[i], lowest[i]) << p.GetName();
            EXPECT_EQ(start[i], highest[i]) << p.GetName();
            continue;
        }
        // Limits take precedence over the period. For a range of 0 to 1, the lowest value must be
        // below 0.1 and the highest above 0.9.
        const float lo = p.IsLimited() ? p.GetMin() : 0;
        const float hi = p.IsLimited() ? p.GetMax() : p.GetPeriod();
        EXPECT_GE(lowest[i], lo) << p.GetName();
        EXPECT_LE(highest[i], hi) << p.GetName();
        // Spread over the range, not stuck at one end.
        EXPECT_LT(lowest[i], lo + 0.1f * (hi - lo)) << p.GetName();
        EXPECT_GT(highest[i], hi - 0.1f * (hi - lo)) << p.GetName();
    }
    // The test never builds the free index itself, so this count relies on the one
    // RandomizeConfiguration leaves behind.
    EXPECT_EQ(2, crystal.GetFreeParCount()); // a and scale
}

TEST(RefinableObjRandomize, OnlyTheFirstCallSeedsFromTheClock)
{
    // No clock seed (0..3599) gives the sequence of this one.
    const unsigned long unseen = 100000;
    // Reseeds and returns the first four draws scaled to 0..1. It leaves the generator four draws
    // further on, so the seed must be set again before the next use.
    auto firstDraws = [unseen]() {
        SetRandomSeed(unseen);
        std::vector<float> r;
        for (int i = 0; i < 4; ++i) r.push_back(KestrixRand() / 32767.0f);
        return r;
    };
    // These four parameters have limits 0 and 1, so a randomised value equals its scaled draw. phi
    // has no limits and is left out.
    auto limitedValues = [](const ToyAtom& atom) {
        return std::vector<float>{atom.mX, atom.mY, atom.mZ, atom.mOcc};
    };
    HoldRandomSeed(false);
    gNeedRandomSeed = true;
    ToyAtom atom("a");
    // Set after the atom is constructed, because a constructor may reseed too. The first
    // randomisation must then discard this seed in favour of the clock.
    SetRandomSeed(unseen);
    atom.RandomizeConfiguration();
    EXPECT_FALSE(gNeedRandomSeed);
    EXPECT_NE(firstDraws(), limitedValues(atom));
    SetRandomSeed(unseen);
    atom.RandomizeConfiguration();
    // The flag is now cleared, so the seed is kept and x, y, z and occ receive the first four
    // draws in that order.
    EXPECT_EQ(firstDraws(), limitedValues(atom));
}

TEST(RefinableObjParamSets, IdsAreTheLowestFree)
{
    ProbeObj obj("sets");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(i, obj.CreateParamSet("s" + std::to_string(i)));
    // Leaves 0, 1 and 3 in use. The next set takes 2, and the one after it takes 4.
    obj.DropParamSet(2);
    EXPECT_EQ(2, obj.CreateParamSet("again"));
    EXPECT_EQ(4, obj.CreateParamSet("next"));
    obj.ClearParamSets();
    EXPECT_EQ(0, obj.CreateParamSet("first"));
}

TEST(RefinableObjParamSets, RestoreSetsFreeParametersOnly)
{
    ToyAtom atom("a");
    atom.GetPar(4L).SetUsed(false);
    const long id = atom.CreateParamSet("start");
    // All five values are saved, including that of the unused phi; the selection happens on
    // restore.
    EXPECT_EQ(5, atom.GetParamSet(id).size());
    EXPECT_FLOAT_EQ(0.2f, atom.GetParamSet(id)(1));
    atom.mX = atom.mY = atom.mZ = 0.9f;
    atom.mPhi = 3;
    // Fixed after saving: what counts is the state of the parameter at restore time, not when the
    // set was made.
    atom.GetPar(1L).SetFixed(true);
    atom.GetPar(2L).SetDisplayMax(0.25f); // below the saved 0.3
    const RefinableObjClock before = atom.Clock();
    atom.RestoreParamSet(id);
    EXPECT_FLOAT_EQ(0.1f, atom.mX);
    EXPECT_FLOAT_EQ(0.9f, atom.mY);  // fixed: kept
    EXPECT_FLOAT_EQ(0.25f, atom.mZ); // clamped to the new limit
    EXPECT_FLOAT_EQ(3, atom.mPhi);   // not used: kept
    EXPECT_TRUE(atom.Clock() > before);

    // Saving again overwrites the set in place.
    atom.mX = 0.6f;
    atom.SaveParamSet(id);
    atom.mX = 0;
    atom.RestoreParamSet(id);
    EXPECT_FLOAT_EQ(0.6f, atom.mX);
}

// A move or a restore over parameters of several owners ticks the clock of
// every owner whose parameters changed, whatever the order of the list, and
// leaves the clock of an owner whose parameters are all fixed.
TEST(RefinableObjParamSets, MovesAndRestoresTickTheClockOfEveryOwnerTheyChange)
{
    ToyAtom first("first"), still("still"), last("last");
    // An owner with only fixed parameters, placed between two that can change, so its clock must
    // stay put while both neighbours tick.
    for (long i = 0; i < still.GetParCount(); ++i) still.GetPar(i).SetFixed(true);
    RefinableObj flat;
    flat.SetOwnsPars(false);
    flat.AddParsOf(first);
    flat.AddParsOf(still);
    flat.AddParsOf(last);
    flat.BuildFreeParIndex();
    const long id = flat.CreateParamSet("start");
    const std::vector<float> stillValues = Values(still);
    // Alternating the steps gives each restore changed values to put back, and the second round
    // starts again from the saved state.
    for (const char* step : {"move", "restore", "move", "restore"}) {
        SCOPED_TRACE(step);
        const RefinableObjClock beforeFirst = first.Clock(), beforeStill = still.Clock(), beforeLast = last.Clock();
        if (std::string(step) == "move") {
            // Needed for the second move, which would otherwise be ignored as a repeat of the
            // first.
            flat.ResetRandomMoveFlag();
            flat.ApplyRandomMove(1, gRootRefParType);
        } else {
            flat.RestoreParamSet(id);
        }
        EXPECT_TRUE(first.Clock() > beforeFirst);
        EXPECT_TRUE(last.Clock() > beforeLast);
        EXPECT_FALSE(still.Clock() > beforeStill);
        EXPECT_EQ(stillValues, Values(still));
    }
}

TEST(RefinableObjParamSets, UnknownIdIsAnError)
{
    ToyAtom atom("a");
    atom.CreateParamSet("only");
    struct Case {
        const char* what;
        void (*call)(ToyAtom&);
        long id;
    };
    // Only set 0 exists, so 7, -1 and 1 are all unknown; 1 is the id just past the last one.
    const Case cases[] = {
        {"save", [](ToyAtom& a) { a.SaveParamSet(7); }, 7},
        {"restore", [](ToyAtom& a) { a.RestoreParamSet(-1); }, -1},
        {"get", [](ToyAtom& a) { a.GetParamSet(1); }, 1},
    };
    // A programming fault: the line of the original failure, no banner and
    // no rescue save.
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        try {
            c.call(atom);
            ADD_FAILURE() << c.what;
        } catch (const KestrixLogicError& e) {
            EXPECT_EQ("RefinableObj::FindParamSet(long): no saved set " + std::to_string(c.id), e.what()) << c.what;
        }
        // Comparing the whole output, not just part of it, is what rules out any further text.
        EXPECT_EQ("RefinableObj::FindParamSet(long): Unknown saved set !\n", testing::internal::GetCapturedStdout())
            << c.what;
    }
}

TEST(RefinableObjParamSets, SetsOutliveAShorterList)
{
    ToyAtom atom("a");
    RefinableObj flat;
    flat.SetOwnsPars(false);
    flat.AddParsOf(atom);
    const long id = flat.CreateParamSet("five");
    atom.mX = 0.9f;
    flat.AddParsOf(atom); // ten now, the set still holds five values
    // The list now has ten entries that refer to the atom's five parameters twice. The restore
    // must stop after the five saved values instead of reading beyond the end of the set.
    flat.RestoreParamSet(id);
    EXPECT_FLOAT_EQ(0.1f, atom.mX);
}

TEST(RefinableObjGeneGroups, OneGroupPerOwnParameter)
{
    ToyCrystal crystal("toy");
    RefinableObj flat;
    flat.SetOwnsPars(false);
    flat.AddParsOf(crystal.atom1);
    flat.AddParsOf(crystal);
    // flat holds nine parameters: those of atom1 at 0 to 4, then the crystal's own at 5 to 8.
    QuorVector<unsigned int> groups(flat.GetParCount());
    // 99 marks entries not yet written, so a group given to a foreign parameter would show up.
    groups = 99u;
    unsigned int next = 1;
    // Numbers only the crystal's own parameters and not those of its atoms. Indices 5 to 8 get
    // groups 1 to 4, and next moves from 1 to 5.
    crystal.FillGeneGroups(flat, groups, next);
    EXPECT_EQ(5u, next);
    for (long i = 0; i < 5; ++i) EXPECT_EQ(99u, groups(i));
    for (long i = 5; i < 9; ++i) EXPECT_EQ(static_cast<unsigned int>(i - 4), groups(i));
    // Continues with the counter left by the crystal, so atom1 gets groups 5 to 9 and no number is
    // used twice.
    crystal.atom1.FillGeneGroups(flat, groups, next);
    EXPECT_EQ(10u, next);
    EXPECT_EQ(5u, groups(0));
}

// The whole life of a two-level tree as an optimiser drives it.
TEST(ToyTree, ListFixRandomiseMoveSaveRestore)
{
    // The listing below is compared digit by digit, so the state of cout must not depend on
    // earlier output.
    ResetCout();
    ToyCrystal crystal("toy");
    testing::internal::CaptureStdout();
    crystal.atom1.Print();
    EXPECT_EQ("Refinable Object:Cu1, with 5 parameters\n"
              "#0#x:     0.100000001490  Limited (0.000000000000,1.000000000000)\n"
              "#1#y:     0.200000002980  Limited (0.000000000000,1.000000000000)\n"
              "#2#z:     0.300000011921  Limited (0.000000000000,1.000000000000)\n"
              "#3#occ:     1.000000000000  Limited (0.000000000000,1.000000000000)\n"
              "#4#phi:    28.647890090942  \n",
              testing::internal::GetCapturedStdout());
    ResetCout();

    // Fixing by type from the crystal also reaches the atoms: the occupancy of atom2 is still 1
    // after randomising.
    crystal.SetFixedByType(&Types().occupancy, true);
    crystal.SetFixedByType(&Types().cell, true);
    crystal.RandomizeConfiguration();
    const std::vector<const RefinablePar*> pars = TreePars(crystal);
    for (const RefinablePar* p : pars) {
        if (p->IsLimited()) {
            EXPECT_GE(p->GetValue(), p->GetMin()) << p->GetName();
            EXPECT_LE(p->GetValue(), p->GetMax()) << p->GetName();
        }
    }
    EXPECT_EQ(1.0f, crystal.atom2.mOcc);
    EXPECT_EQ(5.0f, crystal.mA);

    const long saved = crystal.atom1.CreateParamSet("before moves");
    const std::vector<float> savedValues = Values(crystal.atom1);
    const float amplitude = 0.5f;
    for (int trial = 0; trial < 200; ++trial) {
        const std::vector<float> before = TreeValues(crystal);
        // Starts a new trial; without it only the first of the 200 trials would move anything.
        crystal.ResetRandomMoveFlag();
        crystal.ApplyRandomMove(amplitude, gRootRefParType);
        crystal.ApplyRandomMove(amplitude, gRootRefParType); // a second request in the same trial
        // The atom was already moved through the crystal, so this third request must add nothing,
        // or the step limit below could be exceeded.
        crystal.atom1.ApplyRandomMove(amplitude, gRootRefParType);
        const std::vector<float> after = TreeValues(crystal);
        for (std::size_t i = 0; i < pars.size(); ++i) {
            const RefinablePar& p = *pars[i];
            float step = after[i] - before[i];
            // A periodic value may wrap, which makes a small step look large. With a period of 1,
            // going from 0.95 to 0.05 gives -0.9, which folds back to 0.1.
            if (p.IsPeriodic() && !p.IsLimited()) step = std::remainder(step, p.GetPeriod());
            if (p.IsFixed()) {
                EXPECT_EQ(0, step) << p.GetName();
            }
            // A single move is at most the parameter's step times the amplitude. The factor 1.0001
            // and the added 1e-6 leave room for float rounding.
            EXPECT_LE(std::fabs(step), p.GetMoveStep() * amplitude * 1.0001f + 1e-6f) << p.GetName();
        }
    }
    EXPECT_NE(savedValues, Values(crystal.atom1));
    crystal.atom1.RestoreParamSet(saved);
    std::vector<float> restored = Values(crystal.atom1);
    // Only x and phi are compared, by index 0 and 4. They return exactly, since the saved values
    // need no clamping.
    EXPECT_EQ(savedValues[0], restored[0]);
    EXPECT_EQ(savedValues[4], restored[4]);

    // Order matters: unfixing first clears the earlier fixes on occupancy and cell, and only then
    // are the translations fixed.
    crystal.UnfixAll();
    crystal.SetFixedByType(&Types().translation, true);
    // The free count comes from the index, which has to be rebuilt after the fixed flags change.
    // With x, y and z fixed, occ and phi remain.
    crystal.atom2.BuildFreeParIndex();
    EXPECT_EQ(2, crystal.atom2.GetFreeParCount());
}
