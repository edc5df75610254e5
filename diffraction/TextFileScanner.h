#ifndef KESTRIX_DIFFRACTION_TEXTFILESCANNER_H
#define KESTRIX_DIFFRACTION_TEXTFILESCANNER_H

#include <cstddef>
#include <string>
#include <vector>

namespace Kestrix {

// Reads a whole text file of numbers in free format (white space of any
// kind separates them, "." is the decimal point whatever the locale) and
// hands them out one by one, knowing the line of each. The importers read
// everything through it before they change their object, and every failure
// names the operation, the file and the line. A file that cannot be opened
// (or a marker word that never comes) is a KestrixException; a malformed
// record is a KestrixRefusal: nothing was changed, nothing needs rescuing.
class TextFileScanner {
public:
    // openErrorText is the operation's message for a file that cannot be
    // opened (the file name is appended to it); method prefixes the others.
    TextFileScanner(const std::string& fileName, const std::string& method, const std::string& openErrorText);

    // Discards everything up to and including the next line end, however long the line.
    void SkipLine();
    // False when nothing but white space is left.
    bool HasMore();
    // The next white-space-separated word; false at the end of the file.
    bool NextWord(std::string& word);
    // The next number; `what` names it in the message when the file ends
    // first or the word is not a finite number.
    float ReadFloat(const std::string& what);
    long ReadInteger(const std::string& what);
    // Rows of `columns` numbers, appended to `values` row after row, up to
    // the end of the file or the first word that is not a finite number; an
    // incomplete last row is dropped. Returns "" when every word of the file
    // was read into complete rows, else where and why reading stopped
    // ("line 12: \"END\" is not a number").
    std::string ReadNumberRows(int columns, std::vector<float>& values);
    // Line of the last word read (1 for the first line).
    int GetLine() const { return mWordLine; }

    // KestrixRefusal "<method> : file "<name>", line <n>: <detail>".
    [[noreturn]] void Fail(const std::string& detail) const;
    // "... line <line of the last word>: the file ends before <what>".
    [[noreturn]] void FailAtEnd(const std::string& what);
    // The same without a line (for what concerns the whole file).
    [[noreturn]] void FailFile(const std::string& detail) const;
    // As FailFile, but a KestrixException: the end of the file before a
    // marker word that the format requires.
    [[noreturn]] void FailMissingMarker(const std::string& detail) const;

private:
    void SkipWhiteSpace();

    std::string mFileName;
    std::string mMethod;
    std::string mText;
    std::size_t mPos = 0;
    int mLine = 1;
    int mWordLine = 1;
};

} // namespace Kestrix

#endif
