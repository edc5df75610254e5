#ifndef KESTRIX_FRAMEWORK_QUORMATRIX_H
#define KESTRIX_FRAMEWORK_QUORMATRIX_H

#include <stdexcept>
#include <string>

namespace Kestrix {

template <class T>
class QuorMatrix;

// Result of `m = a`: on its own it fills the whole matrix with a; followed by
// a comma list (`m = a, b, c`) it writes the listed values into successive
// elements in row-major order from element 0 and leaves the rest untouched.
// Values beyond the element count are dropped.
template <class T>
class QuorMatrixListAssign {
public:
    QuorMatrixListAssign(QuorMatrix<T>& m, T first) : mMatrix(m), mFirst(first) {}
    QuorMatrixListAssign(const QuorMatrixListAssign&) = delete;
    QuorMatrixListAssign& operator=(const QuorMatrixListAssign&) = delete;
    ~QuorMatrixListAssign()
    {
        if (!mListed) {
            for (long i = 0; i < mMatrix.size(); ++i) mMatrix(i) = mFirst;
        }
    }
    QuorMatrixListAssign& operator,(T value)
    {
        if (!mListed) {
            mListed = true;
            Put(mFirst);
        }
        Put(value);
        return *this;
    }

private:
    void Put(T value)
    {
        if (mNext < mMatrix.size()) mMatrix(mNext) = value;
        ++mNext;
    }

    QuorMatrix<T>& mMatrix;
    T mFirst;
    long mNext = 0;
    bool mListed = false;
};

// Two-dimensional numeric array stored row by row: element (r, c) is at
// index c + r * cols. No bounds tests in Release, like QuorVector; a build
// with KESTRIX_CHECKED throws std::out_of_range for an element outside it.
template <class T>
class QuorMatrix {
public:
    QuorMatrix() = default;
    QuorMatrix(long rows, long cols) : mCols(cols), mRows(rows) { Allocate(rows * cols); }
    QuorMatrix(const QuorMatrix& old) : mCols(old.mCols), mRows(old.mRows)
    {
        Allocate(old.mCount);
        CopyFrom(old.mData);
    }
    QuorMatrix(QuorMatrix&& old) noexcept
        : mData(old.mData), mCount(old.mCount), mCols(old.mCols), mRows(old.mRows)
    {
        old.mData = nullptr;
        old.mCount = old.mCols = old.mRows = 0;
    }
    ~QuorMatrix() { delete[] mData; }

    QuorMatrix& operator=(const QuorMatrix& old)
    {
        if (this != &old) {
            if (mCount != old.mCount) {
                delete[] mData;
                mData = nullptr;
                mCount = 0;
                Allocate(old.mCount);
            }
            mCols = old.mCols;
            mRows = old.mRows;
            CopyFrom(old.mData);
        }
        return *this;
    }
    QuorMatrix& operator=(QuorMatrix&& old) noexcept
    {
        if (this != &old) {
            delete[] mData;
            mData = old.mData;
            mCount = old.mCount;
            mCols = old.mCols;
            mRows = old.mRows;
            old.mData = nullptr;
            old.mCount = old.mCols = old.mRows = 0;
        }
        return *this;
    }
    QuorMatrixListAssign<T> operator=(T value) { return QuorMatrixListAssign<T>(*this, value); }

    long size() const { return mCount; }
    long rows() const { return mRows; }
    long cols() const { return mCols; }
    T* data() { return mData; }
    const T* data() const { return mData; }

    T operator()(long r, long c) const
    {
        CheckElement(r, c);
        return mData[c + r * mCols];
    }
    T& operator()(long r, long c)
    {
        CheckElement(r, c);
        return mData[c + r * mCols];
    }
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

    // Same element count: the buffer is kept and read under the new shape.
    // Otherwise the contents are lost.
    void resize(long rows, long cols)
    {
        mRows = rows;
        mCols = cols;
        const long n = rows * cols;
        if (n == mCount) return;
        delete[] mData;
        mData = nullptr;
        mCount = 0;
        Allocate(n);
    }
    // Keeps the first min(old, new) elements in storage order, so positions
    // (r, c) move when the number of columns changes.
    void resizeKeepData(long rows, long cols)
    {
        mRows = rows;
        mCols = cols;
        const long n = rows * cols;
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

    // Scalar arithmetic (meant for float).
    QuorMatrix& operator*=(T v)
    {
        for (long i = 0; i < mCount; ++i) mData[i] *= v;
        return *this;
    }
    QuorMatrix& operator+=(T v)
    {
        for (long i = 0; i < mCount; ++i) mData[i] += v;
        return *this;
    }

private:
#ifdef KESTRIX_CHECKED
    // Against the count too: a shape set by resize() without a buffer has none.
    void CheckElement(long r, long c) const
    {
        if (r < 0 || r >= mRows || c < 0 || c >= mCols || c + r * mCols >= mCount)
            throw std::out_of_range("QuorMatrix::operator()(): element (" + std::to_string(r) + ", " +
                                    std::to_string(c) + ") outside a " + std::to_string(mRows) + " x " +
                                    std::to_string(mCols) + " matrix");
    }
    void CheckIndex(long i) const
    {
        if (i < 0 || i >= mCount)
            throw std::out_of_range("QuorMatrix::operator()(): index " + std::to_string(i) + " outside a matrix of " +
                                    std::to_string(mCount) + " elements");
    }
#else
    void CheckElement(long, long) const {}
    void CheckIndex(long) const {}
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
    long mCols = 0;
    long mRows = 0;
};

// a * b, with a.rows rows and b.cols columns; callers pass a.cols == b.rows.
QuorMatrix<float> MatrixProduct(const QuorMatrix<float>& a, const QuorMatrix<float>& b);

// Gauss-Jordan inverse with partial pivoting, in single precision.
// Not square or fewer than 2 rows: prints "Matrix inversion: Cannot invert
// matrix !" and throws KestrixLogicError. A pivot below 1e-8 in magnitude:
// KestrixLogicError naming the column, silently.
QuorMatrix<float> InvertMatrix(const QuorMatrix<float>& m);

} // namespace Kestrix

#endif
