#ifndef KESTRIX_FRAMEWORK_KESTRIXEXCEPTION_H
#define KESTRIX_FRAMEWORK_KESTRIXEXCEPTION_H

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace Kestrix {

// The exception of the object library. Building one reports the failure at
// once: it prints the message and, as a safety net for the user's work, saves
// the whole working set to "Kestrix<UTC date_time>.xml" before the stack
// unwinds (unless such a save is already under way, on any thread, the save
// is held back on this thread (RescueSaveSuspension) or there is nothing to
// save); a name already taken gets "-2", "-3", ... before ".xml", and the
// file's full path is printed on the line after the announcing one. The
// caller then throws it:
//     throw KestrixException("Crystal::Init(): unknown space group " + symbol);
// what() is the message.
class KestrixException : public std::runtime_error {
public:
    explicit KestrixException(const std::string& message);
    // The message as built, for the handlers that report it to the user.
    const std::string& GetMessage() const { return mMessage; }
    // For a failure at a name that refers to nothing: what was looked for, as
    // a phrase for the user ("no crystal named \"PbSO5\""); empty otherwise.
    // The message stays the library's own text; reports add this to it
    // (DescribeCurrentFailure).
    const std::string& GetInputNote() const { return mInputNote; }

protected:
    enum class Rescue { Save, NoSave };
    KestrixException(const std::string& message, Rescue rescue, const std::string& inputNote = std::string());

private:
    std::string mMessage;
    std::string mInputNote;
};

// A value or record refused before it could change anything (a field typed
// out of range, a malformed import record, an unreadable option value, a
// working-set file that cannot be loaded): it prints the same banner and
// message, but nothing is at risk, so no emergency save is made.
class KestrixRefusal : public KestrixException {
public:
    explicit KestrixRefusal(const std::string& message);
    // Passes on what the failure it reports said about its input.
    KestrixRefusal(const std::string& message, const std::string& inputNote);
};

// A lookup by name that found no object. Outside a load it is the library's
// error (with its emergency save); while a working-set file is read it saves
// nothing, as every failure then (see RescueSaveSuspension).
class KestrixNotFound : public KestrixException {
public:
    // className: the class of the objects looked for ("Crystal",
    // "ScatteringPower", "RefObjOpt", ...), which gives the family named in
    // the input note.
    KestrixNotFound(const std::string& message, const std::string& className, const std::string& name);
    // The family of the objects looked for, as the user calls it ("crystal",
    // "scattering power", "option"), and the name that was not found.
    const std::string& GetFamily() const { return mFamily; }
    const std::string& GetName() const { return mName; }
    // The class name of a type: "Crystal" for Kestrix::Crystal.
    static std::string ClassNameOf(const std::type_info& type);

private:
    std::string mFamily;
    std::string mName;
};

// While one lives on a thread, the library's exceptions built on that thread
// make no emergency save. For the code that knows that nothing in memory is at
// risk (reading a working-set file only adds objects, and a failed load keeps
// what was there) or that makes the rescue save itself, with SaveRescueFile,
// once the stack has unwound (a batch run: the failed run's best
// configuration is restored by then). Nests; other threads are not affected.
class RescueSaveSuspension {
public:
    RescueSaveSuspension();
    ~RescueSaveSuspension();
    RescueSaveSuspension(const RescueSaveSuspension&) = delete;
    RescueSaveSuspension& operator=(const RescueSaveSuspension&) = delete;
};
bool IsRescueSaveSuspended();

// What one rescue save did.
struct RescueSaveOutcome {
    // False when nothing was written on purpose: the working set is empty,
    // or another rescue save was under way.
    bool attempted = false;
    bool saved = false;
    // Full path of the file written, or of the one that could not be.
    std::string path;
    // Why it could not be written.
    std::string failure;
};

// The emergency save that building the exception makes, made now (same lines
// on standard output, same file names); not suspended by
// RescueSaveSuspension. Never throws.
RescueSaveOutcome SaveRescueFile();

// A programming fault (a call the object's state cannot serve: a singular
// matrix, an unknown parameter or cost-function id) rather than a failure of
// the user's work; nothing is printed or saved when it is built.
class KestrixLogicError : public std::logic_error {
public:
    explicit KestrixLogicError(const std::string& message) : std::logic_error(message) {}
};

// Text of the exception being handled, whatever was thrown. Call inside a
// catch block only.
std::string DescribeCurrentException();

// The same text for a report to the user: with, when the failure was a name
// that refers to nothing, the phrase naming it after the message
// ("...: Not found !! (no crystal named \"PbSO5\")"). Call inside a catch
// block only.
std::string DescribeCurrentFailure();

// The save that the emergency save calls. The XML persistence installs
// SaveAllObjectsXML here at start-up; until something is installed the
// default throws, so the emergency save reports that it did not save
// ("Sorry, failed to save Kestrix++ environment") instead of pretending to.
// Whatever the installed function throws is caught by the emergency save.
using SaveAllObjectsXMLHook = void (*)(const std::string& fileName);
// Installs hook (null restores the default) and returns the previous one.
SaveAllObjectsXMLHook SetSaveAllObjectsXMLHook(SaveAllObjectsXMLHook hook);
SaveAllObjectsXMLHook GetSaveAllObjectsXMLHook();

// Whether the working set holds nothing to save: an empty working set is
// never written as a rescue file. The XML persistence installs its test with
// the writer; until then (and with null) the working set counts as not empty.
using WorkingSetEmptyTest = bool (*)();
WorkingSetEmptyTest SetWorkingSetEmptyTest(WorkingSetEmptyTest test);

// Writes text and a line break to standard output.
void PrintUserMessage(const std::string& text);

// Route of the library's progress and result messages to the user; call it
// as gUserMessageHook(text). Initially PrintUserMessage; the application
// replaces it once, at start-up in window mode, before any message is sent.
using UserMessageHook = void (*)(const std::string& text);
extern UserMessageHook gUserMessageHook;

} // namespace Kestrix

#endif
