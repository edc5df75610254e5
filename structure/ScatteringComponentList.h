#ifndef KESTRIX_STRUCTURE_SCATTERINGCOMPONENTLIST_H
#define KESTRIX_STRUCTURE_SCATTERINGCOMPONENTLIST_H

namespace Kestrix {

class ScatteringPower;

// One point scatterer as the diffraction calculation sees it.
struct ScatteringComponent {
    // Writes x, y, z, occupancy, correction, power address, index and name.
    void Print() const;

    float mX = 0;  // fractional coordinates
    float mY = 0;
    float mZ = 0;
    float mOccupancy = 0;
    const ScatteringPower* mpScattPow = nullptr;  // not owned; null for a dummy atom
    float mDynPopCorr = 0;  // dynamical occupancy correction (factor on the occupancy)
};

// A small growable array of components. It is rebuilt on every move of a
// scatterer and copied on every structure-factor calculation, so it never
// shrinks and grows only to the size actually needed.
class ScatteringComponentList {
public:
    ScatteringComponentList() = default;
    explicit ScatteringComponentList(int nbComponent);
    ScatteringComponentList(const ScatteringComponentList& old);
    ~ScatteringComponentList();

    // Count 0; the array and its contents stay.
    void Reset();
    int GetComponentCount() const { return mNbComponent; }
    // Number of elements the array holds.
    int GetCapacity() const { return mMaxNbComponent; }

    // Component i; an index outside the components in use throws KestrixException.
    const ScatteringComponent& operator()(int i) const;
    ScatteringComponent& operator()(int i);

    ScatteringComponentList& operator=(const ScatteringComponentList& old);
    ScatteringComponentList& operator+=(const ScatteringComponentList& other);
    // Appends one slot; the caller fills it. With spare capacity the slot
    // keeps whatever that element held before.
    void AddComponent();

    void Print() const;

private:
    // Replaces the array by one of exactly newCapacity elements, keeping the
    // components in use.
    void Grow(int newCapacity);

    int mNbComponent = 0;
    ScatteringComponent* mpComponent = nullptr;
    int mMaxNbComponent = 0;
};

} // namespace Kestrix

#endif
