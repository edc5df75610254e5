#include "framework/ConsoleLine.h"

#include <iostream>
#include <mutex>

namespace Kestrix {

namespace {
std::mutex& ConsoleMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

void ConsoleLine::Write()
{
    mText << '\n';
    WriteText(mText.str());
    mText.str(std::string());
}

void ConsoleLine::WriteText(const std::string& text)
{
    // Straight to the stream's buffer: not even the flags, the width or the
    // state of std::cout are read or set, so code of the windows' thread may
    // change its format while runs write.
    std::lock_guard<std::mutex> lock(ConsoleMutex());
    std::streambuf* buffer = std::cout.rdbuf();
    if (buffer == nullptr) return;
    buffer->sputn(text.data(), static_cast<std::streamsize>(text.size()));
    buffer->pubsync();
}

} // namespace Kestrix
