#ifndef KESTRIX_TABLES_SPACEGROUP_SGTIDY_H
#define KESTRIX_TABLES_SPACEGROUP_SGTIDY_H

// Canonical form of an SgOps record: two records of the same group, however
// generated, become equal for CompareSgOps.

#include "tables/spacegroup/SgOps.h"

namespace Kestrix {

// 0, or -1 after an internal error.
int CanonicalizeSgOps(SgOps& sgo);
// The representative of t (twelfths) modulo the lattice translations, in 0..11. 0 or -1.
int ReduceTranslationModLattice(const SgOps& sgo, const int t[3], int out[3]);

}  // namespace Kestrix

#endif
