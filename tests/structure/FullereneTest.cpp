// The fullerene-like scattering power: defaults, the shell factor
// N f_atom sin(x)/x, the factors it borrows from its atomic power, and what
// Init and Biso edits do to its clock and its atomic power.
#include "structure/ScatteringPowerFullerene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/RefinableObjClock.h"
#include "framework/RefinablePar.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/structure/FixedReflections.h"
#include "tests/support/ParNamed.h"

namespace Kestrix {
namespace {

using KestrixTest::FixedReflections;
using KestrixTest::ParNamed;

// Double precision, so that the expected values add next to no rounding error of their own to the
// float results.
constexpr double kPi = 3.14159265358979323846;

// The factor table leaves its fixed format on std::cout, as every listing
// does; later tests of this program must not inherit it.
class FullereneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before a test prints, and restored in TearDown, which gtest also runs after a
        // failed assertion.
        flags = std::cout.flags();
        precision = std::cout.precision();
    }
    void TearDown() override
    {
        std::cout.flags(flags);
        std::cout.precision(precision);
    }
    std::ios_base::fmtflags flags{};
    std::streamsize precision = 0;
};

TEST_F(FullereneTest, DefaultIsC60)
{
    // The constructor prints its message, so the capture has to start before the object is made.
    testing::internal::CaptureStdout();
    const ScatteringPowerFullerene c60;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("Creating scattering power for fullerene\n", 0), 0u) << out;

    EXPECT_EQ(c60.GetName(), "C60");
    EXPECT_EQ(c60.GetClassName(), "ScatteringPowerFullerene");
    EXPECT_EQ(c60.GetSymbol(), "C60");
    EXPECT_EQ(c60.GetAtomCount(), 60.0f);
    EXPECT_FLOAT_EQ(c60.GetRadius(), 3.56f);
    EXPECT_EQ(c60.GetBiso(), 1.0f);
    // 6 * 60: the atomic number of carbon times the number of atoms.
    EXPECT_EQ(c60.GetDynPopCorrIndex(), 360);
    EXPECT_EQ(c60.GetColourName(), "White");
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(c60.GetRGBColour()[i], 0.2f);

    const ScatteringPowerAtom& atom = c60.GetAtomScatteringPower();
    EXPECT_EQ(atom.GetName(), "C60_atom");
    EXPECT_EQ(atom.GetSymbol(), "C");
    EXPECT_EQ(atom.GetBiso(), 1.0f);

    // "Radius" then "NbAtom", both fixed and limited, of type "Scattering Power".
    ASSERT_EQ(c60.GetParCount(), 2);
    const struct {
        const char* name;
        float min, max;
    } pars[2] = {{"Radius", 3.0f, 5.0f}, {"NbAtom", 1.0f, 100.0f}};
    for (long i = 0; i < 2; ++i) {
        const RefinablePar& par = c60.GetPar(i);
        EXPECT_EQ(par.GetName(), pars[i].name);
        EXPECT_EQ(par.GetMin(), pars[i].min);
        EXPECT_EQ(par.GetMax(), pars[i].max);
        EXPECT_TRUE(par.IsFixed());
        EXPECT_TRUE(par.IsLimited());
        EXPECT_FLOAT_EQ(par.GetMoveStep(), 0.1f);
        EXPECT_EQ(par.GetType(), gScatteringPowerRefParType.Get());
    }
}

// Computes the expected factor from the atomic factor and the shell formula, then checks the
// printed table against the same results.
TEST_F(FullereneTest, ShellFactor)
{
    ScatteringPowerFullerene c60;
    // With this R the second value, s = 1 / (4R), makes x = 2 pi R s = pi / 2 for whatever radius
    // is set, so sin(x) / x is 2 / pi, about 0.637.
    const float r = c60.GetRadius();
    // s = 0 (sin x / x -> 1), 2 pi R s = pi/2 (ratio 2/pi), and two others.
    const std::vector<float> s = {0.0f, 1.0f / (4 * r), 0.1f, 0.37f};
    FixedReflections data(s);
    const QuorVector<float> atom = c60.GetAtomScatteringPower().GetScatteringFactor(data);

    // GetScatteringFactor prints its table while it computes, so the text is captured around the
    // call.
    testing::internal::CaptureStdout();
    const QuorVector<float> f = c60.GetScatteringFactor(data);
    const std::string table = testing::internal::GetCapturedStdout();

    ASSERT_EQ(f.size(), 4);
    EXPECT_NEAR(f(0), 60 * atom(0), 1e-3);
    EXPECT_NEAR(f(1) / (60 * atom(1)), 2 / kPi, 1e-6);
    // Starts at 2 because at s = 0 the formula would divide by zero; that limit is checked apart,
    // above.
    for (long i = 2; i < 4; ++i) {
        const double x = 2 * kPi * r * s[i];
        // The tolerance is tied to the factor at s = 0 because sin(x) / x passes through zero,
        // where a tolerance relative to the value itself would shrink to nothing.
        EXPECT_NEAR(f(i), 60 * atom(i) * std::sin(x) / x, 1e-4 * std::fabs(60 * atom(0))) << i;
    }

    // One line per reflection, then an empty line; each line ends with the result.
    std::istringstream lines(table);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u) << table;
    EXPECT_EQ(rows[4], "");
    // The columns are h, k, l, s, the atomic factor and the final factor. FixedReflections numbers
    // h from 1, hence i + 1.
    for (long i = 0; i < 4; ++i) {
        std::istringstream fields(rows[i]);
        float h, k, l, sv, fa, fr;
        ASSERT_TRUE(fields >> h >> k >> l >> sv >> fa >> fr) << rows[i];
        EXPECT_EQ(h, i + 1);
        EXPECT_NEAR(sv, s[i], 1e-4);
        EXPECT_NEAR(fa, atom(i), 1e-4);
        EXPECT_NEAR(fr, f(i), 1e-4);
    }

    // The atom count scales the factor.
    ParNamed(c60, "NbAtom").SetValue(30);
    testing::internal::CaptureStdout();
    const QuorVector<float> half = c60.GetScatteringFactor(data);
    testing::internal::GetCapturedStdout();
    for (long i = 0; i < 4; ++i) EXPECT_NEAR(half(i), f(i) / 2, 1e-4) << i;
}

TEST_F(FullereneTest, TemperatureAndResonantTermsComeFromTheAtomicPower)
{
    ScatteringPowerFullerene c60;
    FixedReflections data({0.0f, 0.2f, 0.5f});
    // Set before the resonant terms are read, since these depend on the wavelength.
    data.radiation.SetWavelength(1.54056f);
    ScatteringPowerAtom& atom = c60.GetAtomScatteringPower();
    // Changed on the atomic power alone. The temperature factor then follows 2.5 while the
    // fullerene's own Biso stays 1.0, which tells the two apart.
    ParNamed(atom, "Biso").SetValue(2.5f);
    const QuorVector<float> t = c60.GetTemperatureFactor(data);
    ASSERT_EQ(t.size(), 3);
    // exp(-B s^2) with B = 2.5 and s = 0.5 gives exp(-0.625), about 0.535.
    EXPECT_NEAR(t(2), std::exp(-2.5 * 0.25), 1e-6);
    EXPECT_EQ(c60.GetBiso(), 1.0f);

    EXPECT_NEAR(c60.GetResonantTermReal(data)(0, 0), 60 * atom.GetResonantTermReal(data)(0, 0), 1e-4);
    EXPECT_NEAR(c60.GetResonantTermImag(data)(0, 0), 60 * atom.GetResonantTermImag(data)(0, 0), 1e-4);
    // Without this, the check of the imaginary part would also hold if both sides were zero.
    EXPECT_NE(c60.GetResonantTermImag(data)(0, 0), 0.0f);

    // Neutrons: the shell term multiplies the scattering length.
    data.radiation.SetRadiationType(0);
    // The value at the first reflection serves for s = 0.2 too, because a neutron scattering
    // length does not vary with s.
    const float b = atom.GetScatteringFactor(data)(0);
    testing::internal::CaptureStdout();
    const QuorVector<float> f = c60.GetScatteringFactor(data);
    testing::internal::GetCapturedStdout();
    const double x = 2 * kPi * c60.GetRadius() * 0.2;
    EXPECT_NEAR(f(0), 60 * b, 1e-4);
    EXPECT_NEAR(f(1), 60 * b * std::sin(x) / x, 1e-4);
}

// A calculation compares its saved clock with the power's to decide whether its factors are stale,
// so an edit to the inner atomic power has to move the outer clock as well.
TEST_F(FullereneTest, EditsTickTheFullereneClock)
{
    ScatteringPowerFullerene c60;
    // What a structure-factor calculation keeps from its last look at the power.
    RefinableObjClock seen = c60.GetClock();

    ParNamed(c60.GetAtomScatteringPower(), "Biso").SetValue(2.0f);
    EXPECT_TRUE(c60.GetClock() > seen) << "a new Biso of the shell atoms must make the factors stale";
    // Renewed after each edit; otherwise the tick of an earlier edit would satisfy the next check.
    seen = c60.GetClock();

    ParNamed(c60, "Radius").SetValue(4.0f);
    EXPECT_TRUE(c60.GetClock() > seen);
    seen = c60.GetClock();

    c60.Init("C60", 60, 3.56f, 1.0f, "C");
    EXPECT_TRUE(c60.GetClock() > seen);
    // The new atomic power's Biso is watched as well.
    seen = c60.GetClock();
    // Init has put a new atomic power in place, so this passes only if its clock was linked to the
    // fullerene's again.
    ParNamed(c60.GetAtomScatteringPower(), "Biso").SetValue(3.0f);
    EXPECT_TRUE(c60.GetClock() > seen);
}

TEST_F(FullereneTest, InitReplacesTheAtomicPower)
{
    ScatteringPowerFullerene shell;
    // Kept for comparing addresses only; after Init the object behind it is gone and must not be
    // read.
    const ScatteringPowerAtom* before = &shell.GetAtomScatteringPower();
    const long atomPowers = gScatteringPowerAtomRegistry.GetCount();
    const int nextIndex = gNextScatteringPowerId;

    shell.Init("C70", 70, 4.0f, 0.5f, "C");
    EXPECT_NE(&shell.GetAtomScatteringPower(), before);
    // One new index per Init: the replacement atomic power takes it, while the fullerene itself is
    // not numbered again.
    EXPECT_EQ(gNextScatteringPowerId, nextIndex + 1);
    // The old atomic power is gone, the new one registered in its place.
    EXPECT_EQ(gScatteringPowerAtomRegistry.GetCount(), atomPowers);
    EXPECT_EQ(shell.GetName(), "C70");
    EXPECT_EQ(shell.GetAtomScatteringPower().GetName(), "C70_atom");
    EXPECT_EQ(shell.GetAtomScatteringPower().GetBiso(), 0.5f);
    // 6 * 70 for a shell of carbon; with iron further down it is 26 * 60 = 1560.
    EXPECT_EQ(shell.GetDynPopCorrIndex(), 420);
    // The parameter list of the first Init stays, bound to the same members.
    ASSERT_EQ(shell.GetParCount(), 2);
    EXPECT_FLOAT_EQ(ParNamed(shell, "Radius").GetValue(), 4.0f);
    EXPECT_FLOAT_EQ(ParNamed(shell, "NbAtom").GetValue(), 70.0f);

    shell.Init("Fe60", 60, 3.5f, 1.0f, "Fe");
    EXPECT_EQ(shell.GetDynPopCorrIndex(), 26 * 60);
    EXPECT_EQ(shell.GetAtomScatteringPower().GetSymbol(), "Fe");
}

// The symbol has to be checked before something is assigned or replaced, so that a refused Init
// leaves the old shell fully usable.
TEST_F(FullereneTest, UnknownSymbolIsRefusedAndNothingChanges)
{
    ScatteringPowerFullerene shell;
    const ScatteringPowerAtom* atom = &shell.GetAtomScatteringPower();
    const int nextIndex = gNextScatteringPowerId;
    const long atomPowers = gScatteringPowerAtomRegistry.GetCount();
    try {
        // Name, count and radius all differ from the current ones, so a value stored before the
        // symbol was refused would show below.
        shell.Init("Bad", 20, 4.5f, 2.0f, "Qq");
        ADD_FAILURE() << "symbol accepted";
    } catch (const KestrixException& e) {
        EXPECT_NE(e.GetMessage().find("\"Qq\""), std::string::npos) << e.GetMessage();
    }
    EXPECT_EQ(&shell.GetAtomScatteringPower(), atom);
    EXPECT_EQ(shell.GetName(), "C60");
    EXPECT_EQ(shell.GetAtomCount(), 60.0f);
    EXPECT_FLOAT_EQ(shell.GetRadius(), 3.56f);
    EXPECT_EQ(shell.GetDynPopCorrIndex(), 360);
    // A failed attempt must use up neither an index nor a place in the registry.
    EXPECT_EQ(gNextScatteringPowerId, nextIndex);
    EXPECT_EQ(gScatteringPowerAtomRegistry.GetCount(), atomPowers);
}

TEST_F(FullereneTest, WindowThroughItsHook)
{
    ScatteringPowerFullerene c60;
    // With no hook set there is nothing that could make a window, and WXCreate throws instead of
    // returning null.
    EXPECT_THROW(c60.WXCreate(nullptr), KestrixException);
    ScatteringPowerFullerene* shown = nullptr;
    FullereneWindowHooks hooks;
    // Returns the power's own address dressed up as a window. It is good for comparing pointers
    // but must not be used as a window object.
    hooks.createScatteringPowerFullereneWindow = [&](wxWindow*, ScatteringPowerFullerene* p) {
        shown = p;
        return reinterpret_cast<WXRefinableObj*>(p);
    };
    const FullereneWindowHooks previous = SetFullereneWindowHooks(hooks);
    EXPECT_EQ(c60.WXCreate(nullptr), reinterpret_cast<WXRefinableObj*>(&c60));
    EXPECT_EQ(shown, &c60);
    EXPECT_EQ(c60.WXGetWindow(), reinterpret_cast<WXRefinableObj*>(&c60));
    // Makes the power let go of the pretend window before the hooks are put back and the power is
    // destroyed.
    c60.WXDetach();
    SetFullereneWindowHooks(previous);
}

} // namespace
} // namespace Kestrix
