/*
 * Loads the whole file into memory in the constructor and then walks a single cursor through the
 * text. The typed readers take their input through NextWord, which skips white space, cuts out one
 * word and notes the line it stood on. Two line counters are kept: one advances with the cursor,
 * the other stays on the last word handed out, so a message points at the offending word even when
 * the cursor has moved past it.
 */
#include "diffraction/TextFileScanner.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "framework/KestrixException.h"

namespace Kestrix {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The whole word as a number of type T, a leading '+' allowed.
template <class T>
bool ParseWholeWord(const std::string& word, T& value)
{
    const char* first = word.data();
    const char* last = word.data() + word.size();
    // std::from_chars takes a leading minus but not a plus, so the plus is stepped over here.
    if (first != last && *first == '+') ++first;
    const std::from_chars_result r = std::from_chars(first, last, value);
    // Both tests are needed: parsing "12abc" succeeds but stops at the "a", and "1.5" read as an
    // integer stops at the point.
    return r.ec == std::errc() && r.ptr == last;
}

} // namespace

TextFileScanner::TextFileScanner(const std::string& fileName, const std::string& method,
                                 const std::string& openErrorText)
    : mFileName(fileName), mMethod(method)
{
    std::error_code ec;
    std::ifstream in;
    // On some platforms a directory opens like a file, so it is ruled out first; the error_code
    // overload keeps the test itself from throwing.
    if (!std::filesystem::is_directory(fileName, ec)) in.open(fileName, std::ios::binary);
    if (!in.is_open()) throw KestrixException(openErrorText + fileName);
    mText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) throw KestrixException(openErrorText + fileName);
}

void TextFileScanner::SkipLine()
{
    while (mPos < mText.size()) {
        const char c = mText[mPos++];
        if (c == '\n') {
            ++mLine;
            return;
        }
    }
}

void TextFileScanner::SkipWhiteSpace()
{
    while (mPos < mText.size() && IsSpace(mText[mPos])) {
        if (mText[mPos] == '\n') ++mLine;
        ++mPos;
    }
}

bool TextFileScanner::HasMore()
{
    SkipWhiteSpace();
    return mPos < mText.size();
}

bool TextFileScanner::NextWord(std::string& word)
{
    SkipWhiteSpace();
    if (mPos >= mText.size()) return false;
    // Set only once a word is found, so at the end of the file the line of the last real word
    // remains.
    mWordLine = mLine;
    const std::size_t start = mPos;
    while (mPos < mText.size() && !IsSpace(mText[mPos])) ++mPos;
    word.assign(mText, start, mPos - start);
    return true;
}

float TextFileScanner::ReadFloat(const std::string& what)
{
    std::string word;
    if (!NextWord(word)) FailAtEnd(what);
    float value = 0.0f;
    // The finite test is separate because std::from_chars accepts "inf" and "nan" as valid floats.
    if (!ParseWholeWord(word, value) || !std::isfinite(value)) Fail("\"" + word + "\" is not a number (" + what + ")");
    return value;
}

long TextFileScanner::ReadInteger(const std::string& what)
{
    std::string word;
    if (!NextWord(word)) FailAtEnd(what);
    long value = 0;
    if (!ParseWholeWord(word, value)) Fail("\"" + word + "\" is not an integer (" + what + ")");
    return value;
}

std::string TextFileScanner::ReadNumberRows(int columns, std::vector<float>& values)
{
    // Each row is gathered here and appended only when complete. With 3 columns and 7 words, two
    // rows reach values and the message names row 3.
    std::vector<float> row(static_cast<std::size_t>(columns));
    for (long rowIndex = 1;; ++rowIndex) {
        for (int c = 0; c < columns; ++c) {
            std::string word;
            const std::string incomplete = c > 0 ? " (row " + std::to_string(rowIndex) + " is incomplete)" : "";
            if (!NextWord(word)) {
                // Ending exactly between two rows is the normal end, also for a file with no words
                // left.
                if (c == 0) return "";
                return "line " + std::to_string(mWordLine) + ": the file ends within row " + std::to_string(rowIndex);
            }
            if (!ParseWholeWord(word, row[c]) || !std::isfinite(row[c]))
                return "line " + std::to_string(mWordLine) + ": \"" +
                       (word.size() > 40 ? word.substr(0, 40) + "..." : word) + "\" is not a number" + incomplete;
        }
        values.insert(values.end(), row.begin(), row.end());
    }
}

void TextFileScanner::Fail(const std::string& detail) const
{
    throw KestrixRefusal(mMethod + " : file \"" + mFileName + "\", line " + std::to_string(mWordLine) + ": " +
                         detail);
}

void TextFileScanner::FailAtEnd(const std::string& what)
{
    Fail("the file ends before " + what);
}

void TextFileScanner::FailFile(const std::string& detail) const
{
    throw KestrixRefusal(mMethod + " : file \"" + mFileName + "\": " + detail);
}

void TextFileScanner::FailMissingMarker(const std::string& detail) const
{
    throw KestrixException(mMethod + " : file \"" + mFileName + "\": " + detail);
}

} // namespace Kestrix
