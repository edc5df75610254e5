/*
 * Stores scattering components in an owned array with a count of those in use and a capacity that
 * is never smaller than the count. Elements past the count are spare and may hold old values.
 * Appending may replace the array, which invalidates references obtained from the index operators.
 * Assignment reuses the present array when it is large enough, whereas copy construction
 * reproduces the capacity of the source.
 */
#include "structure/ScatteringComponentList.h"

#include <iostream>

#include "framework/KestrixException.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

void ScatteringComponent::Print() const
{
    std::cout << mX << " " << mY << " " << mZ << " " << mOccupancy << " " << mDynPopCorr << " "
              << static_cast<const void*>(mpScattPow) << " ";
    // A dummy atom has no power, hence no index or name.
    if (mpScattPow == nullptr)
        std::cout << "-1 (no scattering power)";
    else
        std::cout << mpScattPow->GetPowerIndex() << " " << mpScattPow->GetName();
    std::cout << std::endl;
}

ScatteringComponentList::ScatteringComponentList(int nbComponent)
{
    // A zero or negative count leaves the empty list of the member defaults, with a null array.
    if (nbComponent > 0) {
        mpComponent = new ScatteringComponent[nbComponent];
        mNbComponent = nbComponent;
        mMaxNbComponent = nbComponent;
    }
}

ScatteringComponentList::ScatteringComponentList(const ScatteringComponentList& old)
{
    if (old.mMaxNbComponent > 0) {
        mpComponent = new ScatteringComponent[old.mMaxNbComponent];
        mMaxNbComponent = old.mMaxNbComponent;
    }
    // Only components in use are copied. A source with 2 in use out of 5 gives 2 copies and 3
    // default-constructed spares.
    for (int i = 0; i < old.mNbComponent; ++i) mpComponent[i] = old.mpComponent[i];
    mNbComponent = old.mNbComponent;
}

ScatteringComponentList::~ScatteringComponentList() { delete[] mpComponent; }

void ScatteringComponentList::Reset() { mNbComponent = 0; }

const ScatteringComponent& ScatteringComponentList::operator()(int i) const
{
    if (i < 0) throw KestrixException("ScatteringComponentList::operator()&(i):: i<0!!");
    if (i >= mNbComponent) {
        // The whole list goes to standard output before the throw, so a bad index can be compared
        // with the contents.
        Print();
        throw KestrixException("ScatteringComponentList::operator()(i):: i>mNbComponent!!");
    }
    return mpComponent[i];
}

ScatteringComponent& ScatteringComponentList::operator()(int i)
{
    if (i < 0) throw KestrixException("ScatteringComponentList::operator()&(i):: i<0!!");
    if (i >= mNbComponent) {
        Print();
        throw KestrixException("ScatteringComponentList::operator()&(i):: i>mNbComponent!!");
    }
    return mpComponent[i];
}

void ScatteringComponentList::Grow(int newCapacity)
{
    // The new array is allocated before the old one is deleted, so a failed allocation leaves the
    // list as it was.
    ScatteringComponent* p = new ScatteringComponent[newCapacity];
    for (int i = 0; i < mNbComponent && i < newCapacity; ++i) p[i] = mpComponent[i];
    delete[] mpComponent;
    mpComponent = p;
    mMaxNbComponent = newCapacity;
}

ScatteringComponentList& ScatteringComponentList::operator=(const ScatteringComponentList& old)
{
    if (this == &old) return *this;
    mNbComponent = 0;
    // Capacity is kept when it suffices: assigning 3 components to a list with room for 10 still
    // leaves room for 10.
    if (mMaxNbComponent < old.mNbComponent) {
        delete[] mpComponent;
        mpComponent = new ScatteringComponent[old.mNbComponent];
        mMaxNbComponent = old.mNbComponent;
    }
    for (int i = 0; i < old.mNbComponent; ++i) mpComponent[i] = old.mpComponent[i];
    mNbComponent = old.mNbComponent;
    return *this;
}

ScatteringComponentList& ScatteringComponentList::operator+=(const ScatteringComponentList& other)
{
    if (this == &other) {
        // Appending a list to itself: the source must survive the growth.
        const ScatteringComponentList copy(other);
        return *this += copy;
    }
    const int newCount = mNbComponent + other.mNbComponent;
    // Equality also replaces the array: with 2 in use out of 3, adding 1 gives 3 >= 3 and a new
    // array of 3. Even adding an empty list to a full one moves the elements.
    if (newCount >= mMaxNbComponent) Grow(newCount);
    for (int i = 0; i < other.mNbComponent; ++i) mpComponent[mNbComponent + i] = other.mpComponent[i];
    mNbComponent = newCount;
    return *this;
}

void ScatteringComponentList::AddComponent()
{
    const int newCount = mNbComponent + 1;
    // Reaching the capacity replaces the array, so the new last slot is
    // freshly default-constructed; below it the old element is reused.
    if (newCount >= mMaxNbComponent) Grow(newCount);
    mNbComponent = newCount;
}

void ScatteringComponentList::Print() const
{
    std::cout << "Number of Scattering components:" << mNbComponent << std::endl;
    for (int i = 0; i < mNbComponent; ++i) {
        std::cout << i << ":";
        mpComponent[i].Print();
    }
}

} // namespace Kestrix
