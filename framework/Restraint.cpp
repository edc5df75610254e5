/*
 * Supplies the base behaviour of a restraint: a type pointer kept without ownership, zero cost.
 */
#include "framework/Restraint.h"

namespace Kestrix {

Restraint::~Restraint() = default;

const RefParType* Restraint::GetType() const { return mType; }

void Restraint::SetType(const RefParType* type) { mType = type; }

float Restraint::GetRestraintCost() const { return 0; }

} // namespace Kestrix
