// Table of the space-group settings and the lookup of a user's space-group
// symbol (number, Schoenflies, short or full Hermann-Mauguin, optionally
// with a setting extension) in it.
#ifndef KESTRIX_TABLES_SPACEGROUP_SGSYMBOLS_H
#define KESTRIX_TABLES_SPACEGROUP_SGSYMBOLS_H

namespace Kestrix {

// Result of a lookup. The texts point into the constant tables and live as
// long as the program; a cleared entry has number 0 and all texts null.
struct SgEntry {
    int SgNumber;            // 1..230, 0 when nothing was found
    const char* schoenflies; // e.g. "C2h^5"
    const char* extension;   // setting code of the row, "" when it has none
    const char* hm;          // Hermann-Mauguin symbol with blanks, e.g. "P 1 21/c 1"
    int extensionChar;       // 0, or '1'/'2' (origin choice), 'H'/'R' (axes)
    const char* hall;        // the chosen Hall symbol, e.g. "-P 2ybc"
};

void ClearSgEntry(SgEntry* entry);

// One row of the main table. `hall` is a list of Hall symbols, each ended by
// a NUL, the list ended by an empty text; every Hall symbol begins with a
// blank or a '-'. The row after the last has SgNumber 0.
struct SgTableRow {
    int SgNumber;
    const char* extension; // null when the row has none
    const char* hm;
    const char* hall;
};

constexpr int SgTableRowCount = 490;            // rows before the terminator
extern const SgTableRow SgMainTable[SgTableRowCount + 1];

// Schoenflies texts indexed by number; index 0 is null.
extern const char* const SchoenfliesSymbols[231];

// Full monoclinic symbols without blanks (unique axis b) for numbers 3..15;
// other indices are null.
extern const char* const MonoclinicFullSymbols[16];

// Short monoclinic symbols and their full forms, 13 pairs.
struct MonoclinicSymbolPair {
    const char* shortSymbol;
    const char* fullSymbol;
};
constexpr int MonoclinicSymbolPairCount = 13;
extern const MonoclinicSymbolPair MonoclinicSymbolPairs[MonoclinicSymbolPairCount];

// Number of Hall symbols of a row (1 or 2), and Hall symbol `which` (0 or 1)
// of the row, or null when the row has no such symbol.
int SgRowHallCount(const SgTableRow& row);
const char* SgRowHall(const SgTableRow& row, int which);

// Size of the working buffer of a lookup; at most SgSymbolBufferSize - 2
// significant characters are kept.
constexpr int SgSymbolBufferSize = 64;

// Looks `symbol` up. Only convention 'A' is known (monoclinic numbers and
// short symbols take unique axis b; two-symbol rows default to origin
// choice 1 and hexagonal axes); other values are treated as 'A'.
// Returns the number (> 0) and fills `entry` (if given), 0 when the symbol
// names no row, -1 after an internal inconsistency of the tables.
int Symbol2SgEntry(int convention, const char* symbol, SgEntry* entry);

// The steps of the lookup, on a buffer of SgSymbolBufferSize characters.
// SqueezeSymbol: copies without white space and '_', lower case; returns the
// length kept, or -1 when the symbol has more significant characters than
// the buffer holds.
int SqueezeSymbol(const char* symbol, char* buffer);
// Removes a setting extension from the end; returns '1', '2', 'H', 'R' or 0.
int SplitSymbolExtension(char* buffer);
// "r(s)" -> "rs" for every screw axis, e.g. "P6(3)/mmc" -> "P63/mmc".
void FoldScrewSymbols(char* buffer);
// Replaces the buffer by the blank-free Hermann-Mauguin symbol of `number`:
// 1 done, 0 number outside 1..230, -1 no row has the number (internal error).
int GetHMForNumber(int number, char* buffer);
// Number whose Schoenflies text the buffer matches ('^' in the buffer also
// matches any non-alphanumeric table character), 0 when none does.
int Schoenflies2SgNumber(const char* buffer);
// Replaces a short monoclinic symbol by its full form.
void ExpandMonoclinicSymbol(char* buffer);
// First row whose blank-free Hermann-Mauguin symbol matches the buffer
// (also with its first '-' moved one place right, and for cubic numbers
// 200-206 and 221-230 with that '-' dropped), or null.
const SgTableRow* MatchSymbolTable(const char* buffer);

} // namespace Kestrix

#endif
