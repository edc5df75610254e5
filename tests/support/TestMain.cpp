// Every test process runs in a fresh temporary working directory: some
// operations (the exception's emergency save, autosaves, listings) write
// files into the current directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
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
