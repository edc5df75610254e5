/*
 * Dense float matrix multiplication and inversion. InvertMatrix reduces a working copy to the
 * identity and repeats each row operation on a second matrix that starts as the identity, which
 * thereby becomes the inverse. Both public functions return a new matrix and leave their arguments
 * unchanged.
 */
#include "framework/QuorMatrix.h"

#include <cmath>
#include <iostream>
#include <string>

#include "framework/KestrixException.h"

namespace Kestrix {

QuorMatrix<float> MatrixProduct(const QuorMatrix<float>& a, const QuorMatrix<float>& b)
{
    QuorMatrix<float> r(a.rows(), b.cols());
    for (long i = 0; i < a.rows(); ++i) {
        for (long j = 0; j < b.cols(); ++j) {
            float s = 0;
            for (long k = 0; k < b.rows(); ++k) s += a(i, k) * b(k, j);
            r(i, j) = s;
        }
    }
    return r;
}

namespace {

void SwapRows(QuorMatrix<float>& m, long a, long b)
{
    for (long c = 0; c < m.cols(); ++c) {
        const float t = m(a, c);
        m(a, c) = m(b, c);
        m(b, c) = t;
    }
}

// row(target) -= f * row(source), over all columns.
void SubtractRow(QuorMatrix<float>& m, long target, long source, float f)
{
    for (long c = 0; c < m.cols(); ++c) m(target, c) -= f * m(source, c);
}

} // namespace

QuorMatrix<float> InvertMatrix(const QuorMatrix<float>& m)
{
    if (m.rows() != m.cols() || m.rows() < 2) {
        std::cout << "Matrix inversion: Cannot invert matrix !" << std::endl;
        throw KestrixLogicError("InvertMatrix(): cannot invert a " + std::to_string(m.rows()) + "x" +
                                std::to_string(m.cols()) + " matrix");
    }
    const long n = m.rows();
    QuorMatrix<float> r(n, n);
    // The fill runs when the temporary returned by this assignment is destroyed at the end of the
    // statement, so the zeros are in place before the diagonal is set.
    r = 0;
    for (long i = 0; i < n; ++i) r(i, i) = 1;
    QuorMatrix<float> w(m);

    for (long p = 0; p < n; ++p) {
        long pivot = p;
        float best = std::fabs(w(p, p));
        for (long k = p + 1; k < n; ++k) {
            const float a = std::fabs(w(k, p));
            if (a > best) {
                best = a;
                pivot = k;
            }
        }
        if (best < 1e-8f)
            throw KestrixLogicError("InvertMatrix(): singular matrix, no pivot in column " + std::to_string(p));
        // Both matrices must swap the same rows, or r would no longer record the operations
        // applied to w.
        if (pivot != p) {
            SwapRows(w, p, pivot);
            SwapRows(r, p, pivot);
        }
        for (long i = p + 1; i < n; ++i) {
            const float f = w(i, p) / w(p, p);
            SubtractRow(r, i, p, f);
            SubtractRow(w, i, p, f);
        }
    }
    // w is now upper triangular. Clearing column i above the diagonal cannot disturb columns
    // already cleared, because row i holds zeros left of its diagonal. Row i is scaled last, since
    // f divides by the unscaled w(i, i).
    for (long i = 0; i < n; ++i) {
        for (long d = i - 1; d >= 0; --d) {
            const float f = w(d, i) / w(i, i);
            SubtractRow(r, d, i, f);
            SubtractRow(w, d, i, f);
        }
        const float s = w(i, i);
        for (long c = 0; c < n; ++c) r(i, c) /= s;
        for (long c = 0; c < n; ++c) w(i, c) /= s;
    }
    return r;
}

} // namespace Kestrix
