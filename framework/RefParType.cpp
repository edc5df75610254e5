/*
 * Builds the root of the type tree and answers membership by following parent links upwards until
 * the node is found or the links end.
 */
#include "framework/RefParType.h"

namespace Kestrix {

RefParType::RefParType(const std::string& name) : mParent(nullptr), mName(name) {}

RefParType::RefParType(const RefParType* parent, const std::string& name) : mParent(parent), mName(name) {}

bool RefParType::BelongsTo(const RefParType* type) const
{
    // Starts at this, so a type belongs to itself; a null type matches nothing.
    for (const RefParType* t = this; t != nullptr; t = t->mParent)
        if (t == type) return true;
    return false;
}

namespace {
const RefParType& Root()
{
    static const RefParType* root = new RefParType("Kestrix++");
    return *root;
}
} // namespace

KESTRIX_DEFINE_REFPARTYPE(gRootRefParType, Root());

} // namespace Kestrix
