// The atoms of the benchmark crystals: C, N and O in turn at a fixed
// pseudo-random arrangement, so that every run times the same structure.
#ifndef KESTRIX_BENCH_RANDOMATOMS_H
#define KESTRIX_BENCH_RANDOMATOMS_H

#include <string>

#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"

namespace KestrixBench {

// Adds a power (Biso 1) of each of C, N and O, then count atoms.
inline void AddRandomAtoms(Kestrix::Crystal& crystal, int count)
{
    const char* elements[3] = {"C", "N", "O"};
    Kestrix::ScatteringPower* powers[3];
    for (int p = 0; p < 3; ++p) {
        powers[p] = new Kestrix::ScatteringPowerAtom(elements[p], elements[p], 1.0f);
        crystal.AddScatteringPower(powers[p]);
    }
    unsigned state = 12345;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return ((state >> 8) & 0xFFFF) / 65536.0f;
    };
    for (int i = 0; i < count; ++i) {
        const float x = next(), y = next(), z = next();
        crystal.AddScatterer(new Kestrix::Atom(x, y, z, "A" + std::to_string(i), powers[i % 3]));
    }
}

} // namespace KestrixBench

#endif
