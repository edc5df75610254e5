// The single-crystal import of "h k l Iobs sigma" records; the first two
// bytes give the reflection count the user would type, the third the
// header line count (0 to 3).
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KestrixFuzz;
    return FuzzReflectionImport(data, size, true,
                                [](DiffractionDataSingleCrystal& d, const std::string& file, int count, int header) {
                                    d.ImportHklIobsSigma(file, count, header);
                                });
}
