/*
 * Checks the March-Dollase texture correction of powder reflections against values worked out by
 * hand. The tests build a TextureSetup, which ties a crystal, a reflection list and a texture
 * object together, add phases to it and read the corrections back through GetCorr. Some then
 * change parameters by name and look at the recalculated result. Others run the optimisation calls
 * in order: StartOptimization, then MarkNewBestConfiguration, which sets the reference for
 * GetTextureCost and for the pull on random moves, and FinishOptimization last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "diffraction/DiffractionTypes.h"
#include "diffraction/TextureMarchDollase.h"
#include "framework/Random.h"
#include "structure/SpaceGroup.h"
#include "tests/diffraction/DiffractionTestSupport.h"
#include "tests/diffraction/PowderPhaseTestSupport.h"

using namespace KestrixTest;

namespace {

// Reflections of a data object and the texture that corrects them.
struct TextureSetup {
    // Members are built in declaration order, so data exists before texture takes it, and are
    // destroyed in reverse, so the crystal goes last. The body must use the member crystal,
    // because c is empty after the move.
    explicit TextureSetup(std::unique_ptr<Crystal> c, const std::vector<std::vector<int>>& hkl)
        : crystal(std::move(c)), texture(data)
    {
        data.SetCrystal(*crystal);
        SetReflections(data, hkl);
    }
    void AddPhase(float fraction, float march, float h, float k, float l)
    {
        // AddPhase prints, so its output is captured for the length of this call and dropped.
        CoutCapture quiet;
        texture.AddPhase(fraction, march, h, k, l);
    }
    std::unique_ptr<Crystal> crystal;
    TestScatteringData data;
    TextureMarchDollase texture;
};

// Right angles keep the angles between reflections easy to work out by hand, and P1 adds no
// symmetry-equivalent directions to average over.
std::unique_ptr<Crystal> Cell(float a, float b, float c, const std::string& group = "P1")
{
    return MakeCrystal(a, b, c, 90, 90, 90, group, {});
}

// March-Dollase function of one direction.
float MarchDollase(float r, float cosAlpha)
{
    // With r = 1 the result is 1 at any angle. With r = 0.5 it is 0.25^-1.5 = 8 along the
    // preferred direction and 2^-1.5 = 0.354 across it.
    return std::pow(r * r * cosAlpha * cosAlpha + (1 - cosAlpha * cosAlpha) / r, -1.5f);
}

} // namespace

TEST(Texture, PhaseFractionsSplitTheSampleBetweenRandomAndTexturedParts)
{
    struct Case {
        const char* what;
        std::vector<std::vector<float>> phases; // fraction, march, h, k, l
        // Expected for (0 0 1), (1 0 0), (1 1 0).
        float c001, c100, c110;
    };
    // Both (1 0 0) and (1 1 0) are at right angles to c in this cell, so they share one expected
    // value.
    const float perp = MarchDollase(0.5f, 0);
    // Fractions that sum to less than 1 leave the rest to a random part that contributes 1: 0.5 +
    // 0.5 * 8 = 4.5 for (0 0 1). Fractions that sum to more are divided by the sum: 0.8/1.4 * 8 +
    // 0.6/1.4 = 5.
    const Case cases[] = {
        {"no phase: all random", {}, 1, 1, 1},
        {"fraction 1, r = 1", {{1, 1, 0, 0, 1}}, 1, 1, 1},
        {"fraction 0.3, r = 1", {{0.3f, 1, 0, 0, 1}}, 1, 1, 1},
        {"fraction 1, r = 0.5 along c", {{1, 0.5f, 0, 0, 1}}, 8, perp, perp},
        {"fraction 0.5, r = 0.5 along c", {{0.5f, 0.5f, 0, 0, 1}}, 0.5f + 4, 0.5f + 0.5f * perp, 0.5f + 0.5f * perp},
        // s = 1.4: no random part, fractions 0.8/1.4 and 0.6/1.4.
        {"fractions 0.8 and 0.6", {{0.8f, 0.5f, 0, 0, 1}, {0.6f, 1, 1, 0, 0}}, 0.8f / 1.4f * 8 + 0.6f / 1.4f,
         0.8f / 1.4f * perp + 0.6f / 1.4f, 0.8f / 1.4f * perp + 0.6f / 1.4f},
    };
    for (const Case& c : cases) {
        TextureSetup s(Cell(5, 5, 5), {{0, 0, 1}, {1, 0, 0}, {1, 1, 0}});
        for (const auto& p : c.phases) s.AddPhase(p[0], p[1], p[2], p[3], p[4]);
        const QuorVector<float>& corr = s.texture.GetCorr();
        // A fatal check, so that a vector of the wrong size is not indexed below.
        ASSERT_EQ(corr.size(), 3) << c.what;
        EXPECT_NEAR(corr(0), c.c001, 1e-4f * c.c001) << c.what;
        EXPECT_NEAR(corr(1), c.c100, 1e-4f) << c.what;
        EXPECT_NEAR(corr(2), c.c110, 1e-4f) << c.what;
    }
    // The expected values above come from the helper, so the helper itself is pinned to an
    // independent number.
    EXPECT_NEAR(MarchDollase(0.5f, 0), 0.35355f, 1e-5f);
}

TEST(Texture, EquivalentDirectionsAreAveragedAndOppositesCountOnce)
{
    // A two-fold axis along b maps (0 0 1) onto (0 0 -1): one direction,
    // (1 1 0) onto (-1 1 0): two.
    TextureSetup s(MakeCrystal(5, 5, 7, 90, 90, 90, "P 1 2 1", {}), {{0, 0, 1}, {1, 1, 0}, {-1, 1, 0}, {0, 1, 0}});
    const SpaceGroup& group = s.crystal->GetSpaceGroup();
    EXPECT_EQ(group.GetEquivalentReflections(0, 0, 1, true, false).rows(), 1);
    EXPECT_EQ(group.GetEquivalentReflections(1, 1, 0, true, false).rows(), 2);

    s.AddPhase(1, 0.5f, 1, 1, 0);
    const QuorVector<float>& corr = s.texture.GetCorr();
    const float perp = MarchDollase(0.5f, 0);
    const float c45 = MarchDollase(0.5f, std::sqrt(0.5f));
    EXPECT_NEAR(corr(0), perp, 1e-5f);
    // The preferred direction is (1 1 0). Of the two equivalents, one lies along it and gives 8,
    // the other is perpendicular because a = b and gives 0.354, so the mean is 4.177.
    EXPECT_NEAR(corr(1), (8 + perp) / 2, 1e-4f);
    EXPECT_NEAR(corr(2), (8 + perp) / 2, 1e-4f);
    // (0 1 0) lies on the two-fold axis, 45 degrees from the preferred direction: (0.125 + 1)^-1.5
    // = 0.838.
    EXPECT_NEAR(corr(3), c45, 1e-4f);
}

TEST(Texture, OnlyActiveReflectionsAreCorrectedAndTheRestKeepTheRandomPart)
{
    TextureSetup s(Cell(5, 5, 5), {{0, 0, 1}, {0, 0, 2}, {0, 0, 3}});
    s.AddPhase(0.5f, 0.5f, 0, 0, 1);
    s.data.SetMaxSinThetaOvLambda(0.25f); // (0 0 1), (0 0 2): 0.1, 0.2
    const QuorVector<float>& corr = s.texture.GetCorr();
    EXPECT_NEAR(corr(0), 4.5f, 1e-4f);
    EXPECT_NEAR(corr(1), 4.5f, 1e-4f);
    // (0 0 3) lies at 0.3, beyond the limit, so it gets the random part 1 - 0.5 but no textured
    // share.
    EXPECT_FLOAT_EQ(corr(2), 0.5f);
}

TEST(Texture, CorrectionFollowsPhasesParametersAndCellButNotAtomMoves)
{
    TextureSetup s(Cell(5, 5, 5), {{1, 1, 0}});
    EXPECT_FLOAT_EQ(s.texture.GetCorr()(0), 1);

    // A new phase changes the correction although no parameter moved.
    s.AddPhase(1, 0.5f, 1, 0, 0);
    EXPECT_NEAR(s.texture.GetCorr()(0), MarchDollase(0.5f, std::sqrt(0.5f)), 1e-5f);

    ParNamed(s.texture, "MarchCoeff_0").SetValue(2);
    // With r = 2 at 45 degrees: (4 * 0.5 + 0.5 / 2)^-1.5 = 2.25^-1.5 = 0.296.
    EXPECT_NEAR(s.texture.GetCorr()(0), MarchDollase(2, std::sqrt(0.5f)), 1e-5f);

    // A longer a* axis turns (1 1 0) towards (1 0 0).
    ParNamed(*s.crystal, "a").SetValue(2.5f);
    // Now a* = 0.4 and b* = 0.2, so the cosine between (1 1 0) and (1 0 0) is 0.4 / sqrt(0.2) =
    // 0.894.
    const float cosAlpha = 2 / std::sqrt(5.0f);
    EXPECT_NEAR(s.texture.GetCorr()(0), MarchDollase(2, cosAlpha), 1e-5f);

    // Taken as a copy, so that it can be compared after the next call. With nothing changed in
    // between, GetCorr must not advance the clock, or dependent results would look outdated.
    const RefinableObjClock before = s.texture.GetClockCorr();
    s.texture.GetCorr();
    EXPECT_FALSE(before < s.texture.GetClockCorr());
}

TEST(Texture, AddPhasePrintsTwiceAndMakesFiveFixedParameters)
{
    TextureSetup s(Cell(5, 5, 5), {{1, 0, 0}});
    s.AddPhase(0.2f, 1, 1, 0, 0);
    std::string text;
    {
        CoutCapture out;
        s.texture.AddPhase(0.4f, 2, 0, 1, 1);
        // The text has to be read while the capture is still in scope.
        text = out.Text();
    }
    size_t count = 0;
    for (size_t pos = text.find("Refinable Object:"); pos != std::string::npos;
         pos = text.find("Refinable Object:", pos + 1))
        ++count;
    EXPECT_EQ(count, 2u);

    EXPECT_EQ(s.texture.GetPhaseCount(), 2);
    // Five parameters for each of the two phases; the suffix in their names is the phase index,
    // counted from 0.
    EXPECT_EQ(s.texture.GetParCount(), 10);
    struct Row {
        const char* name;
        float value, min, max, step;
        bool limited;
    };
    const Row rows[] = {{"Fraction_1", 0.4f, 0, 1, 0.05f, true},
                        {"MarchCoeff_1", 2, 0.1f, 10, 0.1f, true},
                        {"H_1", 0, -10, 10, 0.01f, false},
                        {"K_1", 1, -10, 10, 0.01f, false},
                        {"L_1", 1, -10, 10, 0.01f, false}};
    for (const Row& row : rows) {
        const RefinablePar& par = ParNamed(s.texture, row.name);
        EXPECT_FLOAT_EQ(par.GetValue(), row.value) << row.name;
        EXPECT_FLOAT_EQ(par.GetMin(), row.min) << row.name;
        EXPECT_FLOAT_EQ(par.GetMax(), row.max) << row.name;
        EXPECT_FLOAT_EQ(par.GetMoveStep(), row.step) << row.name;
        EXPECT_EQ(par.IsLimited(), row.limited) << row.name;
        EXPECT_TRUE(par.IsFixed()) << row.name;
        EXPECT_TRUE(par.GetType()->BelongsTo(gScattDataCorrIntRefParType)) << row.name;
    }
    EXPECT_FLOAT_EQ(s.texture.GetFraction(1), 0.4f);
    EXPECT_FLOAT_EQ(s.texture.GetK(1), 1);
    // Valid phase indices are 0 and 1 here, so 2 is the first one out of range.
    EXPECT_THROW(s.texture.GetMarchCoeff(2), std::out_of_range);
    EXPECT_EQ(s.texture.GetName(), "TextureMarchDollase");
    EXPECT_EQ(s.texture.GetClassName(), "TextureMarchDollase");
}

TEST(Texture, AddPhaseRefusesValuesThatMakeNoCorrection)
{
    TextureSetup s(Cell(5, 5, 5), {{1, 0, 0}});
    const float nan = std::nanf("");
    // Covers fractions outside 0 to 1, March coefficients that are zero, negative or above the
    // maximum of 10, and values that are not finite.
    const std::vector<std::vector<float>> bad = {
        {-0.1f, 1, 1, 0, 0}, {1.5f, 1, 1, 0, 0}, {0.5f, 0, 1, 0, 0}, {0.5f, -1, 1, 0, 0},
        {0.5f, 20, 1, 0, 0}, {nan, 1, 1, 0, 0},  {0.5f, 1, nan, 0, 0}, {0.5f, 1, 1, INFINITY, 0}};
    for (const auto& p : bad) {
        CoutCapture quiet;
        EXPECT_THROW(s.texture.AddPhase(p[0], p[1], p[2], p[3], p[4]), KestrixException) << p[0] << " " << p[1];
    }
    // A refused phase must leave nothing behind, neither a phase nor some of its parameters.
    EXPECT_EQ(s.texture.GetPhaseCount(), 0);
    EXPECT_EQ(s.texture.GetParCount(), 0);
}

TEST(Texture, PhaseWithoutDirectionCountsAsRandomPowder)
{
    TextureSetup s(Cell(5, 5, 5), {{1, 0, 0}, {0, 0, 1}});
    // The direction has no length, so no angle to it exists; r = 0.5 must then have no effect.
    s.AddPhase(1, 0.5f, 0, 0, 0);
    EXPECT_FLOAT_EQ(s.texture.GetCorr()(0), 1);
    EXPECT_FLOAT_EQ(s.texture.GetCorr()(1), 1);

    // Its moves and its cost stay finite too.
    ParNamed(s.texture, "H_0").SetFixed(false);
    ParNamed(s.texture, "Fraction_0").SetFixed(false);
    s.texture.StartOptimization(true, false);
    s.texture.MarkNewBestConfiguration();
    s.texture.ApplyRandomMove(1, gScattDataCorrIntRefParType);
    // A zero vector has no direction to turn, so the move must leave it at zero instead of
    // dividing by its length.
    EXPECT_FLOAT_EQ(s.texture.GetH(0), 0);
    EXPECT_TRUE(std::isfinite(s.texture.GetTextureCost()));
    s.texture.FinishOptimization();
}

TEST(Texture, RandomMovesStayWithinTheirStepsAndLeanTowardsTheBest)
{
    TextureSetup s(Cell(5, 6, 7), {{1, 0, 0}});
    s.AddPhase(0.5f, 1, 1, 1, 0);
    RefinablePar& fraction = ParNamed(s.texture, "Fraction_0");
    RefinablePar& march = ParNamed(s.texture, "MarchCoeff_0");
    RefinablePar& h = ParNamed(s.texture, "H_0");
    fraction.SetFixed(false);
    march.SetFixed(false);
    h.SetFixed(false);

    // A fixed seed makes the draws, and so the count towards the best, repeatable.
    SetRandomSeed(7);
    s.texture.StartOptimization(true, false);
    // K and L follow H: the direction moves as one vector.
    EXPECT_FALSE(ParNamed(s.texture, "K_0").IsFixed());
    EXPECT_FALSE(ParNamed(s.texture, "L_0").IsFixed());
    float x = 1, y = 1, z = 0;
    // Converts x, y and z in place. The axes differ, so the length that moves must preserve is the
    // orthonormal one, not that of (h k l).
    s.crystal->MillerToOrthonormal(x, y, z);
    const float norm = std::sqrt(x * x + y * y + z * z);

    // Best configuration far from the current one.
    fraction.SetValue(0.9f);
    march.SetValue(5);
    s.texture.MarkNewBestConfiguration();
    EXPECT_FLOAT_EQ(s.texture.GetTextureCost(), 0);
    fraction.SetValue(0.5f);
    march.SetValue(1);

    int towardsBest = 0;
    const int draws = 1000;
    for (int i = 0; i < draws; ++i) {
        fraction.SetValue(0.5f);
        // Fraction and March coefficient restart at the same point, so each draw tests a single
        // step. The direction is not restored, so a drift in its length would build up and show.
        march.SetValue(1);
        s.texture.ResetRandomMoveFlag();
        s.texture.ApplyRandomMove(1, gScattDataCorrRefParType);
        EXPECT_LE(std::fabs(s.texture.GetFraction(0) - 0.5f), 0.05f + 1e-6f);
        // The March coefficient moves by a factor: from 1 it stays between exp(-0.1) and exp(0.1).
        EXPECT_LE(std::fabs(std::log(s.texture.GetMarchCoeff(0))), 0.1f + 1e-5f);
        if (s.texture.GetFraction(0) > 0.5f) ++towardsBest;
        float hx = s.texture.GetH(0), hy = s.texture.GetK(0), hz = s.texture.GetL(0);
        s.crystal->MillerToOrthonormal(hx, hy, hz);
        EXPECT_NEAR(std::sqrt(hx * hx + hy * hy + hz * hz), norm, 1e-4f * norm);
    }
    // The best fraction is 0.9, so steps upwards must outnumber the others; an unbiased move would
    // give about half.
    EXPECT_GT(towardsBest, draws / 2);

    // A second call in the same trial does nothing; another type moves nothing.
    const float f = s.texture.GetFraction(0);
    s.texture.ApplyRandomMove(1, gScattDataCorrRefParType);
    EXPECT_EQ(s.texture.GetFraction(0), f);
    s.texture.ResetRandomMoveFlag();
    s.texture.ApplyRandomMove(1, gScattDataBackgroundRefParType);
    EXPECT_EQ(s.texture.GetFraction(0), f);
    s.texture.FinishOptimization();
}

TEST(Texture, CostMeasuresTheDistanceFromTheBestConfiguration)
{
    TextureSetup s(Cell(4, 4, 4), {{1, 0, 0}});
    s.AddPhase(0.54f, 1, 1, 0, 0);
    s.texture.StartOptimization(true, false);
    s.texture.MarkNewBestConfiguration();
    ParNamed(s.texture, "Fraction_0").SetValue(0.5f);
    // The fraction is 0.04 away from the best, which costs 1.
    EXPECT_NEAR(s.texture.GetTextureCost(), 1, 1e-3f);
    ParNamed(s.texture, "MarchCoeff_0").SetValue(10);
    // A March coefficient going from 1 to 10 is one decade, which adds (1 / 0.04)^2 = 625 to the 1
    // from the fraction.
    EXPECT_NEAR(s.texture.GetTextureCost(), 1 + 625, 0.1f);
    // Direction (1 0 0) -> (1 0.5 0) in a = 4 A: |delta| = 0.125 1/A, norm 0.25 1/A.
    ParNamed(s.texture, "K_0").SetValue(0.5f);
    // The direction adds 25 * 0.015625 / 0.25 = 1.56, so the total is about 627.56.
    EXPECT_NEAR(s.texture.GetTextureCost(), 626 + 25 * 0.125f * 0.125f / 0.25f, 0.1f);
    s.texture.FinishOptimization();
}
