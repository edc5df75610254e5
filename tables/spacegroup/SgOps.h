#ifndef KESTRIX_TABLES_SPACEGROUP_SGOPS_H
#define KESTRIX_TABLES_SPACEGROUP_SGOPS_H

// The integer record of one space group's symmetry operations and the
// operations that build it while keeping it closed under composition.
// Plain procedural code: no allocation, no exceptions; every operation
// returns an int status, negative for failure, and offers the failure's text
// to the one process-wide error-text holder.

namespace Kestrix {

constexpr int STBF = 12;       // translation base of group operations (twelfths)
constexpr int CRBF = 12;       // rotation base of a change-of-basis operator
constexpr int CTBF = 72;       // translation base of a change-of-basis operator
constexpr int SgOps_mLTr = 108;
constexpr int SgOps_mSMx = 24;

// One rotation-translation operation: x' = R.x + T/base.
struct RTMx {
    int R[9];   // row by row: R[3*i+j] is row i, column j
    int T[3];
};

// Field order is read directly by the structure-factor code: keep it.
struct SgOps {
    int closureOff;     // 0: every addition is followed by closure
    int nLTrDone;       // lattice translations already combined with all matrices
    int nRTMxDone;      // matrices already combined with all lattice translations
    int nLTr;           // >= 1, LTr[0] is (0,0,0)
    int centricFactor;  // 1 acentric, 2 centrosymmetric
    int nRTMx;          // >= 1, SeitzMx[0] is the identity
    int LTr[SgOps_mLTr][3];   // centring translations in twelfths, each in 0..11
    int InvTr[3];             // translation of (-I, InvTr), twelfths
    RTMx SeitzMx[SgOps_mSMx]; // one of each pair +-R; (-R, InvTr-T) is implied
};

// Resets the record to P1.
void InitSgOps(SgOps& sgo);
// 1 added, 0 already present, -1 list full.
int AddLatticeTranslation(SgOps& sgo, const int t[3]);
// t may be null (0,0,0). 1 became centrosymmetric, else the lattice-translation status.
int AddInversion(SgOps& sgo, const int* t = nullptr);
// AddInversion then ExpandLTr; 0 or -1.
int ExpandInversion(SgOps& sgo, const int* t = nullptr);
// Rotation base 1, translation base 12. 1 appended, else the implied status; -1 failure.
int AddRTMx(SgOps& sgo, const RTMx& m);
// Adds t (may be null) and closes the lattice translations; 0 or -1.
int ExpandLTr(SgOps& sgo, const int* t = nullptr);
// Adds m (may be null) and closes the whole group; 0 or -1.
int ExpandSgOps(SgOps& sgo, const RTMx* m = nullptr);
void CopySgOps(SgOps& target, const SgOps& source);
// 0 equal; <0 when a sorts first, >0 when b does.
int CompareSgOps(const SgOps& a, const SgOps& b);

// Products: (Ra,Ta).(Rb,Tb) = (Ra.Rb, Ra.Tb+Ta). Return 0, or -1 when an
// element does not fit an int (only absurd change-of-basis operators get there).
int RotMxMultiply(const int a[9], const int b[9], int ab[9]);
int RotMxMultiplyVector(const int r[9], const int v[3], int rv[3]);
bool EqualRotMx(const int a[9], const int b[9]);
bool EqualMinusRotMx(const int a[9], const int b[9]);

// Error-text holder: keeps the first text offered. One holder per thread.
void RecordSgError(const char* text);
// Records "Internal Error: file \"<module>\", line <line>" if the holder is
// empty; returns status so that callers can return it directly.
int SgInternalError(int status, const char* module, int line);
// The space group reads it to tell the user why a symbol was refused.
const char* GetSgError();   // "" when empty
void ClearSgError();

}  // namespace Kestrix

#endif
