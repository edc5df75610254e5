// Fixtures of the XML tests: element text in and out of objects, a small
// crystal, and removal of every object a test loaded.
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
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "tests/support/UserMessageCapture.h"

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

// Rock salt: Na at the origin and Cl at the cell centre of an F m -3 m cell
// of 5.64 A, with a power of each element.
inline Crystal* MakeNaClCrystal(const std::string& name)
{
    const float right = 90 * 0.017453292519943295f;
    Crystal* c = new Crystal;
    c->Init(5.64f, 5.64f, 5.64f, right, right, right, "F m -3 m", name);
    auto* na = new ScatteringPowerAtom("Na", "Na");
    auto* cl = new ScatteringPowerAtom("Cl", "Cl");
    c->AddScatteringPower(na);
    c->AddScatteringPower(cl);
    c->AddScatterer(new Atom(0, 0, 0, "Na1", na));
    c->AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "Cl1", cl));
    return c;
}

// Every test starts and ends with an empty working set.
class WorkingSetTest : public testing::Test {
protected:
    void SetUp() override { ClearWorkingSet(); }
    void TearDown() override { ClearWorkingSet(); }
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
