#ifndef KESTRIX_TABLES_SPACEGROUP_SGHALL_H
#define KESTRIX_TABLES_SPACEGROUP_SGHALL_H

// Hall-symbol parser: turns an explicit-origin symbol such as "-P 2ac 2n" or
// " P 61 2 (0 0 5)" into the operations of an SgOps record.

#include "tables/spacegroup/SgOps.h"

namespace Kestrix {

// Options of HallSymbol2SgOps / ParseHallTokens (bit values).
constexpr int HallStrictBlanks = 1;     // what every caller of the program passes
constexpr int HallNoLatticeSymbol = 2;

// Centring types P A B C I R Q H F, in this order.
struct CentringType {
    char symbol;
    int nTrV;
    int TrV[4][3];   // twelfths
};
constexpr int nCentringTypes = 9;
extern const CentringType CentringTypes[nCentringTypes];

// Adds the symbol's operations to sgo (callers reset it first). >= 0: the
// number of generators read; < 0: -(index of the failing character + 1).
// On a parse error sgo is unchanged.
int HallSymbol2SgOps(const char* hallSymbol, SgOps& sgo, int options = HallStrictBlanks);
// The parser proper, into the working record w. cb[0] is the change of basis
// and cb[1] its inverse (rotation base 12, translation base 72). *posCB is
// -(index after ')') when a change-of-basis suffix was read, else 0.
int ParseHallTokens(const char* hallSymbol, SgOps& w, int options, RTMx cb[2], int* posCB);
// axis: 0 (none), 'x', 'y', 'z'; mark: 0, '\'', '"', '*'. 0, or -1 when no such row.
int GetRMx(int negate, int order, int axis, int mark, int R[9]);
// Three integers (twelfths of the cell edges) scaled to tbase into t.
// Returns (index after the third integer) + 1, or -(index + 1) on failure.
int ReadOriginShift(const char* text, int stop, int t[3], int tbase);
// Operator text such as "x+1/4,y,z" up to stop or the end. Returns
// (index of the terminator) + 1, or -(index of the offending character + 1).
int XYZ2RTMx(const char* text, int stop, RTMx& out, int rbase, int tbase);

}  // namespace Kestrix

#endif
