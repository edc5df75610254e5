// Data objects outlive the crystal or pattern they use without touching it
// again: the crystal's destruction tells them, and their costs report it.
#include <gtest/gtest.h>

#include <memory>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "framework/KestrixException.h"
#include "tests/diffraction/PowderPhaseTestSupport.h"
#include "tests/diffraction/SingleCrystalTestSupport.h"
#include "tests/support/CoutCapture.h"

namespace KestrixTest {
namespace {

TEST(DestructionOrder, SingleCrystalDataForgetsADeletedCrystal)
{
    std::unique_ptr<Crystal> crystal = OneAtomCubic(5);
    auto data = std::make_unique<DiffractionDataSingleCrystal>(*crystal);
    data->SetWavelength(1.0f);
    SetObserved(*data, {{1, 0, 0}, {1, 1, 0}}, {10, 20}, {1, 1});
    const float before = data->GetCostFunctionValue(0);
    EXPECT_GE(before, 0);
    const long subObjects = data->GetSubObjects().GetCount();
    EXPECT_GE(data->GetSubObjects().Find(crystal.get()), 0);

    crystal.reset();
    EXPECT_FALSE(data->HasCrystal());
    EXPECT_EQ(data->GetSubObjects().GetCount(), subObjects - 1);
    {
        CoutCapture quiet;
        EXPECT_THROW(data->GetCostFunctionValue(0), KestrixException);
    }
    EXPECT_EQ(data->GetReflectionCount(), 2);
    // Another crystal makes it usable again.
    std::unique_ptr<Crystal> other = OneAtomCubic(5);
    data->SetCrystal(*other);
    EXPECT_FLOAT_EQ(data->GetCostFunctionValue(0), before);
    data.reset(); // leaves the new crystal's clients
    EXPECT_NO_THROW(other.reset());
}

TEST(DestructionOrder, APowderPhaseForgetsADeletedCrystal)
{
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 1000);
    s.pattern->Prepare();
    EXPECT_GT(s.phase->GetReflectionCount(), 0);
    const long subObjects = s.phase->GetSubObjects().GetCount();

    s.crystal.reset();
    EXPECT_FALSE(s.phase->HasCrystal());
    EXPECT_EQ(s.phase->GetSubObjects().GetCount(), subObjects - 1);
    {
        CoutCapture quiet;
        EXPECT_THROW(s.pattern->Prepare(), KestrixException);
    }
    std::unique_ptr<Crystal> other = OneAtomCubic(6);
    s.phase->SetCrystal(*other);
    s.pattern->Prepare();
    EXPECT_GT(s.phase->GetReflectionCount(), 0);
    s.pattern.reset();
}

TEST(DestructionOrder, ACopyOfAPhaseForgetsTheOriginalsDeletedPattern)
{
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 1000);
    std::unique_ptr<PowderPatternDiffraction> copy(s.phase->Clone());
    EXPECT_EQ(&copy->GetRadiation(), &s.pattern->GetRadiation());

    s.pattern.reset();
    {
        CoutCapture quiet;
        EXPECT_THROW(copy->GetRadiation(), KestrixException);
    }
    // Joining a pattern gives it that pattern's radiation; the copy that
    // joined no longer hears from the original's pattern.
    PowderPattern other;
    PowderPatternDiffraction* joined = copy.release();
    other.AddComponent(*joined);
    EXPECT_EQ(&joined->GetRadiation(), &other.GetRadiation());

    PhaseSetup t(OneAtomCubic(5), 10, 0.02f, 1000);
    std::unique_ptr<PowderPatternDiffraction> second(t.phase->Clone());
    second.reset();   // leaves the pattern's clients
    t.pattern.reset(); // so the pattern tells no one
}

RefinablePar* ParNamed(RefinableObj& obj, const std::string& name)
{
    for (long i = 0; i < obj.GetParCount(); ++i)
        if (obj.GetPar(i).GetName() == name) return &obj.GetPar(i);
    return nullptr;
}

TEST(DestructionOrder, AComponentDeletedDirectlyLeavesItsPatternWithTheOtherScalesInPlace)
{
    PhaseSetup s(OneAtomCubic(5), 10, 0.02f, 1000);
    auto* background = new PowderPatternBackground;
    s.pattern->AddComponent(*background);
    auto* second = new TestPowderPhase;
    second->SetName("second");
    second->SetCrystal(*s.crystal);
    s.pattern->AddComponent(*second);
    ASSERT_NE(ParNamed(*s.pattern, "Scale_phase"), nullptr);
    ParNamed(*s.pattern, "Scale_phase")->SetValue(2);
    ParNamed(*s.pattern, "Scale_second")->SetValue(5);

    const RefinableObj* deleted = s.phase;
    delete s.phase;
    ASSERT_EQ(s.pattern->GetComponentCount(), 2);
    EXPECT_EQ(&s.pattern->GetComponent(0), background);
    EXPECT_EQ(&s.pattern->GetComponent(1), second);
    EXPECT_LT(s.pattern->GetSubObjects().Find(deleted), 0);
    EXPECT_EQ(ParNamed(*s.pattern, "Scale_phase"), nullptr);
    // The second phase's scale moved with it to its new index.
    RefinablePar* scale = ParNamed(*s.pattern, "Scale_second");
    ASSERT_NE(scale, nullptr);
    EXPECT_FLOAT_EQ(s.pattern->GetScaleFactor(1), 5);
    scale->SetValue(7);
    EXPECT_FLOAT_EQ(s.pattern->GetScaleFactor(1), 7);
    s.pattern->Prepare();
    EXPECT_EQ(s.pattern->GetCalculatedPattern().size(), 1000);

    delete background; // not scalable: the later scale moves down again
    ASSERT_EQ(s.pattern->GetComponentCount(), 1);
    EXPECT_FLOAT_EQ(s.pattern->GetScaleFactor(0), 7);
    scale->SetValue(3);
    EXPECT_FLOAT_EQ(s.pattern->GetScaleFactor(0), 3);
    s.pattern.reset(); // deletes only the component it still holds
}

} // namespace
} // namespace KestrixTest
