// The powder-pattern import of 2theta/intensity/sigma columns; the first
// byte gives the header line count (0 to 3).
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KestrixFuzz;
    const Prefixed in = TakePrefix(data, size, 1);
    return FuzzPowderImport(in.data, in.size, [&](PowderPattern& p, const std::string& file) {
        p.ImportPowderPattern2ThetaObsSigma(file, static_cast<int>(in.value % 4));
    });
}
