// The optimiser's element "GlobalOptimObj".
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "optimisation/MonteCarloObj.h"
#include "structure/Crystal.h"
#include "tests/persistence/PersistenceTestSupport.h"

namespace KestrixTest {
namespace {

using OptimizerXML = WorkingSetTest;

// Checks how an optimiser writes its settings, refined objects and cost functions, and how it
// reads them back. Objects are stored by type and name only, so each test first creates the
// crystals that the text refers to. The crystals are left for TearDown to delete, while the
// optimisers are locals that go before them. This text is what a new optimiser with one crystal
// writes at depth 1, and so also records the default settings.
const char* const kOptText =
    "  <GlobalOptimObj Name=\"Opt\">\n"
    "    <Option Name=\"Algorithm\" Choice=\"1\" ChoiceName=\"Parallel Tempering\"/>\n"
    "    <Option Name=\"Temperature Schedule\" Choice=\"4\" ChoiceName=\"Smart\"/>\n"
    "    <TempMaxMin>1 1e-06</TempMaxMin>\n"
    "    <Option Name=\"Displacement Amplitude Schedule\" Choice=\"3\" ChoiceName=\"Exponential\"/>\n"
    "    <MutationMaxMin>8 0.125</MutationMaxMin>\n"
    "    <RefinedObject ObjectType=\"Crystal\" ObjectName=\"C1\"/>\n"
    "    <CostFunction ObjectType=\"Crystal\" ObjectName=\"C1\" FunctionId=\"0\" "
    "FunctionName=\"Anti-bump, pro-merge cost function\" Weight=\"1\"/>\n"
    "  </GlobalOptimObj>\n";

TEST_F(OptimizerXML, NewOptimiserIsWrittenWithItsDefaults)
{
    Crystal* c1 = new Crystal;
    c1->SetName("C1");
    MonteCarloObj opt("Opt");
    opt.AddRefinedObject(*c1);
    opt.AddCostFunction(*c1, 0, 1);
    EXPECT_EQ(WriteText(opt, 1), kOptText);

    std::ostringstream printed;
    std::streambuf* previous = std::cout.rdbuf(printed.rdbuf());
    opt.Print();
    // The old buffer is put back before the check, so that a failure report reaches the real
    // output and std::cout does not keep a buffer that is about to be destroyed.
    std::cout.rdbuf(previous);
    // The first 29 characters are the start tag (27), a line end and one blank: printing starts
    // without indentation, and the contents are indented below it.
    EXPECT_EQ(printed.str().substr(0, 29), "<GlobalOptimObj Name=\"Opt\">\n ");
}

TEST_F(OptimizerXML, RoundTripGivesTheSameSettingsObjectsAndWeights)
{
    Crystal* a = new Crystal;
    a->SetName("A");
    Crystal* b = new Crystal;
    b->SetName("B");
    MonteCarloObj opt("Search 1");
    opt.GetAlgorithmOption().SetChoice(0);
    opt.GetTemperatureScheduleOption().SetChoice(2);
    opt.GetAmplitudeScheduleOption().SetChoice(1);
    opt.SetTemperatureMax(1.2345678f);
    opt.SetTemperatureMin(0.001f);
    opt.SetAmplitudeMax(4);
    opt.SetAmplitudeMin(0.25f);
    // This setting is not written, so the object read back has choice 0.
    opt.GetSaveBestConfigOption().SetChoice(2);
    // Added in the opposite order to their creation and names, so the checks below show that the
    // order of adding is kept.
    opt.AddRefinedObject(*b);
    opt.AddRefinedObject(*a);
    opt.AddCostFunction(*a, 0, 0.5f);
    opt.AddCostFunction(*b, 0, 2);
    const std::string text = WriteText(opt, 1);

    MonteCarloObj back(std::string(""));
    // Only the line end after the closing tag is left unread.
    EXPECT_EQ(ReadText(back, text), "\n");
    EXPECT_EQ(back.GetName(), "Search 1");
    EXPECT_EQ(back.GetAlgorithmOption().GetChoice(), 0);
    EXPECT_EQ(back.GetTemperatureScheduleOption().GetChoice(), 2);
    EXPECT_EQ(back.GetAmplitudeScheduleOption().GetChoice(), 1);
    EXPECT_FLOAT_EQ(back.GetTemperatureMax(), 1.23457f); // six digits written
    EXPECT_FLOAT_EQ(back.GetAmplitudeMin(), 0.25f);
    EXPECT_EQ(back.GetSaveBestConfigOption().GetChoice(), 0);
    ASSERT_EQ(back.GetRefinedObjects().GetCount(), 2);
    EXPECT_EQ(&back.GetRefinedObjects().GetByIndex(0), b);
    EXPECT_EQ(&back.GetRefinedObjects().GetByIndex(1), a);
    ASSERT_EQ(back.GetCostFunctionCount(), 2u);
    EXPECT_EQ(&back.GetCostFunctionObject(0), a);
    EXPECT_FLOAT_EQ(back.GetCostFunctionWeight(0), 0.5f);
    EXPECT_EQ(&back.GetCostFunctionObject(1), b);
    EXPECT_EQ(back.GetCostFunctionId(1), 0);
    // Writing again gives the same text although the temperature was rounded to 1.23457 on the
    // way, because the rounded value is written as it stands.
    EXPECT_EQ(WriteText(back, 1), text);
}

TEST_F(OptimizerXML, OtherOptionsAndElementsArePassedOver)
{
    Crystal* c = new Crystal;
    c->SetName("C");
    MonteCarloObj opt(std::string(""));
    // Of two Name attributes the later one counts. An unknown element such as Note is passed over,
    // but a known element inside it is still acted on, which is where the one refined object comes
    // from. The empty TempMaxMin leaves the maximum at its default of 1.
    ReadText(opt, "<GlobalOptimObj Name=\"O\" Name=\"P\">\n"
                  "  <Option Name=\"Save Best Config Regularly\" Choice=\"3\"/>\n"
                  "  <Option Name=\"Unknown\" Choice=\"1\"/>\n"
                  "  <Note>text <RefinedObject ObjectType=\"Crystal\" ObjectName=\"C\"/></Note>\n"
                  "  <TempMaxMin/>\n"
                  "  <MutationMaxMin>2 1</MutationMaxMin>\n"
                  "  <CostFunction ObjectType=\"Crystal\" ObjectName=\"C\"/>\n"
                  "</GlobalOptimObj>");
    EXPECT_EQ(opt.GetName(), "P");
    EXPECT_EQ(opt.GetSaveBestConfigOption().GetChoice(), 0);
    EXPECT_FLOAT_EQ(opt.GetTemperatureMax(), 1);
    EXPECT_FLOAT_EQ(opt.GetAmplitudeMax(), 2);
    EXPECT_EQ(opt.GetRefinedObjects().GetCount(), 1);
    // Without FunctionId and Weight: the first function at weight 1.
    ASSERT_EQ(opt.GetCostFunctionCount(), 1u);
    EXPECT_EQ(opt.GetCostFunctionId(0), 0);
    EXPECT_FLOAT_EQ(opt.GetCostFunctionWeight(0), 1);
}

TEST_F(OptimizerXML, UnknownObjectsAndCostFunctionsAreRefused)
{
    Crystal* c = new Crystal;
    c->SetName("C");
    const std::string start = "<GlobalOptimObj Name=\"O\"><RefinedObject ObjectType=\"Crystal\" ObjectName=\"C\"/>";
    struct Case {
        std::string text;
        const char* message;
    };
    // The second case uses a name that exists, but under another type, so both must match. The
    // last case is complete apart from the closing tag.
    const Case cases[] = {
        {start + "<RefinedObject ObjectType=\"Crystal\" ObjectName=\"D\"/></GlobalOptimObj>",
         "ObjRegistry<T>::Find(D,Crystal): Not found !!"},
        {start + "<RefinedObject ObjectType=\"PowderPattern\" ObjectName=\"C\"/></GlobalOptimObj>",
         "ObjRegistry<T>::Find(C,PowderPattern): Not found !!"},
        {start + "<CostFunction ObjectType=\"Crystal\" ObjectName=\"C\" FunctionId=\"3\" Weight=\"1\"/>"
                 "</GlobalOptimObj>",
         "has no cost function 3"},
        {start + "<TempMaxMin>1 2</TempMaxMin>", "</GlobalOptimObj>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // A fresh optimiser for each case, so the one refined object counted below comes from the
        // common start of that text.
        MonteCarloObj opt(std::string(""));
        EXPECT_NE(FailureOf([&] { ReadText(opt, k.text); }).find(k.message), std::string::npos);
        // What was read before the failure stays.
        EXPECT_EQ(opt.GetRefinedObjects().GetCount(), 1);
        EXPECT_EQ(opt.GetCostFunctionCount(), 0u);
    }
}

} // namespace
} // namespace KestrixTest
