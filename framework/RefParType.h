#ifndef KESTRIX_FRAMEWORK_REFPARTYPE_H
#define KESTRIX_FRAMEWORK_REFPARTYPE_H

#include <string>

namespace Kestrix {

// A node of the tree of parameter types. Parameters are selected by naming a
// node: a parameter belongs to a type when its own type is that node or lies
// below it. Types are compared by identity, never by name; they are created
// once and live until the process ends.
class RefParType {
public:
    // The root; used once, for "Kestrix++".
    explicit RefParType(const std::string& name);
    RefParType(const RefParType* parent, const std::string& name);
    RefParType(const RefParType&) = delete;
    RefParType& operator=(const RefParType&) = delete;

    // True when this type is `type` or one of its descendants.
    bool BelongsTo(const RefParType* type) const;
    const std::string& GetName() const { return mName; }
    const RefParType* GetParent() const { return mParent; }

private:
    const RefParType* mParent;
    std::string mName;
};

// How the tree gets built (start-up order).
//
// Every global type name (gRootRefParType, gTranslationXRefParType, ...) is a
// RefParTypeHandle: a constant-initialised object holding a maker function,
// so it is usable from any static initialiser or constructor whatever the
// order in which translation units are initialised. The maker builds the node
// on first use in a function-local static (thread-safe) that is never freed,
// and a sub-tree maker asks for its parent first, so the root always exists
// before any sub-tree. A handle converts implicitly to `const RefParType*`
// and has operator->, so it is used exactly like a pointer:
//     par.GetType()->BelongsTo(gScattererRefParType)
//     SetFixedByType(gUnitCellRefParType, true)
//
// A module declares its nodes in its header:
//     KESTRIX_DECLARE_REFPARTYPE(gScatteringPowerRefParType);
// and in its source builds its whole sub-tree in one struct, created once,
// members in tree order so each node's parent already exists:
//     namespace {
//     struct PowerTypes {
//         RefParType power{gRootRefParType, "Scattering Power"};
//         RefParType resonant{&power, "Resonant Scatt."};
//     };
//     const PowerTypes& Types() { static const PowerTypes* t = new PowerTypes; return *t; }
//     }
//     KESTRIX_DEFINE_REFPARTYPE(gScatteringPowerRefParType, Types().power);
//     KESTRIX_DEFINE_REFPARTYPE(gResonantScattRefParType, Types().resonant);
// (The struct is deliberately leaked: types must outlive every object that
// static destructors may still tear down.)
class RefParTypeHandle {
public:
    using Maker = const RefParType* (*)();
    constexpr explicit RefParTypeHandle(Maker maker) : mMaker(maker) {}
    RefParTypeHandle(const RefParTypeHandle&) = delete;
    RefParTypeHandle& operator=(const RefParTypeHandle&) = delete;

    const RefParType* Get() const { return mMaker(); }
    operator const RefParType*() const { return mMaker(); }
    const RefParType* operator->() const { return mMaker(); }
    const RefParType& operator*() const { return *mMaker(); }

private:
    Maker mMaker;
};

#define KESTRIX_DECLARE_REFPARTYPE(name) extern const ::Kestrix::RefParTypeHandle name

// nodeExpr: an lvalue expression of type const RefParType, evaluated on each
// use of the handle (so it must be cheap: a function-local static).
#define KESTRIX_DEFINE_REFPARTYPE(name, nodeExpr)                                                  \
    extern const ::Kestrix::RefParTypeHandle name;                                                 \
    const ::Kestrix::RefParTypeHandle name(+[]() -> const ::Kestrix::RefParType* { return &(nodeExpr); })

// The root "Kestrix++"; every type of the tree belongs to it.
KESTRIX_DECLARE_REFPARTYPE(gRootRefParType);

} // namespace Kestrix

#endif
