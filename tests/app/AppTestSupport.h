// Fixtures of the program's tests: small working sets written to files by the
// program's own writer, the program run as a child process, and the working
// set emptied between tests.
#ifndef KESTRIX_TESTS_APP_APPTESTSUPPORT_H
#define KESTRIX_TESTS_APP_APPTESTSUPPORT_H

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "framework/QuorVector.h"
#include "optimisation/MonteCarloObj.h"
#include "optimisation/OptimizationObj.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "testsupport/SolveProblem.h"

namespace AppTest {

using namespace Kestrix;

struct AtomLine {
    std::string label;
    std::string element;
    float x, y, z;
};

// A crystal (angles in degrees) owning one power per element and its atoms.
inline Crystal* NewCrystal(const std::string& name, float a, float b, float c, float beta,
                           const std::string& symbol, const std::vector<AtomLine>& atoms)
{
    const float d2r = 0.017453292519943295f;
    Crystal* crystal = new Crystal;
    crystal->Init(a, b, c, 90 * d2r, beta * d2r, 90 * d2r, symbol, name);
    for (const AtomLine& line : atoms) {
        ScatteringPower* power = nullptr;
        ObjRegistry<ScatteringPower>& powers = crystal->GetScatteringPowerRegistry();
        for (long i = 0; i < powers.GetCount(); ++i) {
            if (powers.GetByIndex(i).GetName() == line.element) power = &powers.GetByIndex(i);
        }
        if (power == nullptr) {
            power = new ScatteringPowerAtom(line.element, line.element, 1.0f);
            crystal->AddScatteringPower(power);
        }
        crystal->AddScatterer(new Atom(line.x, line.y, line.z, line.label, power));
    }
    return crystal;
}

// Single-crystal data on crystal holding the crystal's own intensities (as
// observed) up to sin(theta)/lambda 0.4.
inline DiffractionDataSingleCrystal* NewObservedData(Crystal& crystal, const std::string& name)
{
    DiffractionDataSingleCrystal* data = new DiffractionDataSingleCrystal(crystal);
    data->SetName(name);
    data->GenHKLFullSpace(std::asin(0.4f), true);
    KestrixTest::ObserveOwnIntensities(*data);
    data->SetWeightToInvSigmaSq(1e-4f);
    return data;
}

// A simulated annealing moving crystal's atoms against data's "Best Rw()".
inline MonteCarloObj* NewOptimiser(const std::string& name, Crystal& crystal, DiffractionDataSingleCrystal& data)
{
    MonteCarloObj* opt = new MonteCarloObj(name);
    opt->GetAlgorithmOption().SetChoice(ALGORITHM_SIMULATED_ANNEALING);
    opt->AddRefinedObject(crystal);
    opt->AddCostFunction(data, 1, 1.0f);
    opt->SetFixedByType(gUnitCellRefParType, true);
    return opt;
}

// Deletes every object of the working set (dependants first).
inline void ClearWorkingSet()
{
    gOptimizationObjRegistry.DeleteAllObjects();
    gDiffractionDataSingleCrystalRegistry.DeleteAllObjects();
    gPowderPatternRegistry.DeleteAllObjects();
    gCrystalRegistry.DeleteAllObjects();
}

// Moves the atoms of a crystal away from where the data put them.
inline void DisplaceAtoms(Crystal& crystal, float by)
{
    for (int i = 0; i < crystal.GetScattererCount(); ++i) {
        Scatterer& s = crystal.GetScatterer(i);
        s.SetX(s.GetX() + by);
        s.SetY(s.GetY() - by);
    }
}

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool FileExists(const std::string& path) { return std::ifstream(path).good(); }

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program with args in the current directory and without a display,
// as on a machine with no X server.
inline ProgramRun RunProgram(const std::vector<std::string>& args)
{
    ProgramRun run;
    const std::string outPath = "program-stdout.txt", errPath = "program-stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(127);
        dup2(out, 1);
        dup2(err, 2);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::vector<char*> argv;
        static std::string program = KESTRIX_PROGRAM;
        argv.push_back(program.data());
        std::vector<std::string> copies(args);
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = ReadFile(outPath);
    run.err = ReadFile(errPath);
    return run;
}

// The lines of text, without their line ends.
inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

} // namespace AppTest

#endif
