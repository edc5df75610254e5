// The powder-pattern import of ILL D1A/D2B files.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KestrixFuzz;
    return FuzzPowderImport(data, size, [](PowderPattern& p, const std::string& file) { p.ImportPowderPatternILL_D1AD2B(file); });
}
