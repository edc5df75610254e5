// The powder-pattern import of PSI DMC files.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KestrixFuzz;
    return FuzzPowderImport(data, size, [](PowderPattern& p, const std::string& file) { p.ImportPowderPatternPSI_DMC(file); });
}
