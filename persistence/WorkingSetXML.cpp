#include "persistence/WorkingSetXML.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <locale>
#include <system_error>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "framework/KestrixException.h"
#include "framework/SafeFileWrite.h"
#include "framework/UtcTime.h"
#include "optimisation/MonteCarloObj.h"
#include "optimisation/OptimizationObj.h"
#include "persistence/XMLQuorTag.h"
#include "structure/Crystal.h"

namespace Kestrix {

namespace {

template <class Registry>
void WriteAll(std::ostream& os, const Registry& registry)
{
    for (long i = 0; i < registry.GetCount(); ++i) registry.GetByIndex(static_cast<unsigned long>(i)).WriteXML(os, 1);
}

void WriteWorkingSet(std::ostream& os)
{
    XMLQuorTag root("Kestrix", false, false);
    root.AddAttribute("Date", FormatUtcNow("%Y-%m-%dT%H:%M:%S%Z"));
    os << root << "\n";
    // Every object before the objects that name it.
    WriteAll(os, gCrystalRegistry);
    WriteAll(os, gDiffractionDataSingleCrystalRegistry);
    WriteAll(os, gPowderPatternRegistry);
    WriteAll(os, gOptimizationObjRegistry);
    root.SetIsEndTag(true);
    os << root;
}

// Throws message, naming the file, for a failure inside a save. A
// failure of the library's own type has already printed its banner and, when
// it warranted one, made its rescue save: the wrapper must not make a second.
[[noreturn]] void ThrowNamingTheFile(std::exception_ptr failure, const std::string& what)
{
    try {
        std::rethrow_exception(failure);
    } catch (const KestrixException&) {
        throw KestrixRefusal(what + DescribeCurrentException());
    } catch (...) {
        throw KestrixException(what + DescribeCurrentException());
    }
}

// A new object reads its element; one whose element fails is deleted, so
// that no half-read object stays in the working set.
template <class T>
void ReadNewObject(T* object, std::istream& is, const XMLQuorTag& tag)
{
    try {
        object->ReadXML(is, tag);
    } catch (...) {
        delete object;
        throw;
    }
}

// Counts in loaded the objects read whole.
void ReadWorkingSet(std::istream& is, long& loaded)
{
    XMLQuorTag tag;
    do {
        is >> tag;
        if (is.fail()) throw KestrixRefusal("no root element <Kestrix>");
    } while (tag.GetName() != "Kestrix");

    bool rootEnded = false;
    while (true) {
        is >> tag;
        if (is.fail()) break;
        // The tags of the root, of unknown elements and stray end tags are
        // passed over: the objects nested in unknown elements are loaded.
        if (tag.IsEndTag()) {
            if (tag.GetName() == "Kestrix") rootEnded = true;
            continue;
        }
        const std::string& name = tag.GetName();
        if (name == "Crystal") ReadNewObject(new Crystal, is, tag);
        else if (name == "DiffractionDataSingleCrystal") ReadNewObject(new DiffractionDataSingleCrystal, is, tag);
        else if (name == "PowderPattern") ReadNewObject(new PowderPattern, is, tag);
        else if (name == "GlobalOptimObj") ReadNewObject(new MonteCarloObj(std::string()), is, tag);
        else {
            if (name != "Kestrix") NoteSkippedXMLElement(is, tag);
            continue;
        }
        ++loaded;
    }
    if (is.bad()) throw KestrixRefusal("the file could not be read to its end");
    // A file cut between two objects reads as a smaller working set: without
    // the root's end tag there is no telling what was lost.
    if (!rootEnded) throw KestrixRefusal("the file ends before </Kestrix>");
}

bool WorkingSetIsEmpty()
{
    return gCrystalRegistry.GetCount() == 0 && gDiffractionDataSingleCrystalRegistry.GetCount() == 0 &&
           gPowderPatternRegistry.GetCount() == 0 && gOptimizationObjRegistry.GetCount() == 0;
}

std::string InputNoteOfCurrentException()
{
    try {
        throw;
    } catch (const KestrixException& e) {
        return e.GetInputNote();
    } catch (...) {
        return std::string();
    }
}

} // namespace

void SaveAllObjectsXML(const std::string& fileName)
{
    // Written aside and put in place when complete and on disk: a failed save
    // or a crash never leaves a truncated file where the previous one stood.
    bool opened = false;
    std::exception_ptr failure;
    try {
        WriteFileAside(fileName, [&opened](std::ostream& os) {
            opened = true;
            WriteWorkingSet(os);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) return;
    if (!opened) {
        std::string why;
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            why = DescribeCurrentException();
        }
        throw KestrixException("SaveAllObjectsXML(): cannot open the file \"" + fileName + "\" for writing: " + why);
    }
    ThrowNamingTheFile(failure, "SaveAllObjectsXML(): the file \"" + fileName + "\" was not saved: ");
}

WorkingSetLoadFailure::WorkingSetLoadFailure(const std::string& message, const std::string& inputNote,
                                             long loadedObjectCount)
    : KestrixRefusal(message, inputNote), mLoadedObjectCount(loadedObjectCount)
{
}

void LoadAllObjectsXML(const std::string& fileName)
{
    InstallWorkingSetWriter();
    // A load only adds objects, and a failed one keeps those that were there
    // before it: its failures put nothing in memory at risk.
    const RescueSaveSuspension noRescueSave;
    std::error_code ec;
    if (std::filesystem::is_directory(fileName, ec))
        throw WorkingSetLoadFailure("LoadAllObjectsXML(): \"" + fileName + "\" is a directory, not a working-set file",
                                    std::string(), 0);
    errno = 0;
    std::ifstream is(fileName.c_str());
    if (!is) {
        const int error = errno;
        throw WorkingSetLoadFailure("LoadAllObjectsXML(): cannot open the file \"" + fileName + "\"" +
                                        (error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string()),
                                    std::string(), 0);
    }
    is.imbue(std::locale::classic());
    long loaded = 0;
    try {
        ReadWorkingSet(is, loaded);
    } catch (...) {
        throw WorkingSetLoadFailure("LoadAllObjectsXML(): the file \"" + fileName + "\" could not be loaded: " +
                                        DescribeCurrentException(),
                                    InputNoteOfCurrentException(), loaded);
    }
}

void InstallWorkingSetWriter()
{
    SetSaveAllObjectsXMLHook(&SaveAllObjectsXML);
    SetWorkingSetEmptyTest(&WorkingSetIsEmpty);
}

} // namespace Kestrix
