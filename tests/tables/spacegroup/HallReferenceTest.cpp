// Every Hall symbol of the 530 settings against the operations an independent
// library derives from it (tests/data/tables/spacegroup/hall_reference.txt).
#include "tables/spacegroup/SgOps.h"
#include "tables/spacegroup/sghall.h"
#include "tables/spacegroup/sgxyz.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Kestrix {
namespace {

// Both lists are sets, so the comparison with the parser's record ignores the order of operations
// and of lattice vectors.
struct ReferenceSetting {
    int number = 0;
    std::string extension, hm, hall;
    int nLTr = 0, centricFactor = 0, nRTMx = 0;
    std::set<std::string> ltr;   // "x,y,z" in twelfths
    std::set<std::string> ops;   // full group, translations in [0, 1)
};

// An empty field between separators is kept, so a row with a blank extension still has its columns
// in place. A trailing empty field is dropped, since getline finds nothing left to read: "a;b;"
// gives two items.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string item;
    std::istringstream in(s);
    while (std::getline(in, item, sep)) out.push_back(item);
    return out;
}

// A file that can't be opened gives an empty vector rather than an error. Rows without exactly ten
// fields are skipped, so the count of 530 in the first test is what exposes a missing file or a
// damaged row.
std::vector<ReferenceSetting> LoadReference()
{
    std::vector<ReferenceSetting> settings;
    std::ifstream in(std::string(KESTRIX_TEST_DATA_DIR) + "/tables/spacegroup/hall_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = Split(line, '\t');
        if (f.size() != 10) continue;
        ReferenceSetting s;
        s.number = std::stoi(f[0]);
        s.extension = f[1];
        s.hm = f[3];
        s.hall = f[4];
        s.nLTr = std::stoi(f[5]);
        s.centricFactor = std::stoi(f[6]);
        s.nRTMx = std::stoi(f[7]);
        for (const std::string& v : Split(f[8], ';')) s.ltr.insert(v);
        for (const std::string& op : Split(f[9], ' ')) s.ops.insert(op);
        settings.push_back(s);
    }
    return settings;
}

// The comma-joined form has to match the lattice vectors in the reference file character for
// character, as they are compared as text.
std::string Triplet(const int v[3])
{
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}

// Every operation of the group: stored matrices with every lattice
// translation, and their inversion images.
std::set<std::string> FullGroupText(const SgOps& sgo)
{
    std::set<std::string> ops;
    for (int i = 0; i < sgo.nRTMx; ++i) {
        for (int j = 0; j < sgo.nLTr; ++j) {
            for (int inv = 0; inv < sgo.centricFactor; ++inv) {
                // Work on a copy, because the translation and the signs of the matrix are changed
                // below.
                RTMx m = sgo.SeitzMx[i];
                for (int k = 0; k < 3; ++k) {
                    m.T[k] += sgo.LTr[j][k];
                    // Inversion maps x to InvTr - x, so the image of R x + T is -R x + (InvTr -
                    // T). The lattice vector has to be added before this step.
                    if (inv) m.T[k] = sgo.InvTr[k] - m.T[k];
                    // The remainder of a negative number is negative in C++, hence the second
                    // step: -1 gives -1, then 11, and finally 11.
                    m.T[k] = ((m.T[k] % 12) + 12) % 12;
                }
                if (inv) {
                    for (int& r : m.R) r = -r;
                }
                const char* text = RTMx2XYZ(m);
                // A std::string can't be built from a null pointer, so a matrix without a text
                // becomes a marker that no reference operation matches.
                ops.insert(text != nullptr ? text : "<null>");
            }
        }
    }
    return ops;
}

TEST(HallReference, EverySettingGivesThePublishedOperations)
{
    const std::vector<ReferenceSetting> settings = LoadReference();
    ASSERT_EQ(settings.size(), 530u);
    for (const ReferenceSetting& s : settings) {
        SCOPED_TRACE(std::to_string(s.number) + " " + s.hm + " [" + s.hall + "]");
        SgOps sgo;
        InitSgOps(sgo);
        // The assertion ends the whole test at the first symbol refused; the expectations below
        // let the remaining settings run.
        ASSERT_GE(HallSymbol2SgOps(s.hall.c_str(), sgo, HallStrictBlanks), 0);
        EXPECT_EQ(sgo.nLTr, s.nLTr);
        EXPECT_EQ(sgo.centricFactor, s.centricFactor);
        EXPECT_EQ(sgo.nRTMx, s.nRTMx);
        std::set<std::string> ltr;
        for (int j = 0; j < sgo.nLTr; ++j) ltr.insert(Triplet(sgo.LTr[j]));
        EXPECT_EQ(ltr, s.ltr);
        EXPECT_EQ(Triplet(sgo.LTr[0]), "0,0,0");
        EXPECT_EQ(std::string(RTMx2XYZ(sgo.SeitzMx[0])), "x,y,z");
        // Equal texts of the whole group: the operations and the operator
        // text agree with the reference at once.
        const std::set<std::string> ops = FullGroupText(sgo);
        // The set swallows duplicates, so its size equals the product only if every combination is
        // a distinct operation. For 24 matrices, 4 lattice vectors and an inversion that is 192.
        EXPECT_EQ(ops.size(), size_t(sgo.nRTMx * sgo.nLTr * sgo.centricFactor));
        EXPECT_EQ(ops, s.ops);
    }
}

TEST(HallReference, StoredMatricesKeepTheRecordInvariants)
{
    for (const ReferenceSetting& s : LoadReference()) {
        SCOPED_TRACE(s.hall);
        SgOps sgo;
        InitSgOps(sgo);
        ASSERT_GE(HallSymbol2SgOps(s.hall.c_str(), sgo, HallStrictBlanks), 0);
        // The Done counters must have caught up with the totals once the parser returns.
        EXPECT_EQ(sgo.nLTrDone, sgo.nLTr);
        EXPECT_EQ(sgo.nRTMxDone, sgo.nRTMx);
        for (int i = 0; i < sgo.nRTMx; ++i) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(sgo.SeitzMx[i].T[k], 0);
                EXPECT_LT(sgo.SeitzMx[i].T[k], 12);
            }
            // Each pair is compared once. Two matrices that differ only in sign may not both be
            // stored, because centricFactor and InvTr already stand for the inverted half of the
            // group.
            for (int j = i + 1; j < sgo.nRTMx; ++j) {
                EXPECT_FALSE(EqualRotMx(sgo.SeitzMx[i].R, sgo.SeitzMx[j].R));
                EXPECT_FALSE(EqualMinusRotMx(sgo.SeitzMx[i].R, sgo.SeitzMx[j].R));
            }
        }
    }
}

}  // namespace
}  // namespace Kestrix
