#ifndef KESTRIX_TABLES_SPACEGROUP_SGMATH_H
#define KESTRIX_TABLES_SPACEGROUP_SGMATH_H

// Integer and rational routines of the space-group engine. "Exact" routines
// fail when a division leaves a remainder.

#include "tables/spacegroup/SgOps.h"

namespace Kestrix {

int Gcd(int a, int b);                 // >= 0; Gcd(a,0) = |a|
int Lcm(int a, int b);                 // >= 0; a==0 counts as 1; b==0 gives |a|
void ReduceFraction(int n, int d, int& rn, int& rd);   // positive denominator
int PositiveMod(int a, int m);         // 0..m-1 (m <= 0: a unchanged)
int SymmetricMod(int a, int m);        // -(m-1)/2 .. m/2
// out[i] = v[i]*num/den; -1 at the first remainder (out partly written).
int DivideExact(const int* v, int den, int* out, int num, int n);
int Determinant(const int R[9]);       // 0 also when it does not fit an int
int Trace(const int R[9]);
// out = adj(R)*base^2/det(R), exact: the inverse in the same rotation base.
// Returns det(R), or 0 when singular, not exact or out of int range.
int InverseMatrix(const int R[9], int out[9], int base);
// Rotation part as InverseMatrix, out.T = -(out.R.M.T)/base exact; det or 0.
int InverseRTMx(const RTMx& m, RTMx& out, int base);
// Integer row-echelon form of the rows x cols matrix M (row by row); the
// companion (rows x ccols, may be null) gets the same row operations. Returns the rank.
int RowEchelon(int* M, int rows, int cols, int* companion = nullptr, int ccols = 0);
// One solution of an echelon system. rhs, x and flagIndep may be null; the
// caller presets the free unknowns of x. Returns the denominator (>= 1), 0 when inconsistent.
int BackSubstitute(const int* M, int rows, int cols, const int* rhs, int* x, int* flagIndep);
// n = x*base rounded half away from zero; -1 when not within 0.0001 of a
// multiple of 1/base, base 0, x not finite or n out of int range; 0 on success.
int RealToRational(double x, int base, int& n);

// 1, 2, 3, 4, 6 proper; -1, -2, -3, -4, -6 improper; 0 not crystallographic.
int GetRotationType(const int R[9]);
struct RotationInfo {
    int type;
    int axis[3];   // integer direction, last non-zero component positive
    int sense;     // +1, -1, or 0 for types +-1 and +-2
};
// Returns the type, 0 on failure.
int GetRotationInfo(const int R[9], RotationInfo& info);

}  // namespace Kestrix

#endif
