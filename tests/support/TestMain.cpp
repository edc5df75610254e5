// Every test process runs in a fresh temporary working directory: some
// operations (the exception's emergency save, autosaves, listings) write
// files into the current directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Listings leave their number format on std::cout on purpose; each test
// starts from the stream's default format, whatever ran before it in the
// same process.
class DefaultStreamFormat : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        std::cout.flags(std::ios::dec | std::ios::skipws);
        std::cout.precision(6);
        std::cout.width(0);
        std::cout.fill(' ');
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new DefaultStreamFormat);
    std::string tmpl = (std::filesystem::temp_directory_path() / "kestrix-test-XXXXXX").string();
    char* dir = mkdtemp(tmpl.data());
    if (dir == nullptr || chdir(dir) != 0) {
        return 2;
    }
    const int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(dir, ec);
    return rc;
}
