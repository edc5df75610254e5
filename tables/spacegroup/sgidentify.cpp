/*
 * Searches the symbol table for a setting whose operations equal the given ones. The input and
 * each candidate built from a Hall symbol are brought to canonical form before they are compared,
 * so that a different way of listing the same group does not matter. Point group and centring
 * letter are checked first, which spares parsing symbols that cannot match.
 */
#include "tables/spacegroup/sgidentify.h"

#include "tables/spacegroup/sghall.h"
#include "tables/spacegroup/sgsymbols.h"
#include "tables/spacegroup/sgtidy.h"
#include "tables/spacegroup/sgtype.h"

namespace Kestrix {

namespace {

// The reverse lookup belongs to the symbol table's module.
const char* const kModule = "sgsymbols";

int ExtensionChar(int sgNumber, int nHall, int which)
{
    // A row with one symbol needs no extension. The trigonal numbers 143 to 167 tell hexagonal
    // from rhombohedral axes.
    if (nHall < 2) return 0;
    if (sgNumber >= 143 && sgNumber <= 167) return which == 0 ? 'H' : 'R';
    return which == 0 ? '1' : '2';
}

}  // namespace

int SgOps2SgEntry(const SgOps& sgo, SgEntry* entry)
{
    if (entry != nullptr) ClearSgEntry(entry);
    const int centring = IdentifyCentring(sgo.nLTr, sgo.LTr);
    // The Hall parser refuses 'Q', so no table symbol could produce such a lattice.
    if (centring == 0 || centring == 'Q') return 0;
    const int pointGroup = GetPointGroupCode(sgo);

    SgOps canonical;
    CopySgOps(canonical, sgo);
    if (CanonicalizeSgOps(canonical) != 0) return SgInternalError(-1, kModule, __LINE__);

    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        if (pointGroup == PG_Unknown || PointGroupOfSgNumber(row->SgNumber) != pointGroup) continue;
        const int nHall = SgRowHallCount(*row);
        for (int which = 0; which < nHall; ++which) {
            const char* hall = SgRowHall(*row, which);
            // The centring letter is the second character, after a blank or a minus as in " P 61
            // 2". Testing hall[0] first keeps hall[1] inside the string.
            if (hall == nullptr || hall[0] == '\0' || hall[1] != centring) continue;
            SgOps candidate;
            InitSgOps(candidate);
            if (HallSymbol2SgOps(hall, candidate, HallStrictBlanks) < 0) return SgInternalError(-1, kModule, __LINE__);
            if (CanonicalizeSgOps(candidate) != 0) return SgInternalError(-1, kModule, __LINE__);
            if (CompareSgOps(candidate, canonical) != 0) continue;
            if (entry != nullptr) {
                entry->SgNumber = row->SgNumber;
                entry->schoenflies = SchoenfliesSymbols[row->SgNumber];
                entry->extension = row->extension != nullptr ? row->extension : "";
                entry->hm = row->hm;
                entry->extensionChar = ExtensionChar(row->SgNumber, nHall, which);
                entry->hall = hall;
            }
            return row->SgNumber;
        }
    }
    return 0;
}

}  // namespace Kestrix
