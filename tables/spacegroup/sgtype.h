#ifndef KESTRIX_TABLES_SPACEGROUP_SGTYPE_H
#define KESTRIX_TABLES_SPACEGROUP_SGTYPE_H

// Centring type and crystal class of a set of operations.

#include "tables/spacegroup/SgOps.h"

namespace Kestrix {

// Crystal classes in order of space-group number; the orientation of the
// symmetry elements does not count (-42m includes -4m2, 32 both 312 and 321...).
enum PointGroupCode {
    PG_Unknown = 0,
    PG_1, PG_1b, PG_2, PG_m, PG_2_m, PG_222, PG_mm2, PG_mmm,
    PG_4, PG_4b, PG_4_m, PG_422, PG_4mm, PG_4b2m, PG_4_mmm,
    PG_3, PG_3b, PG_32, PG_3m, PG_3bm,
    PG_6, PG_6b, PG_6_m, PG_622, PG_6mm, PG_6bm2, PG_6_mmm,
    PG_23, PG_m3b, PG_432, PG_4b3m, PG_m3bm
};

// 'P', 'A', 'B', 'C', 'I', 'R', 'Q', 'H', 'F', or 0.
int IdentifyCentring(int nLTr, const int LTr[][3]);
// Crystal class of the record's operations, PG_Unknown (with an internal error) if none fits.
int GetPointGroupCode(const SgOps& sgo);
// Crystal class of a space-group number 1..230, PG_Unknown otherwise.
int PointGroupOfSgNumber(int sgNumber);

}  // namespace Kestrix

#endif
