/*
 * Lays out numbers, texts and tables in columns for text listings. The constructors only keep the
 * values or the addresses of the vectors; the text is produced when the object is streamed. Single
 * numbers and the float columns of both tables share one routine, which sets the stream's format
 * again for each value.
 */
#include "framework/FormatFloat.h"

#include <iomanip>

namespace Kestrix {

namespace {

void SetFloatFormat(std::ostream& os, int precision)
{
    // The mask clears the other alignment flags first; without it an earlier left setting would
    // stay on beside right.
    os.setf(std::ios::right, std::ios::adjustfield);
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.setf(std::ios::showpoint);
    os.precision(precision);
}

void WriteFloat(std::ostream& os, float value, int width, int precision)
{
    SetFloatFormat(os, precision);
    // The stream drops its width after each number, so it is set every time and the blank stays
    // one character. 1.5 with width 8 and precision 3 gives three blanks, 1.500 and the separator;
    // a longer number is not cut and shifts its line.
    os.width(width);
    os << value << ' ';
}

} // namespace

FormatFloat::FormatFloat(float value, int width, int precision)
    : mValue(value), mWidth(width), mPrecision(precision)
{
}

std::ostream& operator<<(std::ostream& os, const FormatFloat& f)
{
    WriteFloat(os, f.mValue, f.mWidth, f.mPrecision);
    return os;
}

FormatString::FormatString(const std::string& text, unsigned int width) : mText(text), mWidth(width) {}

std::ostream& operator<<(std::ostream& os, const FormatString& f)
{
    // Cuts first, then pads: with width 4 "Silicon" becomes "Sili", with width 9 it gains two
    // blanks.
    std::string text = f.mText.substr(0, f.mWidth);
    text.resize(f.mWidth, ' ');
    return os << text;
}

template <class T>
FormatVertVector<T>::FormatVertVector(const QuorVector<T>& c0, const QuorVector<T>& c1, const QuorVector<T>& c2,
                                      const QuorVector<T>& c3, const QuorVector<T>& c4, int width, int precision)
    : mColumns{&c0, &c1, &c2, &c3, &c4}, mCount(5), mWidth(width), mPrecision(precision)
{
}

template <class T>
std::ostream& operator<<(std::ostream& os, const FormatVertVector<T>& f)
{
    // The first column sets the number of lines, so the others must be at least as long.
    const long n = f.mColumns[0]->size();
    for (long i = 0; i < n; ++i) {
        for (int c = 0; c < f.mCount; ++c) WriteFloat(os, (*f.mColumns[c])(i), f.mWidth, f.mPrecision);
        os << '\n';
    }
    return os;
}

// mCount must match the number of addresses listed: the remaining slots of mColumns are null and
// the output loop stops at mCount.
template <class T>
FormatVertVectorHKLFloats<T>::FormatVertVectorHKLFloats(const V& h, const V& k, const V& l, const V& c0,
                                                        const V& c1, const V& c2, int width, int precision)
    : mColumns{&h, &k, &l, &c0, &c1, &c2}, mCount(6), mWidth(width), mPrecision(precision)
{
}

template <class T>
FormatVertVectorHKLFloats<T>::FormatVertVectorHKLFloats(const V& h, const V& k, const V& l, const V& c0,
                                                        const V& c1, const V& c2, const V& c3, const V& c4,
                                                        int width, int precision)
    : mColumns{&h, &k, &l, &c0, &c1, &c2, &c3, &c4}, mCount(8), mWidth(width), mPrecision(precision)
{
}

template <class T>
FormatVertVectorHKLFloats<T>::FormatVertVectorHKLFloats(const V& h, const V& k, const V& l, const V& c0,
                                                        const V& c1, const V& c2, const V& c3, const V& c4,
                                                        const V& c5, int width, int precision)
    : mColumns{&h, &k, &l, &c0, &c1, &c2, &c3, &c4, &c5}, mCount(9), mWidth(width), mPrecision(precision)
{
}

template <class T>
FormatVertVectorHKLFloats<T>::FormatVertVectorHKLFloats(const V& h, const V& k, const V& l, const V& c0,
                                                        const V& c1, const V& c2, const V& c3, const V& c4,
                                                        const V& c5, const V& c6, const V& c7, const V& c8,
                                                        int width, int precision)
    : mColumns{&h, &k, &l, &c0, &c1, &c2, &c3, &c4, &c5, &c6, &c7, &c8},
      mCount(12),
      mWidth(width),
      mPrecision(precision)
{
}

template <class T>
std::ostream& operator<<(std::ostream& os, const FormatVertVectorHKLFloats<T>& f)
{
    const long n = f.mColumns[0]->size();
    for (long i = 0; i < n; ++i) {
        for (int c = 0; c < 3; ++c) {
            os.setf(std::ios::right, std::ios::adjustfield);
            // Leaves out the room for decimals: width 8 and precision 3 give the indices 5
            // characters each.
            os.width(f.mWidth - f.mPrecision);
            // Truncated toward zero; a value no int holds is written as it is
            // rather than converted out of range.
            const double v = (*f.mColumns[c])(i);
            // The limits lie one beyond the int range because truncation brings values such as
            // 2147483647.5 back into it. NaN fails both comparisons and takes the other branch.
            if (v > -2147483649.0 && v < 2147483648.0) os << static_cast<int>(v) << ' ';
            else os << v << ' ';
        }
        for (int c = 3; c < f.mCount; ++c) WriteFloat(os, (*f.mColumns[c])(i), f.mWidth, f.mPrecision);
        os << '\n';
    }
    return os;
}

// The template bodies are visible only here, so a further element type needs its own
// instantiations in this place to link.
template class FormatVertVector<float>;
template class FormatVertVectorHKLFloats<float>;
template std::ostream& operator<<(std::ostream&, const FormatVertVector<float>&);
template std::ostream& operator<<(std::ostream&, const FormatVertVectorHKLFloats<float>&);

} // namespace Kestrix
