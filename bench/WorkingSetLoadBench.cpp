// Loading a working set whose lists are long: a single-crystal data object
// of N reflections, and a powder pattern of N points with a background of
// N / 100 points. The time should grow in proportion to N.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "diffraction/PowderPattern.h"
#include "persistence/WorkingSetXML.h"
#include "structure/Crystal.h"

using namespace Kestrix;

namespace {

// The root element stays open here, and WriteWorkingSet appends one data object and then closes
// it. The crystal comes first because the single-crystal data element finds it by the name "Cell"
// among the crystals already registered.
const char* const kCrystal = R"(<Kestrix Date="2027-01-05T00:00:00GMT">
  <Crystal Name="Cell" SpaceGroup="P 1">
    <Par Refined="0" Limited="1" Min="1" Max="100" Name="a">60</Par>
    <Par Refined="0" Limited="1" Min="1" Max="100" Name="b">60</Par>
    <Par Refined="0" Limited="1" Min="1" Max="100" Name="c">60</Par>
    <ScatteringPowerAtom Name="C" Symbol="C">
    </ScatteringPowerAtom>
    <Atom Name="C1" ScattPow="C">
      <Par Refined="1" Limited="0" Min="0" Max="1" Name="x">0.1</Par>
    </Atom>
  </Crystal>
)";

std::string WriteWorkingSet(long n, bool powder)
{
    const std::string fileName =
        "/tmp/kestrix-load-bench-" + std::to_string(n) + (powder ? "-powder" : "-hkl") + ".xml";
    std::ofstream os(fileName);
    os << kCrystal;
    if (powder) {
        os << "  <PowderPattern Name=\"pattern\">\n    <PowderPatternBackground Name=\"bg\" Interpolation=\"Linear\">\n"
              "      <TThetaIntensityList>\n";
        // Both lists span the same range: for n = 125000, 1250 background points at 0.01 and
        // 125000 pattern points at 0.0001 each cover 12.5 degrees from 5. Below n = 100 the
        // division gives 0 and the background list is empty.
        for (long i = 0; i < n / 100; ++i) os << "        " << 5 + 0.01 * i << " 100 1 \n";
        // The component entry must follow the background element, since it adds the component just
        // read, matched by name.
        os << "      </TThetaIntensityList>\n    </PowderPatternBackground>\n"
              "    <PowderPatternComponent Scale=\"1\" Name=\"bg\"/>\n"
              "    <IobsSigmaWeightList TThetaMin=\"5\" TThetaStep=\"0.0001\">\n";
        for (long i = 0; i < n; ++i) os << "      " << 100 + i % 997 << " 10 0.01 \n";
        os << "    </IobsSigmaWeightList>\n  </PowderPattern>\n";
    } else {
        os << "  <DiffractionDataSingleCrystal Name=\"data\" Crystal=\"Cell\">\n    <HKLIobsSigmaWeightList>\n";
        // Distinct reflections, none of them 0 0 0.
        long written = 0;
        // The ranges hold 121 x 121 x 70 = 1024870 reflections, so a larger n would write a
        // shorter list than Load counts.
        for (int h = -60; h <= 60 && written < n; ++h)
            for (int k = -60; k <= 60 && written < n; ++k)
                for (int l = 1; l <= 70 && written < n; ++l, ++written)
                    os << "      " << h << " " << k << " " << l << " " << 100 + written % 997 << " 10 1 \n";
        os << "    </HKLIobsSigmaWeightList>\n  </DiffractionDataSingleCrystal>\n";
    }
    os << "</Kestrix>";
    // The stream closes as the function returns, so the file is complete before it is loaded.
    return fileName;
}

// Each destructor takes its object out of the registry, so index 0 is the next one and the loops
// end. Crystals go last because the reflection data refer to them.
void ClearLoaded()
{
    while (gPowderPatternRegistry.GetCount() > 0) delete &gPowderPatternRegistry.GetByIndex(0);
    while (gDiffractionDataSingleCrystalRegistry.GetCount() > 0)
        delete &gDiffractionDataSingleCrystalRegistry.GetByIndex(0);
    while (gCrystalRegistry.GetCount() > 0) delete &gCrystalRegistry.GetByIndex(0);
}

void Load(benchmark::State& state, bool powder)
{
    const std::string fileName = WriteWorkingSet(state.range(0), powder);
    for (auto _ : state) {
        LoadAllObjectsXML(fileName);
        // Deletion is kept out of the measured time.
        state.PauseTiming();
        ClearLoaded();
        state.ResumeTiming();
    }
    std::remove(fileName.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadReflections(benchmark::State& state) { Load(state, false); }
void BM_LoadPowderPoints(benchmark::State& state) { Load(state, true); }

} // namespace

// The sizes differ by a factor of 8: linear loading takes about 8 times as long, quadratic about
// 64.
BENCHMARK(BM_LoadReflections)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadPowderPoints)->Arg(125000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
