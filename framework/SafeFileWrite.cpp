#include "framework/SafeFileWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <locale>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/KestrixException.h"

namespace Kestrix {

namespace {

std::atomic<FileSyncFunction> gFileSync{&::fsync};

// An output buffer over a file descriptor: std::ofstream cannot hand out its
// descriptor, and the file must be synced before it is renamed.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : mFd(fd), mBuffer(1 << 16) { setp(mBuffer.data(), mBuffer.data() + mBuffer.size()); }
    ~DescriptorBuffer() override = default;
    bool Failed() const { return mErrno != 0; }
    int Errno() const { return mErrno; }
    // Writes what is buffered; false (errno kept) when the system refuses.
    bool Drain()
    {
        const char* p = pbase();
        std::size_t left = static_cast<std::size_t>(pptr() - pbase());
        // An earlier error keeps the loop from running, so nothing is written after a gap.
        while (left > 0 && mErrno == 0) {
            // The system may take fewer bytes than asked: if 100 are left and 60 are taken, the
            // next round sends the other 40.
            const ssize_t n = ::write(mFd, p, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                mErrno = errno;
            } else {
                p += n;
                left -= static_cast<std::size_t>(n);
            }
        }
        // The buffer is emptied even after a failure; the kept errno still makes this and later
        // calls return false.
        setp(mBuffer.data(), mBuffer.data() + mBuffer.size());
        return mErrno == 0;
    }

protected:
    int_type overflow(int_type c) override
    {
        // A successful drain leaves the whole buffer free, so there is room for c. An eof argument
        // only drains, and not_eof then turns it into a success value.
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    int mFd;
    std::vector<char> mBuffer;
    int mErrno = 0;
};

std::string Reason(int error) { return error != 0 ? std::string(" (") + std::strerror(error) + ")" : std::string(); }

int SyncRetrying(int fd)
{
    // Loaded once, so retries after an interrupt use the same function even if another is
    // installed meanwhile.
    const FileSyncFunction sync = gFileSync.load();
    int result;
    do {
        result = sync(fd);
    } while (result != 0 && errno == EINTR);
    return result;
}

std::string DirectoryOf(const std::string& fileName)
{
    // A bare name such as "a.xml" has an empty parent, which stands for the current directory.
    const std::filesystem::path parent = std::filesystem::path(fileName).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The file a save of fileName replaces: a symbolic link is followed to its
// target (the user keeps the link), a dangling one to the file it names.
std::string FileBehindLinks(const std::string& fileName)
{
    std::filesystem::path path(fileName);
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) return path.string();
        const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
        if (ec) return path.string();
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    throw KestrixRefusal("WriteFileAside(): the file \"" + fileName + "\" was not written: " +
                         "it leads through too many symbolic links" + Reason(ELOOP));
}

} // namespace

FileSyncFunction SetFileSyncFunction(FileSyncFunction sync)
{
    return gFileSync.exchange(sync != nullptr ? sync : &::fsync);
}

void WriteFileAside(const std::string& fileName, const std::function<void(std::ostream&)>& write)
{
    const std::string target = FileBehindLinks(fileName);
    const std::string partName = target + ".part";
    // A file that exists keeps its permissions; the part file is private
    // until it has them, so a mode-600 file is never readable by others.
    struct stat existing {};
    const bool keepMode = ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    // A part file left by a crash goes first: the new one is created here,
    // with the permissions chosen here.
    ::unlink(partName.c_str());
    const int fd = ::open(partName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keepMode ? 0600 : 0666);
    if (fd < 0)
        throw KestrixRefusal("WriteFileAside(): cannot open the file \"" + partName + "\" for writing" +
                             Reason(errno));
    // Failures below leave nothing behind: the part file goes, the real one
    // was never touched.
    auto discard = [&](const std::string& why, int error) {
        std::remove(partName.c_str());
        throw KestrixRefusal("WriteFileAside(): the file \"" + fileName + "\" was not written: " + why +
                             Reason(error));
    };
    auto abandon = [&](const std::string& why, int error) {
        ::close(fd);
        discard(why, error);
    };
    if (keepMode && ::fchmod(fd, existing.st_mode & 07777) != 0)
        abandon("its permissions could not be kept", errno);
    DescriptorBuffer buffer(fd);
    {
        std::ostream os(&buffer);
        os.imbue(std::locale::classic());
        try {
            write(os);
        } catch (...) {
            ::close(fd);
            std::remove(partName.c_str());
            throw;
        }
        os.flush();
        if (!os || buffer.Failed())
            abandon("the file could not be written completely", buffer.Errno());
    }
    if (SyncRetrying(fd) != 0) abandon("the file could not be flushed to disk", errno);
    if (::close(fd) != 0) discard("the file could not be written completely", errno);
    if (std::rename(partName.c_str(), target.c_str()) != 0)
        discard("the file could not be put in place of the previous one", errno);
    // The rename is durable only once the directory is synced. Some file
    // systems cannot sync a directory at all; the file is in place then and
    // there is nothing more to do.
    const int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const int synced = SyncRetrying(dir);
    const int error = errno;
    ::close(dir);
    if (synced != 0 && error != EINVAL && error != ENOTSUP && error != EBADF)
        throw KestrixRefusal("WriteFileAside(): the file \"" + fileName +
                             "\" was put in place but its directory could not be flushed to disk" + Reason(error));
}

} // namespace Kestrix
