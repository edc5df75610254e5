#ifndef KESTRIX_FRAMEWORK_CONSOLELINE_H
#define KESTRIX_FRAMEWORK_CONSOLELINE_H

#include <sstream>
#include <string>

namespace Kestrix {

// Standard output shared by runs on several threads (the window mode runs
// optimisers side by side). A line is built in a stream of its own, starting
// in the default number format whatever std::cout has, and goes to std::cout
// whole under one process-wide lock: lines of different threads never cut
// into each other, and nobody's formatting touches std::cout's flags,
// precision or width.
class ConsoleLine {
public:
    ConsoleLine() = default;
    ConsoleLine(const ConsoleLine&) = delete;
    ConsoleLine& operator=(const ConsoleLine&) = delete;

    template <class T>
    ConsoleLine& operator<<(const T& value)
    {
        mText << value;
        return *this;
    }

    // Ends the line, writes it and starts the next one empty.
    void Write();

    // Writes text, one or more whole lines each ended by '\n', in one piece
    // and flushed, as std::endl did.
    static void WriteText(const std::string& text);

private:
    std::ostringstream mText;
};

} // namespace Kestrix

#endif
