// Cost of the element lookups that an atomic scattering power makes once per
// (re)initialisation: one call of each per atom when a structure is loaded.
#include "tables/elements/ElementTables.h"

#include <benchmark/benchmark.h>

#include <iterator>

namespace {

using namespace Kestrix;

const char* const kLabels[] = {"H", "C12", "O2-", "Fe3+", "Sival", "Gd", "U6+", "Np"};

void BM_FindFormFactor5(benchmark::State& state)
{
    for (auto _ : state) {
        for (const char* label : kLabels) {
            benchmark::DoNotOptimize(FindFormFactor5(label));
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kLabels));
}
BENCHMARK(BM_FindFormFactor5);

void BM_FindAtomRadius(benchmark::State& state)
{
    for (auto _ : state) {
        for (const char* label : kLabels) {
            benchmark::DoNotOptimize(FindAtomRadius(label));
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kLabels));
}
BENCHMARK(BM_FindAtomRadius);

void BM_FindNeutronScatteringLength(benchmark::State& state)
{
    for (auto _ : state) {
        for (const char* label : kLabels) {
            benchmark::DoNotOptimize(FindNeutronScatteringLength(label));
        }
    }
    state.SetItemsProcessed(state.iterations() * std::size(kLabels));
}
BENCHMARK(BM_FindNeutronScatteringLength);

// Uranium near the top of the energy range: the longest walk of the list.
void BM_InterpolateResonantTerms(benchmark::State& state)
{
    float fp = 0.0f;
    float fs = 0.0f;
    for (auto _ : state) {
        InterpolateResonantTerms("U", 25000.0f, &fp, &fs);
        benchmark::DoNotOptimize(fp);
        benchmark::DoNotOptimize(fs);
    }
}
BENCHMARK(BM_InterpolateResonantTerms);

} // namespace
