// The crystal's distance table, dynamical occupancy correction and
// anti-bump / pro-merge cost.
#include "structure/Crystal.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "framework/ConsoleLine.h"
#include "framework/CubicSpline.h"
#include "framework/KernelCopy.h"
#include "framework/KestrixException.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

namespace {

// Fixed point: 1/16384 of the cell edge, so a difference wraps by masking.
constexpr int kFixedOne = 16384;
constexpr int kFixedMask = kFixedOne - 1;
constexpr int kFixedHalf = kFixedOne / 2;
constexpr float kFixedScale2 = 1.0f / (16384.0f * 16384.0f);

// The anti-bump tables start at 400 x 400 and grow for larger indices up to
// this size (a fullerene's index is its atom count times Z); beyond it the
// tables would take tens of megabytes, so such a setting is refused.
constexpr int kMinAntiBumpTableSize = 400;
constexpr int kMaxAntiBumpTableSize = 2048;

// Built once, on first use; only read afterwards (any thread).
const CubicSpline& MergeSpline()
{
    static const CubicSpline spline = [] {
        QuorVector<float> x(3), y(3);
        x(0) = 0;
        x(1) = 0.5f;
        x(2) = 1;
        y(0) = 0;
        y(1) = 0.5f;
        y(2) = 0;
        return CubicSpline(x, y, 0, 0);
    }();
    return spline;
}

const CubicSpline& BumpSpline()
{
    static const CubicSpline spline = [] {
        QuorVector<float> x(2), y(2);
        x(0) = 0.5f;
        x(1) = 1;
        y(0) = 1;
        y(1) = 0;
        return CubicSpline(x, y, 0, 0);
    }();
    return spline;
}

// u in [0, 1) (a reduced copy); anything not finite counts as 0.
int ToFixed(double u)
{
    return std::isfinite(u) ? static_cast<int>(u * kFixedOne) : 0;
}

// Coordinates of copies reduced into the cell, in fixed point, in one loop
// that vectorises.
// The distance search and this reduction have a copy per vector unit
// (framework/KernelCopy.h).
KESTRIX_KERNEL_BODY void ReduceToFixedBody(const float* __restrict p, long count, int* __restrict fixed)
{
    for (long e = 0; e < count; ++e) {
        const double u = static_cast<double>(p[e]) + 8;
        fixed[e] = ToFixed(u - std::floor(u));
    }
}

KESTRIX_KERNEL_COPIES(ReduceToFixed, (const float* __restrict p, long count, int* __restrict fixed), (p, count, fixed))

void ReduceToFixed(const float* p, long count, int* fixed)
{
    KESTRIX_KERNEL_CALL(ReduceToFixed, (p, count, fixed));
}

// A component's own coordinate, not reduced (fragments may reach outside the
// cell): only its low 14 bits matter for the wrapped differences, so they are
// kept, which avoids overflow for coordinates far from the cell.
int ToFixedReference(double u)
{
    if (!std::isfinite(u) || std::fabs(u) > 1e12) return 0;
    return static_cast<int>(static_cast<long long>(u * kFixedOne) & kFixedMask);
}

// Minimum image of a fixed-point difference: -8191..8192.
int WrapFixed(int d)
{
    d &= kFixedMask;
    return d > kFixedHalf ? d - kFixedOne : d;
}

// Squared distance of a fixed-point difference through the upper-triangular
// orthogonalisation matrix, in A^2.
struct FixedMetric {
    float m00, m01, m02, m11, m12, m22;
    float Dist2(int dX, int dY, int dZ) const
    {
        const float dx = static_cast<float>(WrapFixed(dX));
        const float dy = static_cast<float>(WrapFixed(dY));
        const float dz = static_cast<float>(WrapFixed(dZ));
        const float ox = m00 * dx + m01 * dy + m02 * dz;
        const float oy = m11 * dy + m12 * dz;
        const float oz = m22 * dz;
        return (ox * ox + oy * oy + oz * oz) * kFixedScale2;
    }
};

// Up to this many copy-component pairs the grid is not used.
constexpr long kDirectPairCount = 2048;

// Cells per axis of a grid whose cells are at least as wide, in fixed point,
// as the largest fractional difference along that axis of two points closer
// than dist: then every such pair lies in the same or in neighbouring cells.
// Fewer than 3 cells: the axis is scanned whole (1 cell).
void GridCells(const FixedMetric& m, float dist, int points, int cells[3])
{
    // Rows of the inverse of the upper-triangular matrix.
    const double i00 = 1.0 / m.m00, i11 = 1.0 / m.m11, i22 = 1.0 / m.m22;
    const double i01 = -m.m01 * i00 * i11, i12 = -m.m12 * i11 * i22;
    const double i02 = (static_cast<double>(m.m01) * m.m12 - static_cast<double>(m.m02) * m.m11) * i00 * i11 * i22;
    const double rows[3] = {std::sqrt(i00 * i00 + i01 * i01 + i02 * i02), std::sqrt(i11 * i11 + i12 * i12),
                            std::fabs(i22)};
    for (int a = 0; a < 3; ++a) {
        // Fixed-point reach of dist along the axis, with a margin for rounding.
        const double reach = static_cast<double>(dist) * 1.001 * rows[a] * kFixedOne + 4;
        const double count = std::isfinite(reach) && reach > 0 ? std::floor(kFixedOne / reach) : 1;
        cells[a] = count >= 3 ? static_cast<int>(std::min(count, 64.0)) : 1;
    }
    // Cells wider than needed where they would far outnumber the binned
    // points (these gather near the asymmetric unit, so most cells of a fine
    // grid stay empty and cost little).
    while (cells[0] * cells[1] * cells[2] > 16 * points + 64) {
        int& widest = *std::max_element(cells, cells + 3);
        widest = widest * 4 / 5 >= 3 ? widest * 4 / 5 : 1;
    }
}

// A grid of cells over the unit cell, in fixed point.
struct CellGrid {
    int cells[3] = {1, 1, 1};
    int Count() const { return cells[0] * cells[1] * cells[2]; }
    void CellOf(int X, int Y, int Z, int c[3]) const
    {
        c[0] = static_cast<int>((static_cast<long>(X) * cells[0]) >> 14);
        c[1] = static_cast<int>((static_cast<long>(Y) * cells[1]) >> 14);
        c[2] = static_cast<int>((static_cast<long>(Z) * cells[2]) >> 14);
    }
    int Index(const int c[3]) const { return (c[0] * cells[1] + c[1]) * cells[2] + c[2]; }
    // The cells next to c along each axis (c itself included), with the
    // periodic wrap, found without a division.
    void Near(const int c[3], int near[3][3], int nearCount[3]) const
    {
        for (int a = 0; a < 3; ++a) {
            if (cells[a] == 1) {
                near[a][0] = 0;
                nearCount[a] = 1;
            } else {
                near[a][0] = c[a] == 0 ? cells[a] - 1 : c[a] - 1;
                near[a][1] = c[a];
                near[a][2] = c[a] + 1 == cells[a] ? 0 : c[a] + 1;
                nearCount[a] = 3;
            }
        }
    }
};

// With a small asymmetric unit, only the copies within maxDist of it (through
// the periodic wrap) are kept, and a component whose copy lies inside it
// takes that copy as its reference. Returns the number of copies kept.
long KeepCopiesNearUnit(const Crystal& crystal, const AsymmetricUnit& unit, float maxDist, long nbCopy,
                        QuorVector<int>& copyXYZ, QuorVector<int>& refXYZ, std::vector<long>& copyComponent)
{
    const float xMax = unit.GetXMax(), yMax = unit.GetYMax(), zMax = unit.GetZMax();
    if (!(xMax * yMax * zMax < 0.6f)) return nbCopy;
    const int xM = ToFixed(xMax), yM = ToFixed(yMax), zM = ToFixed(zMax);
    const float a = crystal.LatticePar(0), b = crystal.LatticePar(1), c = crystal.LatticePar(2);
    const int hiX = static_cast<int>((maxDist / a + xMax) * kFixedOne);
    const int loX = static_cast<int>((1 - maxDist / a) * kFixedOne);
    const int hiY = static_cast<int>((maxDist / b + yMax) * kFixedOne);
    const int loY = static_cast<int>((1 - maxDist / b) * kFixedOne);
    const int hiZ = static_cast<int>((maxDist / c + zMax) * kFixedOne);
    const int loZ = static_cast<int>((1 - maxDist / c) * kFixedOne);
    long kept = 0;
    for (long k = 0; k < nbCopy; ++k) {
        const int x = copyXYZ(3 * k), y = copyXYZ(3 * k + 1), z = copyXYZ(3 * k + 2);
        if (!((x < hiX || x > loX) && (y < hiY || y > loY) && (z < hiZ || z > loZ))) continue;
        copyXYZ(3 * kept) = x;
        copyXYZ(3 * kept + 1) = y;
        copyXYZ(3 * kept + 2) = z;
        copyComponent[kept] = copyComponent[k];
        if (x <= xM && y <= yM && z <= zM) {
            const long i = copyComponent[k];
            refXYZ(3 * i) = x;
            refXYZ(3 * i + 1) = y;
            refXYZ(3 * i + 2) = z;
        }
        ++kept;
    }
    return kept;
}

// The copies binned by cell (counting sort, in copy order): the copies of
// cell c are items[start[c] .. start[c + 1]), and their coordinates are
// copied in that order into cellXYZ, all x, then all y, then all z, so that
// a cell's are read in runs the compiler vectorises.
void BinCopies(const CellGrid& grid, const int* xyz, int count, std::vector<int>& cellStart, std::vector<int>& items,
               std::vector<int>& cellXYZ)
{
    thread_local std::vector<int> cellOf;
    cellOf.resize(count);
    cellStart.assign(grid.Count() + 1, 0);
    for (int k = 0; k < count; ++k) {
        int c[3];
        grid.CellOf(xyz[3 * k], xyz[3 * k + 1], xyz[3 * k + 2], c);
        cellOf[k] = grid.Index(c);
        ++cellStart[cellOf[k] + 1];
    }
    for (int c = 0; c < grid.Count(); ++c) cellStart[c + 1] += cellStart[c];
    items.resize(count);
    cellXYZ.resize(3L * count);
    thread_local std::vector<int> cursor;
    cursor.assign(cellStart.begin(), cellStart.end() - 1);
    for (int k = 0; k < count; ++k) {
        const int e = cursor[cellOf[k]]++;
        items[e] = k;
        cellXYZ[e] = xyz[3 * k];
        cellXYZ[count + e] = xyz[3 * k + 1];
        cellXYZ[2L * count + e] = xyz[3 * k + 2];
    }
}

// Runs of fewer copies are not worth a vector loop.
constexpr int kShortRun = 16;

// Each reference against the copies of its own and the neighbouring cells:
// the copies closer than keep2 (squared), grouped by reference, each group in
// copy order. A copy lies in one cell, so it is met at most once per
// reference, and the groups do not depend on the order the cells are read.
KESTRIX_KERNEL_BODY void FindNeighboursBody(const CellGrid& grid, const FixedMetric& metric, float keep2,
                                            const int* refXYZ, int n, const std::vector<int>& cellStart,
                                            const std::vector<int>& cellItem, const std::vector<int>& cellXYZ,
                                            std::vector<int>& neighbourStart, std::vector<int>& neighbourCopy,
                                            std::vector<float>& neighbourDist2)
{
    neighbourStart.resize(n + 1);
    neighbourCopy.clear();
    neighbourDist2.clear();
    const int count = static_cast<int>(cellItem.size());
    const int* start = cellStart.data();
    const int* items = cellItem.data();
    const int* copyX = cellXYZ.data();
    const int* copyY = copyX + count;
    const int* copyZ = copyY + count;
    thread_local std::vector<float> runScratch;
    runScratch.resize(std::max(count, 1));
    float* const runDist2 = runScratch.data();
    for (int i = 0; i < n; ++i) {
        neighbourStart[i] = static_cast<int>(neighbourCopy.size());
        const int xi = refXYZ[3 * i], yi = refXYZ[3 * i + 1], zi = refXYZ[3 * i + 2];
        int c[3];
        grid.CellOf(xi, yi, zi, c);
        int near[3][3], nearCount[3];
        grid.Near(c, near, nearCount);
        // The neighbouring cells along z follow one another in the binning
        // order except across the wrap: runs of them are read as one.
        int runFirst[3], runLast[3], runCount = 0;
        for (int az = 0; az < nearCount[2]; ++az) {
            if (runCount > 0 && near[2][az] == runLast[runCount - 1] + 1) {
                runLast[runCount - 1] = near[2][az];
            } else {
                runFirst[runCount] = runLast[runCount] = near[2][az];
                ++runCount;
            }
        }
        for (int ax = 0; ax < nearCount[0]; ++ax) {
            for (int ay = 0; ay < nearCount[1]; ++ay) {
                const int row = (near[0][ax] * grid.cells[1] + near[1][ay]) * grid.cells[2];
                for (int r = 0; r < runCount; ++r) {
                    const int first = start[row + runFirst[r]];
                    const int end = start[row + runLast[r] + 1];
                    if (end - first < kShortRun) {
                        // A few copies: one at a time costs less than
                        // setting up the vector loop.
                        for (int e = first; e < end; ++e) {
                            const float d2 = metric.Dist2(copyX[e] - xi, copyY[e] - yi, copyZ[e] - zi);
                            if (!(d2 < keep2)) continue;
                            neighbourCopy.push_back(items[e]);
                            neighbourDist2.push_back(d2);
                        }
                        continue;
                    }
                    // The distances of the run first (a loop the compiler
                    // vectorises), then the few that are kept, if any.
                    int anyNear = 0;
                    for (int e = first; e < end; ++e) {
                        const float d2 = metric.Dist2(copyX[e] - xi, copyY[e] - yi, copyZ[e] - zi);
                        runDist2[e - first] = d2;
                        anyNear |= d2 < keep2;
                    }
                    if (anyNear == 0) continue;
                    for (int e = first; e < end; ++e) {
                        const float d2 = runDist2[e - first];
                        if (!(d2 < keep2)) continue;
                        neighbourCopy.push_back(items[e]);
                        neighbourDist2.push_back(d2);
                    }
                }
            }
        }
        // Copy order within the group (a few entries: insertion sort).
        for (std::size_t e = neighbourStart[i] + 1; e < neighbourCopy.size(); ++e) {
            const int copy = neighbourCopy[e];
            const float d2 = neighbourDist2[e];
            std::size_t f = e;
            for (; f > static_cast<std::size_t>(neighbourStart[i]) && neighbourCopy[f - 1] > copy; --f) {
                neighbourCopy[f] = neighbourCopy[f - 1];
                neighbourDist2[f] = neighbourDist2[f - 1];
            }
            neighbourCopy[f] = copy;
            neighbourDist2[f] = d2;
        }
    }
    neighbourStart[n] = static_cast<int>(neighbourCopy.size());
}

KESTRIX_KERNEL_COPIES(FindNeighbours,
                      (const CellGrid& grid, const FixedMetric& metric, float keep2, const int* refXYZ, int n,
                       const std::vector<int>& cellStart, const std::vector<int>& cellItem,
                       const std::vector<int>& cellXYZ, std::vector<int>& neighbourStart,
                       std::vector<int>& neighbourCopy, std::vector<float>& neighbourDist2),
                      (grid, metric, keep2, refXYZ, n, cellStart, cellItem, cellXYZ, neighbourStart, neighbourCopy,
                       neighbourDist2))

void FindNeighbours(const CellGrid& grid, const FixedMetric& metric, float keep2, const int* refXYZ, int n,
                    const std::vector<int>& cellStart, const std::vector<int>& cellItem,
                    const std::vector<int>& cellXYZ, std::vector<int>& neighbourStart,
                    std::vector<int>& neighbourCopy, std::vector<float>& neighbourDist2)
{
    KESTRIX_KERNEL_CALL(FindNeighbours, (grid, metric, keep2, refXYZ, n, cellStart, cellItem, cellXYZ, neighbourStart,
                                         neighbourCopy, neighbourDist2));
}

// Dynamical-occupancy index of each component's power, -1 without a power.
void PowerIndices(const ScatteringComponentList& list, std::vector<int>& indices)
{
    indices.resize(list.GetComponentCount());
    for (int i = 0; i < list.GetComponentCount(); ++i) {
        const ScatteringPower* power = list(i).mpScattPow;
        indices[i] = power == nullptr ? -1 : power->GetDynPopCorrIndex();
    }
}

} // namespace

float Crystal::WorkingDistance() const
{
    return std::max(1.0f, mAntiBumpMaxDist);
}

void Crystal::UpdateDistanceTable(float maxDist) const
{
    const ScatteringComponentList& list = GetComponentList();
    UpdateMatrices();
    // A table built for a narrower neighbourhood lacks the copies now asked for.
    if (mClockDistTable > mClockScattCompList && mClockDistTable > mClockMatrices && maxDist <= mDistTableMaxDist)
        return;

    const int n = list.GetComponentCount();
    const int nbSym = mSpaceGroup.GetSymmetricCount(false, false);
    mDistCopyXYZ.resize(3L * n * nbSym);
    mDistRefXYZ.resize(3L * n);
    thread_local std::vector<long> copyComponent;
    thread_local std::vector<float> positions;
    copyComponent.resize(static_cast<std::size_t>(n) * nbSym);
    positions.resize(3 * static_cast<std::size_t>(n) * nbSym);

    long nbCopy = 0;
    for (int i = 0; i < n; ++i) {
        const ScatteringComponent& comp = list(i);
        mDistRefXYZ(3 * i) = ToFixedReference(comp.mX);
        mDistRefXYZ(3 * i + 1) = ToFixedReference(comp.mY);
        mDistRefXYZ(3 * i + 2) = ToFixedReference(comp.mZ);
        // A component without a power has no copies: nothing is ever near it.
        if (comp.mpScattPow == nullptr) continue;
        // The copies of GetSymmetricPositions, written without an allocation.
        mSpaceGroup.WriteSymmetricPositions(comp.mX, comp.mY, comp.mZ, false, false, positions.data() + 3 * nbCopy);
        for (long j = 0; j < nbSym; ++j) copyComponent[nbCopy++] = i;
    }
    ReduceToFixed(positions.data(), 3 * nbCopy, mDistCopyXYZ.data());

    nbCopy = KeepCopiesNearUnit(*this, mSpaceGroup.GetAsymmetricUnit(), maxDist, nbCopy, mDistCopyXYZ, mDistRefXYZ,
                                copyComponent);
    // The pairs are kept up to maxDist, whichever copies were retained.
    mDistTableMaxDist = maxDist;

    mDistTableIndex.resize(nbCopy);
    for (long k = 0; k < nbCopy; ++k) mDistTableIndex(k) = copyComponent[k];

    // Only pairs closer than maxDist are kept; the margin keeps those that a
    // user compares with a square rounded the other way.
    const FixedMetric metric{mOrthMatrix(0, 0), mOrthMatrix(0, 1), mOrthMatrix(0, 2),
                             mOrthMatrix(1, 1), mOrthMatrix(1, 2), mOrthMatrix(2, 2)};
    const float keep2 = maxDist * maxDist * 1.0001f + 1e-6f;
    CellGrid grid;
    // Few pairs: one run over all of them costs less than visiting cells.
    if (static_cast<long>(n) * nbCopy > kDirectPairCount)
        GridCells(metric, maxDist, static_cast<int>(nbCopy), grid.cells);

    BinCopies(grid, mDistCopyXYZ.data(), static_cast<int>(nbCopy), mDistCellStart, mDistCellItem, mDistCellXYZ);
    FindNeighbours(grid, metric, keep2, mDistRefXYZ.data(), n, mDistCellStart, mDistCellItem, mDistCellXYZ,
                   mNeighbourStart, mNeighbourCopy, mNeighbourDist2);
    mClockDistTable.Tick();
}

void Crystal::CalcDynPopCorr(float overlapDist, float mergeDist) const
{
    if (!(overlapDist > mergeDist) || !(mergeDist >= 0))
        throw KestrixRefusal("Crystal::CalcDynPopCorr(): the overlap distance must exceed the merge distance (" +
                             std::to_string(overlapDist) + " <= " + std::to_string(mergeDist) + ")");
    UpdateDistanceTable(overlapDist);
    if (mClockDynPopCorr > mClockDistTable) return;

    const int n = mScattCompList.GetComponentCount();
    std::vector<int> power;
    PowerIndices(mScattCompList, power);
    std::vector<float> sum(n, 0.0f);
    std::vector<int> found(n, 0);
    const float overlap2 = overlapDist * overlapDist;
    const float width = overlapDist - mergeDist;
    // Sums over the copies near each i, in copy order.
    for (int i = 0; i < n; ++i) {
        for (int e = mNeighbourStart[i]; e < mNeighbourStart[i + 1]; ++e) {
            const float d2 = mNeighbourDist2[e];
            if (power[i] != power[mDistTableIndex(mNeighbourCopy[e])] || !(d2 < overlap2)) continue;
            const float d = std::sqrt(d2);
            sum[i] += std::fabs((overlapDist - std::max(d - mergeDist, 0.0f) - mergeDist) / width);
            ++found[i];
        }
    }
    for (int i = 0; i < n; ++i) {
        ScatteringComponent& comp = mScattCompList(i);
        if (comp.mpScattPow == nullptr) {
            comp.mDynPopCorr = 1;
            continue;
        }
        if (found[i] == 0) {
            // Possible only when no copy landed in the asymmetric-unit box.
            (ConsoleLine() << "Crystal::CalcDynPopCorr():no neighbors !" << i << ":" << overlapDist).Write();
            comp.mDynPopCorr = 1;
            continue;
        }
        comp.mDynPopCorr = 1 / sum[i];
    }
    mClockDynPopCorr.Tick();
}

void Crystal::ResetDynPopCorr() const
{
    mClockDynPopCorr.Reset();
    for (int i = 0; i < mScattCompList.GetComponentCount(); ++i) mScattCompList(i).mDynPopCorr = 1;
}

void Crystal::EnsureAntiBumpTables(int index)
{
    const long needed = std::max<long>(kMinAntiBumpTableSize, index + 1L);
    const long size = mAntiBumpDist2.rows();
    if (size >= needed) return;
    QuorMatrix<float> dist2(needed, needed);
    QuorMatrix<bool> merge(needed, needed);
    dist2 = 0.0f;
    merge = false;
    for (long i = 0; i < size; ++i) {
        for (long j = 0; j < size; ++j) {
            dist2(i, j) = mAntiBumpDist2(i, j);
            merge(i, j) = mAntiBumpMerge(i, j);
        }
    }
    mAntiBumpDist2 = std::move(dist2);
    mAntiBumpMerge = std::move(merge);
}

void Crystal::SetAntiBumpDistance(const ScatteringPower& p1, const ScatteringPower& p2, float dist, bool allowMerge)
{
    const int i = p1.GetDynPopCorrIndex(), j = p2.GetDynPopCorrIndex();
    const std::string pair = p1.GetName() + "-" + p2.GetName();
    if (!std::isfinite(dist) || dist < 0)
        throw KestrixRefusal("Crystal::SetAntiBumpDistance(): the distance " + std::to_string(dist) + " for " + pair +
                             " in crystal " + GetName() + " must be a finite number >= 0");
    if (i < 0 || j < 0 || i >= kMaxAntiBumpTableSize || j >= kMaxAntiBumpTableSize)
        throw KestrixRefusal("Crystal::SetAntiBumpDistance(): the scattering powers " + pair + " of crystal " +
                             GetName() + " have the indices " + std::to_string(i) + " and " + std::to_string(j) +
                             "; anti-bump distances take indices from 0 to " +
                               std::to_string(kMaxAntiBumpTableSize - 1));
    EnsureAntiBumpTables(std::max(i, j));
    mAntiBumpDist2(i, j) = mAntiBumpDist2(j, i) = dist * dist;
    mAntiBumpMerge(i, j) = mAntiBumpMerge(j, i) = allowMerge;

    // The widest distance that takes effect sets the neighbourhood of the table.
    float max2 = 0;
    for (long e = 0; e < mAntiBumpDist2.size(); ++e)
        if (mAntiBumpDist2(e) >= 0.1f) max2 = std::max(max2, mAntiBumpDist2(e));
    mAntiBumpMaxDist = std::sqrt(max2);
}

void Crystal::SetAntiBumpDistance(const ScatteringPower& p1, const ScatteringPower& p2, float dist)
{
    SetAntiBumpDistance(p1, p2, dist, p1.GetDynPopCorrIndex() == p2.GetDynPopCorrIndex());
}

float Crystal::BumpMergeCost() const
{
    if (!IsCellValid()) return kInvalidCellCost;
    if (mAntiBumpDist2.size() == 0) return 0;
    GetComponentList();
    UpdateDistanceTable(WorkingDistance());

    const int n = mScattCompList.GetComponentCount();
    const long nbCopy = mDistTableIndex.size();
    const long size = mAntiBumpDist2.rows();
    std::vector<int> power;
    PowerIndices(mScattCompList, power);
    std::vector<int> copyPower(nbCopy);
    for (long k = 0; k < nbCopy; ++k) copyPower[k] = power[mDistTableIndex(k)];
    int nbUsed = 0;
    for (int i = 0; i < n; ++i)
        if (power[i] >= 0) ++nbUsed;
    if (nbUsed == 0) return 0;

    const CubicSpline& mergeSpline = MergeSpline();
    const CubicSpline& bumpSpline = BumpSpline();
    float cost = 0;
    for (int i = 0; i < n; ++i) {
        const int pi = power[i];
        if (pi < 0 || pi >= size) continue;
        // The copies farther than the largest anti-bump distance cost nothing.
        for (int e = mNeighbourStart[i]; e < mNeighbourStart[i + 1]; ++e) {
            const int pk = copyPower[mNeighbourCopy[e]];
            if (pk >= size) continue;
            const float dist2 = mAntiBumpDist2(pi, pk);
            if (dist2 < 0.1f) continue;
            const float r2 = mNeighbourDist2[e] / dist2;
            if (r2 >= 1) continue;
            cost += mAntiBumpMerge(pi, pk) ? mergeSpline(std::sqrt(r2)) : bumpSpline(std::sqrt(r2));
        }
    }
    return cost / (static_cast<float>(nbUsed) * nbUsed);
}

QuorMatrix<float> Crystal::GetMinDistanceTable(float minDistance) const
{
    UpdateDistanceTable(4.0f);
    // Every retained copy against every component, at any distance.
    const int n = mScattCompList.GetComponentCount();
    const long nbCopy = mDistTableIndex.size();
    const float min2 = minDistance * minDistance;
    const FixedMetric metric{mOrthMatrix(0, 0), mOrthMatrix(0, 1), mOrthMatrix(0, 2),
                             mOrthMatrix(1, 1), mOrthMatrix(1, 2), mOrthMatrix(2, 2)};
    QuorMatrix<float> result(n, n);
    result = 10000.0f;
    for (int i = 0; i < n; ++i) {
        if (mScattCompList(i).mpScattPow == nullptr) continue;
        const int xi = mDistRefXYZ(3 * i), yi = mDistRefXYZ(3 * i + 1), zi = mDistRefXYZ(3 * i + 2);
        for (long k = 0; k < nbCopy; ++k) {
            const long c = mDistTableIndex(k);
            const float d2 = metric.Dist2(mDistCopyXYZ(3 * k) - xi, mDistCopyXYZ(3 * k + 1) - yi,
                                          mDistCopyXYZ(3 * k + 2) - zi);
            if (d2 < result(i, c) && (d2 > min2 || c != i)) result(i, c) = d2;
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j <= i; ++j) {
            result(i, j) = result(i, j) > 9999 ? 0 : std::sqrt(result(i, j));
            result(j, i) = result(i, j);
        }
    }
    return result;
}

} // namespace Kestrix
