#ifndef KESTRIX_FRAMEWORK_QUORVECTOR_H
#define KESTRIX_FRAMEWORK_QUORVECTOR_H

#include <cmath>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>

namespace Kestrix {

// The element-wise cos/sin/sqrt below would otherwise hide the scalar ones
// for unqualified calls made inside this namespace.
using std::cos;
using std::sin;
using std::sqrt;

// One-dimensional numeric array owning its buffer. It never grows by itself
// and does no bounds tests in Release: it sits in the innermost loops. A
// build with KESTRIX_CHECKED (the test build) throws std::out_of_range for
// an index outside the array and for an operand shorter than this vector.
template <class T>
class QuorVector {
public:
    QuorVector() = default;
    explicit QuorVector(long n) { Allocate(n); }
    QuorVector(const QuorVector& old)
    {
        Allocate(old.mCount);
        CopyFrom(old.mData);
    }
    QuorVector(QuorVector&& old) noexcept : mData(old.mData), mCount(old.mCount)
    {
        old.mData = nullptr;
        old.mCount = 0;
    }
    ~QuorVector() { delete[] mData; }

    QuorVector& operator=(const QuorVector& old)
    {
        if (this != &old) {
            resize(old.mCount);
            CopyFrom(old.mData);
        }
        return *this;
    }
    QuorVector& operator=(QuorVector&& old) noexcept
    {
        if (this != &old) {
            delete[] mData;
            mData = old.mData;
            mCount = old.mCount;
            old.mData = nullptr;
            old.mCount = 0;
        }
        return *this;
    }
    // Sets every element.
    QuorVector& operator=(T value)
    {
        for (long i = 0; i < mCount; ++i) mData[i] = value;
        return *this;
    }

    long size() const { return mCount; }
    T* data() { return mData; }
    const T* data() const { return mData; }

    T operator()(long i) const
    {
        CheckIndex(i);
        return mData[i];
    }
    T& operator()(long i)
    {
        CheckIndex(i);
        return mData[i];
    }

    // Same count: nothing happens, so results stay in place between
    // calculations of the same size. Otherwise the contents are lost.
    void resize(long n)
    {
        if (n == mCount) return;
        delete[] mData;
        mData = nullptr;
        mCount = 0;
        Allocate(n);
    }
    // Keeps the first min(old, new) elements; the others are not initialised.
    void resizeKeepData(long n)
    {
        if (n == mCount) return;
        T* old = mData;
        const long oldCount = mCount;
        mData = nullptr;
        mCount = 0;
        Allocate(n);
        const long keep = oldCount < mCount ? oldCount : mCount;
        for (long i = 0; i < keep; ++i) mData[i] = old[i];
        delete[] old;
    }

    // Arithmetic (meant for float; long has multiplication by an integer).
    // The vector forms run over this vector's count without testing the other's.
    QuorVector& operator*=(T v)
    {
        for (long i = 0; i < mCount; ++i) mData[i] *= v;
        return *this;
    }
    QuorVector& operator/=(T v)
    {
        for (long i = 0; i < mCount; ++i) mData[i] /= v;
        return *this;
    }
    QuorVector& operator+=(T v)
    {
        for (long i = 0; i < mCount; ++i) mData[i] += v;
        return *this;
    }
    QuorVector& operator*=(const QuorVector& v)
    {
        CheckOperand(v);
        const T* p = v.mData;
        for (long i = 0; i < mCount; ++i) mData[i] *= p[i];
        return *this;
    }
    QuorVector& operator+=(const QuorVector& v)
    {
        CheckOperand(v);
        const T* p = v.mData;
        for (long i = 0; i < mCount; ++i) mData[i] += p[i];
        return *this;
    }
    QuorVector& operator-=(const QuorVector& v)
    {
        CheckOperand(v);
        const T* p = v.mData;
        for (long i = 0; i < mCount; ++i) mData[i] -= p[i];
        return *this;
    }
    // Sum in element order, accumulated in T (0 when empty).
    T sum() const
    {
        T s = 0;
        for (long i = 0; i < mCount; ++i) s += mData[i];
        return s;
    }
    // min and max need at least one element; the first of equal extremes wins.
    T min() const
    {
        CheckIndex(0);
        T m = mData[0];
        for (long i = 1; i < mCount; ++i)
            if (mData[i] < m) m = mData[i];
        return m;
    }
    T max() const
    {
        CheckIndex(0);
        T m = mData[0];
        for (long i = 1; i < mCount; ++i)
            if (mData[i] > m) m = mData[i];
        return m;
    }

private:
#ifdef KESTRIX_CHECKED
    void CheckIndex(long i) const
    {
        if (i < 0 || i >= mCount)
            throw std::out_of_range("QuorVector::operator()(): index " + std::to_string(i) + " outside a vector of " +
                                    std::to_string(mCount) + " elements");
    }
    void CheckOperand(const QuorVector& v) const
    {
        if (v.mCount < mCount)
            throw std::out_of_range("QuorVector: operand of " + std::to_string(v.mCount) +
                                    " elements for a vector of " + std::to_string(mCount));
    }
#else
    void CheckIndex(long) const {}
    void CheckOperand(const QuorVector&) const {}
#endif
    void Allocate(long n)
    {
        if (n > 0) {
            mData = new T[n];
            mCount = n;
        }
    }
    void CopyFrom(const T* src)
    {
        for (long i = 0; i < mCount; ++i) mData[i] = src[i];
    }

    T* mData = nullptr;
    long mCount = 0;
};

// Each element in the stream's current format, each followed by a line break
// (bool elements as 0 or 1).
template <class T>
std::ostream& operator<<(std::ostream& os, const QuorVector<T>& v)
{
    for (long i = 0; i < v.size(); ++i) os << v(i) << '\n';
    return os;
}

QuorVector<float> cos(const QuorVector<float>& v);
QuorVector<float> sin(const QuorVector<float>& v);
QuorVector<float> sqrt(const QuorVector<float>& v);

// Permutation listing the indices of v in ascending order of value (not stable).
QuorVector<long> SortIndex(const QuorVector<float>& v);
QuorVector<long> SortIndex(const QuorVector<long>& v);

// Largest |a(i) - b(i)| over the elements of a (b at least as long); 0 when a is empty.
long MaxAbsDifference(const QuorVector<long>& a, const QuorVector<long>& b);
// Largest |v(i)|; v must not be empty.
float MaxAbsElement(const QuorVector<float>& v);

} // namespace Kestrix

#endif
