// Reading the CIF files of the tests back with an independent reader: the
// files and a manifest of what they should hold are written here, and
// tests/structure/cif_gemmi_check.py (Debian's python3-gemmi) checks them.
#ifndef KESTRIX_TESTS_STRUCTURE_CIFCHECKSUPPORT_H
#define KESTRIX_TESTS_STRUCTURE_CIFCHECKSUPPORT_H

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "structure/Crystal.h"

namespace KestrixTest {

// The checker's interpreter: the module is Debian's, seen by the system python.
constexpr const char* kSystemPython = "/usr/bin/python3";

inline std::string CIFCheckerScript()
{
    return std::string(KESTRIX_TEST_DATA_DIR) + "/../structure/cif_gemmi_check.py";
}

inline void WriteCIFFile(const Kestrix::Crystal& crystal, const std::string& fileName)
{
    std::ofstream os(fileName);
    crystal.WriteCIF(os);
}

// Runs the checker on the manifest: its exit status (0 when every file
// agrees), and what it printed in output.
inline int RunCIFChecker(const std::string& manifest, std::string& output)
{
    const std::string command = std::string(kSystemPython) + " " + CIFCheckerScript() + " " + manifest + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        output = "cannot run " + command;
        return -1;
    }
    char buffer[4096];
    output.clear();
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace KestrixTest

#endif
