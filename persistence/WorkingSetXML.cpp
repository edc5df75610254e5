#include "persistence/WorkingSetXML.h"

#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <locale>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "framework/KestrixException.h"
#include "optimisation/MonteCarloObj.h"
#include "optimisation/OptimizationObj.h"
#include "persistence/XMLQuorTag.h"
#include "structure/Crystal.h"

namespace Kestrix {

namespace {

std::string UtcDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%Z", &utc);
    return text;
}

template <class Registry>
void WriteAll(std::ostream& os, const Registry& registry)
{
    for (long i = 0; i < registry.GetCount(); ++i) registry.GetByIndex(static_cast<unsigned long>(i)).WriteXML(os, 1);
}

void WriteWorkingSet(std::ostream& os)
{
    XMLQuorTag root("Kestrix", false, false);
    root.AddAttribute("Date", UtcDate());
    os << root << "\n";
    // Every object before the objects that name it.
    WriteAll(os, gCrystalRegistry);
    WriteAll(os, gDiffractionDataSingleCrystalRegistry);
    WriteAll(os, gPowderPatternRegistry);
    WriteAll(os, gOptimizationObjRegistry);
    root.SetIsEndTag(true);
    os << root;
}

// The text of any failure, for the messages that name the file.
std::string FailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const KestrixException& e) {
        return e.GetMessage();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unexpected failure";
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

void ReadWorkingSet(std::istream& is)
{
    XMLQuorTag tag;
    do {
        is >> tag;
        if (is.fail()) throw KestrixException("no root element <Kestrix>");
    } while (tag.GetName() != "Kestrix");

    while (true) {
        is >> tag;
        if (is.fail()) break;
        // The tags of the root, of unknown elements and stray end tags are
        // passed over: the objects nested in unknown elements are loaded.
        if (tag.IsEndTag()) continue;
        const std::string& name = tag.GetName();
        if (name == "Crystal") ReadNewObject(new Crystal, is, tag);
        else if (name == "DiffractionDataSingleCrystal") ReadNewObject(new DiffractionDataSingleCrystal, is, tag);
        else if (name == "PowderPattern") ReadNewObject(new PowderPattern, is, tag);
        else if (name == "GlobalOptimObj") ReadNewObject(new MonteCarloObj(std::string()), is, tag);
    }
    if (is.bad()) throw KestrixException("the file could not be read to its end");
}

} // namespace

void SaveAllObjectsXML(const std::string& fileName)
{
    // Written aside and put in place when complete: a failed save never
    // leaves a truncated file where the previous one stood.
    const std::string partName = fileName + ".part";
    std::ofstream os(partName.c_str(), std::ios::out | std::ios::trunc);
    if (!os) throw KestrixException("SaveAllObjectsXML(): cannot open the file \"" + fileName + "\" for writing");
    os.imbue(std::locale::classic());
    std::exception_ptr failure;
    try {
        WriteWorkingSet(os);
        os.close();
        if (os.fail()) throw KestrixException("the file could not be written completely");
        if (std::rename(partName.c_str(), fileName.c_str()) != 0)
            throw KestrixException("the file could not be put in place of the previous one");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (os.is_open()) os.close();
        std::remove(partName.c_str());
        throw KestrixException("SaveAllObjectsXML(): the file \"" + fileName + "\" was not saved: " +
                               FailureText(failure));
    }
}

void LoadAllObjectsXML(const std::string& fileName)
{
    InstallWorkingSetWriter();
    std::ifstream is(fileName.c_str());
    if (!is) throw KestrixException("LoadAllObjectsXML(): cannot open the file \"" + fileName + "\"");
    is.imbue(std::locale::classic());
    std::exception_ptr failure;
    try {
        ReadWorkingSet(is);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        throw KestrixException("LoadAllObjectsXML(): the file \"" + fileName + "\" could not be loaded: " +
                               FailureText(failure));
}

void InstallWorkingSetWriter() { SetSaveAllObjectsXMLHook(&SaveAllObjectsXML); }

} // namespace Kestrix
