// Time to build a SpaceGroup (lookup, operations, asymmetric-unit search,
// listing) for every setting of the symbol table, and for a few single groups.
#include "framework/KestrixException.h"
#include "structure/SpaceGroup.h"
#include "tables/spacegroup/sgsymbols.h"

#include <benchmark/benchmark.h>

#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using namespace Kestrix;

// Times SpaceGroup::ChangeSymbol on one reused object. EverySetting turns the symbol table into a
// list of names before timing starts, and a Quiet on the stack diverts std::cout and the message
// hook until the benchmark function returns.
class NullBuffer : public std::streambuf {
protected:
    // Returning the character reports success; an end-of-file result would set badbit on
    // std::cout, and later output would skip its formatting.
    int overflow(int c) override { return c; }
};

void IgnoreMessage(const std::string&) {}

// The listing and the user messages still get formatted, but go nowhere.
class Quiet {
public:
    Quiet() : mOld(std::cout.rdbuf(&mNull)), mOldHook(gUserMessageHook) { gUserMessageHook = &IgnoreMessage; }
    ~Quiet()
    {
        std::cout.rdbuf(mOld);
        gUserMessageHook = mOldHook;
    }

private:
    // Must stay ahead of mOld, whose initialiser already passes this buffer to std::cout.
    NullBuffer mNull;
    std::streambuf* mOld;
    UserMessageHook mOldHook;
};

std::vector<std::string> EverySetting()
{
    std::vector<std::string> symbols;
    for (const SgTableRow* row = SgMainTable; row->SgNumber != 0; ++row) {
        const int n = SgRowHallCount(*row);
        for (int i = 0; i < n; ++i) {
            std::string s = row->hm;
            // A row with two Hall entries needs a suffix to tell them apart: "R -3" would give "R
            // -3:H" and "R -3:R", a symbol not starting with R gets ":1" and ":2". Otherwise the
            // bare symbol is used.
            if (n == 2) {
                s += row->hm[0] == 'R' ? (i == 0 ? ":H" : ":R") : (i == 0 ? ":1" : ":2");
            }
            symbols.push_back(s);
        }
    }
    return symbols;
}

void BM_BuildEverySetting(benchmark::State& state)
{
    const std::vector<std::string> symbols = EverySetting();
    Quiet quiet;
    SpaceGroup sg;
    for (auto _ : state) {
        for (const std::string& s : symbols) {
            sg.ChangeSymbol(s);
        }
        benchmark::DoNotOptimize(sg.GetAsymmetricUnit().GetZMax());
    }
    // One iteration covers the whole list, so divide its time by this count for the mean per
    // setting.
    state.counters["settings"] = static_cast<double>(symbols.size());
}
BENCHMARK(BM_BuildEverySetting)->Unit(benchmark::kMillisecond);

void BM_BuildOne(benchmark::State& state, const char* symbol)
{
    Quiet quiet;
    SpaceGroup sg;
    for (auto _ : state) {
        sg.ChangeSymbol(symbol);
        benchmark::DoNotOptimize(sg.GetAsymmetricUnit().GetZMax());
    }
}
BENCHMARK_CAPTURE(BM_BuildOne, P1, "P 1")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildOne, P21c, "P 21/c")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_BuildOne, Fm3m, "F m -3 m")->Unit(benchmark::kMicrosecond);

} // namespace
