// The working-set loader on arbitrary files.
#include "fuzz/FuzzSupport.h"
#include "persistence/WorkingSetXML.h"

// Writes the input to a file, loads it as a working set, then clears the objects and the directory
// for the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KestrixFuzz;
    StartInput();
    const std::string file = WriteInput(data, size);
    Refusable([&] { LoadAllObjectsXML(file); });
    ClearWorkingSet();
    EmptyWorkingDirectory();
    return 0;
}
