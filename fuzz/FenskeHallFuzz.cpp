// The Fenske-Hall Z-matrix import; an accepted fragment is also built and
// written back.
#include <sstream>

#include "fuzz/FuzzSupport.h"
#include "structure/ZScatterer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KestrixFuzz;
    StartInput();
    Crystal crystal;
    crystal.Init(10, 10, 10, kRightAngle, kRightAngle, kRightAngle, "P1", "fuzz");
    ZScatterer z("Z", crystal, 0, 0, 0, 0, 0, 0);
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Refusable([&] {
        z.ImportFenskeHallZMatrix(in);
        z.UpdateCoordinates();
        std::ostringstream out;
        z.ExportFenskeHallZMatrix(out);
    });
    return 0;
}
