// The crystal panel's "Save as CIF...": the file it writes, and the error
// box (with no file left behind) when the file cannot be written.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/filedlg.h>
#include <wx/menu.h>

#include "CrystalWindowTestSupport.h"
#include "diffraction/DiffractionDataSingleCrystal.h"
#include "framework/SafeFileWrite.h"
#include "gui/StringConversion.h"
#include "gui/WXCrystal.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXQuorMenuBar.h"
#include "optimisation/OptimizationObj.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Atom.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/structure/CIFCheckSupport.h"
#include "tests/support/CoutCapture.h"

namespace KestrixTest {
namespace {

using CrystalCIFWindowTest = CrystalWindowTest;

std::string FileText(const std::string& fileName)
{
    std::ifstream in(fileName);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The CIF without its comment line, which holds the time of writing.
std::string WithoutDate(const std::string& cif)
{
    const std::size_t first = cif.find('\n');
    return first == std::string::npos ? cif : cif.substr(0, first) + cif.substr(cif.find('\n', first + 1));
}

int FailingSync(int)
{
    errno = EIO;
    return -1;
}

TEST_F(CrystalCIFWindowTest, SaveAsCIFWritesTheCrystalWithThePendingInputApplied)
{
    WXCrystal* panel = ShowCrystal();
    {
        CoutCapture quiet;
        auto* zinc = new ScatteringPowerAtom("Zn", "Zn", 0.7f);
        crystal->AddScatteringPower(zinc);
        crystal->AddScatterer(new Atom(0.3f, 0.5f, 0.25f, "Zn1", zinc));
    }
    wxMenuItem* item = panel->GetMenuBar()->GetMenu(ID_CRYSTAL_MENU_FILE)->FindItem(ID_CRYSTAL_MENU_SAVECIF);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(FromWxString(item->GetItemLabelText()), "Save as CIF...");

    // Typed, not yet entered: the command applies it first.
    TypeText(panel->GetLatticeField(0)->GetTextControl(), "9.5");
    fileAnswers = {"crystal.cif"};
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SAVECIF);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0], "Choose a file|*.cif|" + std::to_string(wxFD_SAVE | wxFD_OVERWRITE_PROMPT));
    EXPECT_FLOAT_EQ(crystal->LatticePar(0), 9.5f);
    std::ostringstream expected;
    crystal->WriteCIF(expected);
    const std::string written = FileText("crystal.cif");
    EXPECT_EQ(WithoutDate(written), WithoutDate(expected.str()));
    EXPECT_NE(written.find("_cell_length_a    9.50000\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists("crystal.cif.part"));
    EXPECT_TRUE(Messages().empty());

    // Cancel writes nothing and says nothing.
    fileAnswers = {""};
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SAVECIF);
    EXPECT_EQ(fileDialogs.size(), 2u);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CrystalCIFWindowTest, AFileThatCannotBeWrittenIsReportedAndLeavesNothingBehind)
{
    WXCrystal* panel = ShowCrystal();

    // A folder that does not exist: nothing can be opened there.
    fileAnswers = {"no/such/directory/crystal.cif"};
    {
        CoutCapture banner;
        SendMenuCommand(panel, ID_CRYSTAL_MENU_SAVECIF);
    }
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Error|WXCrystal::OnMenuSaveCIF(): the CIF file \"no/such/directory/crystal.cif\" "
                                  "could not be written: ",
                                  0),
              0u)
        << Messages()[0];
    EXPECT_FALSE(std::filesystem::exists("no"));

    // A file that fails on the way to the disk: the previous file stays
    // whole and no part file is left.
    {
        std::ofstream os("kept.cif");
        os << "previous contents\n";
    }
    const FileSyncFunction previous = SetFileSyncFunction(&FailingSync);
    fileAnswers = {"kept.cif"};
    {
        CoutCapture banner;
        SendMenuCommand(panel, ID_CRYSTAL_MENU_SAVECIF);
    }
    SetFileSyncFunction(previous);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_NE(Messages()[1].find("\"kept.cif\""), std::string::npos) << Messages()[1];
    EXPECT_EQ(FileText("kept.cif"), "previous contents\n");
    EXPECT_FALSE(std::filesystem::exists("kept.cif.part"));
}

// The bundled example, loaded and saved from its crystal's panel: gemmi reads
// the file and computes from it the neutron structure factors of the
// example's data object.
TEST_F(CrystalCIFWindowTest, TheExampleSavedFromItsPanelGivesItsNeutronStructureFactors)
{
    {
        CoutCapture quiet;
        LoadAllObjectsXML(std::string(KESTRIX_TEST_DATA_DIR) + "/../../examples/pbso4-single-crystal.xml");
    }
    ASSERT_EQ(gCrystalRegistry.GetCount(), 1);
    ASSERT_EQ(gDiffractionDataSingleCrystalRegistry.GetCount(), 1);
    crystal = &gCrystalRegistry.GetByIndex(0); // the fixture deletes it
    WXCrystal* panel = ShowCrystal();
    fileAnswers = {"pbso4.cif"};
    SendMenuCommand(panel, ID_CRYSTAL_MENU_SAVECIF);
    EXPECT_TRUE(Messages().empty());

    const DiffractionDataSingleCrystal& data = gDiffractionDataSingleCrystalRegistry.GetByIndex(0);
    {
        std::ofstream os("pbso4-nsf.txt");
        os.precision(9);
        for (int j = 0; j < data.CountActiveReflections(); ++j)
            os << data.GetH()(j) << " " << data.GetK()(j) << " " << data.GetL()(j) << " "
               << data.GetStructureFactorReal()(j) << " " << data.GetStructureFactorImag()(j) << "\n";
        std::ofstream manifest("pbso4.txt");
        manifest << "cif pbso4.cif\nblock PbSO4\nnsf pbso4-nsf.txt\nend\n";
    }
    std::string output;
    EXPECT_EQ(RunCIFChecker("pbso4.txt", output), 0) << output;

    // The optimiser and the data refer to the crystal: they go first.
    while (gOptimizationObjRegistry.GetCount() > 0) delete &gOptimizationObjRegistry.GetByIndex(0);
    while (gDiffractionDataSingleCrystalRegistry.GetCount() > 0)
        delete &gDiffractionDataSingleCrystalRegistry.GetByIndex(0);
}

} // namespace
} // namespace KestrixTest
