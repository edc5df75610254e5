// The single-crystal import of "h k l Iobs" records; the first two bytes
// give the reflection count the user would type.
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KestrixFuzz;
    return FuzzReflectionImport(data, size, false,
                                [](DiffractionDataSingleCrystal& d, const std::string& file, int count, int) {
                                    d.ImportHklIobs(file, count);
                                });
}
