// The distance table found through the grid of cells against distances
// computed here pair by pair over every symmetric copy, in double precision:
// the occupancy corrections and the table of minimal distances agree (to the
// table's fixed-point resolution) after the changes a run and a user make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/SpaceGroup.h"

namespace Kestrix {
namespace {

constexpr float kDeg = 0.017453292519943295f;
constexpr double kOverlap = 1.0, kMerge = 0.1;  // as the component list asks
constexpr double kMinDistance = 0.05;
constexpr double kNeighbourhood = 4.0;          // of the table of minimal distances
// A few units of 1/16384 of a 10 A cell edge.
constexpr double kTolerance = 3e-3;

struct Reference {
    std::vector<double> corr;
    std::vector<double> minDist;  // n x n
};

// Every pair of components, every copy, the shortest fractional difference
// modulo whole cells (the table's convention), in Cartesian terms.
Reference BruteForce(const Crystal& crystal)
{
    const ScatteringComponentList& list = crystal.GetComponentList();
    const int n = list.GetComponentCount();
    Reference r;
    r.corr.assign(n, 0.0);
    r.minDist.assign(static_cast<std::size_t>(n) * n, 1e30);
    for (int i = 0; i < n; ++i) {
        double sum = 0;
        for (int j = 0; j < n; ++j) {
            const QuorMatrix<float> copies =
                crystal.GetSpaceGroup().GetSymmetricPositions(list(j).mX, list(j).mY, list(j).mZ);
            for (long k = 0; k < copies.rows(); ++k) {
                double d[3] = {copies(k, 0) - static_cast<double>(list(i).mX),
                               copies(k, 1) - static_cast<double>(list(i).mY),
                               copies(k, 2) - static_cast<double>(list(i).mZ)};
                for (double& v : d) v -= std::round(v);
                float x = static_cast<float>(d[0]), y = static_cast<float>(d[1]), z = static_cast<float>(d[2]);
                crystal.FractionalToOrthonormal(x, y, z);
                const double dist = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y +
                                              static_cast<double>(z) * z);
                double& m = r.minDist[static_cast<std::size_t>(i) * n + j];
                if ((j != i || dist > kMinDistance) && dist < m) m = dist;
                if (list(j).mpScattPow == list(i).mpScattPow && dist < kOverlap)
                    sum += dist < kMerge ? 1.0 : (kOverlap - dist) / (kOverlap - kMerge);
            }
        }
        r.corr[i] = 1.0 / sum;
    }
    return r;
}

void ExpectAsBruteForce(Crystal& crystal, const std::string& step)
{
    SCOPED_TRACE(step);
    crystal.CalcDynPopCorr(static_cast<float>(kOverlap), static_cast<float>(kMerge));
    const ScatteringComponentList& list = crystal.GetComponentList();
    const QuorMatrix<float> minDist = crystal.GetMinDistanceTable(static_cast<float>(kMinDistance));
    const Reference ref = BruteForce(crystal);
    const int n = list.GetComponentCount();
    int corrected = 0;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(list(i).mDynPopCorr, ref.corr[i], kTolerance) << "component " << i;
        if (ref.corr[i] < 0.999) ++corrected;
    }
    // The fixture must exercise overlaps and bumps.
    EXPECT_GT(corrected, 0);
    EXPECT_GT(crystal.BumpMergeCost(), 0.0f);
    ASSERT_EQ(minDist.rows(), n);
    int found = 0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double d = ref.minDist[static_cast<std::size_t>(i) * n + j];
            if (d < kNeighbourhood - 0.01) {
                ++found;
                ASSERT_NEAR(minDist(i, j), d, kTolerance) << "components " << i << ", " << j;
            } else if (d > kNeighbourhood + 0.01 && minDist(i, j) != 0.0f) {
                // Beyond the neighbourhood a copy may be found or not, but
                // none closer than the closest.
                ASSERT_GT(minDist(i, j), d - kTolerance) << "components " << i << ", " << j;
            }
        }
    }
    EXPECT_GT(found, n);
}

TEST(DistanceCellList, GivesWhatEveryPairOfCopiesGives)
{
    // 60 atoms of two elements in a small oblique cell, so that identical
    // atoms overlap and others bump; one atom on the inversion centre.
    auto crystal = std::make_unique<Crystal>();
    crystal->Init(9, 10, 11, 90 * kDeg, 103 * kDeg, 90 * kDeg, "P 21/c", "cells");
    ScatteringPowerAtom* carbon = new ScatteringPowerAtom("C", "C", 1);
    ScatteringPowerAtom* oxygen = new ScatteringPowerAtom("O", "O", 1);
    crystal->AddScatteringPower(carbon);
    crystal->AddScatteringPower(oxygen);
    unsigned state = 2024;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFF) / 65536.0f;
    };
    crystal->AddScatterer(new Atom(0, 0, 0, "C0", carbon));
    for (int i = 1; i < 60; ++i) {
        const float x = next(), y = next(), z = next();
        crystal->AddScatterer(new Atom(x, y, z, "A" + std::to_string(i), i % 2 ? oxygen : carbon));
    }
    crystal->SetAntiBumpDistance(*carbon, *carbon, 1.5f);
    crystal->SetAntiBumpDistance(*carbon, *oxygen, 2.5f);
    crystal->SetAntiBumpDistance(*oxygen, *oxygen, 2.0f, false);
    ExpectAsBruteForce(*crystal, "start");

    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < crystal->GetScattererCount(); ++i) {
            Scatterer& s = crystal->GetScatterer(i);
            s.SetX(s.GetX() + 0.05f * (next() - 0.5f));
            s.SetY(s.GetY() + 0.05f * (next() - 0.5f));
            s.SetZ(s.GetZ() + 0.05f * (next() - 0.5f));
        }
        ExpectAsBruteForce(*crystal, "moves " + std::to_string(round));
    }

    // A swap: two atoms trade places.
    Scatterer& a = crystal->GetScatterer(3);
    Scatterer& b = crystal->GetScatterer(8);
    const float ax = a.GetX(), ay = a.GetY(), az = a.GetZ();
    a.SetX(b.GetX());
    a.SetY(b.GetY());
    a.SetZ(b.GetZ());
    b.SetX(ax);
    b.SetY(ay);
    b.SetZ(az);
    ExpectAsBruteForce(*crystal, "swap");

    // A shorter, more oblique cell (a beyond the grid's first guess).
    crystal->GetPar(0L).SetValue(8.2f);
    crystal->GetPar(4L).SetValue(115 * kDeg);
    ExpectAsBruteForce(*crystal, "cell");

    // Other groups: triclinic, with all angles away from 90 degrees (the
    // lattice constraint off), and orthorhombic with many copies.
    ASSERT_TRUE(crystal->GetSpaceGroup().ChangeSymbol("P -1"));
    ExpectAsBruteForce(*crystal, "P -1");
    crystal->GetOption(1L).SetChoice(1);
    crystal->GetPar(3L).SetValue(84 * kDeg);
    crystal->GetPar(5L).SetValue(97 * kDeg);
    ExpectAsBruteForce(*crystal, "lattice option");
    crystal->GetOption(1L).SetChoice(0);
    ASSERT_TRUE(crystal->GetSpaceGroup().ChangeSymbol("P b c a"));
    ExpectAsBruteForce(*crystal, "P b c a");
}

} // namespace
} // namespace Kestrix
