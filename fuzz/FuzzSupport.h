// Shared set-up of the fuzz targets: quiet output, inputs handed to the
// importers as files, a working set emptied after every input and, in a
// fuzzing process, scattering-power indices handed out afresh for each.
#ifndef KESTRIX_FUZZ_FUZZSUPPORT_H
#define KESTRIX_FUZZ_FUZZSUPPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <unistd.h>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "framework/KestrixException.h"
#include "optimisation/OptimizationObj.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"

namespace KestrixFuzz {

using namespace Kestrix;

constexpr float kRightAngle = 1.57079633f;

inline void IgnoreMessage(const std::string&) {}

// Once per process: every message and banner goes nowhere (the fuzzer
// reports on stderr), and the process works in a private directory, since
// failures of a load make the emergency save write into the current one
// (so corpus paths given to the fuzzer must be absolute).
inline void SetUpOnce()
{
    static const bool done = [] {
        gUserMessageHook = &IgnoreMessage;
        std::cout.rdbuf(nullptr);
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestrix-fuzz-XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr || chdir(tmpl.c_str()) != 0) std::abort();
        std::atexit([] {
            std::error_code ec;
            const std::filesystem::path dir = std::filesystem::current_path(ec);
            if (!ec && dir.filename().string().rfind("kestrix-fuzz-", 0) == 0) {
                std::filesystem::current_path(dir.parent_path(), ec);
                std::filesystem::remove_all(dir, ec);
            }
        });
        return true;
    }();
    (void)done;
}

#ifdef KESTRIX_FUZZ
// What a fuzzing process did, printed at its exit: a long run is only worth
// it while few inputs end in the scattering-power limit instead of reaching
// the parsers.
struct InputTally {
    long inputs = 0;
    long refused = 0;
    long powerLimit = 0;
    long limitRefusalsSeen = 0;
};

inline InputTally& Tally()
{
    static InputTally* tally = [] {
        auto* t = new InputTally;
        std::atexit([] {
            InputTally& u = Tally();
            if (gScatteringPowerLimitRefusals > u.limitRefusalsSeen) ++u.powerLimit;
            std::fprintf(stderr, "kestrix-fuzz: %ld inputs, %ld refused, %ld at the scattering-power limit\n",
                         u.inputs, u.refused, u.powerLimit);
        });
        return t;
    }();
    return *tally;
}
#endif

// Called first for every input: the one-time set-up and, in a fuzzing
// process, fresh scattering-power indices (the last input's powers are gone).
inline void StartInput()
{
    SetUpOnce();
#ifdef KESTRIX_FUZZ
    InputTally& tally = Tally();
    if (gScatteringPowerLimitRefusals > tally.limitRefusalsSeen) ++tally.powerLimit;
    tally.limitRefusalsSeen = gScatteringPowerLimitRefusals;
    ++tally.inputs;
    ReuseFreeScatteringPowerIndices();
#endif
}

// Removes what the last input left in the private directory (emergency saves).
inline void EmptyWorkingDirectory()
{
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(".", ec))
        if (entry.path().filename() != "input") std::filesystem::remove_all(entry.path(), ec);
}

// The bytes as the file "input" of the private directory.
inline std::string WriteInput(const uint8_t* data, size_t size)
{
    const std::string name = "input";
    std::ofstream os(name, std::ios::binary | std::ios::trunc);
    os.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!os) std::abort();
    return name;
}

// Deletes every object of the working set (dependants first).
inline void ClearWorkingSet()
{
    gOptimizationObjRegistry.DeleteAllObjects();
    gDiffractionDataSingleCrystalRegistry.DeleteAllObjects();
    gPowderPatternRegistry.DeleteAllObjects();
    gCrystalRegistry.DeleteAllObjects();
}

// Runs one import; the refusals the importers document are the expected
// outcome of most inputs. Anything else escapes and the fuzzer reports it.
template <class F>
void Refusable(F&& import)
{
    try {
        import();
    } catch (const KestrixException&) {
#ifdef KESTRIX_FUZZ
        ++Tally().refused;
#endif
    }
}

// One byte of the input taken as a small setting (header line count and the
// like), the rest being the file.
struct Prefixed {
    unsigned value;
    const uint8_t* data;
    size_t size;
};

inline Prefixed TakePrefix(const uint8_t* data, size_t size, unsigned bytes)
{
    Prefixed p{0, data, size};
    for (unsigned i = 0; i < bytes && p.size > 0; ++i) {
        p.value = p.value << 8 | *p.data;
        ++p.data;
        --p.size;
    }
    return p;
}

// A powder-pattern import of the file given by the bytes.
template <class F>
int FuzzPowderImport(const uint8_t* data, size_t size, F&& import)
{
    StartInput();
    const std::string file = WriteInput(data, size);
    PowderPattern pattern;
    Refusable([&] { import(pattern, file); });
    return 0;
}

// A reflection import into data attached to a crystal: the first two bytes
// give the reflection count (signed), the third the header lines when
// withHeader, the rest is the file.
template <class F>
int FuzzReflectionImport(const uint8_t* data, size_t size, bool withHeader, F&& import)
{
    StartInput();
    const Prefixed count = TakePrefix(data, size, 2);
    const Prefixed header = withHeader ? TakePrefix(count.data, count.size, 1) : Prefixed{0, count.data, count.size};
    const std::string file = WriteInput(header.data, header.size);
    // One crystal for all inputs: setting up its group costs far more than
    // an import, and the data only read it.
    static Crystal* const crystal = [] {
        Crystal* c = new Crystal;
        c->Init(5, 6, 7, kRightAngle, kRightAngle, kRightAngle, "P 21 21 21", "fuzz");
        return c;
    }();
    DiffractionDataSingleCrystal refl(*crystal);
    Refusable([&] { import(refl, file, static_cast<int16_t>(count.value), static_cast<int>(header.value % 4)); });
    return 0;
}

} // namespace KestrixFuzz

#endif
