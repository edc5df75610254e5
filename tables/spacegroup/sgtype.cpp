/*
 * Classifies a space group in three independent ways that share no state. The centring letter
 * comes from comparing lattice translations with a table, the point group either from the group
 * number by ranges or from the operations by counting rotation types. The counting relies on a
 * record that holds only one matrix of each centric pair and the identity at index 0. Input that
 * fits no class gives 0 or PG_Unknown.
 */
#include "tables/spacegroup/sgtype.h"

#include "tables/spacegroup/sghall.h"
#include "tables/spacegroup/sgmath.h"

namespace Kestrix {

namespace {

const char* const kModule = "sgtype";

// Last space-group number of each crystal class, in class order.
const int ClassLastNumber[] = {
    1, 2, 5, 9, 15, 24, 46, 74,                  // 1 .. mmm
    80, 82, 88, 98, 110, 122, 142,               // 4 .. 4/mmm
    146, 148, 155, 161, 167,                     // 3 .. -3m
    173, 174, 176, 182, 186, 190, 194,           // 6 .. 6/mmm
    199, 206, 214, 220, 230,                     // 23 .. m-3m
};

}  // namespace

// The order of the translations does not matter, but the values must equal the table's exactly,
// without any reduction here.
int IdentifyCentring(int nLTr, const int LTr[][3])
{
    for (const CentringType& ct : CentringTypes) {
        if (ct.nTrV != nLTr) continue;
        // Each translation may serve only one table vector. As the counts are equal, a partner for
        // every table vector means that the two sets agree.
        bool used[SgOps_mLTr] = {};
        bool all = true;
        for (int v = 0; v < ct.nTrV && all; ++v) {
            bool found = false;
            for (int k = 0; k < nLTr && !found; ++k) {
                if (!used[k] && LTr[k][0] == ct.TrV[v][0] && LTr[k][1] == ct.TrV[v][1] &&
                    LTr[k][2] == ct.TrV[v][2]) {
                    used[k] = true;
                    found = true;
                }
            }
            all = found;
        }
        if (all) return ct.symbol;
    }
    return 0;
}

int PointGroupOfSgNumber(int sgNumber)
{
    if (sgNumber < 1 || sgNumber > 230) return PG_Unknown;
    // Relies on the PG_ codes being consecutive in the order of ClassLastNumber. Number 14 passes
    // 1, 2, 5 and 9 and stops at 15, giving PG_1 + 4, the class 2/m.
    int code = PG_1;
    for (int last : ClassLastNumber) {
        if (sgNumber <= last) return code;
        ++code;
    }
    return PG_Unknown;
}

int GetPointGroupCode(const SgOps& sgo)
{
    // Types run from -6 to 6 and so map to indices 0 to 12.
    int count[13] = {};   // index type + 6
    for (int i = 1; i < sgo.nRTMx; ++i) {
        const int t = GetRotationType(sgo.SeitzMx[i].R);
        // Beyond index 0 a further identity or an inversion is an error; inversion is expressed by
        // centricFactor instead.
        if (t == 0 || t == 1 || t == -1) return SgInternalError(PG_Unknown, kModule, __LINE__);
        ++count[t + 6];
    }
    auto n = [&](int type) { return count[type + 6]; };
    const int N = sgo.nRTMx;
    const bool centric = sgo.centricFactor == 2;
    // Both signs are added because a centric record may store either member of a pair. The
    // branches must run in this order: 622 also has two threefold rotations, 32 has three twofold
    // ones and 4 has one, so a later test would also accept them.
    if (n(3) + n(-3) == 8) {
        if (N == 12) return centric ? PG_m3b : PG_23;
        if (N == 24) {
            if (centric) return PG_m3bm;
            if (n(4) == 6) return PG_432;
            if (n(-4) == 6) return PG_4b3m;
        }
    } else if (n(6) + n(-6) == 2) {
        if (N == 6) {
            if (centric) return PG_6_m;
            if (n(6) == 2) return PG_6;
            if (n(-6) == 2) return PG_6b;
        } else if (N == 12) {
            if (centric) return PG_6_mmm;
            if (n(6) == 2) {
                // The 6 axis itself supplies one twofold rotation and 622 adds six perpendicular
                // ones: 1 + 2 + 2 + 7 = 12 operations. In 6mm six mirrors take their place.
                if (n(2) == 7) return PG_622;
                if (n(-2) == 6) return PG_6mm;
            } else if (n(-6) == 2) {
                return PG_6bm2;
            }
        }
    } else if (n(3) + n(-3) == 2) {
        if (N == 3) return centric ? PG_3b : PG_3;
        if (N == 6) {
            if (centric) return PG_3bm;
            if (n(2) == 3) return PG_32;
            if (n(-2) == 3) return PG_3m;
        }
    } else if (n(4) + n(-4) == 2) {
        if (N == 4) {
            if (centric) return PG_4_m;
            if (n(4) == 2) return PG_4;
            if (n(-4) == 2) return PG_4b;
        } else if (N == 8) {
            if (centric) return PG_4_mmm;
            if (n(4) == 2) {
                // Likewise 422 has one twofold rotation along the main axis and four across it, so
                // 1 + 2 + 5 = 8.
                if (n(2) == 5) return PG_422;
                if (n(-2) == 4) return PG_4mm;
            } else if (n(-4) == 2) {
                return PG_4b2m;
            }
        }
    } else if (n(-2) + n(2) == 3) {
        if (centric) return PG_mmm;
        if (n(2) == 3) return PG_222;
        if (n(-2) == 2) return PG_mm2;
    } else if (n(-2) + n(2) == 1) {
        if (centric) return PG_2_m;
        if (n(2) == 1) return PG_2;
        if (n(-2) == 1) return PG_m;
    } else if (N == 1) {
        return centric ? PG_1b : PG_1;
    }
    // Reached when the counts and the number of matrices fit no crystal class.
    return SgInternalError(PG_Unknown, kModule, __LINE__);
}

}  // namespace Kestrix
