// XML of the radiation and of single-crystal data.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/Radiation.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/persistence/PersistenceTestSupport.h"

namespace KestrixTest {
namespace {

// These tests cover the XML of the radiation and of single-crystal reflection data, including the
// reference from data to crystal. A data element holds only the crystal's name, so the fixture
// makes a crystal called NaCl before each test for the reader to find. Small data sets are
// written, read back and compared, while long lists and faulty elements are built as text.
// Reflections are written in the order given but sorted when read, so the checks follow each
// reflection to its new place. The last test saves and loads a whole working set, in which a
// crystal must stand before the data that name it.
class DiffractionXML : public WorkingSetTest {
protected:
    void SetUp() override
    {
        // The base class sets up first, and the crystal is then made in the state it leaves
        // behind.
        WorkingSetTest::SetUp();
        crystal = MakeNaClCrystal("NaCl");
    }

    // Three reflections, listed out of order of sin(theta)/lambda.
    DiffractionDataSingleCrystal* MakeData()
    {
        // The caller owns the result and deletes it.
        auto* data = new DiffractionDataSingleCrystal(*crystal);
        data->SetName("Data");
        data->SetWavelength(0.71f);
        QuorVector<long> h(3), k(3), l(3);
        QuorVector<float> iobs(3), sigma(3), weight(3);
        const long rows[3][3] = {{2, 2, 0}, {1, 1, 1}, {2, 0, 0}};
        for (long i = 0; i < 3; ++i) {
            h(i) = rows[i][0];
            k(i) = rows[i][1];
            l(i) = rows[i][2];
            // Row 0 gets 100.5, row 1 200.5 and row 2 300.5, so an intensity tells which row it
            // came from after sorting.
            iobs(i) = 100.0f * (i + 1) + 0.5f;
            sigma(i) = 3 + i;
            // The weight is one over sigma squared: sigma 3, 4 and 5 give 0.111111, 0.0625 and
            // 0.04.
            weight(i) = 1.0f / ((3 + i) * (3 + i));
        }
        data->SetHklIobsSigma(h, k, l, iobs, sigma);
        // The weights are in the same listed order as the reflections set just before, so entry i
        // of both belongs to one row.
        data->SetWeight(weight);
        return data;
    }

    // The data hold a reference to this crystal. Once the working set has been cleared, the tests
    // go through gCrystalRegistry instead of this pointer.
    Crystal* crystal = nullptr;
};

std::string RadiationText(const Radiation& r, int depth)
{
    // The radiation writes no newline after its closing tag, which the full text expected below
    // shows. Whoever embeds the element has to end the line.
    std::ostringstream os;
    r.WriteXML(os, depth);
    return os.str();
}

TEST_F(DiffractionXML, RadiationOfEveryKind)
{
    Radiation mono;
    EXPECT_EQ(RadiationText(mono, 1),
              "  <Radiation>\n"
              "    <Option Name=\"Radiation\" Choice=\"1\" ChoiceName=\"X-Ray\"/>\n"
              "    <Option Name=\"Spectrum\" Choice=\"0\" ChoiceName=\"Monochromatic\"/>\n"
              "    <LinearPolarRate>0</LinearPolarRate>\n"
              "    <Par Refined=\"0\" Limited=\"1\" Min=\"0.05\" Max=\"20\" Name=\"Wavelength\">1</Par>\n"
              "  </Radiation>");

    Radiation tube;
    tube.SetWavelengthByName("Cu");
    // Setting a wavelength after choosing the tube changes the number but keeps the tube and its
    // spectrum, choice 1.
    tube.SetWavelength(1.5406f);
    const std::string tubeText = RadiationText(tube, 0);
    // Searching backwards from position 0 can match only at the start, so this checks how the text
    // begins. The ratio is left out because it has the default value 0.5.
    EXPECT_EQ(tubeText.rfind("<Radiation XRayTube=\"Cu\">\n", 0), 0u) << tubeText;
    EXPECT_NE(tubeText.find("Name=\"Spectrum\" Choice=\"1\""), std::string::npos);
    Radiation back;
    ReadText(back, tubeText);
    EXPECT_EQ(back.GetXRayTubeName(), "Cu");
    EXPECT_EQ(back.GetSpectrumType(), 1);
    EXPECT_FLOAT_EQ(back.GetXRayTubeAlpha2Alpha1Ratio(), 0.5f);
    // The tube's name brings back the gap between its two lines, 1.54439 less 1.54056, or 0.00383,
    // which is not written as such.
    EXPECT_NEAR(back.GetXRayTubeDeltaLambda(), 1.54439f - 1.54056f, 1e-6);
    EXPECT_FLOAT_EQ(back.GetWavelength()(0), 1.5406f); // the stored wavelength, not the tube's

    Radiation neutron;
    neutron.SetRadiationType(0);
    neutron.SetLinearPolarRate(0.25f);
    Radiation neutronBack;
    ReadText(neutronBack, RadiationText(neutron, 0));
    EXPECT_EQ(neutronBack.GetRadiationType(), 0);
    EXPECT_FLOAT_EQ(neutronBack.GetLinearPolarRate(), 0.25f);
}

TEST_F(DiffractionXML, StoredRadiationValuesStillLoad)
{
    // The capture has to exist before the reads, as it collects the message that the out-of-range
    // rate gives.
    UserMessageCapture messages;
    Radiation r;
    // Only the choice is read: choosing neutrons keeps the rate given.
    ReadText(r, "<Radiation><LinearPolarRate>0.8</LinearPolarRate>"
                "<Option Name=\"Radiation\" Choice=\"0\"/><Option Name=\"Other\" Choice=\"1\"/></Radiation>");
    // The unknown option "Other" is passed over here, unlike in a crystal or in single-crystal
    // data, where an unknown option is a failure.
    EXPECT_EQ(r.GetRadiationType(), 0);
    EXPECT_FLOAT_EQ(r.GetLinearPolarRate(), 0.8f);
    // A rate above 1 is cut to 1, and the user is told the value that was refused.
    ReadText(r, "<Radiation><LinearPolarRate>1.5</LinearPolarRate></Radiation>");
    EXPECT_FLOAT_EQ(r.GetLinearPolarRate(), 1);
    EXPECT_TRUE(messages.Contains("1.5"));

    // A tube ratio other than 0.5 is kept.
    Radiation tube;
    // The ratio 0.3 differs from 0.5, so it appears as a second attribute of the start tag and
    // must be read along with the tube's name.
    tube.SetWavelengthByName("Mo", 0.3f);
    const std::string text = RadiationText(tube, 0);
    EXPECT_EQ(text.rfind("<Radiation XRayTube=\"Mo\" XRayTubeAlpha2Alpha1Ratio=\"0.3\">\n", 0), 0u) << text;
    Radiation back;
    ReadText(back, text);
    EXPECT_FLOAT_EQ(back.GetXRayTubeAlpha2Alpha1Ratio(), 0.3f);
    // The radiation still holds 0.3 from the read before, so a result of 0 shows that the negative
    // ratio was raised to zero and not merely ignored.
    ReadText(back, "<Radiation XRayTube=\"Mo\" XRayTubeAlpha2Alpha1Ratio=\"-1\"></Radiation>");
    EXPECT_FLOAT_EQ(back.GetXRayTubeAlpha2Alpha1Ratio(), 0);
}

TEST_F(DiffractionXML, SingleCrystalDataElement)
{
    DiffractionDataSingleCrystal* data = MakeData();
    data->SetMaxSinThetaOvLambda(0.6f);
    const std::string text = WriteText(*data, 1);
    EXPECT_EQ(text.rfind("  <DiffractionDataSingleCrystal Name=\"Data\" Crystal=\"NaCl\">\n    <Radiation>\n", 0), 0u);
    // One line end after the radiation, an empty line after the limit, rows
    // of six values each followed by a blank.
    EXPECT_NE(text.find("    </Radiation>\n    <Par "), std::string::npos) << text;
    EXPECT_NE(text.find(" Name=\"globalBiso\">0</Par>\n"
                        "    <Option Name=\"Twinning correction\" Choice=\"0\" ChoiceName=\"None\"/>\n"
                        "    <MaxSinThetaOvLambda>0.6</MaxSinThetaOvLambda>\n\n"
                        "    <HKLIobsSigmaWeightList>\n"
                        "      2 2 0 100.5 3 0.111111 \n"
                        "      1 1 1 200.5 4 0.0625 \n"
                        "      2 0 0 300.5 5 0.04 \n"
                        "    </HKLIobsSigmaWeightList>\n"
                        "  </DiffractionDataSingleCrystal>\n"),
              std::string::npos)
        << text;

    DiffractionDataSingleCrystal back;
    ReadText(back, text);
    EXPECT_EQ(back.GetName(), "Data");
    // The addresses are compared, since the data must refer to the registered crystal itself and
    // not to another of equal content.
    EXPECT_EQ(&back.GetCrystal(), crystal);
    EXPECT_FLOAT_EQ(back.GetMaxSinThetaOvLambda(), 0.6f);
    EXPECT_FLOAT_EQ(back.GetRadiation().GetWavelength()(0), 0.71f);
    // Sorted by sin(theta)/lambda, the observed values with their reflections.
    ASSERT_EQ(back.GetReflectionCount(), 3);
    // The new order is 1 1 1, 2 0 0, 2 2 0, with index squares summing to 3, 4 and 8. Intensity
    // 200.5 therefore comes first, and sigma 3 moves from the first place to the last.
    EXPECT_EQ(back.GetH()(0), 1);
    EXPECT_EQ(back.GetH()(1), 2);
    EXPECT_EQ(back.GetK()(2), 2);
    EXPECT_FLOAT_EQ(back.GetIobs()(0), 200.5f);
    EXPECT_FLOAT_EQ(back.GetSigma()(2), 3);
    // The weight was written as 0.111111, so one ninth comes back only to about six digits.
    EXPECT_NEAR(back.GetWeight()(2), 0.111111f, 1e-6);
    EXPECT_TRUE(back.HasObservedData());
    delete data;
}

TEST_F(DiffractionXML, DataWithoutReflectionsHasAnEmptyList)
{
    DiffractionDataSingleCrystal data(*crystal);
    data.SetName("None");
    const std::string text = WriteText(data, 0);
    EXPECT_NE(text.find("\n  <HKLIobsSigmaWeightList>\n  </HKLIobsSigmaWeightList>\n"), std::string::npos) << text;
    DiffractionDataSingleCrystal back;
    // The text after the closing tag must be left unread for whatever reads the next element.
    EXPECT_EQ(ReadText(back, text + "<Next/>"), "\n<Next/>");
    EXPECT_EQ(back.GetReflectionCount(), 0);
}

TEST_F(DiffractionXML, LongReflectionListsAreReadWhole)
{
    // Counts about the steps in which the arrays grow.
    for (const long n : {99L, 100L, 101L, 200L, 401L, 3000L}) {
        SCOPED_TRACE(n);
        std::string text = "<DiffractionDataSingleCrystal Name=\"D\" Crystal=\"NaCl\">\n<HKLIobsSigmaWeightList>\n";
        // The three indices act like digits in base 17, so no two rows share a triple. For
        // example, i = 300 gives 3, -8 and 2. The last index starts at 1, which rules out 0 0 0.
        auto hkl = [](long i) { return std::array<long, 3>{i % 17 - 8, (i / 17) % 17 - 8, i / 289 + 1}; };
        for (long i = 0; i < n; ++i) {
            const std::array<long, 3> r = hkl(i);
            // The observed intensity is i + 1, so each row carries its own number through the
            // sorting. The weight runs through 0 to 4.
            text += "  " + std::to_string(r[0]) + " " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " +
                    std::to_string(i + 1) + " 2 " + std::to_string(i % 5) + " \n";
        }
        text += "</HKLIobsSigmaWeightList>\n</DiffractionDataSingleCrystal>";
        DiffractionDataSingleCrystal data;
        ReadText(data, text);
        ASSERT_EQ(data.GetReflectionCount(), n);
        // Sorted anew, each reflection keeps its own observed values.
        std::vector<bool> seen(static_cast<std::size_t>(n), false);
        for (long j = 0; j < n; ++j) {
            // Taking 1 from the intensity gives back the row number, from which the expected
            // indices are worked out again.
            const long i = std::lround(data.GetIobs()(j)) - 1;
            // Each row number must be in range and new. With exactly n reflections, this proves
            // that none was lost or read twice.
            ASSERT_TRUE(i >= 0 && i < n && !seen[static_cast<std::size_t>(i)]) << j;
            seen[static_cast<std::size_t>(i)] = true;
            const std::array<long, 3> r = hkl(i);
            EXPECT_EQ(std::lround(data.GetH()(j)), r[0]);
            EXPECT_EQ(std::lround(data.GetK()(j)), r[1]);
            EXPECT_EQ(std::lround(data.GetL()(j)), r[2]);
            // Exact comparison works because whole numbers from 0 to 4 have exact float values.
            EXPECT_EQ(data.GetWeight()(j), static_cast<float>(i % 5));
        }
    }
}

TEST_F(DiffractionXML, SingleCrystalFailuresNameTheirCause)
{
    // The closing tag is left off, so that cases can append it or stop early.
    const std::string start = "<DiffractionDataSingleCrystal Name=\"D\" Crystal=\"NaCl\">";
    struct Case {
        std::string text;
        const char* message;
    };
    // Rows are counted from 1, so the x in the second row is reported as reflection 2, as is a
    // second row cut short. A list that ends after a full row fails for its missing closing tag
    // instead.
    const Case cases[] = {
        {"<DiffractionDataSingleCrystal Name=\"D\" Crystal=\"KCl\"></DiffractionDataSingleCrystal>",
         "ObjRegistry<T>::Find(KCl): Not found !!"},
        {"<DiffractionDataSingleCrystal Name=\"D\"></DiffractionDataSingleCrystal>", "names no crystal"},
        {start + "<Option Name=\"Twins\" Choice=\"1\"/></DiffractionDataSingleCrystal>",
         "ObjRegistry<T>::Find(Twins): Not found !!"},
        {start + "<HKLIobsSigmaWeightList>\n 1 1 1 10 1 1\n 2 0 0 x 1 1\n</HKLIobsSigmaWeightList>",
         "reflection 2 of the list"},
        {start + "<HKLIobsSigmaWeightList>\n 1 1 1 10 1 1\n 2 0", "reflection 2 of the list"},
        {start + "<HKLIobsSigmaWeightList>\n 1 1 1 10 1 1\n", "list of rows"},
        {start + "<Par Name=\"globalBiso\">0</Par>", "</DiffractionDataSingleCrystal>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        DiffractionDataSingleCrystal data;
        EXPECT_NE(FailureOf([&] { ReadText(data, k.text); }).find(k.message), std::string::npos);
        // No reflection is kept even when the first row was complete, so a list is taken over
        // whole or not at all.
        EXPECT_EQ(data.GetReflectionCount(), 0);
    }
}

TEST_F(DiffractionXML, WorkingSetKeepsTheOrderCrystalsFirst)
{
    DiffractionDataSingleCrystal* data = MakeData();
    SaveAllObjectsXML("data.xml");
    const std::string text = FileText("data.xml");
    EXPECT_LT(text.find("<Crystal Name=\"NaCl\""), text.find("<DiffractionDataSingleCrystal"));
    // The data go before the working set is cleared, as they refer to a crystal in it.
    delete data;
    ClearWorkingSet();
    LoadAllObjectsXML("data.xml");
    ASSERT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 1);
    // The loaded data must refer to the crystal loaded from the same file, which the addresses
    // prove.
    EXPECT_EQ(&gDiffractionDataSingleCrystalRegistry.GetByIndex(0).GetCrystal(), &gCrystalRegistry.GetByIndex(0));
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetByIndex(0).GetReflectionCount(), 3);

    // Data naming a crystal that stands after it fail; the half-read object goes.
    const std::size_t dataStart = text.find("  <DiffractionDataSingleCrystal");
    const std::size_t crystalStart = text.find("  <Crystal");
    // The crystal's text runs from its own start to the start of the data, which relies on the
    // order checked above.
    const std::string crystalText = text.substr(crystalStart, dataStart - crystalStart);
    std::string swapped = text;
    swapped.erase(crystalStart, crystalText.size());
    // The end tag is searched for in the shortened text, because removing the crystal has moved
    // it. The crystal then stands last, after the data that name it.
    swapped.insert(swapped.find("</Kestrix>"), crystalText);
    ClearWorkingSet();
    WriteFile("swapped.xml", swapped);
    EXPECT_NE(FailureOf([] { LoadAllObjectsXML("swapped.xml"); }).find("Find(NaCl)"), std::string::npos);
    EXPECT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 0);
    // Loading stops at the data, so the crystal behind them is not reached and its registry stays
    // empty too.
    EXPECT_EQ(gCrystalRegistry.GetCount(), 0);
}

} // namespace
} // namespace KestrixTest
