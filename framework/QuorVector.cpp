/*
 * Element-wise maths, index sorting and largest-magnitude searches on QuorVector. The cos, sin and
 * sqrt overloads hand a scalar function to Map, which fills a new vector. Both SortIndex overloads
 * use SortIndexOf, which sorts a copy of the values, so the caller's vector keeps its order.
 */
#include "framework/QuorVector.h"

#include <cstdlib>

namespace Kestrix {

namespace {

template <class F>
QuorVector<float> Map(const QuorVector<float>& v, F f)
{
    QuorVector<float> r(v.size());
    const float* p = v.data();
    float* q = r.data();
    for (long i = 0; i < v.size(); ++i) q[i] = f(p[i]);
    return r;
}

// Quicksort of the keys, carrying the index vector along.
template <class T>
void QuickSortIndex(T* key, long* index, long first, long last)
{
    // Held by value because the swaps below can move the pivot element. Keys 3, 1, 2 take pivot 1
    // and end with index 1, 2, 0.
    const T pivot = key[(first + last) / 2];
    long i = first;
    long j = last;
    do {
        while (key[i] < pivot) ++i;
        while (key[j] > pivot) --j;
        // Equality counts too: when i and j meet, both must step past the element or the loop
        // would not end.
        if (i <= j) {
            const T k = key[i];
            key[i] = key[j];
            key[j] = k;
            const long n = index[i];
            index[i] = index[j];
            index[j] = n;
            ++i;
            --j;
        }
    } while (i <= j);
    if (first < j) QuickSortIndex(key, index, first, j);
    if (i < last) QuickSortIndex(key, index, i, last);
}

template <class T>
QuorVector<long> SortIndexOf(const QuorVector<T>& v)
{
    const long n = v.size();
    QuorVector<long> index(n);
    for (long i = 0; i < n; ++i) index(i) = i;
    // An empty vector has no key to read as pivot, and a single element is already in order.
    if (n > 1) {
        QuorVector<T> keys(v);
        QuickSortIndex(keys.data(), index.data(), 0, n - 1);
    }
    return index;
}

} // namespace

QuorVector<float> cos(const QuorVector<float>& v) { return Map(v, [](float x) { return std::cos(x); }); }

QuorVector<float> sin(const QuorVector<float>& v) { return Map(v, [](float x) { return std::sin(x); }); }

QuorVector<float> sqrt(const QuorVector<float>& v) { return Map(v, [](float x) { return std::sqrt(x); }); }

QuorVector<long> SortIndex(const QuorVector<float>& v) { return SortIndexOf(v); }

QuorVector<long> SortIndex(const QuorVector<long>& v) { return SortIndexOf(v); }

long MaxAbsDifference(const QuorVector<long>& a, const QuorVector<long>& b)
{
    long m = 0;
    for (long i = 0; i < a.size(); ++i) {
        const long d = std::labs(a(i) - b(i));
        if (d > m) m = d;
    }
    return m;
}

float MaxAbsElement(const QuorVector<float>& v)
{
    // Comparisons with NaN are false, so a NaN in first place stays the result while a later one
    // is passed over.
    float m = std::fabs(v(0));
    for (long i = 1; i < v.size(); ++i) {
        const float a = std::fabs(v(i));
        if (a > m) m = a;
    }
    return m;
}

} // namespace Kestrix
