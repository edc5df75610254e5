// The space-group symbol parser (Hermann-Mauguin, Schoenflies, Hall and
// number forms) through the space group that installs a symbol.
#include "fuzz/FuzzSupport.h"
#include "structure/SpaceGroup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace KestrixFuzz;
    StartInput();
    SpaceGroup group;
    Refusable([&] { group.ChangeSymbol(std::string(reinterpret_cast<const char*>(data), size)); });
    return 0;
}
