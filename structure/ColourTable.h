#ifndef KESTRIX_STRUCTURE_COLOURTABLE_H
#define KESTRIX_STRUCTURE_COLOURTABLE_H

namespace Kestrix {

// One named display colour; components in 0..1.
struct ColourTableRow {
    const char* name;
    float red;
    float green;
    float blue;
};

// Number of named colours; gColourTable holds them followed by an end row
// whose name is empty.
constexpr int gColourTableCount = 130;
extern const ColourTableRow gColourTable[gColourTableCount + 1];

} // namespace Kestrix

#endif
