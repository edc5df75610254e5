/*
 * Checks the space-group table and the lookup that turns a typed Hermann-Mauguin symbol, a group
 * number or a Schoenflies text into one table row and one of its Hall symbols. The table tests
 * walk SgMainTable up to its end row, whose SgNumber is 0, and pin down counts, order and
 * uniqueness. The lookup tests send many spellings through Symbol2SgEntry, and the step tests call
 * its helpers one by one on a caller's buffer of SgSymbolBufferSize characters, which several of
 * them rewrite in place. The lookup tests lean on the table facts, such as unique symbols and the
 * standard setting coming first for each number.
 */
#include "tables/spacegroup/sgsymbols.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/tables/spacegroup/SpaceGroupTestSupport.h"

namespace Kestrix {
namespace {

// Kept apart from the library's SqueezeSymbol, so expected values do not come from the code under
// test. It removes blanks alone, keeps the case and has no length limit.
std::string Squeezed(const char* hm)
{
    std::string s;
    for (; *hm != '\0'; ++hm) {
        if (*hm != ' ') {
            s += *hm;
        }
    }
    return s;
}

using KestrixTest::Str;

TEST(SgTable, ShapeAndCounts)
{
    int rows = 0, settings = 0, twoSymbol = 0, noExtension = 0;
    int previous = 0;
    std::set<int> numbers;
    std::set<std::string> symbols;
    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        ++rows;
        // Equal neighbours are allowed, since one group number can have several rows for its
        // settings.
        ASSERT_GE(row->SgNumber, previous) << "rows must be in order of number";
        previous = row->SgNumber;
        numbers.insert(row->SgNumber);
        const int n = SgRowHallCount(*row);
        ASSERT_TRUE(n == 1 || n == 2) << row->hm;
        settings += n;
        twoSymbol += n == 2;
        noExtension += row->extension == nullptr;
        // Uniqueness must hold without blanks, because lookup accepts symbols typed that way and
        // two equal ones would hide a row.
        EXPECT_TRUE(symbols.insert(Squeezed(row->hm)).second) << "duplicate symbol " << row->hm;
        for (int i = 0; i < n; ++i) {
            const char c = SgRowHall(*row, i)[0];
            // A Hall symbol starts with '-' when it is centric and with a blank otherwise, so the
            // lattice letter sits in the same column in both cases.
            EXPECT_TRUE(c == ' ' || c == '-') << row->hm << " Hall " << i;
        }
        // Asking for the index just past the last symbol must give null, for rows with one symbol
        // and with two.
        EXPECT_EQ(SgRowHall(*row, n), nullptr);
    }
    EXPECT_EQ(rows, SgTableRowCount);
    EXPECT_EQ(rows, 490);
    // 490 rows plus one extra Hall symbol for each of the 40 two-symbol rows make 530 settings.
    EXPECT_EQ(settings, 530);
    EXPECT_EQ(twoSymbol, 40);
    EXPECT_EQ(noExtension, 217);
    EXPECT_EQ(numbers.size(), 230u);
    // The row count leaves out the end row, so it is also the index of that row.
    EXPECT_EQ(SgMainTable[SgTableRowCount].SgNumber, 0);
}

TEST(SgTable, TwoSymbolRowsAreOriginChoicesOrRhombohedralAxes)
{
    std::vector<int> origin, rhombohedral;
    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        if (SgRowHallCount(*row) == 2) {
            (row->hm[0] == 'R' ? rhombohedral : origin).push_back(row->SgNumber);
        }
    }
    // A number appears once per row, not once per group: 50 has three such rows and 68 has six.
    // These 33 entries and the 7 rhombohedral ones add up to the 40 two-symbol rows.
    const std::vector<int> expectedOrigin = {48,  50,  50,  50,  59,  59,  59,  68,  68,  68,  68,
                                             68,  68,  70,  85,  86,  88,  125, 126, 129, 130, 133,
                                             134, 137, 138, 141, 142, 201, 203, 222, 224, 227, 228};
    EXPECT_EQ(origin, expectedOrigin);
    EXPECT_EQ(rhombohedral, (std::vector<int>{146, 148, 155, 160, 161, 166, 167}));
}

TEST(SgTable, OnlySixHallSymbolsCarryAnOriginShift)
{
    std::vector<std::string> shifted;
    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        for (int i = 0; i < SgRowHallCount(*row); ++i) {
            if (std::strchr(SgRowHall(*row, i), '(') != nullptr) {
                // No separator is needed, since these Hall symbols begin with a blank: 151 and " P
                // 31 2 (0 0 4)" join to "151 P 31 2 (0 0 4)".
                shifted.push_back(std::to_string(row->SgNumber) + SgRowHall(*row, i));
            }
        }
    }
    EXPECT_EQ(shifted, (std::vector<std::string>{"151 P 31 2 (0 0 4)", "153 P 32 2 (0 0 2)", "178 P 61 2 (0 0 5)",
                                                 "179 P 65 2 (0 0 1)", "180 P 62 2 (0 0 4)", "181 P 64 2 (0 0 2)"}));
}

TEST(SgTable, TellingRows)
{
    struct Row {
        int number;
        const char* extension;
        const char* hm;
        const char* hall1;
        const char* hall2;
    };
    const Row cases[] = {
        {1, nullptr, "P 1", " P 1", nullptr},
        {2, nullptr, "P -1", "-P 1", nullptr},
        {3, "b", "P 1 2 1", " P 2y", nullptr},
        {3, "c", "P 1 1 2", " P 2", nullptr},
        {14, "b1", "P 1 21/c 1", "-P 2ybc", nullptr},
        {15, "-b1", "A 1 2/a 1", "-A 2ya", nullptr},
        {48, nullptr, "P n n n", " P 2 2 -1n", "-P 2ab 2bc"},
        {62, nullptr, "P n m a", "-P 2ac 2n", nullptr},
        {62, "cab", "P b n m", "-P 2c 2ab", nullptr},
        {146, nullptr, "R 3", " R 3", " P 3*"},
        {178, nullptr, "P 61 2 2", " P 61 2 (0 0 5)", nullptr},
        {227, nullptr, "F d -3 m", " F 4d 2 3 -1d", "-F 4vw 2vw 3"},
        {230, nullptr, "I a -3 d", "-I 4bd 2c 3", nullptr},
    };
    for (const Row& c : cases) {
        const SgTableRow* found = nullptr;
        for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
            // Compares with the table's own blanks and case, without the lookup code. The scan
            // does not stop at a hit, which is harmless because symbols are unique.
            if (std::strcmp(row->hm, c.hm) == 0) {
                found = row;
            }
        }
        ASSERT_NE(found, nullptr) << c.hm;
        EXPECT_EQ(found->SgNumber, c.number) << c.hm;
        EXPECT_EQ(Str(found->extension), Str(c.extension)) << c.hm;
        EXPECT_EQ(Str(SgRowHall(*found, 0)), Str(c.hall1)) << c.hm;
        // Index 1 is read for one-symbol rows as well; SgRowHall then gives null, matching the
        // null hall2 of the case.
        EXPECT_EQ(Str(SgRowHall(*found, 1)), Str(c.hall2)) << c.hm;
    }
}

TEST(SgTable, SchoenfliesTexts)
{
    // Slot 0 is a placeholder, so that a group number can be used directly as the index.
    EXPECT_EQ(SchoenfliesSymbols[0], nullptr);
    EXPECT_STREQ(SchoenfliesSymbols[1], "C1^1");
    EXPECT_STREQ(SchoenfliesSymbols[2], "Ci^1");
    EXPECT_STREQ(SchoenfliesSymbols[3], "C2^1");
    EXPECT_STREQ(SchoenfliesSymbols[14], "C2h^5");
    EXPECT_STREQ(SchoenfliesSymbols[62], "D2h^16");
    EXPECT_STREQ(SchoenfliesSymbols[230], "Oh^10");
    std::set<std::string> distinct;
    for (int n = 1; n <= 230; ++n) {
        const std::string s = SchoenfliesSymbols[n];
        // A repeated text would make the way back from Schoenflies symbol to number ambiguous.
        EXPECT_TRUE(distinct.insert(s).second) << s;
        EXPECT_NE(s.find('^'), std::string::npos) << s;
        // Starts after the first letter. With capitals confined to that place, input such as
        // "oh^10" can be matched without regard to case.
        for (std::size_t i = 1; i < s.size(); ++i) {
            EXPECT_FALSE(s[i] >= 'A' && s[i] <= 'Z') << s << ": only the first letter is upper case";
        }
    }
}

// Expected outcome of one lookup. The hall text tells which of a row's two settings was chosen,
// and extensionChar is 0 for rows that have a single Hall symbol.
struct LookupCase {
    const char* symbol;
    int number;
    const char* extension;
    const char* hall;
    int extensionChar;
};

TEST(SgLookup, SymbolsOfTheSameSetting)
{
    // Without an extension a two-symbol row gives its first choice, '1' or 'H'. The suffixes 's'
    // and 'z' select origin 1 and 2, with or without a colon as for digits after 'o'. Short
    // monoclinic symbols and plain numbers lead to the unique axis b setting, so "P2" and "3" both
    // give "P 2y".
    const LookupCase cases[] = {
        {"P 21/c", 14, "b1", "-P 2ybc", 0},
        {"p21/c", 14, "b1", "-P 2ybc", 0},
        {"P 1 21/c 1", 14, "b1", "-P 2ybc", 0},
        {"14", 14, "b1", "-P 2ybc", 0},
        {"C2h^5", 14, "b1", "-P 2ybc", 0},
        {"  P_21/c\t", 14, "b1", "-P 2ybc", 0},
        {"P 1 1 21/a", 14, "c1", "-P 2ac", 0},
        {"Fm-3m", 225, "", "-F 4 2 3", 0},
        {"Fm3m", 225, "", "-F 4 2 3", 0},
        {"F m -3 m", 225, "", "-F 4 2 3", 0},
        {"225", 225, "", "-F 4 2 3", 0},
        {"Pm3", 200, "", "-P 2 2 3", 0},
        {"P-1", 2, "", "-P 1", 0},
        {"P1-", 2, "", "-P 1", 0},
        {"Fd-3m", 227, "", " F 4d 2 3 -1d", '1'},
        {"Fd-3m:1", 227, "", " F 4d 2 3 -1d", '1'},
        {"Fd-3ms", 227, "", " F 4d 2 3 -1d", '1'},
        {"Fd-3m:2", 227, "", "-F 4vw 2vw 3", '2'},
        {"Fd-3mz", 227, "", "-F 4vw 2vw 3", '2'},
        {"227:2", 227, "", "-F 4vw 2vw 3", '2'},
        {"227:o2", 227, "", "-F 4vw 2vw 3", '2'},
        {"Fd-3mo2", 227, "", "-F 4vw 2vw 3", '2'},
        {"R3", 146, "", " R 3", 'H'},
        {"146", 146, "", " R 3", 'H'},
        {"R3:H", 146, "", " R 3", 'H'},
        {"R3:r", 146, "", " P 3*", 'R'},
        {"R 3 r", 146, "", " P 3*", 'R'},
        {"P 6(3)/m m c", 194, "", "-P 6c 2c", 0},
        {"Oh^10", 230, "", "-I 4bd 2c 3", 0},
        {"oh^10", 230, "", "-I 4bd 2c 3", 0},
        {"D2h^16", 62, "", "-P 2ac 2n", 0},
        {"P b n m", 62, "cab", "-P 2c 2ab", 0},
        {"P2", 3, "b", " P 2y", 0},
        {"3", 3, "b", " P 2y", 0},
        {"C2/c", 15, "b1", "-C 2yc", 0},
        {"P n n n", 48, "", " P 2 2 -1n", '1'},
        {"Pnnn:2", 48, "", "-P 2ab 2bc", '2'},
    };
    for (const LookupCase& c : cases) {
        SgEntry e;
        EXPECT_EQ(Symbol2SgEntry('A', c.symbol, &e), c.number) << c.symbol;
        EXPECT_EQ(e.SgNumber, c.number) << c.symbol;
        EXPECT_EQ(Str(e.extension), c.extension) << c.symbol;
        EXPECT_EQ(Str(e.hall), c.hall) << c.symbol;
        EXPECT_EQ(e.extensionChar, c.extensionChar) << c.symbol;
        // The Schoenflies text depends on the number alone, so different settings of a group share
        // it.
        EXPECT_STREQ(e.schoenflies, SchoenfliesSymbols[c.number]) << c.symbol;
    }
}

TEST(SgLookup, UnknownSymbolsGiveZeroAndAClearedEntry)
{
    // The last long number is 2^64 + 14 and the one before it 2^32 + 14, so truncation to 64 or 32
    // bits would wrongly find group 14. The other inputs fail because the number is out of range,
    // the caret is missing or no row matches.
    const char* const cases[] = {
        "P 1 21/c 1:1", // extension on a one-symbol row
        "Fd-3m:3",      // a two-symbol row accepts only its own two choices
        "R3:1",
        "P1:x",         // not an extension: kept, and then matches nothing
        "231",
        "0",
        "-14",
        "4294967310",   // would wrap onto 14 in a plain int conversion
        "18446744073709551630",
        "D2h16",
        "xyz",
        "",
        "P 2 2 2 2",
    };
    for (const char* symbol : cases) {
        SgEntry e;
        // Fills the entry with a successful lookup first, so that the null and 0 checks below
        // prove it was cleared and not merely left untouched.
        ASSERT_EQ(Symbol2SgEntry('A', "P 1", &e), 1);
        EXPECT_EQ(Symbol2SgEntry('A', symbol, &e), 0) << symbol;
        EXPECT_EQ(e.SgNumber, 0) << symbol;
        EXPECT_EQ(e.hall, nullptr) << symbol;
        EXPECT_EQ(e.hm, nullptr) << symbol;
        EXPECT_EQ(e.schoenflies, nullptr) << symbol;
        EXPECT_EQ(e.extension, nullptr) << symbol;
        EXPECT_EQ(e.extensionChar, 0) << symbol;
    }
    // A null symbol counts as unknown, and the entry pointer is optional for callers that want
    // just the number.
    EXPECT_EQ(Symbol2SgEntry('A', nullptr, nullptr), 0);
    EXPECT_EQ(Symbol2SgEntry('A', "C2h^5", nullptr), 14);
}

TEST(SgLookup, LengthLimitOfSignificantCharacters)
{
    // Leading zeros keep a long symbol meaningful: the number is still read.
    const std::string fits = std::string(60, '0') + "14";
    // 60 zeros and two digits make 62 significant characters, the longest accepted; one more zero
    // must be refused and not cut off, since a shortened number could name another group.
    const std::string tooLong = std::string(61, '0') + "14";
    EXPECT_EQ(Symbol2SgEntry('A', fits.c_str(), nullptr), 14);
    EXPECT_EQ(Symbol2SgEntry('A', tooLong.c_str(), nullptr), 0);
    // Blanks do not count.
    EXPECT_EQ(Symbol2SgEntry('A', (std::string(100, ' ') + fits).c_str(), nullptr), 14);

    char buffer[SgSymbolBufferSize];
    // Returns the squeezed length, or -1 when the text is too long for the buffer.
    EXPECT_EQ(SqueezeSymbol(fits.c_str(), buffer), 62);
    EXPECT_EQ(SqueezeSymbol(tooLong.c_str(), buffer), -1);
}

TEST(SgLookup, EveryTableSymbolFindsItsRow)
{
    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        const std::string squeezed = Squeezed(row->hm);
        std::string lower = row->hm;
        for (char& c : lower) {
            // The cast to unsigned char matters because tolower is undefined for negative values
            // other than EOF.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        for (const std::string& symbol : {std::string(row->hm), squeezed, lower}) {
            SgEntry e;
            EXPECT_EQ(Symbol2SgEntry('A', symbol.c_str(), &e), row->SgNumber) << symbol;
            // Both sides are char pointers, so this compares addresses: the entry must point at
            // the table's own text, which also proves that exactly this row was found.
            EXPECT_EQ(e.hm, row->hm) << symbol;
            EXPECT_EQ(e.hall, SgRowHall(*row, 0)) << symbol;
        }
        if (SgRowHallCount(*row) == 2) {
            const bool r = row->hm[0] == 'R';
            for (int i = 0; i < 2; ++i) {
                // Hall index 0 goes with the suffix H or 1 and index 1 with R or 2, depending on
                // whether the row is rhombohedral.
                const std::string symbol = squeezed + ":" + (r ? (i == 0 ? "H" : "R") : (i == 0 ? "1" : "2"));
                SgEntry e;
                EXPECT_EQ(Symbol2SgEntry('A', symbol.c_str(), &e), row->SgNumber) << symbol;
                EXPECT_EQ(e.hall, SgRowHall(*row, i)) << symbol;
                EXPECT_EQ(e.extensionChar, r ? (i == 0 ? 'H' : 'R') : (i == 0 ? '1' : '2')) << symbol;
            }
        }
    }
}

TEST(SgLookup, EveryNumberAndSchoenfliesTextFindsItsStandardRow)
{
    for (int n = 1; n <= 230; ++n) {
        const SgTableRow* first = SgMainTable;
        // Has no check for the end row; it relies on each number from 1 to 230 being present,
        // which ShapeAndCounts verifies. The first row of a number is its standard setting.
        while (first->SgNumber != n) {
            ++first;
        }
        SgEntry byNumber, bySchoenflies;
        EXPECT_EQ(Symbol2SgEntry('A', std::to_string(n).c_str(), &byNumber), n);
        EXPECT_EQ(Symbol2SgEntry('A', SchoenfliesSymbols[n], &bySchoenflies), n) << SchoenfliesSymbols[n];
        EXPECT_EQ(byNumber.hm, first->hm) << n;
        EXPECT_EQ(bySchoenflies.hm, first->hm) << n;
        // The standard row may hold two Hall symbols, so number and Schoenflies text must also
        // agree on the default one.
        EXPECT_EQ(bySchoenflies.hall, byNumber.hall) << n;
        // Groups 3 to 15 are the monoclinic ones, and short symbols expand to a setting that must
        // be the first row for that number.
        if (n >= 3 && n <= 15) {
            EXPECT_EQ(Squeezed(first->hm), MonoclinicFullSymbols[n]) << "unique axis b comes first";
        }
    }
}

TEST(SgLookupSteps, SplitSymbolExtension)
{
    struct Case {
        const char* in;
        int ext;
        const char* out;
    };
    // The extension is cut off just when it is recognised. "p1:x", "p1:" and "p1:12" keep their
    // colon and return 0, so they match no row later. Input is lower case, while the returned
    // letter is upper case.
    const Case cases[] = {
        {"r3:r", 'R', "r3"},   {"r3r", 'R', "r3"},       {"r3h", 'H', "r3"},    {"fd-3m:2", '2', "fd-3m"},
        {"fd-3mz", '2', "fd-3m"}, {"fd-3ms", '1', "fd-3m"}, {"227:o2", '2', "227"}, {"227o1", '1', "227"},
        {"p1:x", 0, "p1:x"},   {"p1:", 0, "p1:"},         {"p1:12", 0, "p1:12"}, {"pnma", 0, "pnma"},
        {"c2h^5", 0, "c2h^5"}, {"", 0, ""},
    };
    for (const Case& c : cases) {
        char buffer[SgSymbolBufferSize];
        // Works on a copy because the function shortens the text in place.
        std::strcpy(buffer, c.in);
        EXPECT_EQ(SplitSymbolExtension(buffer), c.ext) << c.in;
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST(SgLookupSteps, FoldScrewSymbols)
{
    // Parentheses go when the digit inside is a possible screw of the axis before it: 6(3) becomes
    // 63, but a 2-fold has just the screw 2(1), so "P2(3)" stays as it is.
    const char* const cases[][2] = {
        {"P6(3)/mmc", "P63/mmc"},
        {"P4(1)2(1)2", "P41212"},
        {"P2(1)2(1)2(1)", "P212121"},
        {"P2(3)", "P2(3)"}, // not a screw of a 2-fold
        {"P6(1)22", "P6122"},
    };
    for (const auto& c : cases) {
        char buffer[SgSymbolBufferSize];
        std::strcpy(buffer, c[0]);
        FoldScrewSymbols(buffer);
        EXPECT_STREQ(buffer, c[1]) << c[0];
    }
}

TEST(SgLookupSteps, NumbersAndMonoclinicForms)
{
    char buffer[SgSymbolBufferSize];
    // The result is written without blanks, so "P 1 21/c 1" arrives as "P121/c1"; the return value
    // is 1 for 1 to 230 and 0 outside.
    EXPECT_EQ(GetHMForNumber(14, buffer), 1);
    EXPECT_STREQ(buffer, "P121/c1");
    EXPECT_EQ(GetHMForNumber(62, buffer), 1);
    EXPECT_STREQ(buffer, "Pnma");
    EXPECT_EQ(GetHMForNumber(0, buffer), 0);
    EXPECT_EQ(GetHMForNumber(231, buffer), 0);

    for (const MonoclinicSymbolPair& p : MonoclinicSymbolPairs) {
        std::strcpy(buffer, p.shortSymbol);
        ExpandMonoclinicSymbol(buffer);
        EXPECT_STREQ(buffer, p.fullSymbol);
        // Checks that the expanded form is really in the table; a slip in the pair list would
        // otherwise make a short symbol unfindable.
        EXPECT_NE(MatchSymbolTable(buffer), nullptr) << p.fullSymbol;
    }
    // A symbol that is already full must pass through unchanged, or a second expansion would spoil
    // it.
    std::strcpy(buffer, "P121");
    ExpandMonoclinicSymbol(buffer);
    EXPECT_STREQ(buffer, "P121");

    EXPECT_EQ(Schoenflies2SgNumber("D2h^16"), 62);
    EXPECT_EQ(Schoenflies2SgNumber("D2h16"), 0);
    // The whole text has to match: "D2h^1" is group 47 although "D2h^16" begins with the same
    // characters, and "D2h^" without a number gives 0.
    EXPECT_EQ(Schoenflies2SgNumber("D2h^1"), 47);
    EXPECT_EQ(Schoenflies2SgNumber("D2h^"), 0);
}

} // namespace
} // namespace Kestrix
