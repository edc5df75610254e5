/*
 * Checks the numeric vector and matrix and the free functions on them with small literal cases. A
 * test fills an array element by element, through Vec or by a comma list, applies a few
 * operations, and then compares the flat storage, mostly read back through Elements, with expected
 * values. Since matrices are read in storage order, those comparisons pin the row-major layout
 * along with the numbers. Buffer pointers are compared where reuse or a deep copy is part of the
 * contract. The tests share no data and can run in any order.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"

using namespace Kestrix;

namespace {

// T is deduced from the literals, so Vec({1.f}) is a float vector; the long cases name the type
// because plain literals such as 4 would deduce int.
template <class T>
QuorVector<T> Vec(std::initializer_list<T> values)
{
    QuorVector<T> v(static_cast<long>(values.size()));
    long i = 0;
    for (T x : values) v(i++) = x;
    return v;
}

// Copies the storage into a std::vector so that one EXPECT_EQ checks both count and contents and
// prints them on failure. An empty vector with a null buffer gives an empty range.
template <class T>
std::vector<T> Elements(const QuorVector<T>& v)
{
    return std::vector<T>(v.data(), v.data() + v.size());
}

// The shape is lost here: a 2 x 3 and a 3 x 2 matrix with the same storage compare equal, so tests
// that care check rows() and cols() as well.
std::vector<float> Elements(const QuorMatrix<float>& m)
{
    return std::vector<float>(m.data(), m.data() + m.size());
}

} // namespace

TEST(QuorVectorTest, ResizeKeepsContentsOnlyAtTheSameCount)
{
    QuorVector<float> v = Vec({1.f, 2.f, 3.f});
    const float* buffer = v.data();
    v.resize(3);
    // The same address shows that no new buffer was allocated, which is why the old contents are
    // still there.
    EXPECT_EQ(buffer, v.data());
    EXPECT_EQ((std::vector<float>{1, 2, 3}), Elements(v));

    // Only the three old elements are compared after growing; the two new ones have no value that
    // callers may count on.
    v.resizeKeepData(5);
    ASSERT_EQ(5, v.size());
    EXPECT_EQ(1, v(0));
    EXPECT_EQ(2, v(1));
    EXPECT_EQ(3, v(2));
    v.resizeKeepData(2);
    EXPECT_EQ((std::vector<float>{1, 2}), Elements(v));

    // Once the count changes through resize, only size() is checked, since the contents are not
    // kept.
    v.resize(7);
    EXPECT_EQ(7, v.size());
    v.resize(0);
    EXPECT_EQ(0, v.size());
    EXPECT_EQ(nullptr, v.data());
}

TEST(QuorVectorTest, CopiesAreDeepAndAssignmentTakesTheSourceCount)
{
    QuorVector<long> a = Vec<long>({4, 5, 6});
    QuorVector<long> b(a);
    // Writing to the copy must leave the source at 4, or the two would share a buffer.
    b(0) = 40;
    EXPECT_EQ(4, a(0));
    EXPECT_NE(a.data(), b.data());

    // The target starts longer than the source, so a copy that kept the old count would show up as
    // ten elements instead of three.
    QuorVector<long> c(10);
    c = a;
    EXPECT_EQ((std::vector<long>{4, 5, 6}), Elements(c));
    c = c; // self-assignment keeps the contents
    EXPECT_EQ((std::vector<long>{4, 5, 6}), Elements(c));

    // A single value fills the elements that exist and leaves the count at 3.
    c = 9L;
    EXPECT_EQ((std::vector<long>{9, 9, 9}), Elements(c));
    c *= 3L;
    EXPECT_EQ((std::vector<long>{27, 27, 27}), Elements(c));
}

TEST(QuorVectorTest, FloatArithmeticAndReductions)
{
    QuorVector<float> v = Vec({1.f, -2.f, 3.f});
    const QuorVector<float> w = Vec({2.f, 2.f, 2.f});
    v *= w;
    EXPECT_EQ((std::vector<float>{2, -4, 6}), Elements(v));
    v += w;
    EXPECT_EQ((std::vector<float>{4, -2, 8}), Elements(v));
    // From {4, -2, 8}: minus 2 gives {2, -4, 6}, halved {1, -2, 3}, plus 1 {2, -1, 4}, doubled {4,
    // -2, 8} again. These steps are exact in float, so EXPECT_EQ is enough.
    v -= w;
    v /= 2.f;
    v += 1.f;
    v *= 2.f;
    EXPECT_EQ((std::vector<float>{4, -2, 8}), Elements(v));
    EXPECT_FLOAT_EQ(10.f, v.sum());
    EXPECT_EQ(-2.f, v.min());
    EXPECT_EQ(8.f, v.max());
    // The sum of no elements is 0, whereas min and max have no answer for an empty vector.
    EXPECT_EQ(0.f, QuorVector<float>().sum());
    EXPECT_FLOAT_EQ(8.f, MaxAbsElement(v));
    // The sign is dropped before comparing: -5 beats 4.
    EXPECT_FLOAT_EQ(5.f, MaxAbsElement(Vec({1.f, -5.f, 4.f})));

    const QuorVector<float> angles = Vec({0.f, 1.5707964f, 4.f});
    // Exact equality holds only if each element goes through the float overload of the standard
    // function.
    EXPECT_EQ((std::vector<float>{std::cos(0.f), std::cos(1.5707964f), std::cos(4.f)}), Elements(cos(angles)));
    EXPECT_EQ((std::vector<float>{std::sin(0.f), std::sin(1.5707964f), std::sin(4.f)}), Elements(sin(angles)));
    EXPECT_EQ((std::vector<float>{0.f, std::sqrt(1.5707964f), 2.f}), Elements(sqrt(angles)));
    EXPECT_EQ(0, cos(QuorVector<float>()).size());
}

TEST(QuorVectorTest, PrintsOneElementPerLineInTheStreamFormat)
{
    std::ostringstream os;
    // The flags set here must reach each element: 2.5 prints as 2.50, while bools print as 1 and 0
    // because boolalpha is not set.
    os.setf(std::ios::fixed, std::ios::floatfield);
    os.precision(2);
    os << Vec({1.f, 2.5f});
    os << Vec({true, false, true});
    EXPECT_EQ("1.00\n2.50\n1\n0\n1\n", os.str());
}

TEST(QuorVectorTest, SortIndexListsIndicesInAscendingOrder)
{
    // expected[k] is the position in keys of the k-th smallest key. For {3, 1, 2} the smallest is
    // at 1, the next at 2 and the largest at 0, hence {1, 2, 0}.
    struct Case {
        std::vector<float> keys;
        std::vector<long> expected;
    };
    const Case cases[] = {
        {{3, 1, 2}, {1, 2, 0}},
        {{7}, {0}},
        {{}, {}},
        {{5, 4, 3, 2, 1}, {4, 3, 2, 1, 0}},
        {{-1, 0.5f, -3, 10}, {2, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        QuorVector<float> keys(static_cast<long>(c.keys.size()));
        for (size_t i = 0; i < c.keys.size(); ++i) keys(static_cast<long>(i)) = c.keys[i];
        EXPECT_EQ(c.expected, Elements(SortIndex(keys))) << "keys of size " << c.keys.size();
    }
    EXPECT_EQ((std::vector<long>{1, 2, 0}), Elements(SortIndex(Vec<long>({30, 10, 20}))));
}

TEST(QuorVectorTest, SortIndexOfManyKeysWithTiesIsASortingPermutation)
{
    // 500 keys drawn from 21 values must contain ties. The order among equal keys is left open, so
    // the test asks only for a permutation with non-decreasing keys.
    std::mt19937 gen(7);
    std::uniform_int_distribution<long> dist(0, 20);
    QuorVector<long> keys(500);
    for (long i = 0; i < keys.size(); ++i) keys(i) = dist(gen);
    const QuorVector<long> before(keys);
    const QuorVector<long> idx = SortIndex(keys);
    EXPECT_EQ(Elements(before), Elements(keys)); // the caller's keys are not touched
    ASSERT_EQ(500, idx.size());
    std::vector<bool> seen(500, false);
    for (long i = 0; i < idx.size(); ++i) {
        // These are ASSERTs because the index is used to address seen and keys just below.
        ASSERT_GE(idx(i), 0);
        ASSERT_LT(idx(i), 500);
        EXPECT_FALSE(seen[idx(i)]);
        seen[idx(i)] = true;
        if (i > 0) {
            EXPECT_LE(keys(idx(i - 1)), keys(idx(i)));
        }
    }
}

TEST(QuorVectorTest, MaxAbsDifferenceRunsOverTheFirstVector)
{
    EXPECT_EQ(0, MaxAbsDifference(QuorVector<long>(), Vec<long>({5})));
    // The differences are 1, 7 and 0; the largest absolute one is the result.
    EXPECT_EQ(7, MaxAbsDifference(Vec<long>({1, -5, 3}), Vec<long>({2, 2, 3})));
    // b longer than a: the extra elements are not looked at.
    EXPECT_EQ(1, MaxAbsDifference(Vec<long>({1}), Vec<long>({2, 100})));
}

TEST(QuorMatrixTest, IndexingIsRowMajor)
{
    QuorMatrix<int> m(2, 3);
    // The flat index is row * 3 + column, so element (1, 2) is number 5 and (1, 0) is number 3.
    for (long i = 0; i < 6; ++i) m(i) = static_cast<int>(i);
    EXPECT_EQ(2, m.rows());
    EXPECT_EQ(3, m.cols());
    EXPECT_EQ(6, m.size());
    EXPECT_EQ(5, m(1, 2));
    EXPECT_EQ(3, m(1, 0));
    const QuorMatrix<int>& cm = m;
    EXPECT_EQ(1, cm(0, 1));
    EXPECT_EQ(4, cm(4));
}

TEST(QuorMatrixTest, ResizeToTheSameCountKeepsStorageOrder)
{
    QuorMatrix<float> m(2, 3);
    m = 1, 2, 3, 4, 5, 6;
    const float* buffer = m.data();
    m.resize(3, 2);
    EXPECT_EQ(buffer, m.data());
    EXPECT_EQ(3, m.rows());
    EXPECT_EQ(2, m.cols());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6}), Elements(m));
    // With two columns, (1, 0) is now flat index 2 and holds 3; in the 2 x 3 shape the same
    // position held 4.
    EXPECT_EQ(3, m(1, 0));

    // resizeKeepData copies in storage order, so (r, c) moves with the column count.
    QuorMatrix<float> k(2, 3);
    k = 1, 2, 3, 4, 5, 6;
    // Four of the six values survive, cut from the end of the storage and not from each row.
    k.resizeKeepData(2, 2);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), Elements(k));
    EXPECT_EQ(3, k(1, 0));
    k.resizeKeepData(3, 3);
    EXPECT_EQ(9, k.size());
    // With three columns again, (1, 0) is flat index 3, the last value kept.
    EXPECT_EQ(4, k(1, 0));

    // No rows means no elements, so the buffer goes even though the column count is 4.
    k.resize(0, 4);
    EXPECT_EQ(0, k.size());
    EXPECT_EQ(nullptr, k.data());
}

TEST(QuorMatrixTest, CopyAndAssignmentAreDeepAndTakeTheShape)
{
    QuorMatrix<long> a(2, 2);
    a = 1, 2, 3, 4;
    QuorMatrix<long> b(a);
    b(0, 0) = 10;
    EXPECT_EQ(1, a(0, 0));
    // A 1 x 4 and a 2 x 2 matrix both have four elements, which lets the assignment keep the
    // buffer and change only the shape.
    QuorMatrix<long> c(1, 4);
    const long* buffer = c.data();
    c = a; // same count: buffer reused, shape taken
    EXPECT_EQ(buffer, c.data());
    EXPECT_EQ(2, c.rows());
    EXPECT_EQ(4, c(1, 1));
    QuorMatrix<long> d;
    d = b;
    EXPECT_EQ(4, d.size());
    EXPECT_EQ(10, d(0, 0));
}

TEST(QuorMatrixTest, ListAssignment)
{
    QuorMatrix<float> m(3, 3);
    // One value without a comma fills the whole matrix.
    m = 0;
    EXPECT_EQ(std::vector<float>(9, 0.f), Elements(m));

    QuorMatrix<float> s(2, 2);
    s = 1, 2, 3, 4;
    EXPECT_EQ(1, s(0, 0));
    EXPECT_EQ(2, s(0, 1));
    EXPECT_EQ(3, s(1, 0));
    EXPECT_EQ(4, s(1, 1));

    // A short list fills only its elements.
    m = 7;
    // The first value arrives just as in a plain fill, yet the comma after it makes this a list:
    // elements 2 to 8 must still hold 7.
    m = 1, 2;
    EXPECT_EQ((std::vector<float>{1, 2, 7, 7, 7, 7, 7, 7, 7}), Elements(m));

    // A long list stops at the element count instead of writing past the buffer.
    QuorMatrix<int> t(1, 2);
    t = 5, 6, 7, 8, 9;
    EXPECT_EQ(5, t(0));
    EXPECT_EQ(6, t(1));

    QuorMatrix<bool> b(1, 3);
    b = true;
    // Same rule for bool: the third element keeps the true of the fill before.
    b = false, true;
    EXPECT_FALSE(b(0));
    EXPECT_TRUE(b(1));
    EXPECT_TRUE(b(2));

    QuorMatrix<float> f(1, 2);
    f = 1, 2;
    f *= 3.f;
    f += 1.f;
    EXPECT_EQ((std::vector<float>{4, 7}), Elements(f));
}

TEST(QuorMatrixTest, MatrixProduct)
{
    // Both rows give -2: 1*1 + 2*0 - 3*1 and 4*1 + 5*0 - 6*1.
    QuorMatrix<float> a(2, 3);
    a = 1, 2, 3, 4, 5, 6;
    QuorMatrix<float> b(3, 1);
    b = 1, 0, -1;
    const QuorMatrix<float> p = MatrixProduct(a, b);
    EXPECT_EQ(2, p.rows());
    EXPECT_EQ(1, p.cols());
    EXPECT_EQ((std::vector<float>{-2, -2}), Elements(p));
}

TEST(QuorMatrixTest, InvertMatrixResults)
{
    // Both lists are in row-major order and hold n * n values.
    struct Case {
        long n;
        std::vector<float> m;
        std::vector<float> inverse;
    };
    // The first two cases need a row exchange to find a pivot. In the third the determinant is 4*6
    // - 7*2 = 10, so the inverse is {6, -7, -2, 4} divided by 10.
    const Case cases[] = {
        {2, {0, 1, 1, 0}, {0, 1, 1, 0}}, // first pivot found in row 1
        {3, {2, 0, 0, 0, 0, 1, 0, 3, 0}, {0.5f, 0, 0, 0, 0, 1.f / 3, 0, 1, 0}},
        {2, {4, 7, 2, 6}, {0.6f, -0.7f, -0.2f, 0.4f}},
    };
    for (const Case& c : cases) {
        QuorMatrix<float> m(c.n, c.n);
        for (long i = 0; i < m.size(); ++i) m(i) = c.m[i];
        const QuorMatrix<float> r = InvertMatrix(m);
        ASSERT_EQ(c.n, r.rows());
        ASSERT_EQ(c.n, r.cols());
        for (long i = 0; i < r.size(); ++i) EXPECT_NEAR(c.inverse[i], r(i), 1e-6) << "n=" << c.n << " i=" << i;
    }
}

TEST(QuorMatrixTest, InvertMatrixOfAWellConditionedMatrixGivesTheIdentity)
{
    // Each diagonal entry is larger than the sum of the others in its row (4 against 3 in the
    // first), which guarantees that an inverse exists.
    QuorMatrix<float> m(4, 4);
    m = 4, 1, 0, 2, 1, 5, 1, 0, 0, 1, 6, 1, 2, 0, 1, 7;
    const QuorMatrix<float> p = MatrixProduct(m, InvertMatrix(m));
    for (long r = 0; r < 4; ++r)
        for (long c = 0; c < 4; ++c) EXPECT_NEAR(r == c ? 1.f : 0.f, p(r, c), 1e-5);
}

TEST(QuorMatrixTest, InvertMatrixFailuresAreLogicErrors)
{
    // Even the 1 x 1 matrix holding 1 is refused, like the one that is not square.
    for (const auto& shape : {std::pair<long, long>{1, 1}, {2, 3}}) {
        QuorMatrix<float> m(shape.first, shape.second);
        m = 1;
        testing::internal::CaptureStdout();
        try {
            InvertMatrix(m);
            ADD_FAILURE() << "no failure for " << shape.first << "x" << shape.second;
        } catch (const KestrixLogicError& e) {
            EXPECT_EQ("InvertMatrix(): cannot invert a " + std::to_string(shape.first) + "x" +
                          std::to_string(shape.second) + " matrix",
                      e.what());
        }
        EXPECT_EQ("Matrix inversion: Cannot invert matrix !\n", testing::internal::GetCapturedStdout());
    }

    // Removing the equal first row leaves row 1 all zero; row 2 then serves column 1 and nothing
    // is left for column 2. In tinyPivot the 1e-9 is not zero but still too small to count as a
    // pivot in column 1.
    QuorMatrix<float> equalRows(3, 3);
    equalRows = 1, 2, 3, 1, 2, 3, 0, 1, 1;
    QuorMatrix<float> tinyPivot(2, 2);
    tinyPivot = 1, 0, 0, 1e-9f;
    for (const QuorMatrix<float>* m : {&equalRows, &tinyPivot}) {
        testing::internal::CaptureStdout();
        try {
            InvertMatrix(*m);
            ADD_FAILURE() << "singular matrix inverted";
        } catch (const KestrixLogicError& e) {
            EXPECT_EQ("InvertMatrix(): singular matrix, no pivot in column " + std::to_string(m == &equalRows ? 2 : 1),
                      e.what());
        }
        // A singular matrix is reported by the exception alone; only the shape failure above also
        // prints a line.
        EXPECT_EQ("", testing::internal::GetCapturedStdout());
    }
}
