#ifndef KESTRIX_TABLES_SPACEGROUP_SGCB_H
#define KESTRIX_TABLES_SPACEGROUP_SGCB_H

#include "tables/spacegroup/SgOps.h"

namespace Kestrix {

// Expresses the group source in the basis x' = CB.x (CB rotation base 12,
// translation base 72; cbInv its inverse). The target must have been reset
// with InitSgOps and given the source's closureOff. 0 or -1.
int TransformSgOps(const SgOps& source, const RTMx& cb, const RTMx& cbInv, SgOps& target);

}  // namespace Kestrix

#endif
