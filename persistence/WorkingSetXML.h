#ifndef KESTRIX_PERSISTENCE_WORKINGSETXML_H
#define KESTRIX_PERSISTENCE_WORKINGSETXML_H

#include <string>

#include "framework/KestrixException.h"

namespace Kestrix {

// Writes the whole working set to fileName: the root element "Kestrix" with
// the date of saving, then every crystal, single-crystal data object, powder
// pattern and optimiser, in that order (objects are written before the
// objects that refer to them by name). The file is written under a
// temporary name and put in place only when complete and flushed to disk
// (WriteFileAside), so a crash or a failure (file not
// writable, an object that cannot be written) leaves an earlier file of that
// name as it was; it is refused with KestrixException naming the file.
void SaveAllObjectsXML(const std::string& fileName);

// Adds the objects stored in fileName to the working set; objects already
// loaded stay, and references resolve to the most recently registered
// object of the name; elements after the root's end tag load too. A file
// that cannot be opened (or is a directory), has no root element, ends early
// (also between two objects: no </Kestrix> was read) or holds an element that
// cannot be read is refused with WorkingSetLoadFailure naming the file; the
// object whose element failed is deleted, the objects whose elements were
// complete stay loaded, and the objects loaded before are not touched. A
// failed load writes no file: nothing in memory is at risk, so the failures
// raised while the file is read make no rescue save.
// Installs the working-set writer (see below) as a side effect.
void LoadAllObjectsXML(const std::string& fileName);

// Why a working-set file could not be loaded. The message names the file;
// the input note (KestrixException::GetInputNote) is that of the failure met,
// such as a name that refers to nothing.
class WorkingSetLoadFailure : public KestrixRefusal {
public:
    WorkingSetLoadFailure(const std::string& message, const std::string& inputNote, long loadedObjectCount);
    // The file's objects (crystals, single-crystal data objects, powder
    // patterns and optimisers) read whole before the failure; they stay
    // loaded.
    long GetLoadedObjectCount() const { return mLoadedObjectCount; }

private:
    long mLoadedObjectCount;
};

// Makes SaveAllObjectsXML the writer of the exception's emergency save and of
// the optimiser's autosave, and tells the emergency save when the working set
// is empty (it then writes nothing). The application calls it at start-up;
// loading calls it too. Calling it again changes nothing.
void InstallWorkingSetWriter();

} // namespace Kestrix

#endif
