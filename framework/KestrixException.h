#ifndef KESTRIX_FRAMEWORK_KESTRIXEXCEPTION_H
#define KESTRIX_FRAMEWORK_KESTRIXEXCEPTION_H

#include <stdexcept>
#include <string>

namespace Kestrix {

// The exception of the object library. Building one reports the failure at
// once: it prints the message and, as a safety net for the user's work, saves
// the whole working set to "Kestrix<UTC date_time>.xml" before the stack
// unwinds (unless such a save is already under way, on any thread); a name
// already taken gets "-2", "-3", ... before ".xml", and the file's full path
// is printed on the line after the announcing one. The caller then throws it:
//     throw KestrixException("Crystal::Init(): unknown space group " + symbol);
// what() is the message.
class KestrixException : public std::runtime_error {
public:
    explicit KestrixException(const std::string& message);
    // The message as built, for the handlers that report it to the user.
    const std::string& GetMessage() const { return mMessage; }

protected:
    enum class Rescue { Save, NoSave };
    KestrixException(const std::string& message, Rescue rescue);

private:
    std::string mMessage;
};

// A value or record refused before it could change anything (a field typed
// out of range, a malformed import record, an unreadable option value): it
// prints the same banner and message, but nothing is at risk, so no
// emergency save is made.
class KestrixRefusal : public KestrixException {
public:
    explicit KestrixRefusal(const std::string& message);
};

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

// The save that the emergency save calls. The XML persistence installs
// SaveAllObjectsXML here at start-up; until something is installed the
// default throws, so the emergency save reports that it did not save
// ("Sorry, failed to save Kestrix++ environment") instead of pretending to.
// Whatever the installed function throws is caught by the emergency save.
using SaveAllObjectsXMLHook = void (*)(const std::string& fileName);
// Installs hook (null restores the default) and returns the previous one.
SaveAllObjectsXMLHook SetSaveAllObjectsXMLHook(SaveAllObjectsXMLHook hook);
SaveAllObjectsXMLHook GetSaveAllObjectsXMLHook();

// Writes text and a line break to standard output.
void PrintUserMessage(const std::string& text);

// Route of the library's progress and result messages to the user; call it
// as gUserMessageHook(text). Initially PrintUserMessage; the application
// replaces it once, at start-up in window mode, before any message is sent.
using UserMessageHook = void (*)(const std::string& text);
extern UserMessageHook gUserMessageHook;

} // namespace Kestrix

#endif
