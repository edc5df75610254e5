#ifndef KESTRIX_FRAMEWORK_SAFEFILEWRITE_H
#define KESTRIX_FRAMEWORK_SAFEFILEWRITE_H

#include <functional>
#include <ostream>
#include <string>

namespace Kestrix {

// Writes fileName through write(stream) into "<fileName>.part", flushes it to
// disk (fsync of the file), renames it over fileName and fsyncs the
// directory, so that a crash at any moment leaves under fileName either the
// previous file or the complete new one. The stream uses the classic "C"
// locale. On any failure (cannot create, write, flush or rename) the .part
// file is removed and KestrixRefusal naming the file is thrown; fileName is
// untouched then. An exception thrown by write itself also removes the .part
// file and is passed on unchanged. A file that exists keeps its permission
// bits; a symbolic link stays and its target is replaced (the .part file is
// written beside the target).
void WriteFileAside(const std::string& fileName, const std::function<void(std::ostream&)>& write);

// The step that forces an open file's (or directory's) data to disk: fsync
// unless another is installed. It returns 0, or -1 with errno set. Tests
// install their own to watch the order of the steps or to make one fail.
using FileSyncFunction = int (*)(int fd);
// Installs sync (null restores fsync) and returns the previous one.
FileSyncFunction SetFileSyncFunction(FileSyncFunction sync);

} // namespace Kestrix

#endif
