/*
 * Checks how a ScatteringData object builds, sorts, trims and evaluates its list of reflections.
 * Typically a test makes a crystal, sets the wavelength, attaches the crystal, and then either
 * generates the list with GenHKLFullSpace or puts in a known one with SetReflections. Counts and
 * positions are compared with values worked out by hand from sin(theta)/lambda = 1/(2d). The
 * crystal lists the data object as a client, so the order in which the two are destroyed matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <tuple>

#include "tests/diffraction/DiffractionTestSupport.h"

using namespace KestrixTest;

namespace {

using Hkl = std::tuple<int, int, int>;

// The cast back to int is exact for whole indices, and tuples can be compared and kept in a set.
Hkl ReflectionAt(const ScatteringData& data, int i)
{
    return Hkl(static_cast<int>(data.GetH()(i)), static_cast<int>(data.GetK()(i)), static_cast<int>(data.GetL()(i)));
}

// Equal triples collapse in the set, so a set as large as the list proves that the list has no
// duplicates.
std::set<Hkl> ReflectionSet(const ScatteringData& data)
{
    std::set<Hkl> all;
    for (int i = 0; i < data.GetReflectionCount(); ++i) all.insert(ReflectionAt(data, i));
    return all;
}

// Equal neighbours are allowed, since equivalent reflections share one value. A failed assertion
// leaves only this helper; the calling test goes on.
void ExpectSortedBySinThetaOverLambda(const ScatteringData& data)
{
    const QuorVector<float>& s = data.GetSinThetaOverLambda();
    for (int i = 1; i < data.GetReflectionCount(); ++i) ASSERT_LE(s(i - 1), s(i)) << i;
}

// Exposes the crystal's client registry.
class ClientCrystal : public Crystal {
public:
    // Compares addresses, so two objects of equal content are not confused.
    bool HasClient(const RefinableObj& obj) const
    {
        for (long i = 0; i < mClientRegistry.GetCount(); ++i) {
            if (&mClientRegistry.GetByIndex(i) == &obj) return true;
        }
        return false;
    }
    long ClientCount() const { return mClientRegistry.GetCount(); }
};

bool HasSubObject(const RefinableObj& owner, const RefinableObj& obj)
{
    for (long i = 0; i < owner.GetSubObjects().GetCount(); ++i) {
        if (&owner.GetSubObjects().GetByIndex(i) == &obj) return true;
    }
    return false;
}

} // namespace

TEST(ReflectionList, FullSpaceOfCubicP1CellIsCutAtTheMaximumAngle)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelength(1.5418f);
    data.SetCrystal(*crystal);
    UserMessageCapture messages;
    // sin(0.2) / 1.5418 = 0.1289, and here sin(theta)/lambda is sqrt(n) / 20 with n = h^2 + k^2 +
    // l^2, so n must stay below 6.64. The counts for n = 1 to 6 are 6, 12, 8, 6, 24 and 24,
    // together 80.
    data.GenHKLFullSpace(0.2f, false);

    // nH = nK = nL = 3 (343 triples); kept: 1 <= h^2 + k^2 + l^2 <= 6.
    EXPECT_EQ(data.GetReflectionCount(), 80);
    const std::set<Hkl> all = ReflectionSet(data);
    EXPECT_EQ(all.size(), 80u);
    EXPECT_TRUE(all.count(Hkl(2, 1, 1)));
    EXPECT_TRUE(all.count(Hkl(-2, -1, -1)));
    // n = 8 is past the cut, although each index lies within the generated box.
    EXPECT_FALSE(all.count(Hkl(2, 2, 0)));
    EXPECT_FALSE(all.count(Hkl(0, 0, 0)));
    ExpectSortedBySinThetaOverLambda(data);
    for (int i = 0; i < data.GetReflectionCount(); ++i) {
        const float h = data.GetH()(i), k = data.GetK()(i), l = data.GetL()(i);
        EXPECT_NEAR(data.GetSinThetaOverLambda()(i), std::sqrt(h * h + k * k + l * l) / 20.0f, 1e-6f);
        EXPECT_EQ(data.GetMultiplicity()(i), 1);
    }
    ASSERT_EQ(messages.Messages().size(), 2u);
    EXPECT_EQ(messages.Messages()[0], "Generating Full HKL list...");
    EXPECT_EQ(messages.Messages()[1], "Generating Full HKL list...Done (kept 80 reflections)");
}

TEST(ReflectionList, BodyCentredCubicMergesEquivalentsWithTheirMultiplicities)
{
    auto crystal = MakeCrystal(3, 3, 3, 90, 90, 90, "I m -3 m", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelengthByName("CuA1");
    data.SetCrystal(*crystal);
    // sin(60 degrees) / 1.54056 = 0.562 and sin(theta)/lambda = sqrt(n) / 6 allow n up to 11. Body
    // centring leaves only even h + k + l, hence n = 2, 4, 6, 8 and 10.
    data.GenHKLFullSpace(60.0f * 0.017453292519943295f, true);

    const Hkl expected[] = {Hkl(1, 1, 0), Hkl(2, 0, 0), Hkl(2, 1, 1), Hkl(2, 2, 0), Hkl(3, 1, 0)};
    // The distinct orders and signs of each triple: (3 1 0) has 6 orders times 4 sign choices =
    // 24, (2 0 0) has 3 places times 2 signs = 6.
    const int multiplicity[] = {12, 6, 24, 12, 24};
    ASSERT_EQ(data.GetReflectionCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(ReflectionAt(data, i), expected[i]) << i;
        EXPECT_EQ(data.GetMultiplicity()(i), multiplicity[i]) << i;
    }
}

TEST(ReflectionList, MergingInP1FollowsTheIgnoreImaginaryFlag)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelength(1.5418f);
    data.SetCrystal(*crystal);

    // Friedel mates stay apart while the imaginary part counts; the last
    // reflection of the list forms a group of its own.
    data.GenHKLFullSpace(0.2f, true);
    // P1 has no symmetry that would join reflections, so merging leaves all 80 as they are.
    ASSERT_EQ(data.GetReflectionCount(), 80);
    for (int i = 0; i < 80; ++i) EXPECT_EQ(data.GetMultiplicity()(i), 1);

    // Without the imaginary part (h k l) and (-h -k -l) have equal intensity and can be merged: 80
    // reflections become 40 pairs.
    data.SetIgnoreImagScattFact(true);
    data.GenHKLFullSpace(0.2f, true);
    ASSERT_EQ(data.GetReflectionCount(), 40);
    const std::set<Hkl> all = ReflectionSet(data);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(data.GetMultiplicity()(i), 2);
    // The member with more positive indices represents the pair; at equal
    // scores the larger H, then K, then L.
    EXPECT_TRUE(all.count(Hkl(1, 0, 0)));
    EXPECT_FALSE(all.count(Hkl(-1, 0, 0)));
    // Each mate has one positive index, so the larger H decides.
    EXPECT_TRUE(all.count(Hkl(1, -1, 0)));
    EXPECT_FALSE(all.count(Hkl(-1, 1, 0)));
    // The scores are equal again and H is 0 in both mates, so K decides.
    EXPECT_TRUE(all.count(Hkl(0, 1, -1)));
    EXPECT_TRUE(all.count(Hkl(2, 1, 1)));
    EXPECT_TRUE(all.count(Hkl(1, -2, 1)));
    ExpectSortedBySinThetaOverLambda(data);
}

TEST(ReflectionList, RepresentativeOfEqualScoresIsTheLargestH)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P m -3 m", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelength(1.0f);
    data.SetCrystal(*crystal);
    // sin(0.06) = 0.05996 lies between 0.05 for (1 0 0) and 0.0707 for (1 1 0), so only the six
    // axial reflections are generated, and they merge into one.
    data.GenHKLFullSpace(0.06f, true);
    ASSERT_GE(data.GetReflectionCount(), 1);
    EXPECT_EQ(ReflectionAt(data, 0), Hkl(1, 0, 0));
    EXPECT_EQ(data.GetMultiplicity()(0), 6);
}

TEST(ReflectionList, GenerationRemovesSystematicAbsences)
{
    // In this group (0 k 0) needs even k because of the screw axis and (h 0 l) needs even l
    // because of the glide plane; (1 1 1) falls under neither condition.
    auto crystal = MakeCrystal(6, 7, 8, 90, 100, 90, "P 21/c", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelength(1.0f);
    data.SetCrystal(*crystal);
    data.GenHKLFullSpace(0.5f, false);
    const std::set<Hkl> all = ReflectionSet(data);
    EXPECT_FALSE(all.count(Hkl(0, 1, 0)));
    EXPECT_TRUE(all.count(Hkl(0, 2, 0)));
    EXPECT_FALSE(all.count(Hkl(1, 0, 1)));
    EXPECT_TRUE(all.count(Hkl(2, 0, 2)));
    EXPECT_TRUE(all.count(Hkl(1, 1, 1)));

    // A hand-made list in known order, since the returned positions refer to the list before
    // removal.
    SetReflections(data, {{0, 1, 0}, {0, 2, 0}, {1, 0, 1}, {2, 0, 2}, {1, 1, 1}});
    const QuorVector<long> kept = data.RemoveExtinctReflections();
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept(0), 1);
    EXPECT_EQ(kept(1), 3);
    EXPECT_EQ(kept(2), 4);
    EXPECT_EQ(data.GetReflectionCount(), 3);
    EXPECT_EQ(ReflectionAt(data, 1), Hkl(2, 0, 2));
}

TEST(ReflectionList, GenerationFailuresLeaveTheListAsItWas)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelength(1.0f);
    data.SetCrystal(*crystal);
    SetReflections(data, {{1, 0, 0}, {0, 1, 0}});

    data.GetRadiation().SetWavelength(0.005f);
    EXPECT_THROW(data.GenHKLFullSpace(0.5f, false), KestrixException);
    EXPECT_EQ(data.GetReflectionCount(), 2);

    // More index triples than a list can hold.
    auto huge = MakeCrystal(100, 100, 100, 90, 90, 90, "P1", {});
    data.SetCrystal(*huge);
    // Indices run to 2 * 100 * sin(1.5) / 0.02, about 9975 either way, which makes some 8e12
    // triples.
    data.GetRadiation().SetWavelength(0.02f);
    EXPECT_THROW(data.GenHKLFullSpace(1.5f, false), KestrixException);
    EXPECT_EQ(data.GetReflectionCount(), 2);
    // Locals are destroyed in reverse order of declaration: `huge` goes before `data`, `crystal`
    // after it.
    data.SetCrystal(*crystal); // leaves `huge` before it goes

    TestScatteringData noCrystal;
    SetReflections(noCrystal, {{1, 0, 0}});
    EXPECT_THROW(noCrystal.GenHKLFullSpace(0.5f, false), KestrixException);
    EXPECT_EQ(noCrystal.GetReflectionCount(), 1);
}

TEST(ReflectionList, NoPositiveMaximumAngleGivesAnEmptyList)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelength(1.0f);
    data.SetCrystal(*crystal);
    SetReflections(data, {{1, 0, 0}});
    // Here zero or less means that nothing qualifies, whereas a negative angle given to
    // SortReflections means no cut at all.
    for (float maxTheta : {0.0f, -0.3f}) {
        UserMessageCapture messages;
        data.GenHKLFullSpace(maxTheta, true);
        EXPECT_EQ(data.GetReflectionCount(), 0) << maxTheta;
        EXPECT_EQ(data.GetMultiplicity().size(), 0) << maxTheta;
        EXPECT_EQ(messages.Messages().back(), "Generating Full HKL list...Done (kept 0 reflections)");
    }
    // An angle so small that nothing remains is no error either.
    data.GenHKLFullSpace(1e-4f, true);
    EXPECT_EQ(data.GetReflectionCount(), 0);
}

TEST(ReflectionList, SortDropsOriginKeepsEverythingElseWithoutAngle)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelength(1.0f);
    data.SetCrystal(*crystal);
    SetReflections(data, {{3, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 2, 0}});
    // Ten times the one non-zero index of each reflection, so that a value separated from its
    // reflection is recognised.
    QuorVector<int> multiplicity(4);
    multiplicity(0) = 30;
    multiplicity(1) = 0;
    multiplicity(2) = 10;
    multiplicity(3) = 20;
    data.SetMultiplicity(multiplicity);

    const QuorVector<long> index = data.SortReflections(-1.0f);
    ASSERT_EQ(data.GetReflectionCount(), 3);
    EXPECT_EQ(ReflectionAt(data, 0), Hkl(1, 0, 0));
    EXPECT_EQ(ReflectionAt(data, 1), Hkl(0, 2, 0));
    EXPECT_EQ(ReflectionAt(data, 2), Hkl(3, 0, 0));
    // Multiplicities stay with their reflections.
    EXPECT_EQ(data.GetMultiplicity()(0), 10);
    EXPECT_EQ(data.GetMultiplicity()(1), 20);
    EXPECT_EQ(data.GetMultiplicity()(2), 30);
    // The old permutation, the dropped (0 0 0) at its head.
    ASSERT_EQ(index.size(), 4);
    // sin(theta)/lambda is 0.15, 0, 0.05 and 0.1 in the old order, so sorting takes positions 1,
    // 2, 3, 0. With the origin dropped, new reflection i came from old position index(i + 1).
    EXPECT_EQ(index(0), 1);
    EXPECT_EQ(index(1), 2);
    EXPECT_EQ(index(2), 3);
    EXPECT_EQ(index(3), 0);

    // With an angle: only sin(theta)/lambda strictly below sin(maxTheta)/lambda.
    const QuorVector<long> cut = data.SortReflections(std::asin(0.12f));
    // At wavelength 1 the cut is 0.12: 0.05 and 0.1 stay, 0.15 goes.
    EXPECT_EQ(data.GetReflectionCount(), 2);
    EXPECT_EQ(cut.size(), 2);
    EXPECT_EQ(data.GetMultiplicity().size(), 2);

    // A list of nothing but (0 0 0) becomes empty.
    SetReflections(data, {{0, 0, 0}});
    data.SortReflections(-1.0f);
    EXPECT_EQ(data.GetReflectionCount(), 0);
}

TEST(ReflectionList, ActiveReflectionsStopAtTheFirstBeyondTheMaximum)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelength(1.0f);
    data.SetCrystal(*crystal);
    SetReflections(data, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    EXPECT_EQ(data.CountActiveReflections(), 3);

    const RefinableObjClock before = data.GetClockNbReflUsed();
    // Uses the stored value itself, so that rounding cannot blur the comparison at the limit.
    data.SetMaxSinThetaOvLambda(data.GetSinThetaOverLambda()(1));
    // Setting the limit does not tick the clock yet; the next count does, because its result
    // changes from 3 to 2. A repeated count with the same result leaves the clock alone.
    EXPECT_FALSE(data.GetClockNbReflUsed() > before);
    // A reflection exactly at the maximum is kept.
    EXPECT_EQ(data.CountActiveReflections(), 2);
    EXPECT_TRUE(data.GetClockNbReflUsed() > before);
    const RefinableObjClock after = data.GetClockNbReflUsed();
    EXPECT_EQ(data.CountActiveReflections(), 2);
    EXPECT_FALSE(data.GetClockNbReflUsed() > after);
}

TEST(ReflectionList, GeometryOfTheReflections)
{
    auto crystal = MakeCrystal(5, 6, 7, 90, 90, 90, "P1", {});
    TestScatteringData data;
    data.GetRadiation().SetWavelength(2.0f);
    data.SetCrystal(*crystal);
    // (10 0 0) on an axis of 5 has sin(theta)/lambda = 1, which times the wavelength 2 gives an
    // impossible sine of 2.
    SetReflections(data, {{1, 2, 3}, {10, 0, 0}});
    EXPECT_NEAR(data.GetReflX()(0), 1.0f / 5, 1e-6f);
    EXPECT_NEAR(data.GetReflY()(0), 2.0f / 6, 1e-6f);
    EXPECT_NEAR(data.GetReflZ()(0), 3.0f / 7, 1e-6f);
    // Half the length of the reciprocal vector (1/5, 2/6, 3/7): 0.2893, so sin(theta) = 0.5786.
    const float s = 0.5f * std::sqrt(0.04f + 1.0f / 9 + 9.0f / 49);
    EXPECT_NEAR(data.GetSinThetaOverLambda()(0), s, 1e-6f);
    EXPECT_NEAR(data.GetTheta()(0), std::asin(s * 2.0f), 1e-6f);
    // sin(theta) beyond 1: theta = pi.
    EXPECT_FLOAT_EQ(data.GetTheta()(1), 3.1415927f);

    SetReflections(data, {{1, 0, 0}});
    EXPECT_EQ(data.GetReflectionCount(), 1);
    // Arrays of unequal length are refused, and the list already held stays in place.
    QuorVector<float> h(2), k(1), l(1);
    EXPECT_THROW(data.SetHKL(h, k, l), KestrixException);
    EXPECT_EQ(data.GetReflectionCount(), 1);
}

TEST(ReflectionList, PositionsFollowTheLatticeConstraintOption)
{
    // P 21/c with all angles 95 degrees: alpha and gamma are held at 90
    // degrees only while the constraint is on.
    auto crystal = MakeCrystal(5, 6, 7, 95, 95, 95, "P 21/c", {});
    auto free = MakeCrystal(5, 6, 7, 95, 95, 95, "P1", {});
    auto constrained = MakeCrystal(5, 6, 7, 90, 95, 90, "P1", {});
    // Each triple has at least two non-zero indices, which brings the angles between the axes into
    // play.
    const std::vector<std::vector<int>> hkl = {{1, 1, 0}, {0, 1, 1}, {1, 2, 3}};
    TestScatteringData data, freeData, constrainedData;
    for (auto [d, c] : {std::pair<TestScatteringData*, Crystal*>{&data, crystal.get()}, {&freeData, free.get()},
                        {&constrainedData, constrained.get()}}) {
        d->GetRadiation().SetWavelength(1.5f);
        d->SetCrystal(*c);
        SetReflections(*d, hkl);
    }
    // Choice 1 must agree with the free cell, choice 0 with the constrained one.
    for (int choice : {1, 0}) {
        SCOPED_TRACE(choice);
        const TestScatteringData& reference = choice == 1 ? freeData : constrainedData;
        // Nothing but the option changes between the passes, so the positions have to be
        // recalculated on that account alone.
        crystal->GetOption(1L).SetChoice(choice);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(data.GetSinThetaOverLambda()(i), reference.GetSinThetaOverLambda()(i), 1e-6f) << i;
            EXPECT_NEAR(data.GetReflX()(i), reference.GetReflX()(i), 1e-6f) << i;
            EXPECT_NEAR(data.GetReflY()(i), reference.GetReflY()(i), 1e-6f) << i;
        }
    }
    // The two references must really differ, or the comparisons above would pass whatever the
    // option did.
    EXPECT_GT(std::fabs(freeData.GetSinThetaOverLambda()(0) - constrainedData.GetSinThetaOverLambda()(0)), 1e-3f);
}

TEST(ReflectionList, MissingCrystalOrReflectionsAreReported)
{
    // Reflections without a crystal have no cell to be computed from; the second object below has
    // the opposite lack.
    TestScatteringData data;
    SetReflections(data, {{1, 0, 0}});
    EXPECT_THROW(data.GetSinThetaOverLambda(), KestrixException);
    EXPECT_THROW(data.GetStructureFactorSq(), KestrixException);
    EXPECT_THROW(data.GetCrystal(), KestrixException);
    EXPECT_FALSE(data.HasCrystal());

    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {});
    TestScatteringData empty;
    empty.SetCrystal(*crystal);
    EXPECT_THROW(empty.GetSinThetaOverLambda(), KestrixException);
}

TEST(ReflectionList, SetCrystalWithdrawsFromThePreviousCrystal)
{
    ClientCrystal first, second;
    first.Init(10, 10, 10, 1.5707964f, 1.5707964f, 1.5707964f, "P1", "first");
    second.Init(5, 5, 5, 1.5707964f, 1.5707964f, 1.5707964f, "P1", "second");
    {
        // Lives in an inner block so that the effect of its destruction can be checked on the two
        // crystals, which outlive it.
        TestScatteringData data;
        data.GetRadiation().SetWavelength(1.0f);
        SetReflections(data, {{1, 0, 0}});
        data.SetCrystal(first);
        EXPECT_TRUE(first.HasClient(data));
        EXPECT_TRUE(HasSubObject(data, first));
        // 1 / (2 * 10); with the second crystal it becomes 1 / (2 * 5) = 0.1.
        EXPECT_NEAR(data.GetSinThetaOverLambda()(0), 0.05f, 1e-6f);

        // The second crystal's cell is older than the first result: it is
        // nevertheless the one used from now on.
        data.SetCrystal(second);
        EXPECT_FALSE(first.HasClient(data));
        EXPECT_FALSE(HasSubObject(data, first));
        EXPECT_TRUE(second.HasClient(data));
        EXPECT_TRUE(HasSubObject(data, second));
        EXPECT_EQ(&data.GetCrystal(), &second);
        EXPECT_NEAR(data.GetSinThetaOverLambda()(0), 0.1f, 1e-6f);

        // Setting the same crystal again must not lose the registration.
        data.SetCrystal(second);
        EXPECT_TRUE(second.HasClient(data));
    }
    // The destroyed data object left its crystal's clients.
    EXPECT_EQ(second.ClientCount(), 0);
    EXPECT_EQ(first.ClientCount(), 0);
}

TEST(ReflectionList, PrintStructureFactorsListsEveryReflection)
{
    auto crystal = MakeCrystal(10, 10, 10, 90, 90, 90, "P1", {{"D1", "D", 0, 0, 0, 1.0f}});
    TestScatteringData data;
    data.GetRadiation().SetRadiationType(0);
    data.GetRadiation().SetWavelength(1.0f);
    data.SetCrystal(*crystal);
    SetReflections(data, {{1, 0, 0}, {0, -2, 0}});
    std::ostringstream os;
    data.PrintStructureFactors(os);
    std::istringstream lines(os.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, " Number of reflections:2");
    std::getline(lines, line);
    EXPECT_EQ(line, "       H        K        L     F(hkl)^2     Re(F)         Im(F)        Theta       1/2d");
    std::getline(lines, line);
    // The indices are compared as text to fix the column widths; the numbers are parsed and
    // compared with a tolerance.
    EXPECT_EQ(line.substr(0, 27), "       1        0        0 ");
    std::istringstream row(line);
    float h, k, l, f2, re, im, theta, s;
    row >> h >> k >> l >> f2 >> re >> im >> theta >> s;
    // An atom at the origin adds no phase, so F is real: the deuterium scattering length 6.671
    // damped by exp(-B s^2) with B = 1 and s = 0.05 gives 6.6543.
    EXPECT_NEAR(re, 6.6543, 1e-4);
    EXPECT_NEAR(f2, 6.654343f * 6.654343f, 1e-3);
    EXPECT_NEAR(theta, std::asin(0.05) * 57.29578, 1e-4);
    EXPECT_NEAR(s, 0.05, 1e-4);
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, 27), "       0       -2        0 ");
    EXPECT_FALSE(std::getline(lines, line));
}
