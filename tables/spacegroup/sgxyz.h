#ifndef KESTRIX_TABLES_SPACEGROUP_SGXYZ_H
#define KESTRIX_TABLES_SPACEGROUP_SGXYZ_H

// Operator text of a rotation-translation matrix, e.g. "-x,-y,z+1/2".

#include "tables/spacegroup/SgOps.h"

namespace Kestrix {

// Without a buffer the text goes to a static 80-character buffer (one per thread), overwritten
// by the next call. separator null means ",". Null when the text does not fit.
const char* RTMx2XYZ(const RTMx& m, int rbase = 1, int tbase = STBF, int decimal = 0,
                     int transFirst = 0, int lowerCase = 1, const char* separator = nullptr,
                     char* buffer = nullptr, int size = 0);
// "n" or "n/d" reduced; static 40-character buffer (one per thread) without one; null when it does not fit.
const char* FormatFraction(int numerator, int denominator, int decimal = 0,
                           char* buffer = nullptr, int size = 0);

}  // namespace Kestrix

#endif
