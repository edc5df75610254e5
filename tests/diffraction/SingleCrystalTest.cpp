/*
 * These tests drive a single-crystal diffraction data set through reflection lists, intensities,
 * scale fits, R factors, twinning groups, listings and file import. Many build a 10 A cubic cell
 * with iron atoms, so sin(theta)/lambda of (h 0 0) is h/20 and expected values can be worked out
 * by hand. A typical test makes the crystal, attaches a data set that refers to it, stores
 * reflections with observations, sets weights, then asks for a cost function or Icalc, which
 * brings the calculated values up to date. The crystal is created before the data set and outlives
 * it. Output and user messages are captured for comparison, and the file tests write and read
 * small files in the working directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "tests/diffraction/SingleCrystalTestSupport.h"

using namespace KestrixTest;

namespace {

// Opens the protected state that the tests look at.
class OpenSingleCrystal : public DiffractionDataSingleCrystal {
public:
    OpenSingleCrystal() = default;
    // RefinableObj is a virtual base, so the most derived class constructs it; the initialiser
    // that DiffractionDataSingleCrystal has for it is ignored when the object is an
    // OpenSingleCrystal.
    explicit OpenSingleCrystal(Crystal& crystal) : RefinableObj(), DiffractionDataSingleCrystal(crystal) {}
    // Entry i is the index just past the last reflection of group i, so a group starts where the
    // one before it ends. Ends (2, 3, 4) mean the groups {0, 1}, {2} and {3}. The reference shows
    // the live vector, which changes when the groups are rebuilt.
    const QuorVector<long>& GroupEnds() const { return mGroupIndex; }
    const QuorVector<float>& GroupWeight() const { return mGroupWeight; }
    // Returns the live clock. To compare before and after a step, copy the clock first, as the
    // scale fit test does; a kept reference would compare the clock with itself.
    const RefinableObjClock& FsqClock() const { return mClockStructFactorSq; }
    // Choice 1 sums reflections of nearly equal sin(theta)/lambda, choice 0 treats each on its
    // own. The groups are not rebuilt here; that shows at the next calculation.
    void SetTwinning(bool on) { mTwinningOption.SetChoice(on ? 1 : 0); }
};

// Replaces an existing file of that name, so a test can reuse one name for several contents. The
// stream's destructor flushes and closes the file, so the text is on disk before the caller
// imports it.
void WriteFile(const std::string& name, const std::string& text)
{
    std::ofstream out(name);
    out << text;
}

// Returns the whole text with its line ends. A file that cannot be opened gives an empty string,
// which then shows up as a wrong line count in the caller.
std::string ReadFile(const std::string& name)
{
    std::ifstream in(name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits at newlines and drops them. A final newline adds no empty line, so "a\nb\n" gives 2 lines
// and the counts in the tests are those of the written lines, while empty lines inside the text
// are kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream is(text);
    for (std::string line; std::getline(is, line);) lines.push_back(line);
    return lines;
}

using Hkl = std::tuple<int, int, int>;

// Gives the indices as one tuple of ints, which compares as a whole and can serve as a map key, so
// a test can look up a reflection wherever the sort has put it.
Hkl ReflectionAt(const ScatteringData& data, int i)
{
    return Hkl(static_cast<int>(data.GetH()(i)), static_cast<int>(data.GetK()(i)), static_cast<int>(data.GetL()(i)));
}

// Neutrons and Biso 0, so that |F|^2 follows the geometry alone: Fe at the
// origin and at (1/3, 0, 0) give |F|^2 = b^2 (2 + 2 cos(2 pi h / 3)), that is
// b^2 for (1 0 0) and 4 b^2 for (3 0 0).
std::unique_ptr<Crystal> TwoIronCrystal()
{
    // The last number of each atom is its Biso. With cos(120 deg) = -0.5 the factor for (1 0 0) is
    // 2 - 1 = 1, and with cos(360 deg) = 1 it is 4 for (3 0 0). Observations in the ratio 1:4 are
    // therefore matched exactly by one scale, which is what many tests rely on to reach R = 0.
    return MakeCrystal(10, 10, 10, 90, 90, 90, "P1",
                      {{"Fe1", "Fe", 0, 0, 0, 0}, {"Fe2", "Fe", 1.0f / 3.0f, 0, 0, 0}});
}

} // namespace

// The capture has to be in place before the data set is constructed, because the text checked
// first is printed during construction. An index of 0 or more from Find means registered, a
// negative one means absent.
TEST(SingleCrystal, NewDataSetHasItsDefaultsAndJoinsTheRegistries)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
    CoutCapture out;
    auto data = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
    EXPECT_NE(out.Text().find("DiffractionDataSingleCrystal::InitRefParList():no parameters !\n"), std::string::npos);
    EXPECT_EQ(data->GetClassName(), "DiffractionDataSingleCrystal");
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry->GetName(), "Global DiffractionDataSingleCrystal Registry");
    EXPECT_GE(gDiffractionDataSingleCrystalRegistry.Find(data.get()), 0);
    EXPECT_GE(gTopRefinableObjRegistry.Find(data.get()), 0);
    EXPECT_EQ(&data->GetCrystal(), crystal.get());
    EXPECT_EQ(data->GetReflectionCount(), 0);
    EXPECT_FALSE(data->HasObservedData());
    EXPECT_EQ(data->GetScaleFactor(), 1.0f);
    EXPECT_EQ(data->GetRadiationType(), 1);
    EXPECT_EQ(data->GetWavelength()(0), 1.0f);
    // "Global Biso" is the only parameter, "Twinning correction" the only option.
    ASSERT_EQ(data->GetParCount(), 1);
    EXPECT_EQ(data->GetPar(0L).GetName(), "Global Biso");
    ASSERT_EQ(data->GetOptionCount(), 1);
    const RefObjOpt& twinning = data->GetOption(0);
    EXPECT_EQ(twinning.GetName(), "Twinning correction");
    EXPECT_EQ(twinning.GetChoice(), 0);
    ASSERT_EQ(twinning.GetChoiceCount(), 2);
    EXPECT_EQ(twinning.GetChoiceName(0), "None");
    EXPECT_EQ(twinning.GetChoiceName(1), "Sum metrically equivalent reflections");
    // The radiation is the data set's own, not a sub-object.
    EXPECT_LT(data->GetSubObjects().Find(&data->GetRadiation()), 0);
    data->SetWavelengthByName("CuA1");
    EXPECT_FLOAT_EQ(data->GetRadiation().GetWavelength()(0), 1.54056f);
    data->SetRadiationType(0);
    EXPECT_EQ(data->GetRadiationType(), 0);

    // Addresses taken while the object lives (the virtual base needs it).
    const DiffractionDataSingleCrystal* raw = data.get();
    const RefinableObj* rawTop = data.get();
    data.reset();
    EXPECT_LT(gDiffractionDataSingleCrystalRegistry.Find(raw), 0);
    EXPECT_LT(gTopRefinableObjRegistry.Find(rawTop), 0);
}

// The source gets values that differ from the defaults (neutrons, 1.2 A, twinning on, unequal
// weights), so a member the copy failed to take over would show.
TEST(SingleCrystal, CloneCopiesTheObservedDataAndRegisters)
{
    auto crystal = TwoIronCrystal();
    OpenSingleCrystal data(*crystal);
    data.SetRadiationType(0);
    data.SetWavelength(1.2f);
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {1, 4}, {1, 2});
    // Weights come after the observations, because storing a new list sets them to 0.
    data.SetWeight(Floats({1, 0.25f}));
    data.SetTwinning(true);
    // Fits the scale before cloning, so the copy has to carry a fitted scale.
    data.GetCostFunctionValue(0);

    // Clone hands over a new object that the caller must delete, hence the unique_ptr. Both
    // objects refer to the same crystal, which has to outlive them.
    std::unique_ptr<DiffractionDataSingleCrystal> copy(data.Clone());
    EXPECT_GE(gDiffractionDataSingleCrystalRegistry.Find(copy.get()), 0);
    EXPECT_GE(gTopRefinableObjRegistry.Find(copy.get()), 0);
    EXPECT_EQ(&copy->GetCrystal(), crystal.get());
    EXPECT_TRUE(copy->HasObservedData());
    EXPECT_EQ(copy->GetReflectionCount(), 2);
    EXPECT_EQ(copy->GetIobs()(1), 4.0f);
    EXPECT_EQ(copy->GetSigma()(1), 2.0f);
    EXPECT_EQ(copy->GetWeight()(1), 0.25f);
    EXPECT_EQ(copy->GetScaleFactor(), data.GetScaleFactor());
    EXPECT_EQ(copy->GetOption(0).GetChoice(), 1);
    EXPECT_EQ(copy->GetRadiationType(), 0);
    EXPECT_EQ(copy->GetWavelength()(0), 1.2f);
    EXPECT_NEAR(copy->GetCostFunctionValue(0), data.GetCostFunctionValue(0), 1e-6f);
}

// The scale is first fitted to observations (2, 8), then the observations are replaced by (1, 4).
// Since the new list leaves the scale alone, Icalc is still (2, 8), and the fit has to multiply
// the scale by exactly 0.5.
TEST(SingleCrystal, ScaleFitOnRHalvesTheScaleAndGivesRZero)
{
    auto crystal = TwoIronCrystal();
    OpenSingleCrystal data(*crystal);
    data.SetRadiationType(0);
    // First bring Icalc to (2, 8); a new list keeps the scale.
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {2, 8}, {1, 1});
    data.GetIcalc();
    // Called for its effect on the scale: it fits the scale and the returned R is not needed.
    data.GetBestRFactor();
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {1, 4}, {1, 1});
    const QuorVector<float> before = data.GetIcalc();
    ASSERT_NEAR(before(0), 2.0f, 1e-4f);
    ASSERT_NEAR(before(1), 8.0f, 1e-4f);
    const float scale = data.GetScaleFactor();
    // A copy, not a reference, so that it keeps the time of the last |F|^2 calculation while the
    // fit runs.
    const RefinableObjClock fsqClock = data.FsqClock();

    data.FitScaleFactorForR();
    EXPECT_NEAR(data.GetScaleFactor(), 0.5f * scale, 1e-5f * scale);
    EXPECT_NEAR(data.GetIcalc()(0), 1.0f, 1e-4f);
    EXPECT_NEAR(data.GetIcalc()(1), 4.0f, 1e-4f);
    EXPECT_NEAR(data.R(), 0.0f, 1e-4f);
    // The fit changed the scale only: |F|^2 was not computed again.
    EXPECT_FALSE(data.FsqClock() > fsqClock);

    // Cost function 0 does the same: Icalc, the fit on R, then R.
    EXPECT_NEAR(data.GetCostFunctionValue(0), 0.0f, 1e-4f);
}

// With weights (1, 0) the fit sees the first reflection alone and scales Icalc to (2, 8). The 8
// against an observed 100 adds nothing to Rw or Chi2. The unweighted cost has to satisfy both, and
// no single scale turns 1:4 into 2:100.
TEST(SingleCrystal, ZeroWeightTakesAReflectionOutOfRwAndItsFit)
{
    auto crystal = TwoIronCrystal();
    OpenSingleCrystal data(*crystal);
    data.SetRadiationType(0);
    // Icalc is proportional to (1, 4); the second observation disagrees.
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {2, 100}, {1, 1});
    data.SetWeight(Floats({1, 0}));
    EXPECT_NEAR(data.GetCostFunctionValue(1), 0.0f, 1e-5f);
    EXPECT_NEAR(data.GetIcalc()(0), 2.0f, 1e-4f);
    EXPECT_NEAR(data.Chi2(), 0.0f, 1e-6f);
    // Unweighted, the second reflection counts.
    EXPECT_GT(data.GetCostFunctionValue(0), 0.1f);
}

TEST(SingleCrystal, RFactorsAndFitsWithoutObservedDataThrowTheirTexts)
{
    auto crystal = TwoIronCrystal();
    DiffractionDataSingleCrystal data(*crystal);
    data.SetRadiationType(0);
    // Stores indices without intensities, so Icalc can be calculated but there is nothing to
    // compare it with.
    SetReflections(data, {{1, 0, 0}, {3, 0, 0}});
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* text;
    };
    // The lambdas hold the data set by reference and run later in the loop. The last case goes
    // through cost function 1 yet expects the text of FitScaleFactorForRw, which fixes the order
    // inside that cost function: the fit comes before Rw.
    const std::vector<Case> cases = {
        {"Rw", [&] { data.Rw(); }, "DiffractionData::Rw() Cannot compute Rw !          There is no observed data !"},
        {"R", [&] { data.R(); }, "DiffractionData::R() Cannot compute R !          There is no observed data !"},
        {"Chi2", [&] { data.Chi2(); },
         "DiffractionData::Chi2() Cannot compute Chi^2 !          There is no observed data !"},
        {"FitRw", [&] { data.FitScaleFactorForRw(); },
         "DiffractionData::FitScaleFactorForRw() Cannot compute Rw          or scale factor: there is no observed data !"},
        {"FitR", [&] { data.FitScaleFactorForR(); },
         "DiffractionData::FitScaleFactorForR() Cannot compute R          or scale factor: there is no observed data !"},
        {"BestR", [&] { data.GetBestRFactor(); },
         "DiffractionData::GetBestRFactor() Cannot compute R          or scale factor: there is no observed data !"},
        {"Best Rw() cost", [&] { data.GetCostFunctionValue(1); },
         "DiffractionData::FitScaleFactorForRw() Cannot compute Rw          or scale factor: there is no observed data !"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // ADD_FAILURE does not leave the test, so one call that fails to throw still lets the
            // remaining cases run.
            ADD_FAILURE() << c.name << " did not throw";
        } catch (const KestrixException& e) {
            // The whole text is compared, including the runs of spaces inside it, so a change of
            // spacing in a message fails here.
            EXPECT_EQ(e.GetMessage(), c.text) << c.name;
        }
    }
    // The cost function computed Icalc before failing.
    EXPECT_GT(data.GetIcalc()(1), 0.0f);
}

TEST(SingleCrystal, CostFunctionsAndLeastSquaresFunction)
{
    auto crystal = TwoIronCrystal();
    DiffractionDataSingleCrystal data(*crystal);
    data.SetRadiationType(0);
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {1, 4}, {1, 1});
    ASSERT_EQ(data.GetCostFunctionCount(), 2);
    EXPECT_EQ(data.GetCostFunctionName(0), "Best R()");
    EXPECT_EQ(data.GetCostFunctionName(1), "Best Rw()");
    EXPECT_EQ(data.GetCostFunctionDescription(0), "Crystallographic, unweighted R-factor with best scale");
    EXPECT_EQ(data.GetCostFunctionDescription(1), "Crystallographic, weigthed R-factor with best scale");

    // A bad index is reported and raised as a logic error (no banner, no
    // rescue save); the object works on.
    const std::vector<std::pair<std::function<void()>, std::string>> bad = {
        {[&] { data.GetCostFunctionValue(2); }, "DiffractionDataSingleCrystal::GetCostFunctionValue(): Not Found !"},
        {[&] { data.GetCostFunctionName(-1); }, "DiffractionDataSingleCrystal::GetCostFunctionName(): Not Found !"},
        {[&] { data.GetCostFunctionDescription(7); },
         "DiffractionDataSingleCrystal::GetCostFunctionDescription(): Not Found !"},
    };
    // Each call gets a capture of its own, so the comparison sees exactly one message with its
    // newline. A shared capture would pile up the texts of earlier calls.
    for (const auto& [call, text] : bad) {
        CoutCapture out;
        EXPECT_THROW(call(), KestrixLogicError) << text;
        EXPECT_EQ(out.Text(), text + "\n");
    }
    // Shows that the rejected indices left the object usable: the fit still reaches R = 0 for the
    // 1:4 observations.
    EXPECT_NEAR(data.GetCostFunctionValue(0), 0.0f, 1e-4f);

    ASSERT_EQ(data.GetLSQFunctionCount(), 1);
    EXPECT_EQ(&data.GetLSQObs(0), &data.GetIobs());
    // Addresses are compared, so these functions have to return the stored vectors themselves and
    // not copies. Index 5 is accepted here although there is one least-squares function: the
    // weights do not depend on it.
    EXPECT_EQ(&data.GetLSQWeight(5), &data.GetWeight());
    EXPECT_EQ(&data.GetLSQCalc(0), &data.GetIcalc());

    try {
        data.SetUseOnlyLowAngleData(true);
        ADD_FAILURE() << "SetUseOnlyLowAngleData did not throw";
    } catch (const KestrixException& e) {
        EXPECT_EQ(e.GetMessage(), "DiffractionDataSingleCrystal::SetUseOnlyLowAngleData() : not yet implemented for "
                                  "DiffractionDataSingleCrystal.");
    }
}

// Three cases in which a best scale is undefined or useless. The expected result is a plain cost
// of 1 with the scale still at its initial value, since a NaN or a scale of 0 would spoil later
// evaluations.
TEST(SingleCrystal, FitsThatCannotBeMadeKeepTheScaleAndNoCostIsNaN)
{
    // Icalc all 0 (no atoms): nothing to fit, R = 1.
    {
        auto empty = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
        DiffractionDataSingleCrystal data(*empty);
        SetObserved(data, {{1, 0, 0}, {2, 0, 0}}, {1, 4}, {1, 1});
        // Weights of 1 make sure that the weighted cost is 1 because Icalc is 0, and not because
        // the weights are 0 as in the next case.
        data.SetWeight(Floats({1, 1}));
        EXPECT_EQ(data.GetCostFunctionValue(0), 1.0f);
        EXPECT_EQ(data.GetCostFunctionValue(1), 1.0f);
        EXPECT_EQ(data.GetScaleFactor(), 1.0f);
    }
    auto crystal = TwoIronCrystal();
    // All weights 0 (as SetHklIobsSigma leaves them): Rw = 1, scale kept.
    {
        DiffractionDataSingleCrystal data(*crystal);
        data.SetRadiationType(0);
        SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {1, 4}, {1, 1});
        EXPECT_EQ(data.GetCostFunctionValue(1), 1.0f);
        EXPECT_EQ(data.GetScaleFactor(), 1.0f);
        // Chi2 has no such fallback value: with every weight 0 its sum is simply 0, while Rw is
        // reported as 1.
        EXPECT_EQ(data.Chi2(), 0.0f);
    }
    // All Iobs 0: R = 1, and the scale is not set to 0 for good.
    {
        DiffractionDataSingleCrystal data(*crystal);
        data.SetRadiationType(0);
        SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {0, 0}, {1, 1});
        data.SetWeight(Floats({1, 1}));
        // The best match to zero intensities would be a scale of 0, which would turn Icalc into
        // zeros from then on. The fit is skipped, so the scale checked below is still 1.
        EXPECT_EQ(data.GetCostFunctionValue(0), 1.0f);
        EXPECT_EQ(data.GetCostFunctionValue(1), 1.0f);
        EXPECT_EQ(data.GetScaleFactor(), 1.0f);
    }
}

// A cell closes only if no angle exceeds the sum of the other two. Here gamma is 3 rad and alpha +
// beta only 1 rad, so there is no volume to compute with and both cost functions return the fixed
// cost.
TEST(SingleCrystal, CellThatCannotCloseGivesTheInvalidCellCost)
{
    auto crystal = TwoIronCrystal();
    DiffractionDataSingleCrystal data(*crystal);
    data.SetRadiationType(0);
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {1, 4}, {1, 1});
    // Establishes that the cost is good with the valid cell, so the change further down is due to
    // the angles alone.
    ASSERT_LT(data.GetCostFunctionValue(0), 1e-3f);
    // As a run with free angles may: 0.5, 0.5 and 3 rad cannot close.
    const std::map<std::string, float> angles = {{"alpha", 0.5f}, {"beta", 0.5f}, {"gamma", 3.0f}};
    for (long i = 0; i < crystal->GetParCount(); ++i) {
        // Taken by reference, so that SetValue changes the crystal's own parameter. The angles are
        // in radians.
        RefinablePar& par = crystal->GetPar(i);
        auto it = angles.find(par.GetName());
        if (it != angles.end()) par.SetValue(it->second);
    }
    ASSERT_FALSE(crystal->IsCellValid());
    EXPECT_EQ(data.GetCostFunctionValue(0), kInvalidCellCost);
    EXPECT_EQ(data.GetCostFunctionValue(1), kInvalidCellCost);
}

TEST(SingleCrystal, SigmaAndWeightRules)
{
    auto crystal = TwoIronCrystal();
    DiffractionDataSingleCrystal data(*crystal);
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {-4, 9}, {100, 0.5f});
    // The threshold is relative to the largest sigma: 0.01 x 100 = 1. Sigma 100 passes and weighs
    // 1/100^2 = 0.0001, while 0.5 lies below 1 and gets weight 0. Taken as an absolute limit, 0.01
    // would have let the 0.5 through.
    data.SetWeightToInvSigmaSq(0.01f);
    EXPECT_FLOAT_EQ(data.GetWeight()(0), 0.0001f);
    EXPECT_EQ(data.GetWeight()(1), 0.0f);
    data.SetSigmaToSqrtIobs();
    // The root is taken of the absolute value, so Iobs = -4 gives sigma 2 and not NaN.
    EXPECT_EQ(data.GetSigma()(0), 2.0f);
    EXPECT_EQ(data.GetSigma()(1), 3.0f);
    // A sigma of 0 passes a threshold of 0 but weighs nothing (not 1/0).
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {1, 4}, {0, 2});
    data.SetWeightToInvSigmaSq(0.0f);
    EXPECT_EQ(data.GetWeight()(0), 0.0f);
    EXPECT_EQ(data.GetWeight()(1), 0.25f);

    // A vector of the wrong length is refused before anything is stored, so the earlier weight is
    // still there afterwards.
    EXPECT_THROW(data.SetWeight(Floats({1, 2, 3})), KestrixException);
    EXPECT_EQ(data.GetWeight()(1), 0.25f);
}

// For a right-angled cell sin(theta)/lambda of (0 1 0) is 1/(2b), so the axis lengths are chosen
// backwards from the wanted positions. Reflections join a group while they lie within 0.0001 of
// its first member, which is why 0.00008 joins and 0.00015 does not.
TEST(SingleCrystal, TwinningGroupsReflectionsOfNearlyEqualSinThetaOverLambda)
{
    // (1 0 0), (0 1 0), (0 0 1) at s0 = 0.05, s0 + 0.00008, s0 + 0.00015,
    // and (2 0 0) at 0.1.
    auto crystal = MakeCrystal(10, 1.0f / (2 * 0.05008f), 1.0f / (2 * 0.05015f), 90, 90, 90, "P1",
                              {{"Fe1", "Fe", 0, 0, 0, 0}});
    OpenSingleCrystal data(*crystal);
    data.SetRadiationType(0);
    // |F|^2 is the same for all four; the first two observations are only
    // right as a sum.
    SetObserved(data, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}}, {0.5f, 1.5f, 1, 1}, {1, 2, 0, 0});
    data.SetWeight(Floats({1, 1, 1, 1}));
    const QuorVector<float>& s = data.GetSinThetaOverLambda();
    ASSERT_NEAR(s(1) - s(0), 0.00008f, 2e-6f);
    ASSERT_NEAR(s(2) - s(0), 0.00015f, 2e-6f);
    // Without twinning each reflection counts by itself. The best scale puts all four Icalc at 1,
    // which leaves the first two off by 0.5 each. Summed as a group, observed 0.5 + 1.5 = 2 equals
    // calculated 1 + 1 = 2 and the misfit vanishes.
    EXPECT_GT(data.GetCostFunctionValue(0), 0.2f);

    data.SetTwinning(true);
    // The third starts a group of its own, although it lies within 0.0001 of the second.
    EXPECT_NEAR(data.GetCostFunctionValue(0), 0.0f, 1e-5f);
    ASSERT_EQ(data.GroupEnds().size(), 3);
    EXPECT_EQ(data.GroupEnds()(0), 2);
    EXPECT_EQ(data.GroupEnds()(1), 3);
    EXPECT_EQ(data.GroupEnds()(2), 4);
    // 1 / sum of sigma^2, and 0 for groups without any sigma.
    EXPECT_FLOAT_EQ(data.GroupWeight()(0), 0.2f);
    // The group's sigmas are 0, so 1 / sum of sigma^2 would divide by 0; such a group gets weight
    // 0 and Chi2 below stays a number.
    EXPECT_EQ(data.GroupWeight()(1), 0.0f);
    EXPECT_EQ(data.GroupWeight()(2), 0.0f);
    EXPECT_NEAR(data.GetCostFunctionValue(1), 0.0f, 1e-5f);
    EXPECT_FALSE(std::isnan(data.Chi2()));

    // Fewer active reflections: the groups follow.
    data.SetMaxSinThetaOvLambda(0.0501f);
    // The limit 0.0501 keeps the reflections at 0.05 and 0.05008 and leaves out those at 0.05015
    // and 0.1. Asking for Icalc is what brings the groups up to date, so it has to come before
    // they are read: one group remains, ending at 2.
    data.GetIcalc();
    ASSERT_EQ(data.GroupEnds().size(), 1);
    EXPECT_EQ(data.GroupEnds()(0), 2);
    // New sigmas: new group weights.
    data.SetMaxSinThetaOvLambda(10);
    // Sigma^2 now equals Iobs, so the first group sums to 0.5 + 1.5 = 2 and weighs 0.5, and the
    // second has 1 and weighs 1. The limit of 10 above makes all four reflections active again.
    data.SetSigmaToSqrtIobs();
    data.GetIcalc();
    ASSERT_EQ(data.GroupWeight().size(), 3);
    EXPECT_FLOAT_EQ(data.GroupWeight()(0), 0.5f);
    EXPECT_FLOAT_EQ(data.GroupWeight()(1), 1.0f);
}

// The two reflections lie at 0.05 and 0.15, far more than 0.0001 apart, so each forms a group of
// its own and the cost must be the same with the option on or off. A difference would mean that
// sums kept from before the atom moved were used again.
TEST(SingleCrystal, TwinningTurnedOnAfterAnOffPeriodUsesFreshGroupSums)
{
    auto crystal = TwoIronCrystal();
    OpenSingleCrystal data(*crystal);
    data.SetRadiationType(0);
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {1, 4}, {1, 1});
    data.SetTwinning(true);
    // Fills the group sums for the old atom position, which are the values that must not survive
    // the period with the option off.
    data.GetCostFunctionValue(0);
    data.SetTwinning(false);
    // Icalc changes while the option is off.
    crystal->GetScatterer(1).SetX(0.2f);
    const float rOff = data.GetCostFunctionValue(0);
    data.SetTwinning(true);
    EXPECT_NEAR(data.GetCostFunctionValue(0), rOff, 1e-5f);
}

TEST(SingleCrystal, InactiveReflectionsAreZeroInTheTable)
{
    auto crystal = TwoIronCrystal();
    DiffractionDataSingleCrystal data(*crystal);
    data.SetRadiationType(0);
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {1, 4}, {1, 1});
    // Leaves (1 0 0) at 0.05 active and puts (3 0 0) at 0.15 beyond the limit. The reflection
    // stays in the list and in the table with its indices, Iobs and angle, but its calculated
    // values are 0.
    data.SetMaxSinThetaOvLambda(0.1f);
    data.GetCostFunctionValue(0);
    EXPECT_EQ(data.GetIcalc()(1), 0.0f);
    data.WriteReflectionTable("table.txt");
    const std::vector<std::string> lines = Lines(ReadFile("table.txt"));
    ASSERT_EQ(lines.size(), 3u);
    // H K L, Iobs, Icalc, theta, sin(theta)/lambda, Re(F), Im(F).
    std::istringstream row(lines[2]);
    // The braces keep this from being parsed as a function declaration. Reading stops at the first
    // text that is not a number, so the size check below also shows that the whole row was
    // numeric.
    const std::vector<float> v{std::istream_iterator<float>(row), std::istream_iterator<float>()};
    ASSERT_EQ(v.size(), 9u);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(v[4], 0);
    EXPECT_GT(v[5], 0);
    EXPECT_EQ(v[7], 0);
    EXPECT_EQ(v[8], 0);
}

TEST(SingleCrystal, ListingsHaveTheirHeadersAndColumns)
{
    auto crystal = TwoIronCrystal();
    DiffractionDataSingleCrystal data(*crystal);
    data.SetName("hkl set");
    data.SetRadiationType(0);
    SetObserved(data, {{1, 0, 0}, {3, 0, 0}}, {1, 4}, {1, 2});
    data.SetWeight(Floats({1, 0.25f}));
    data.GetCostFunctionValue(0);

    std::string obs, obsCalc;
    // Noted before the output format is altered, to check afterwards that the precision of 2 set
    // inside the capture did not outlast its block.
    const std::streamsize precision = std::cout.precision();
    {
        CoutCapture out;
        data.PrintObsData();
        obs = out.Text();
    }
    {
        CoutCapture out;
        std::cout << std::fixed;
        std::cout.precision(2);
        data.PrintObsCalcData();
        obsCalc = out.Text();
    }
    EXPECT_EQ(std::cout.precision(), precision);
    const std::vector<std::string> a = Lines(obs);
    // Name, count, column heads, six lines that hold just the number 2, and two reflection rows: 3
    // + 6 + 2 = 11.
    ASSERT_EQ(a.size(), 11u);
    EXPECT_EQ(a[0], "DiffractionData : hkl set");
    EXPECT_EQ(a[1], "Number of observed reflections : 2");
    EXPECT_EQ(a[2], "       H        K        L     Iobs        Sigma       sin(theta)/lambda)");
    for (int i = 3; i < 9; ++i) EXPECT_EQ(a[i], "2");
    EXPECT_EQ(a[9], "       1        0        0       1.0000       1.0000       0.0500 ");
    EXPECT_EQ(a[10], "       3        0        0       4.0000       2.0000       0.1500 ");

    const std::vector<std::string> b = Lines(obsCalc);
    ASSERT_EQ(b.size(), 6u);
    EXPECT_EQ(b[0], "DiffractionData : hkl set");
    // The scale in the default format although the stream was set to fixed.
    std::ostringstream scale;
    scale << data.GetScaleFactor();
    EXPECT_EQ(b[1], " Scale Factor : " + scale.str());
    EXPECT_EQ(b[2], "Number of observed reflections : 2");
    EXPECT_EQ(b[3], "       H        K        L     Iobs        Sigma       Icalc        multiplicity     Theta      "
                    "SiThSL       Re(F)     Im(F)    Weight");
    // H K L, Iobs, Sigma, Icalc, multiplicity, theta (degrees), s, Re, Im, weight.
    std::istringstream row(b[5]);
    std::vector<float> v{std::istream_iterator<float>(row), std::istream_iterator<float>()};
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[3], 4);
    EXPECT_EQ(v[4], 2);
    EXPECT_NEAR(v[5], 4, 1e-3);
    EXPECT_EQ(v[6], 1);
    // The wavelength is 1 A, so sin(theta) is equal to sin(theta)/lambda = 0.15, and theta is
    // 0.15057 rad or about 8.63 degrees in the listing.
    EXPECT_NEAR(v[7], std::asin(0.15) * 57.29578, 1e-3);
    EXPECT_NEAR(v[8], 0.15, 1e-4);
    EXPECT_EQ(v[11], 0.25f);

    // The reflection table with and without observed data.
    data.WriteReflectionTable("observed.txt");
    const std::vector<std::string> t = Lines(ReadFile("observed.txt"));
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0], "#    H        K        L      Iobs   Icalc    theta sin(theta)/lambda  Re(F)   Im(F)");
    std::istringstream trow(t[1]);
    std::vector<float> tv{std::istream_iterator<float>(trow), std::istream_iterator<float>()};
    ASSERT_EQ(tv.size(), 9u);
    // The cost function called at the start fitted the scale to observations (1, 4), so Icalc of
    // the first row is 1.
    EXPECT_NEAR(tv[4], 1, 1e-3);

    auto empty = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"Fe1", "Fe", 0, 0, 0, 0}});
    DiffractionDataSingleCrystal simulated(*empty);
    // This data set has indices but no observations, so the table drops the Iobs column: 8 numbers
    // a row instead of 9, under a header of its own.
    SetReflections(simulated, {{1, 0, 0}});
    simulated.WriteReflectionTable("simulated.txt");
    const std::vector<std::string> u = Lines(ReadFile("simulated.txt"));
    ASSERT_EQ(u.size(), 2u);
    EXPECT_EQ(u[0], "#    H        K        L      Icalc    theta  sin(theta)/lambda  Re(F)   Im(F)");
    std::istringstream urow(u[1]);
    std::vector<float> uv{std::istream_iterator<float>(urow), std::istream_iterator<float>()};
    EXPECT_EQ(uv.size(), 8u);

    // A table that cannot be created is reported.
    try {
        // Opening a file for output does not create a missing directory, so this name fails on any
        // system without needing special permissions.
        data.WriteReflectionTable("no-such-directory/table.txt");
        ADD_FAILURE() << "no error for a file that cannot be created";
    } catch (const KestrixException& e) {
        EXPECT_EQ(e.GetMessage(), "DiffractionDataSingleCrystal::WriteReflectionTable() : Error opening file for "
                                  "output:no-such-directory/table.txt");
    }
}

// Each reflection carries its identity in its values: (2 2 0) has Iobs 1220 and sigma and weight
// 4. After the sort the values are recomputed from the indices at each place, so an array permuted
// differently from the others is found out without spelling out the order.
TEST(SingleCrystal, SortKeepsObservedValuesWithTheirReflections)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"Fe1", "Fe", 0, 0, 0, 0}});
    DiffractionDataSingleCrystal data(*crystal);
    // Iobs = 1000 + 100 h + 10 k + l tells the reflection; (0 0 0) first.
    const std::vector<std::vector<long>> hkl = {{0, 0, 0}, {3, 0, 0}, {1, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 1}};
    std::vector<float> iobs, sigma;
    for (const auto& r : hkl) {
        iobs.push_back(1000.0f + 100 * r[0] + 10 * r[1] + r[2]);
        sigma.push_back(static_cast<float>(r[0] + r[1] + r[2]));
    }
    // A negative angle means no limit. At 1 A the other one keeps sin(theta)/lambda up to 0.12: (1
    // 0 0) at 0.05, (1 1 1) at 0.087 and (0 2 0) at 0.1 stay, (2 2 0) at 0.141 and (3 0 0) at 0.15
    // go.
    for (const float maxTheta : {-1.0f, std::asin(0.12f)}) {
        SCOPED_TRACE(maxTheta);
        // The list is stored afresh on each pass, because the previous sort has removed
        // reflections from it.
        SetObserved(data, hkl, iobs, sigma);
        data.SetWeight(Floats({0, 3, 1, 4, 2, 3}));
        const QuorVector<long> index = data.SortReflections(maxTheta);
        // Without (0 0 0); with a maximum angle also without (3 0 0) and (2 2 0).
        const int expected = maxTheta > 0 ? 3 : 5;
        ASSERT_EQ(data.GetReflectionCount(), expected);
        // The index has one entry more than the list: it still counts (0 0 0), which sorts first
        // and stood at old position 0. Position i in the shortened list is therefore not entry i
        // of the index.
        EXPECT_EQ(index.size(), expected + 1);
        EXPECT_EQ(index(0), 0);
        for (int i = 0; i < expected; ++i) {
            const auto [h, k, l] = ReflectionAt(data, i);
            EXPECT_EQ(data.GetIobs()(i), 1000.0f + 100 * h + 10 * k + l) << i;
            EXPECT_EQ(data.GetSigma()(i), static_cast<float>(h + k + l)) << i;
            EXPECT_EQ(data.GetWeight()(i), static_cast<float>(h + k + l)) << i;
        }
        EXPECT_EQ(data.GetIobs().size(), expected);
    }
}

TEST(SingleCrystal, GeneratedListOfADataSetWithoutObservationsGetsDefaults)
{
    auto crystal = MakeCrystal(6, 7, 8, 90, 100, 90, "P 21/c", {{"Fe1", "Fe", 0.1f, 0.2f, 0.3f, 1}});
    DiffractionDataSingleCrystal data(*crystal);
    // Unique reflections without absences: the list shrinks after its sort.
    for (const bool unique : {false, true}) {
        // The second pass replaces a longer list with a shorter one, so the arrays of observed
        // values have to follow in both directions and always match the reflection count.
        data.GenHKLFullSpace(0.5f, unique);
        const int n = data.GetReflectionCount();
        ASSERT_GT(n, 10);
        ASSERT_EQ(data.GetIobs().size(), n);
        ASSERT_EQ(data.GetSigma().size(), n);
        ASSERT_EQ(data.GetWeight().size(), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(data.GetIobs()(i), 100.0f);
            EXPECT_EQ(data.GetSigma()(i), 1.0f);
            EXPECT_EQ(data.GetWeight()(i), 1.0f);
        }
        // The arrays are filled with placeholders, yet the data set still counts as having no
        // observations. Whether data were observed has to be asked here, not concluded from the
        // size of Iobs.
        EXPECT_FALSE(data.HasObservedData());
        EXPECT_GT(data.GetIcalc()(0), 0.0f);
    }
}

// Reflection files.

TEST(SingleCrystalImport, IntensityFileWeightsAndSorting)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"Fe1", "Fe", 0, 0, 0, 0}});
    DiffractionDataSingleCrystal data(*crystal);
    struct Case {
        const char* text;
        // Keyed by indices, because the import sorts and the order in the file is not the order in
        // the list. The pair is the expected sigma, sqrt(|Iobs|), and the weight; with a largest
        // Iobs of 1000 the floor is 0.001, so an intensity of 0 or -16 weighs 1000.
        std::map<Hkl, std::pair<float, float>> sigmaWeight;
    };
    // Floor m = 1e-6 x the largest Iobs; weight 1/Iobs above it, 1/m below.
    const std::vector<Case> cases = {
        {"1 0 0 100\n", {{Hkl(1, 0, 0), {10.0f, 0.01f}}}},
        {"2 0 0 0\n1 0 0 1000\n", {{Hkl(2, 0, 0), {0.0f, 1000.0f}}, {Hkl(1, 0, 0), {std::sqrt(1000.0f), 0.001f}}}},
        {"1 0 0 1000 2 0 0 -16", {{Hkl(1, 0, 0), {std::sqrt(1000.0f), 0.001f}}, {Hkl(2, 0, 0), {4.0f, 1000.0f}}}},
        // No positive intensity: every weight 1 (not 1/0 or negative).
        {"1 0 0 0\n2 0 0 -4\n", {{Hkl(1, 0, 0), {0.0f, 1.0f}}, {Hkl(2, 0, 0), {2.0f, 1.0f}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile("iobs.hkl", c.text);
        UserMessageCapture messages;
        data.ImportHklIobs("iobs.hkl", static_cast<int>(c.sigmaWeight.size()));
        ASSERT_EQ(data.GetReflectionCount(), static_cast<int>(c.sigmaWeight.size()));
        EXPECT_TRUE(data.HasObservedData());
        for (int i = 0; i < data.GetReflectionCount(); ++i) {
            // The lookup throws for a reflection that the file did not contain, so a wrong index
            // ends the test instead of comparing against made-up values.
            const auto& [sigma, weight] = c.sigmaWeight.at(ReflectionAt(data, i));
            EXPECT_FLOAT_EQ(data.GetSigma()(i), sigma) << i;
            EXPECT_FLOAT_EQ(data.GetWeight()(i), weight) << i;
            EXPECT_EQ(data.GetMultiplicity()(i), 1);
        }
        ASSERT_EQ(messages.Messages().size(), 1u);
        EXPECT_EQ(messages.Messages()[0],
                  "Imported HKLIobs, with " + std::to_string(c.sigmaWeight.size()) + " reflections");
    }
    // Sorted by sin(theta)/lambda, whatever the file's order and layout.
    WriteFile("iobs.hkl", "3 0 0 30 1 0 0\n10\n\n   2 0\n0 20 trailing text");
    // Records are read as four numbers each, wherever the lines break: (3 0 0) 30, (1 0 0) 10, (2
    // 0 0) 20. Reading ends after the requested three records, so the text behind them does no
    // harm.
    data.ImportHklIobs("iobs.hkl", 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReflectionAt(data, i), Hkl(i + 1, 0, 0));
        EXPECT_EQ(data.GetIobs()(i), 10.0f * (i + 1));
    }
}

TEST(SingleCrystalImport, SigmaFileWeightsAndHeaderLines)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"Fe1", "Fe", 0, 0, 0, 0}});
    DiffractionDataSingleCrystal data(*crystal);
    // Floor m = 0.001 x the largest sigma = 0.002: 1/m^2 for the zero sigma.
    const std::string longHeader(400, '#');
    // Header lines are skipped as whole lines, whatever their length. The numbers in the second
    // one would otherwise be taken for the start of a record.
    WriteFile("sigma.hkl", longHeader + "\nsecond header 1 2 3\n2 0 0 50 2\n1 0 0 100 0\n");
    UserMessageCapture messages;
    data.ImportHklIobsSigma("sigma.hkl", 2, 2);
    ASSERT_EQ(data.GetReflectionCount(), 2);
    EXPECT_EQ(ReflectionAt(data, 0), Hkl(1, 0, 0));
    EXPECT_EQ(data.GetIobs()(0), 100.0f);
    EXPECT_EQ(data.GetSigma()(0), 0.0f);
    // 1/0.002^2 = 250000, divided in two steps. The other reflection has sigma 2, above the floor,
    // and gets the ordinary 1/4.
    EXPECT_FLOAT_EQ(data.GetWeight()(0), (1.0f / 0.002f) / 0.002f);
    EXPECT_EQ(data.GetSigma()(1), 2.0f);
    EXPECT_EQ(data.GetWeight()(1), 0.25f);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0], "Imported HKLIobsSigma, with 2 reflections");

    // No positive sigma: every weight 1.
    WriteFile("sigma.hkl", "1 0 0 100 0 2 0 0 50 0");
    // With all sigmas 0 the floor is 0 as well and 1/m^2 would be infinite, hence the equal
    // weights. The two records share one line and no header count is given.
    data.ImportHklIobsSigma("sigma.hkl", 2);
    EXPECT_EQ(data.GetWeight()(0), 1.0f);
    EXPECT_EQ(data.GetWeight()(1), 1.0f);
}

// The (0 0 0) record stands between the others and has values of its own, so if indices were
// dropped without their Iobs, sigma and weight, 999 or 9 would turn up beside another reflection.
TEST(SingleCrystalImport, ZeroReflectionRecordIsDroppedAndTheOthersStayAligned)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"Fe1", "Fe", 0, 0, 0, 0}});
    DiffractionDataSingleCrystal data(*crystal);
    WriteFile("zero.hkl", "2 0 0 20 4\n0 0 0 999 9\n1 0 0 10 1\n");
    UserMessageCapture messages;
    // The count is that of the records in the file, including the one that will be dropped.
    data.ImportHklIobsSigma("zero.hkl", 3);
    ASSERT_EQ(data.GetReflectionCount(), 2);
    EXPECT_EQ(ReflectionAt(data, 0), Hkl(1, 0, 0));
    EXPECT_EQ(data.GetIobs()(0), 10.0f);
    EXPECT_EQ(data.GetSigma()(0), 1.0f);
    EXPECT_EQ(ReflectionAt(data, 1), Hkl(2, 0, 0));
    EXPECT_EQ(data.GetIobs()(1), 20.0f);
    EXPECT_EQ(data.GetSigma()(1), 4.0f);
    EXPECT_EQ(data.GetWeight()(1), 1.0f / 16.0f);
    // The message counts what is left.
    EXPECT_EQ(messages.Messages().back(), "Imported HKLIobsSigma, with 2 reflections");
}

TEST(SingleCrystalImport, BadInputIsReportedAndLeavesTheDataAsTheyWere)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"Fe1", "Fe", 0, 0, 0, 0}});
    DiffractionDataSingleCrystal data(*crystal);
    WriteFile("good.hkl", "1 0 0 10 1\n2 0 0 20 2\n");
    // This good list is the state that every failed import below has to leave untouched.
    data.ImportHklIobsSigma("good.hkl", 2);

    WriteFile("short.hkl", "1 0 0 10 1\n2 0 0 20\n");
    WriteFile("text.hkl", "1 0 0 10 1\n2 0 x 20 2\n");
    WriteFile("index.hkl", "1.5 0 0 10 1\n");
    WriteFile("header.hkl", "only a header\n");
    WriteFile("huge.hkl", "1 0 0 10 1\n2 1e30 0 20 2\n");
    WriteFile("low.hkl", "-3e9 0 0 10 1\n");
    struct Case {
        std::string file;
        int count;
        int headers;
        // Fragments that the message must contain rather than its full text: the file, the record
        // counted from 1, and where given the field and the reason.
        std::vector<std::string> mentions;
    };
    const std::vector<Case> cases = {
        {"short.hkl", 2, 0, {"\"short.hkl\"", "record 2 of 2", "Sigma", "ends"}},
        {"short.hkl", 3, 0, {"\"short.hkl\"", "record 2 of 3"}},
        {"text.hkl", 2, 0, {"\"text.hkl\"", "record 2 of 2", "cannot read L", "not a number"}},
        {"index.hkl", 1, 0, {"\"index.hkl\"", "record 1 of 1", "H"}},
        {"header.hkl", 1, 3, {"\"header.hkl\"", "header"}},
        // Indices no int holds, and a count far beyond the file (it sized the
        // arrays before reading: 40 GB for this one).
        {"huge.hkl", 2, 0, {"\"huge.hkl\"", "record 2 of 2", "cannot read K", "between -2147483648 and 2147483647"}},
        {"low.hkl", 1, 0, {"\"low.hkl\"", "record 1 of 1", "cannot read H", "between"}},
        {"good.hkl", 2000000000, 0, {"\"good.hkl\"", "record 3 of 2000000000", "ends"}},
        {"good.hkl", 0, 0, {"\"good.hkl\"", "0 reflections"}},
        {"good.hkl", -5, 0, {"\"good.hkl\"", "-5"}},
        {"good.hkl", 2, -1, {"\"good.hkl\"", "-1"}},
        {"missing.hkl", 2, 0, {"DiffractionDataSingleCrystal::ImportHklIobsSigma() : Error opening file for "
                               "input:missing.hkl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.count));
        try {
            data.ImportHklIobsSigma(c.file, c.count, c.headers);
            ADD_FAILURE() << "no error";
        } catch (const KestrixException& e) {
            // The fragments are searched one by one, and a missing one prints the whole message
            // for comparison.
            for (const std::string& m : c.mentions) EXPECT_NE(e.GetMessage().find(m), std::string::npos) << e.GetMessage();
        }
        // Several of the bad files begin with a valid record, so the import has to finish reading
        // and checking before it stores anything; storing as it reads would leave a partial list
        // here.
        ASSERT_EQ(data.GetReflectionCount(), 2);
        EXPECT_EQ(data.GetIobs()(1), 20.0f);
        EXPECT_EQ(data.GetWeight()(1), 0.25f);
    }
    try {
        data.ImportHklIobs("missing.hkl", 2);
        ADD_FAILURE() << "no error";
    } catch (const KestrixException& e) {
        EXPECT_EQ(e.GetMessage(), "DiffractionDataSingleCrystal::ImportHklIobs() : Error opening file for input:missing.hkl");
    }
    // Without sigmas a record takes four numbers, so the nine in this file read as (1 0 0) 10, (1
    // 2 0) 0 and then a lone 20. The third record is the one that fails, which is why the count is
    // 3.
    EXPECT_THROW(data.ImportHklIobs("short.hkl", 3), KestrixException);
    EXPECT_THROW(data.ImportHklIobs("good.hkl", 2000000000), KestrixException);
    EXPECT_EQ(data.GetReflectionCount(), 2);
    // Indices handed over as integers (the working-set reader) are held to
    // the same range.
    try {
        // The literal 3000000000 fits a 64-bit long but not an int, so the value arrives intact
        // and has to be refused by the range check instead of wrapping round. The message counts
        // reflections from 1.
        data.SetHklIobsSigma(Longs({1, 2}), Longs({0, 3000000000L}), Longs({0, 0}), Floats({1, 2}), Floats({1, 1}));
        ADD_FAILURE() << "no error";
    } catch (const KestrixRefusal& e) {
        EXPECT_NE(e.GetMessage().find("reflection 2 (2 3000000000 0)"), std::string::npos) << e.GetMessage();
    }
    EXPECT_EQ(data.GetReflectionCount(), 2);

    // Without a crystal the import fails as the geometry does, and nothing changes.
    DiffractionDataSingleCrystal detached;
    // The file itself is good, so the exception comes from the missing crystal: without a cell
    // there is no sin(theta)/lambda. Reading succeeds first, which is why the checks below make
    // sure that none of it was kept.
    EXPECT_THROW(detached.ImportHklIobsSigma("good.hkl", 2), KestrixException);
    EXPECT_EQ(detached.GetReflectionCount(), 0);
    EXPECT_EQ(detached.GetIobs().size(), 0);
    EXPECT_FALSE(detached.HasObservedData());
}

// Unlike the file imports, this call keeps the caller's order, (2 0 0) before (1 0 0), and leaves
// the weights at 0. A caller who wants a weighted cost has to set the weights afterwards.
TEST(SingleCrystalImport, SetHklIobsSigmaStoresTheListUnsorted)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"Fe1", "Fe", 0, 0, 0, 0}});
    DiffractionDataSingleCrystal data(*crystal);
    UserMessageCapture messages;
    SetObserved(data, {{2, 0, 0}, {1, 0, 0}}, {20, 10}, {2, 1});
    ASSERT_EQ(data.GetReflectionCount(), 2);
    EXPECT_EQ(ReflectionAt(data, 0), Hkl(2, 0, 0));
    EXPECT_EQ(data.GetWeight()(0), 0.0f);
    EXPECT_EQ(data.GetWeight()(1), 0.0f);
    EXPECT_EQ(data.GetMultiplicity()(1), 1);
    EXPECT_TRUE(data.HasObservedData());
    // The geometry is available at once for the new list: 2 / (2 x 10 A) = 0.1.
    EXPECT_NEAR(data.GetSinThetaOverLambda()(0), 0.1f, 1e-6f);
    ASSERT_EQ(messages.Messages().size(), 1u);
    EXPECT_EQ(messages.Messages()[0], "Changed HKL list, with 2 reflections");

    // Vectors of different sizes are refused, the list stays.
    EXPECT_THROW(data.SetHklIobsSigma(Longs({1, 2}), Longs({0, 0}), Longs({0}), Floats({1, 2}), Floats({1, 1})),
                 KestrixException);
    // The refused call passed one L index for two reflections; the count and the first intensity
    // show that neither the list nor the observations were partly replaced.
    EXPECT_EQ(data.GetReflectionCount(), 2);
    EXPECT_EQ(data.GetIobs()(0), 20.0f);
}

// A list with one reflection goes in first, so the empty one has to clear something. Setting
// weights and sorting must then cope with size 0 and not reach for a first element.
TEST(SingleCrystalImport, EmptyListIsStoredWithoutTouchingAReflection)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"Fe1", "Fe", 0, 0, 0, 0}});
    DiffractionDataSingleCrystal data(*crystal);
    SetObserved(data, {{1, 0, 0}}, {10}, {1});
    // As the working-set reader does for a list without rows.
    SetObserved(data, {}, {}, {});
    data.SetWeight(QuorVector<float>());
    // With no reflections there is no (0 0 0) to count either, so the index is empty and not of
    // size 1.
    EXPECT_EQ(data.SortReflections(-1).size(), 0);
    EXPECT_EQ(data.GetReflectionCount(), 0);
    EXPECT_EQ(data.GetIobs().size(), 0);
}
