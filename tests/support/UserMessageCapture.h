// Collects what is sent through the user-message hook while it lives.
#ifndef KESTRIX_TESTS_SUPPORT_USERMESSAGECAPTURE_H
#define KESTRIX_TESTS_SUPPORT_USERMESSAGECAPTURE_H

#include <string>
#include <vector>

#include "framework/KestrixException.h"

namespace KestrixTest {

// Redirects the user-message hook into one list of strings shared by all instances, and puts the
// earlier hook back on destruction. Construction empties that list, so a nested capture discards
// what the outer one had gathered. Captures must end in the reverse order of their start, or a
// stale hook is restored.
class UserMessageCapture {
public:
    UserMessageCapture() : mPrevious(Kestrix::gUserMessageHook)
    {
        Messages().clear();
        Kestrix::gUserMessageHook = &UserMessageCapture::Record;
    }
    ~UserMessageCapture() { Kestrix::gUserMessageHook = mPrevious; }
    UserMessageCapture(const UserMessageCapture&) = delete;
    UserMessageCapture& operator=(const UserMessageCapture&) = delete;

    static std::vector<std::string>& Messages()
    {
        // Record is static and has no object to write to, so the list lives here and outlasts each
        // capture.
        static std::vector<std::string> messages;
        return messages;
    }
    // Whether a message holds part.
    bool Contains(const std::string& part) const
    {
        for (const std::string& m : Messages())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }

private:
    static void Record(const std::string& text) { Messages().push_back(text); }
    Kestrix::UserMessageHook mPrevious;
};

} // namespace KestrixTest

#endif
