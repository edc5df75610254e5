// Captures what is written to standard output while it lives. The stream's
// number format comes back too: listings leave theirs set on purpose.
#ifndef KESTRIX_TESTS_SUPPORT_COUTCAPTURE_H
#define KESTRIX_TESTS_SUPPORT_COUTCAPTURE_H

#include <iostream>
#include <sstream>
#include <string>

namespace KestrixTest {

class CoutCapture {
public:
    CoutCapture() : mPrevious(std::cout.rdbuf(mBuffer.rdbuf())), mFormat(nullptr) { mFormat.copyfmt(std::cout); }
    ~CoutCapture()
    {
        std::cout.copyfmt(mFormat);
        std::cout.rdbuf(mPrevious);
    }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;
    std::string Text() const { return mBuffer.str(); }

private:
    std::ostringstream mBuffer;
    std::streambuf* mPrevious;
    std::ios mFormat;
};

} // namespace KestrixTest

#endif
