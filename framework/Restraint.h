#ifndef KESTRIX_FRAMEWORK_RESTRAINT_H
#define KESTRIX_FRAMEWORK_RESTRAINT_H

namespace Kestrix {

class RefParType;

// Base of everything that has a parameter type and can add a cost to an
// optimisation (RefinablePar derives from it).
class Restraint {
public:
    explicit Restraint(const RefParType* type) : mType(type) {}
    virtual ~Restraint();
    virtual const RefParType* GetType() const;
    virtual void SetType(const RefParType* type);
    // Contribution to the overall cost; none here.
    virtual float GetRestraintCost() const;

private:
    const RefParType* mType;
};

} // namespace Kestrix

#endif
