// Fixtures of the XML tests: element text in and out of objects, removal of
// every object a test loaded, and capture of the user messages.
#ifndef KESTRIX_TESTS_PERSISTENCE_PERSISTENCETESTSUPPORT_H
#define KESTRIX_TESTS_PERSISTENCE_PERSISTENCETESTSUPPORT_H

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "framework/KestrixException.h"
#include "optimisation/OptimizationObj.h"
#include "persistence/XMLQuorTag.h"
#include "structure/Crystal.h"

namespace KestrixTest {

using namespace Kestrix;

// The element that obj writes at depth.
template <class T>
std::string WriteText(const T& obj, int depth = 0)
{
    std::ostringstream os;
    obj.WriteXML(os, depth);
    return os.str();
}

// Hands obj the first tag of text, as the working-set reader does, then lets
// it read the rest. Returns what is left unread.
template <class T>
std::string ReadText(T& obj, const std::string& text)
{
    std::istringstream is(text);
    XMLQuorTag tag(is);
    obj.ReadXML(is, tag);
    return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

inline std::string FileText(const std::string& fileName)
{
    std::ifstream is(fileName);
    return std::string(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& fileName, const std::string& text)
{
    std::ofstream os(fileName);
    os << text;
}

// Deletes every top-level object, those that refer to others first.
inline void ClearWorkingSet()
{
    while (gOptimizationObjRegistry.GetCount() > 0)
        delete &gOptimizationObjRegistry.GetByIndex(gOptimizationObjRegistry.GetCount() - 1);
    while (gPowderPatternRegistry.GetCount() > 0)
        delete &gPowderPatternRegistry.GetByIndex(gPowderPatternRegistry.GetCount() - 1);
    while (gDiffractionDataSingleCrystalRegistry.GetCount() > 0)
        delete &gDiffractionDataSingleCrystalRegistry.GetByIndex(gDiffractionDataSingleCrystalRegistry.GetCount() - 1);
    while (gCrystalRegistry.GetCount() > 0) delete &gCrystalRegistry.GetByIndex(gCrystalRegistry.GetCount() - 1);
}

// Every test starts and ends with an empty working set.
class WorkingSetTest : public testing::Test {
protected:
    void SetUp() override { ClearWorkingSet(); }
    void TearDown() override { ClearWorkingSet(); }
};

// Collects the user messages while it lives.
class MessageCapture {
public:
    MessageCapture() : mPrevious(gUserMessageHook)
    {
        Messages().clear();
        gUserMessageHook = &Record;
    }
    ~MessageCapture() { gUserMessageHook = mPrevious; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    const std::vector<std::string>& Get() const { return Messages(); }
    bool Contains(const std::string& part) const
    {
        for (const std::string& m : Messages())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }

private:
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }
    static void Record(const std::string& text) { Messages().push_back(text); }
    UserMessageHook mPrevious;
};

// The message of the KestrixException that f throws ("" when none).
template <class F>
std::string FailureOf(F f)
{
    try {
        f();
    } catch (const KestrixException& e) {
        return e.GetMessage();
    }
    return "";
}

} // namespace KestrixTest

#endif
