/*
 * Resolves a user's space-group text to one row of the main table and one Hall symbol of that row.
 * Symbol2SgEntry drives the steps, which rewrite a single fixed-size buffer in place: squeeze, cut
 * off the setting extension, restore the leading capital, fold screw axes, turn a number or
 * Schoenflies text into a Hermann-Mauguin symbol, then expand short monoclinic forms. The final
 * table match compares case-sensitive, blank-free text, so the steps must keep this order. Nothing
 * is allocated, and the texts placed in an entry point into the constant tables.
 */
#include "tables/spacegroup/sgsymbols.h"

#include "tables/spacegroup/SgOps.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace Kestrix {

const char* const MonoclinicFullSymbols[16] = {
    nullptr,   nullptr,  nullptr,   "P121",    "P1211",   "C121",    "P1m1",    "P1c1",
    "C1m1",    "C1c1",   "P12/m1",  "P121/m1", "C12/m1",  "P12/c1",  "P121/c1", "C12/c1",
};

const MonoclinicSymbolPair MonoclinicSymbolPairs[MonoclinicSymbolPairCount] = {
    {"P2", "P121"},       {"P21", "P1211"},       {"C2", "C121"},     {"Pm", "P1m1"},     {"Pc", "P1c1"},
    {"Cm", "C1m1"},       {"Cc", "C1c1"},         {"P2/m", "P12/m1"}, {"P21/m", "P121/m1"},
    {"C2/m", "C12/m1"},   {"P2/c", "P12/c1"},     {"P21/c", "P121/c1"}, {"C2/c", "C12/c1"},
};

namespace {

// Blank-free copy of a table symbol; table symbols are far shorter than the buffer.
void CopyWithoutBlanks(const char* text, char* out)
{
    int n = 0;
    for (; *text != '\0' && n < SgSymbolBufferSize - 1; ++text) {
        if (*text != ' ') {
            out[n++] = *text;
        }
    }
    out[n] = '\0';
}

// Whole buffer is one decimal integer (optional sign). A value beyond int is
// still an integer but yields LONG_MAX, so that it cannot wrap onto a valid
// number ("4294967310" is not 14).
bool ParseWholeInteger(const char* buffer, long* value)
{
    // strtol would skip leading white space by itself, so it is refused here to keep the "whole
    // buffer" rule.
    if (buffer[0] == '\0' || std::isspace(static_cast<unsigned char>(buffer[0]))) {
        return false;
    }
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise be taken for this call's result.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(buffer, &end, 10);
    // The first test catches text without digits, the second catches trailing characters, as in
    // "14a".
    if (end == buffer || *end != '\0') {
        return false;
    }
    *value = (errno == ERANGE || v > INT_MAX || v < INT_MIN) ? LONG_MAX : v;
    return true;
}

// Numbers can repeat in the table, which has 490 rows for 230 groups; the first row met supplies
// the default setting of a number.
const SgTableRow* FirstRowOfNumber(int number)
{
    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        if (row->SgNumber == number) {
            return row;
        }
    }
    return nullptr;
}

// These are the groups of classes m-3 and m-3m, which are also commonly written without the bar,
// as in Fm3m for Fm-3m.
bool IsCubicWithoutBar(int number)
{
    return (number >= 200 && number <= 206) || (number >= 221 && number <= 230);
}

} // namespace

void ClearSgEntry(SgEntry* entry)
{
    if (entry == nullptr) {
        return;
    }
    entry->SgNumber = 0;
    entry->schoenflies = nullptr;
    entry->extension = nullptr;
    entry->hm = nullptr;
    entry->extensionChar = 0;
    entry->hall = nullptr;
}

int SgRowHallCount(const SgTableRow& row)
{
    int n = 0;
    if (row.hall == nullptr) {
        return 0;
    }
    // Each step jumps over one text and its NUL; landing on an empty text ends the list. "A", "B"
    // and the empty text give 2.
    for (const char* h = row.hall; *h != '\0'; h += std::strlen(h) + 1) {
        ++n;
    }
    return n;
}

const char* SgRowHall(const SgTableRow& row, int which)
{
    if (row.hall == nullptr || which < 0) {
        return nullptr;
    }
    const char* h = row.hall;
    // The walk must not step past the empty text that ends the list, since nothing valid follows
    // it; a too large index therefore ends there and yields null.
    for (int i = 0; i < which && *h != '\0'; ++i) {
        h += std::strlen(h) + 1;
    }
    return *h != '\0' ? h : nullptr;
}

int SqueezeSymbol(const char* symbol, char* buffer)
{
    int n = 0;
    for (; *symbol != '\0'; ++symbol) {
        const unsigned char c = static_cast<unsigned char>(*symbol);
        if (std::isspace(c) || c == '_') {
            continue;
        }
        // This is reached only when a further significant character arrives, so exactly 62
        // characters still fit and the 63rd fails.
        if (n == SgSymbolBufferSize - 2) {
            buffer[n] = '\0';
            return -1;
        }
        buffer[n++] = static_cast<char>(std::tolower(c));
    }
    buffer[n] = '\0';
    return n;
}

// Expects lower-case text, so it has to run before the first letter is capitalised. The last colon
// introduces an explicit extension (":2", ":r", ":o1"); without a colon only a final h, r, s, z,
// "o1" or "o2" counts. A bare final digit is left alone because it can belong to the symbol, as in
// "p121". For "fd-3mz" the z is cut off and '2' is returned.
int SplitSymbolExtension(char* buffer)
{
    const std::size_t len = std::strlen(buffer);
    char raw = 0;
    char* cut = nullptr;
    if (char* colon = std::strrchr(buffer, ':')) {
        const char* after = colon + 1;
        if (after[0] != '\0' && after[1] == '\0') {
            raw = after[0];
        } else if (std::strcmp(after, "o1") == 0 || std::strcmp(after, "o2") == 0) {
            raw = after[1];
        }
        cut = colon;
    } else if (len >= 1) {
        const char last = buffer[len - 1];
        if (last == 'h' || last == 'r' || last == 's' || last == 'z') {
            raw = last;
            cut = buffer + len - 1;
        } else if (len >= 2 && buffer[len - 2] == 'o' && (last == '1' || last == '2')) {
            raw = last;
            cut = buffer + len - 2;
        }
    }
    int ext = 0;
    switch (raw) {
    case '1':
    case '2':
        ext = raw;
        break;
    case 'h':
        ext = 'H';
        break;
    case 'r':
        ext = 'R';
        break;
    case 's':
        ext = '1';
        break;
    case 'z':
        ext = '2';
        break;
    default:
        ext = 0;
        break;
    }
    // The buffer is shortened only for a recognised extension; after an unknown one such as ":x"
    // the text keeps its colon and 0 is returned.
    if (ext != 0 && cut != nullptr) {
        *cut = '\0';
    }
    return ext;
}

void FoldScrewSymbols(char* buffer)
{
    static const char orders[] = {'2', '3', '4', '6'};
    for (char r : orders) {
        // A screw component runs from 1 to one less than the axis order, so 2(1) is folded but
        // 2(2) is not.
        for (char s = '1'; s < r; ++s) {
            const char pattern[5] = {r, '(', s, ')', '\0'};
            char* p;
            // The search repeats because one symbol can hold the same screw several times, as in
            // "P2(1)2(1)2(1)". Each pass removes a pair of parentheses, so it ends.
            while ((p = std::strstr(buffer, pattern)) != nullptr) {
                p[1] = s;
                // Source and destination overlap, hence memmove; the extra 1 carries the NUL
                // along. In "P6(3)/mmc" the 3 overwrites "(" and "/mmc" moves two places left.
                std::memmove(p + 2, p + 4, std::strlen(p + 4) + 1);
            }
        }
    }
}

int GetHMForNumber(int number, char* buffer)
{
    if (number < 1 || number > 230) {
        return 0;
    }
    // Monoclinic numbers bypass the main table, so unique axis b does not depend on which of their
    // rows comes first.
    if (number >= 3 && number <= 15) {
        std::strcpy(buffer, MonoclinicFullSymbols[number]);
        return 1;
    }
    const SgTableRow* row = FirstRowOfNumber(number);
    if (row == nullptr) {
        return -1;
    }
    CopyWithoutBlanks(row->hm, buffer);
    return 1;
}

int Schoenflies2SgNumber(const char* buffer)
{
    for (int number = 1; number <= 230; ++number) {
        const char* t = SchoenfliesSymbols[number];
        const char* b = buffer;
        for (;; ++t, ++b) {
            const unsigned char tc = static_cast<unsigned char>(*t);
            // Both texts must end together: "D2h^1" does not match "D2h^10", because its NUL meets
            // the final 0.
            if (*b == *t) {
                if (*b == '\0') {
                    return number;
                }
                continue;
            }
            if (*b == '^' && tc != '\0' && !std::isalnum(tc)) {
                continue;
            }
            break;
        }
    }
    return 0;
}

void ExpandMonoclinicSymbol(char* buffer)
{
    // The whole buffer has to equal a short form, so "P21" becomes "P1211" while "P212121" stays
    // unchanged.
    for (const MonoclinicSymbolPair& pair : MonoclinicSymbolPairs) {
        if (std::strcmp(buffer, pair.shortSymbol) == 0) {
            std::strcpy(buffer, pair.fullSymbol);
            return;
        }
    }
}

const SgTableRow* MatchSymbolTable(const char* buffer)
{
    char h[SgSymbolBufferSize];
    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        CopyWithoutBlanks(row->hm, h);
        if (std::strcmp(h, buffer) == 0) {
            return row;
        }
        char* minus = std::strchr(h, '-');
        if (minus == nullptr) {
            continue;
        }
        // Accepts a bar written after its digit: a row "P-3m1" also matches "P3-m1". The pointer
        // then follows the moved '-', so that the cubic step below deletes the right character.
        // For "Fm-3m" the copy becomes "Fm3-m" and then "Fm3m".
        if (minus[1] != '\0') {
            minus[0] = minus[1];
            minus[1] = '-';
            if (std::strcmp(h, buffer) == 0) {
                return row;
            }
            ++minus;
        }
        if (IsCubicWithoutBar(row->SgNumber)) {
            std::memmove(minus, minus + 1, std::strlen(minus + 1) + 1);
            if (std::strcmp(h, buffer) == 0) {
                return row;
            }
        }
    }
    return nullptr;
}

int Symbol2SgEntry(int /*convention*/, const char* symbol, SgEntry* entry)
{
    // Clearing first means that every failing return leaves the caller with an empty entry.
    ClearSgEntry(entry);
    if (symbol == nullptr) {
        return 0;
    }
    char buffer[SgSymbolBufferSize];
    if (SqueezeSymbol(symbol, buffer) < 0) {
        return 0;
    }
    // The extension goes before the number is parsed, which lets "48:2" be read as number 48 with
    // extension '2'.
    const int ext = SplitSymbolExtension(buffer);
    buffer[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(buffer[0])));
    FoldScrewSymbols(buffer);

    long number = 0;
    if (ParseWholeInteger(buffer, &number)) {
        if (number < 1 || number > 230) {
            return 0;
        }
        // The range was checked above, so 0 cannot come back here; a negative status means that no
        // row carries the number.
        const int status = GetHMForNumber(static_cast<int>(number), buffer);
        if (status < 0) {
            return SgInternalError(-1, "sgsymbols", __LINE__);
        }
    } else if (const int n = Schoenflies2SgNumber(buffer)) {
        if (GetHMForNumber(n, buffer) != 1) {
            return SgInternalError(-1, "sgsymbols", __LINE__);
        }
    }
    // This matters for typed short symbols such as "P21/c"; a symbol obtained from a monoclinic
    // number is already in full form.
    ExpandMonoclinicSymbol(buffer);

    const SgTableRow* row = MatchSymbolTable(buffer);
    if (row == nullptr) {
        return 0;
    }
    const char* hall = nullptr;
    int chosen = 0;
    if (SgRowHallCount(*row) < 2) {
        // A row with a single Hall symbol offers no choice, so an extension is refused rather than
        // ignored, and the recorded extension character stays 0.
        if (ext != 0) {
            return 0;
        }
        hall = SgRowHall(*row, 0);
    } else {
        // In a row with two Hall symbols the lattice letter tells what they distinguish: hexagonal
        // and rhombohedral axes for R, two origins otherwise. "R-3m:r" takes the second one; 'H'
        // on a row that is not R yields 0.
        const bool rhombohedral = row->hm[0] == 'R';
        const int first = rhombohedral ? 'H' : '1';
        const int second = rhombohedral ? 'R' : '2';
        chosen = ext == 0 ? first : ext;
        if (chosen == first) {
            hall = SgRowHall(*row, 0);
        } else if (chosen == second) {
            hall = SgRowHall(*row, 1);
        } else {
            return 0;
        }
    }
    if (entry != nullptr) {
        entry->SgNumber = row->SgNumber;
        entry->schoenflies = SchoenfliesSymbols[row->SgNumber];
        entry->extension = row->extension != nullptr ? row->extension : "";
        entry->hm = row->hm;
        entry->extensionChar = chosen;
        entry->hall = hall;
    }
    return row->SgNumber;
}

} // namespace Kestrix
