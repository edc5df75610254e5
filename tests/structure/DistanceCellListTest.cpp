// The distance table found through the grid of cells against the one that
// examines every pair: the occupancy corrections, the anti-bump cost and the
// table of minimal distances are the same, bit for bit, after the changes a
// run and a user make.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"

namespace Kestrix {
namespace {

constexpr float kDeg = 0.017453292519943295f;

struct Outcome {
    std::vector<float> corr;
    float cost = 0;
    QuorMatrix<float> minDist;
};

Outcome Evaluate(Crystal& crystal, bool cells)
{
    Crystal::UseDistanceCellList(cells);
    Outcome o;
    crystal.GetComponentList();
    crystal.CalcDynPopCorr(1.0f, 0.1f);
    const ScatteringComponentList& list = crystal.GetComponentList();
    for (int i = 0; i < list.GetComponentCount(); ++i) o.corr.push_back(list(i).mDynPopCorr);
    o.cost = crystal.BumpMergeCost();
    o.minDist = crystal.GetMinDistanceTable(0.05f);
    Crystal::UseDistanceCellList(true);
    return o;
}

void ExpectSameAsEveryPair(Crystal& crystal, const std::string& step)
{
    SCOPED_TRACE(step);
    const Outcome grid = Evaluate(crystal, true);
    const Outcome all = Evaluate(crystal, false);
    ASSERT_EQ(grid.corr.size(), all.corr.size());
    int corrected = 0;
    for (std::size_t i = 0; i < grid.corr.size(); ++i) {
        EXPECT_EQ(grid.corr[i], all.corr[i]) << i;
        if (all.corr[i] < 1) ++corrected;
    }
    // The fixture must exercise both: overlaps and bumps.
    EXPECT_GT(corrected, 0);
    EXPECT_GT(all.cost, 0.0f);
    EXPECT_EQ(grid.cost, all.cost);
    ASSERT_EQ(grid.minDist.size(), all.minDist.size());
    for (long e = 0; e < all.minDist.size(); ++e) ASSERT_EQ(grid.minDist(e), all.minDist(e)) << e;
}

TEST(DistanceCellList, GivesWhatEveryPairGives)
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
    ExpectSameAsEveryPair(*crystal, "start");

    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < crystal->GetScattererCount(); ++i) {
            Scatterer& s = crystal->GetScatterer(i);
            s.SetX(s.GetX() + 0.05f * (next() - 0.5f));
            s.SetY(s.GetY() + 0.05f * (next() - 0.5f));
            s.SetZ(s.GetZ() + 0.05f * (next() - 0.5f));
        }
        ExpectSameAsEveryPair(*crystal, "moves " + std::to_string(round));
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
    ExpectSameAsEveryPair(*crystal, "swap");

    // A shorter, more oblique cell (a beyond the grid's first guess).
    crystal->GetPar(0L).SetValue(8.2f);
    crystal->GetPar(4L).SetValue(115 * kDeg);
    ExpectSameAsEveryPair(*crystal, "cell");

    // The lattice constraint off, with all angles away from 90 degrees.
    crystal->GetOption(1L).SetChoice(1);
    crystal->GetPar(3L).SetValue(84 * kDeg);
    crystal->GetPar(5L).SetValue(97 * kDeg);
    ExpectSameAsEveryPair(*crystal, "lattice option");

    // Other groups: triclinic, and orthorhombic with many copies.
    ASSERT_TRUE(crystal->GetSpaceGroup().ChangeSymbol("P -1"));
    ExpectSameAsEveryPair(*crystal, "P -1");
    crystal->GetOption(1L).SetChoice(0);
    ASSERT_TRUE(crystal->GetSpaceGroup().ChangeSymbol("P b c a"));
    ExpectSameAsEveryPair(*crystal, "P b c a");
}

} // namespace
} // namespace Kestrix
