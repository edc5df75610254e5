// Small helpers of the space-group table tests: operators written as
// rotation and translation lists, and table texts that may be null.
#ifndef KESTRIX_TESTS_TABLES_SPACEGROUP_SPACEGROUPTESTSUPPORT_H
#define KESTRIX_TESTS_TABLES_SPACEGROUP_SPACEGROUPTESTSUPPORT_H

#include <algorithm>
#include <initializer_list>
#include <string>

#include "tables/spacegroup/SgOps.h"

namespace KestrixTest {

// Rotation r (row by row) and translation t (numerators over the base).
inline Kestrix::RTMx Op(std::initializer_list<int> r, std::initializer_list<int> t = {0, 0, 0})
{
    Kestrix::RTMx m;
    std::copy(r.begin(), r.end(), m.R);
    std::copy(t.begin(), t.end(), m.T);
    return m;
}

// A text of the tables, "<null>" for none.
inline std::string Str(const char* p)
{
    return p != nullptr ? std::string(p) : std::string("<null>");
}

} // namespace KestrixTest

#endif
