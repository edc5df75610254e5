#ifndef KESTRIX_FRAMEWORK_FORMATFLOAT_H
#define KESTRIX_FRAMEWORK_FORMATFLOAT_H

#include <ostream>
#include <string>

#include "framework/QuorVector.h"

namespace Kestrix {

// Fixed-width columns of the text listings. These objects are temporaries
// inside one output statement and reference, not copy, what they print.
// They leave right, fixed, showpoint and their precision set on the stream
// (only the width goes back to 0): later floats on the same stream keep that
// format, which the listings rely on. A run's listings therefore format in
// streams of their own and hand the text to ConsoleLine: on std::cout, runs
// on other threads would share the format.

// One number: right-aligned fixed-point in width characters, then one blank.
class FormatFloat {
public:
    FormatFloat(float value, int width, int precision);
    friend std::ostream& operator<<(std::ostream& os, const FormatFloat& f);

private:
    float mValue;
    int mWidth;
    int mPrecision;
};

// A text padded with blanks or cut to exactly width characters.
class FormatString {
public:
    FormatString(const std::string& text, unsigned int width);
    friend std::ostream& operator<<(std::ostream& os, const FormatString& f);

private:
    std::string mText;
    unsigned int mWidth;
};

// Five vectors side by side, one line per element of the first, each value
// as by FormatFloat.
template <class T>
class FormatVertVector {
public:
    FormatVertVector(const QuorVector<T>& c0, const QuorVector<T>& c1, const QuorVector<T>& c2,
                     const QuorVector<T>& c3, const QuorVector<T>& c4, int width, int precision);
    template <class U>
    friend std::ostream& operator<<(std::ostream& os, const FormatVertVector<U>& f);

private:
    const QuorVector<T>* mColumns[5];
    int mCount;
    int mWidth;
    int mPrecision;
};

// Reflection tables: h, k, l truncated to integers and right-aligned in
// width - precision characters (each followed by one blank), then 3, 5, 6 or
// 9 float columns as by FormatFloat; one line per element of h.
template <class T>
class FormatVertVectorHKLFloats {
public:
    using V = QuorVector<T>;
    FormatVertVectorHKLFloats(const V& h, const V& k, const V& l, const V& c0, const V& c1, const V& c2,
                              int width, int precision);
    FormatVertVectorHKLFloats(const V& h, const V& k, const V& l, const V& c0, const V& c1, const V& c2,
                              const V& c3, const V& c4, int width, int precision);
    FormatVertVectorHKLFloats(const V& h, const V& k, const V& l, const V& c0, const V& c1, const V& c2,
                              const V& c3, const V& c4, const V& c5, int width, int precision);
    FormatVertVectorHKLFloats(const V& h, const V& k, const V& l, const V& c0, const V& c1, const V& c2,
                              const V& c3, const V& c4, const V& c5, const V& c6, const V& c7, const V& c8,
                              int width, int precision);
    template <class U>
    friend std::ostream& operator<<(std::ostream& os, const FormatVertVectorHKLFloats<U>& f);

private:
    const V* mColumns[20];
    int mCount;
    int mWidth;
    int mPrecision;
};

template <class T>
std::ostream& operator<<(std::ostream& os, const FormatVertVector<T>& f);
template <class T>
std::ostream& operator<<(std::ostream& os, const FormatVertVectorHKLFloats<T>& f);

extern template class FormatVertVector<float>;
extern template class FormatVertVectorHKLFloats<float>;
extern template std::ostream& operator<<(std::ostream&, const FormatVertVector<float>&);
extern template std::ostream& operator<<(std::ostream&, const FormatVertVectorHKLFloats<float>&);

} // namespace Kestrix

#endif
