#ifndef KESTRIX_TABLES_SPACEGROUP_SGIDENTIFY_H
#define KESTRIX_TABLES_SPACEGROUP_SGIDENTIFY_H

// Finds the symbol-table row whose Hall symbol produces exactly the given operations.

#include "tables/spacegroup/SgOps.h"

namespace Kestrix {

struct SgEntry;

// The row's space-group number (> 0), 0 when none matches, -1 after an
// internal error. The entry (may be null) is cleared first, filled on a match.
int SgOps2SgEntry(const SgOps& sgo, SgEntry* entry);

}  // namespace Kestrix

#endif
