// XML of powder patterns, their backgrounds, crystalline phases and textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "diffraction/PowderPattern.h"
#include "diffraction/PowderPatternBackground.h"
#include "diffraction/PowderPatternComponent.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "diffraction/TextureMarchDollase.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/persistence/PersistenceTestSupport.h"

namespace KestrixTest {
namespace {

// Checks the XML of powder patterns by writing objects to strings, reading strings into fresh
// objects, and comparing text exactly and numbers within tolerances. The fixture empties the
// working set and registers one NaCl crystal, which the phase elements find by name while they are
// read. Its two builders work together: the pattern builder takes a background from the other and
// adds a crystalline phase to it. The tests go from single elements, through a whole pattern and
// damaged text, to files on disk. They share the global registries and small files in the current
// directory, so object counts are compared with a count taken beforehand.
constexpr float kDeg = 0.017453292519943295f;

// Fixture that leaves one crystal named NaCl registered before the test body runs. Text such as
// Crystal="NaCl" is resolved by looking the name up, so a phase read without that crystal would
// throw.
class PowderXML : public WorkingSetTest {
protected:
    void SetUp() override
    {
        // The base clears the working set, so it must run first; called after the next line it
        // would delete the new crystal and leave the member pointing at nothing.
        WorkingSetTest::SetUp();
        crystal = MakeNaClCrystal("NaCl");
    }

    // A background through points (degrees, intensity).
    static PowderPatternBackground* MakeBackground(const std::string& name, const std::string& points)
    {
        // The points pass through a file because the import takes a file name. One name serves
        // each call, since the file is written anew right before it is read. The caller must own
        // the result: hold it in a unique_ptr or hand it to a pattern.
        WriteFile("points.txt", points);
        auto* b = new PowderPatternBackground;
        b->SetName(name);
        b->ImportUserBackground("points.txt");
        return b;
    }

    // A pattern on 10..30 degrees (step 0.02) with a background and a phase
    // of the crystal, observed as it computes itself.
    PowderPattern* MakePattern(const std::string& name)
    {
        // The grid has 1001 points because both ends count: 10 + 1000 * 0.02 = 30 degrees. The
        // background points lie on these two ends, so the grid is covered.
        auto* p = new PowderPattern;
        p->SetName(name);
        p->SetWavelength(1.5406f);
        p->Set2ThetaGrid(10 * kDeg, 0.02f * kDeg, 1001);
        PowderPatternBackground* b = MakeBackground("bg", "10 100\n30 50\n");
        // One point is freed and the other left fixed, so that the written list holds both values
        // of the refinement flag.
        b->GetPar(1L).SetFixed(false);
        p->AddComponent(*b);
        auto* phase = new PowderPatternDiffraction;
        phase->SetName("NaCl phase");
        phase->SetCrystal(*crystal);
        phase->GetTexture().AddPhase(0.3f, 0.8f, 1, 1, 0);
        phase->GetTexture().AddPhase(0.2f, 1.2f, 0, 0, 1);
        phase->GetTexture().GetPar(1L).SetFixed(false);
        p->AddComponent(*phase);
        // Both components must have been added by now, or the pattern taken on the next line would
        // lack them.
        p->Prepare();
        QuorVector<float> obs = p->GetCalculatedPattern();
        // The factor 2.5 gives the phase a scale that differs from 1, so a scale lost on the way
        // through the file shows up. The background's entry is still written with scale 1.
        obs *= 2.5f;
        p->SetPowderPatternObs(obs);
        p->GetCostFunctionValue(0); // fits the phase's scale
        // Added after the scale was fitted, so the fit saw the whole range; the region is there to
        // put an Exclude2Theta element into the text.
        p->AddExcludedRegion(20 * kDeg, 25 * kDeg);
        return p;
    }

    // Belongs to the working set, which deletes it in ClearWorkingSet. A test that clears the set
    // must not use this pointer again until it has assigned a new crystal.
    Crystal* crystal = nullptr;
};

TEST_F(PowderXML, BackgroundElement)
{
    // No pattern takes this background over, so the test deletes it itself through the unique_ptr.
    std::unique_ptr<PowderPatternBackground> b(MakeBackground("b", "10 100\n"));
    b->GetPar(0L).SetFixed(false);
    // Depth 2 indents the element by four blanks, the list by six and its rows by eight. The last
    // column is the opposite of IsFixed: the freed point is written as 1. No line break follows
    // the end tag.
    EXPECT_EQ(WriteText(*b, 2), "    <PowderPatternBackground Name=\"b\" Interpolation=\"Linear\">\n"
                                "      <TThetaIntensityList>\n"
                                "        10 100 1 \n"
                                "      </TThetaIntensityList>\n"
                                "    </PowderPatternBackground>");

    // The rows run from 30 to 10 degrees on purpose: points keep the order of the file and are not
    // sorted. Their flags 0 and 1 become fixed and free, and the unknown element Other does not
    // disturb the reading.
    PowderPatternBackground back;
    ReadText(back, "<PowderPatternBackground Name=\"c\" Interpolation=\"Spline\">\n"
                   "  <TThetaIntensityList>\n    30 5 0 \n    10 7 1\n  </TThetaIntensityList>\n"
                   "  <Other>1 2</Other>\n</PowderPatternBackground>");
    EXPECT_EQ(back.GetName(), "c");
    EXPECT_EQ(back.GetInterpolation(), 1);
    ASSERT_EQ(back.GetPointCount(), 2);
    EXPECT_FLOAT_EQ(back.GetPoint2Theta()(0), 30 * kDeg);
    EXPECT_FLOAT_EQ(back.GetPointIntensity()(1), 7);
    EXPECT_TRUE(back.GetPar(0L).IsFixed());
    EXPECT_FALSE(back.GetPar(1L).IsFixed());
    // An unknown interpolation keeps the one it had.
    ReadText(back, "<PowderPatternBackground Interpolation=\"Cubic\"></PowderPatternBackground>");
    EXPECT_EQ(back.GetInterpolation(), 1);

    // No points: an empty list, read back as no points and no parameters.
    PowderPatternBackground empty;
    // The object read into still has the two points from above, so a count of 0 shows that a list
    // replaces the old points and their parameters and does not add to them.
    const std::string emptyText = WriteText(empty, 0);
    EXPECT_NE(emptyText.find("<TThetaIntensityList>\n  </TThetaIntensityList>"), std::string::npos) << emptyText;
    ReadText(back, emptyText);
    EXPECT_EQ(back.GetPointCount(), 0);
    EXPECT_EQ(back.GetParCount(), 0);
}

TEST_F(PowderXML, CrystallinePhaseAndItsTexture)
{
    PowderPatternDiffraction phase;
    phase.SetName("P");
    phase.SetCrystal(*crystal);
    const std::string plain = WriteText(phase, 1);
    // rfind with position 0 can match at the very start alone, so this is a test for a prefix; any
    // other text gives npos.
    EXPECT_EQ(plain.rfind("  <PowderPatternCrystal Name=\"P\" Crystal=\"NaCl\" IgnoreImagScattFact=\"1\">\n"
                          "    <Option Name=\"Profile Type\" Choice=\"2\"",
                          0),
              0u)
        << plain;
    EXPECT_NE(plain.find(" Max=\"1\" Name=\"W\">0.0984842</Par>\n"), std::string::npos) << plain;
    // A phase without texture phases writes no texture element at all, not an empty one.
    EXPECT_EQ(plain.find("TextureMarchDollase"), std::string::npos);
    // The 26 characters are a line break, two blanks and the 23 of the end tag, so the text must
    // stop right there with no line break after it.
    EXPECT_EQ(plain.substr(plain.size() - 26), "\n  </PowderPatternCrystal>");

    phase.GetTexture().AddPhase(0.3f, 0.8f, 1, 1, 0);
    phase.GetTexture().AddPhase(0.2f, 1.2f, 0, 0, 1);
    // Parameter 6 is freed and its neighbour 5 stays fixed; both are checked after reading, so a
    // flag that moved to another parameter would be noticed.
    phase.GetTexture().GetPar(6L).SetFixed(false);
    const std::string textured = WriteText(phase, 1);
    EXPECT_NE(textured.find("\n    <TextureMarchDollase>\n      <TexturePhaseMarchDollase>\n        <Par "),
              std::string::npos)
        << textured;
    EXPECT_NE(textured.find("      </TexturePhaseMarchDollase>\n    </TextureMarchDollase>\n  </PowderPatternCrystal>"),
              std::string::npos)
        << textured;

    PowderPatternDiffraction back;
    ReadText(back, textured);
    // ASSERT, because the checks below index the second texture phase.
    ASSERT_EQ(back.GetTexture().GetPhaseCount(), 2);
    EXPECT_FLOAT_EQ(back.GetTexture().GetMarchCoeff(1), 1.2f);
    EXPECT_FLOAT_EQ(back.GetTexture().GetL(1), 1);
    EXPECT_FALSE(back.GetTexture().GetPar(6L).IsFixed());
    EXPECT_TRUE(back.GetTexture().GetPar(5L).IsFixed());
    // Writing what was read must give the same text again, which covers the attributes, options
    // and parameters not checked one by one above.
    EXPECT_EQ(WriteText(back, 1), textured);
}

TEST_F(PowderXML, PhaseAttributesOfOlderFilesAndTheNewestCrystal)
{
    // A second crystal with the name of the fixture's. Both match Crystal="NaCl", and the address
    // check below shows that the one registered last is taken.
    Crystal* twin = MakeNaClCrystal("NaCl");
    // Starts with the bracket that closes the start tag, so the two texts read below differ in the
    // attributes of that tag and in nothing else.
    const std::string body = "><Par Name=\"W\">0.2</Par></PowderPatternCrystal>";
    PowderPatternDiffraction a, b;
    ReadText(a, "<PowderPatternCrystal Name=\"P\" Crystal=\"NaCl\" IgnoreImagScattFact=\"0\"" + body);
    ReadText(b, "<PowderPatternCrystal Name=\"P\" Crystal=\"NaCl\" IgnoreImagScattFact=\"0\" NeedLorentzCorr=\"0\" "
                "NeedPolarCorr=\"0\" NeedSlitApertureCorr=\"0\" Polar_AFactor=\"0.8\"" +
                    body);
    EXPECT_EQ(&a.GetCrystal(), twin);
    EXPECT_FALSE(a.GetIgnoreImagScattFact());
    // The four additional attributes in the second text are accepted but change nothing in what is
    // written: both phases give the same element.
    EXPECT_EQ(WriteText(a, 0), WriteText(b, 0));
    // The file holds W in square degrees and the object in square radians. The divisor is (180 /
    // pi) squared, so 0.2 becomes about 6.09e-5.
    EXPECT_NEAR(b.GetW(), 0.2f / 3282.806f, 1e-9);

    PowderPatternDiffraction c;
    // Two failures with different messages: an element without a Crystal attribute, and one whose
    // crystal is not in the registry, where the message quotes the name looked up.
    EXPECT_NE(FailureOf([&] { ReadText(c, "<PowderPatternCrystal Name=\"P\"></PowderPatternCrystal>"); })
                  .find("names no crystal"),
              std::string::npos);
    EXPECT_NE(FailureOf([&] { ReadText(c, "<PowderPatternCrystal Crystal=\"KCl\"></PowderPatternCrystal>"); })
                  .find("Find(KCl)"),
              std::string::npos);
}

TEST_F(PowderXML, EmptyPatternElement)
{
    PowderPattern p;
    p.SetName("Empty");
    const std::string text = WriteText(p, 1);
    // The three corrections share flags and limits, so one prefix, completed by the end of each
    // name, builds all three expected lines.
    const std::string correction = "    <Par Refined=\"0\" Limited=\"1\" Min=\"-2.86479\" Max=\"2.86479\" Name=\"2Theta";
    EXPECT_EQ(text.rfind("  <PowderPattern Name=\"Empty\">\n" + correction + "Zero\">0</Par>\n" + correction +
                             "Displacement\">0</Par>\n" + correction + "Transparency\">0</Par>\n    <Radiation>\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("    </Radiation>\n    <MaxSinThetaOvLambda>10</MaxSinThetaOvLambda>\n\n"
                        "    <IobsSigmaWeightList TThetaMin=\"0\" TThetaStep=\"0\">\n"
                        "    </IobsSigmaWeightList>\n  </PowderPattern>\n"),
              std::string::npos)
        << text;
    PowderPattern back;
    // Reading stops right behind the end tag. The line break that a pattern writes after itself is
    // left in the stream, unlike a background or a phase, which write none.
    EXPECT_EQ(ReadText(back, text), "\n");
    EXPECT_EQ(back.GetName(), "Empty");
    EXPECT_EQ(back.GetPointCount(), 0u);
    EXPECT_EQ(back.GetComponentCount(), 0);
    EXPECT_EQ(WriteText(back, 1), text);
}

TEST_F(PowderXML, PatternWithComponentsDataAndExcludedRegion)
{
    // The unique_ptr deletes the pattern at the end of the test body, before TearDown deletes the
    // crystal that its phase refers to.
    std::unique_ptr<PowderPattern> p(MakePattern("Pattern"));
    const float scale = p->GetScaleFactor(1);
    EXPECT_NEAR(scale, 2.5f, 0.01f);
    const std::string text = WriteText(*p, 1);
    EXPECT_NE(text.find("<MaxSinThetaOvLambda>10</MaxSinThetaOvLambda>\n\n    <PowderPatternBackground Name=\"bg\""),
              std::string::npos);
    // A component is written in two steps: first the whole element, then a PowderPatternComponent
    // entry that adds it by name with its scale. The order matters, because the entry looks up a
    // component that must have been read already.
    EXPECT_NE(text.find("    </PowderPatternBackground>\n    <PowderPatternComponent Scale=\"1\" Name=\"bg\"/>\n\n"
                        "    <PowderPatternCrystal Name=\"NaCl phase\""),
              std::string::npos)
        << text;
    // Angles are radians in the object and degrees in the file, so the grid start must come out as
    // 10 and not 0.174533.
    EXPECT_NE(text.find("  </PowderPatternCrystal>\n    <PowderPatternComponent Scale=\"" + FormatXMLNumber(scale) +
                        "\" Name=\"NaCl phase\"/>\n\n    <IobsSigmaWeightList TThetaMin=\"10\" TThetaStep=\"0.02\">\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    </IobsSigmaWeightList>\n    <Exclude2Theta>20 25</Exclude2Theta>\n  </PowderPattern>\n"),
              std::string::npos)
        << text;

    const long componentsBefore = gPowderPatternComponentRegistry.GetCount();
    PowderPattern back;
    ReadText(back, text);
    // The registry still holds the original's bg and NaCl phase. Exactly two more entries mean
    // that reading made its own components and did not borrow those of the same name.
    EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), componentsBefore + 2);
    ASSERT_EQ(back.GetComponentCount(), 2);
    EXPECT_EQ(back.GetComponent(0).GetName(), "bg");
    EXPECT_EQ(back.GetComponent(1).GetName(), "NaCl phase");
    // The text holds a rounded scale, so the value to expect is the number as written, not the one
    // in memory.
    EXPECT_FLOAT_EQ(back.GetScaleFactor(1), std::stof(FormatXMLNumber(scale)));
    // Adding the phase must also create a scale parameter named after it. It is searched for by
    // name because its position in the parameter list is not part of what is tested.
    bool hasScale = false;
    for (long i = 0; i < back.GetParCount(); ++i) hasScale = hasScale || back.GetPar(i).GetName() == "Scale_NaCl phase";
    EXPECT_TRUE(hasScale);
    EXPECT_EQ(back.GetPointCount(), 1001u);
    EXPECT_NEAR(back.Get2ThetaStep(), 0.02f * kDeg, 1e-9);
    ASSERT_EQ(back.GetExcludedRegionCount(), 1);
    EXPECT_NEAR(back.GetExcludedRegionMax()(0), 25 * kDeg, 1e-7);
    // The tolerance is relative, a hundred-thousandth of the weight, to allow for the rounding in
    // the text. Point 500 lies at 10 + 500 * 0.02 = 20 degrees, the lower edge of the excluded
    // region.
    EXPECT_NEAR(back.GetWeight()(500), p->GetWeight()(500), 1e-5f * p->GetWeight()(500));
    EXPECT_EQ(WriteText(back, 1), text);
    // The pattern read computes what the original computes.
    back.Prepare();
    EXPECT_NEAR(back.GetCostFunctionValue(0), 0, 1e-3);
}

TEST_F(PowderXML, EachPatternGetsItsOwnPhaseOfAName)
{
    std::unique_ptr<PowderPattern> p(MakePattern("Pattern"));
    const std::string text = "<Kestrix>\n" + WriteText(*crystal, 1) + WriteText(*p, 1) + "</Kestrix>";
    // The pattern must go before the working set is cleared. ClearWorkingSet deletes every
    // registered pattern, and the unique_ptr would then delete the same object a second time.
    p.reset();
    ClearWorkingSet();
    WriteFile("a.xml", text);
    LoadAllObjectsXML("a.xml");
    LoadAllObjectsXML("a.xml");
    ASSERT_EQ(gPowderPatternRegistry.GetCount(), 2);
    PowderPattern& first = gPowderPatternRegistry.GetByIndex(0);
    PowderPattern& second = gPowderPatternRegistry.GetByIndex(1);
    // Both loads read components of the same names; component 1 is the phase. One shared address
    // would mean that the second pattern had been given the first one's phase.
    EXPECT_NE(&first.GetComponent(1), &second.GetComponent(1));
    EXPECT_EQ(first.GetComponent(1).GetPowderPattern(), &first);
    // Each phase names the crystal loaded with it.
    EXPECT_EQ(&dynamic_cast<PowderPatternDiffraction&>(second.GetComponent(1)).GetCrystal(),
              &gCrystalRegistry.GetByIndex(1));
}

TEST_F(PowderXML, LongPointListsAreReadWhole)
{
    // Counts about the steps in which the arrays grow.
    for (const long n : {99L, 100L, 101L, 499L, 500L, 501L, 2001L}) {
        // Names the count in failure messages, since the same checks run for seven lengths.
        SCOPED_TRACE(n);
        std::string text = "<PowderPattern Name=\"P\">\n<PowderPatternBackground Name=\"bg\">\n<TThetaIntensityList>\n";
        // The angles run on past 180 degrees, up to 2010 for the longest list, and are expected
        // back as given.
        for (long i = 0; i < n; ++i)
            text += " " + std::to_string(10 + i) + " " + std::to_string(i + 1) + " " + std::to_string(i % 2) + " \n";
        text += "</TThetaIntensityList>\n</PowderPatternBackground>\n<PowderPatternComponent Scale=\"1\" Name=\"bg\"/>\n"
                "<IobsSigmaWeightList TThetaMin=\"5\" TThetaStep=\"0.01\">\n";
        // The three columns repeat at different rates, so rows that are shifted or columns that
        // are swapped do not match. Row i = 8, for instance, is 9 observed, sigma 2 and weight 2.
        for (long i = 0; i < n; ++i)
            text += " " + std::to_string(i + 1) + " " + std::to_string(i % 7 + 1) + " " + std::to_string(i % 3) + " \n";
        text += "</IobsSigmaWeightList>\n</PowderPattern>";
        PowderPattern p;
        ReadText(p, text);
        // The sizes are asserted before the loop, which indexes the arrays up to n - 1. They must
        // equal n exactly, without spare room left from growing.
        ASSERT_EQ(p.GetPointCount(), static_cast<unsigned int>(n));
        ASSERT_EQ(p.GetObservedPattern().size(), n);
        ASSERT_EQ(p.GetSigma().size(), n);
        ASSERT_EQ(p.GetWeight().size(), n);
        const auto& bg = dynamic_cast<const PowderPatternBackground&>(p.GetComponent(0));
        ASSERT_EQ(bg.GetPointCount(), n);
        ASSERT_EQ(bg.GetPointIntensity().size(), n);
        for (long i = 0; i < n; ++i) {
            // Exact comparison is right here, because whole numbers up to 2001 are represented
            // exactly in a float.
            EXPECT_EQ(p.GetObservedPattern()(i), static_cast<float>(i + 1)) << i;
            EXPECT_EQ(p.GetSigma()(i), static_cast<float>(i % 7 + 1)) << i;
            EXPECT_EQ(p.GetWeight()(i), static_cast<float>(i % 3)) << i;
            // The angles are converted to radians and so need a tolerance: at 2010 degrees, about
            // 35 radians, neighbouring floats are already some 4e-6 apart.
            EXPECT_NEAR(bg.GetPoint2Theta()(i), (10 + i) * kDeg, 1e-5f) << i;
            EXPECT_EQ(bg.GetPointIntensity()(i), static_cast<float>(i + 1)) << i;
            EXPECT_EQ(bg.GetPar(i).IsFixed(), i % 2 == 0) << i;
        }
    }
}

TEST_F(PowderXML, FailuresLeaveNoStrayComponent)
{
    // Counted before any reading, so that the check after each case compares with the state the
    // test started from.
    const long components = gPowderPatternComponentRegistry.GetCount();
    const std::string start = "<PowderPattern Name=\"P\">\n";
    const std::string bg = "<PowderPatternBackground Name=\"bg\"><TThetaIntensityList>\n 10 1 0\n"
                           "</TThetaIntensityList></PowderPatternBackground>\n";
    struct Case {
        std::string text;
        const char* message;
    };
    // The cases fail at different stages: at an entry naming an unknown component, in a row of
    // data, at the end of the input inside a list, a phase or a tag. Rows are counted from 1 in
    // the messages, so the x in the second row is reported as point 2.
    const Case cases[] = {
        {start + bg + "<PowderPatternComponent Name=\"other\"/></PowderPattern>", "Find(other)"},
        {start + bg + "<PowderPatternComponent Name=\"bg\"/>\n<IobsSigmaWeightList TThetaMin=\"1\" TThetaStep=\"1\">\n"
                      " 1 1 1\n 2 x 1\n</IobsSigmaWeightList></PowderPattern>",
         "point 2 of the observed pattern"},
        {start + bg + "<IobsSigmaWeightList>\n 1 1 1\n", "list of rows"},
        {start + "<PowderPatternBackground Name=\"b2\"><TThetaIntensityList>\n 10 1\n</TThetaIntensityList>",
         "point 1 of the list"},
        {start + bg + "<PowderPatternCrystal Name=\"c\" Crystal=\"NaCl\"><Par Name=\"U\">1", "</PowderPatternCrystal>"},
        {start + "<Radiation><Option Name=\"Radiation\"", "ends inside a tag"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        std::unique_ptr<PowderPattern> p(new PowderPattern);
        EXPECT_NE(FailureOf([&] { ReadText(*p, k.text); }).find(k.message), std::string::npos);
        // The pattern goes first, then the count is compared. This catches both a component the
        // pattern had taken over and one that was read but not yet added when the error came.
        p.reset();
        EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), components);
    }
}

TEST_F(PowderXML, AComponentThatNoEntryAddsIsRefusedNamingItAndItsLine)
{
    // A pattern whose phase was read whole but whose adding element is
    // damaged (or missing): the phase used to be dropped without a word.
    MakePattern("Pattern");
    // Taken from the registry because the pointer returned by MakePattern was dropped; the working
    // set owns the pattern and deletes it on the next line.
    const std::string text = WriteText(gPowderPatternRegistry.GetByIndex(0));
    ClearWorkingSet();
    // Clearing removed the fixture's crystal too, and the phase needs one named NaCl when the text
    // is read again.
    crystal = MakeNaClCrystal("NaCl");
    const std::string entry = "<PowderPatternComponent Scale=";
    // The first entry adds the background. Searching again from one character further on finds the
    // second, which adds the phase.
    const std::size_t phaseEntry = text.find(entry, text.find(entry) + 1);
    ASSERT_NE(phaseEntry, std::string::npos);
    const auto phaseStart = text.begin() + static_cast<long>(text.find("<PowderPatternCrystal"));
    const long phaseLine = static_cast<long>(std::count(text.begin(), phaseStart, '\n')) + 1;
    // The text ends with a line break after the end tag, so the number of line breaks is already
    // the number of the last line; the phase's line above needs the added 1.
    const long endLine = static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    // The first text misspells the entry's tag, the second drops the entry but keeps its line
    // break. Neither changes the number of lines, so one endLine serves both.
    const std::string damaged[] = {
        text.substr(0, phaseEntry) + "<PowderPatternComponentt Scale=" + text.substr(phaseEntry + entry.size()),
        text.substr(0, phaseEntry) + text.substr(text.find('\n', phaseEntry)),
    };
    const long components = gPowderPatternComponentRegistry.GetCount();
    for (const std::string& file : damaged) {
        std::unique_ptr<PowderPattern> p(new PowderPattern);
        EXPECT_EQ(FailureOf([&] { ReadText(*p, file); }),
                  "PowderPattern::ReadXML(): \"Pattern\": the component \"NaCl phase\" (line " +
                      std::to_string(phaseLine) +
                      ") is not added by a <PowderPatternComponent> element before </PowderPattern> (line " +
                      std::to_string(endLine) + ")");
        p.reset();
        EXPECT_EQ(gPowderPatternComponentRegistry.GetCount(), components);
    }
    // The whole element still reads both components.
    PowderPattern whole;
    ReadText(whole, text);
    EXPECT_EQ(whole.GetComponentCount(), 2);
}

TEST_F(PowderXML, WholeWorkingSetRoundTrip)
{
    MakePattern("Pattern");
    SaveAllObjectsXML("powder.xml");
    const std::string text = FileText("powder.xml");
    EXPECT_LT(text.find("<Crystal Name=\"NaCl\""), text.find("<PowderPattern Name=\"Pattern\">"));
    ClearWorkingSet();
    // Throws away what earlier loads noted, so that the description checked below speaks of this
    // load alone.
    TakeSkippedXMLElements();
    LoadAllObjectsXML("powder.xml");
    EXPECT_EQ(TakeSkippedXMLElements().Describe(), ""); // all of it was read
    ASSERT_EQ(gPowderPatternRegistry.GetCount(), 1);
    SaveAllObjectsXML("again.xml");
    const std::string again = FileText("again.xml");
    // The first line holds the date of saving and may differ, so the comparison starts at the
    // first line break.
    EXPECT_EQ(again.substr(again.find('\n')), text.substr(text.find('\n')));
    // A file cut inside the pattern fails; the crystal before it stays.
    ClearWorkingSet();
    // The start tag of the list is 54 characters long, so a cut 60 characters from its beginning
    // falls just inside the list.
    WriteFile("cut.xml", text.substr(0, text.find("<IobsSigmaWeightList") + 60));
    EXPECT_NE(FailureOf([] { LoadAllObjectsXML("cut.xml"); }).find("\"cut.xml\""), std::string::npos);
    EXPECT_EQ(gCrystalRegistry.GetCount(), 1);
    EXPECT_EQ(gPowderPatternRegistry.GetCount(), 0);
}

} // namespace
} // namespace KestrixTest
