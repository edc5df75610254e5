// Fixtures shared by the tests of refinable parameters, options, objects and
// registries: a small parameter-type tree, a toy two-level object tree
// (a "crystal" with two "atoms") and a recording window layer.
#ifndef KESTRIX_TESTS_FRAMEWORK_FRAMEWORKTESTSUPPORT_H
#define KESTRIX_TESTS_FRAMEWORK_FRAMEWORKTESTSUPPORT_H

#include <iostream>
#include <string>
#include <vector>

#include "framework/ObjRegistry.h"
#include "framework/RefObjOpt.h"
#include "framework/RefParType.h"
#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"
#include "framework/WindowHooks.h"

// Stand-ins for the GUI's window classes: only the tests define them. Like
// the real ones, each tells its object to forget it when destroyed.
namespace Kestrix {
class WXFieldRefPar {
public:
    explicit WXFieldRefPar(RefinablePar* p) : par(p) {}
    ~WXFieldRefPar() { par->WXDetach(); }
    RefinablePar* par;
};
class WXFieldOption {
public:
    explicit WXFieldOption(RefObjOpt* o) : opt(o) {}
    ~WXFieldOption() { opt->WXDetach(); }
    RefObjOpt* opt;
};
class WXRefinableObj {
public:
    explicit WXRefinableObj(RefinableObj* o) : obj(o) {}
    ~WXRefinableObj() { obj->WXDetach(); }
    RefinableObj* obj;
};
template <class T>
class WXRegistry {
public:
    explicit WXRegistry(ObjRegistry<T>* r) : registry(r) {}
    ~WXRegistry() { registry->WXDetach(); }
    ObjRegistry<T>* registry;
};
} // namespace Kestrix

namespace KestrixTest {

using namespace Kestrix;

// The flags and precision that FormatFloat leaves on std::cout would change
// later listings: tests that compare texts start from the default format.
inline void ResetCout()
{
    std::cout.flags(std::ios_base::dec | std::ios_base::skipws);
    std::cout.precision(6);
}

// A type tree of our own below the root.
struct ToyTypes {
    RefParType structure{gRootRefParType, "Toy Structure"};
    RefParType translation{&structure, "Toy Translation"};
    RefParType occupancy{&structure, "Toy Occupancy"};
    RefParType orientation{&structure, "Toy Orientation"};
    RefParType cell{gRootRefParType, "Toy Cell"};
};
inline const ToyTypes& Types()
{
    static const ToyTypes* types = new ToyTypes;
    return *types;
}

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kDegrees = 57.29578f;

// An "atom": x, y, z and occupancy limited to [0, 1], and an unlimited
// periodic angle shown in degrees.
class ToyAtom : public RefinableObj {
public:
    explicit ToyAtom(const std::string& name, float x = 0.1f, float y = 0.2f, float z = 0.3f)
        : mX(x), mY(y), mZ(z)
    {
        SetName(name);
        Add("x", &mX, 0, 1, &Types().translation, true, false, 1);
        Add("y", &mY, 0, 1, &Types().translation, true, false, 1);
        Add("z", &mZ, 0, 1, &Types().translation, true, false, 1);
        Add("occ", &mOcc, 0, 1, &Types().occupancy, true, false, 1);
        Add("phi", &mPhi, 0, kTwoPi, &Types().orientation, false, true, kDegrees);
    }
    const std::string& GetClassName() const override
    {
        static const std::string name = "ToyAtom";
        return name;
    }
    RefinableObjClock& Clock() { return mClock; }
    const ObjRegistry<RefinableObj>& Clients() const { return mClientRegistry; }

    float mX, mY, mZ;
    float mOcc = 1;
    float mPhi = 0.5f;

private:
    void Add(const std::string& name, float* v, float min, float max, const RefParType* type, bool limited,
             bool periodic, float scale)
    {
        RefinablePar par(name, v, min, max, type, 0, limited, false, true, periodic, scale, kTwoPi);
        par.SetClock(mClock);
        AddPar(par);
    }
    RefinableObjClock mClock;
};

// A "crystal": two limited cell lengths, a scale that is neither limited nor
// periodic, an unused parameter, and two atoms as sub-objects.
class ToyCrystal : public RefinableObj {
public:
    explicit ToyCrystal(const std::string& name) : atom1("Cu1", 0.1f, 0.2f, 0.3f), atom2("O1", 0.6f, 0.7f, 0.8f)
    {
        SetName(name);
        Add("a", &mA, 3, 20, &Types().cell, true, true);
        Add("b", &mB, 3, 20, &Types().cell, true, true);
        Add("scale", &mScale, 0, 10, &Types().cell, false, true);
        Add("unused", &mUnused, 0, 1, &Types().cell, true, false);
        for (ToyAtom* atom : {&atom1, &atom2}) {
            AddSubObject(*atom);
            atom->AddClient(*this);
        }
    }
    ~ToyCrystal() override
    {
        // The atoms are members: they go before the base, so leave them first.
        for (ToyAtom* atom : {&atom1, &atom2}) {
            atom->RemoveClient(*this);
            RemoveSubObject(*atom);
        }
    }
    const std::string& GetClassName() const override
    {
        static const std::string name = "ToyCrystal";
        return name;
    }

    float mA = 5, mB = 6, mScale = 1, mUnused = 0.25f;
    ToyAtom atom1, atom2;
    RefinableObjClock mClock;

private:
    void Add(const std::string& name, float* v, float min, float max, const RefParType* type, bool limited,
             bool used)
    {
        RefinablePar par(name, v, min, max, type, 0, limited, false, used, false, 1, 0);
        par.SetClock(mClock);
        AddPar(par);
    }
};

// Installs window operations that build the stand-ins above and log every
// call; the previous operations come back when it goes out of scope.
class RecordingWindowLayer {
public:
    RecordingWindowLayer()
    {
        WindowHooks hooks;
        hooks.createFieldRefPar = [this](wxWindow*, const std::string& label, RefinablePar* par, int width) {
            log.push_back("field " + label + " " + std::to_string(width));
            return new WXFieldRefPar(par);
        };
        hooks.destroyFieldRefPar = [this](WXFieldRefPar* w) {
            log.push_back("destroy field " + w->par->GetName());
            delete w;
        };
        hooks.createFieldOption = [this](wxWindow*, int id, RefObjOpt* opt) {
            log.push_back("option " + opt->GetName() + " " + std::to_string(id));
            return new WXFieldOption(opt);
        };
        hooks.createRefinableObjWindow = [this](wxWindow*, RefinableObj* obj) {
            log.push_back("window " + obj->GetName());
            return new WXRefinableObj(obj);
        };
        hooks.destroyRefinableObjWindow = [this](WXRefinableObj* w) {
            log.push_back("destroy window " + w->obj->GetName());
            delete w;
        };
        hooks.pullFromObject = [this](WXRefinableObj* w) { log.push_back("pull " + w->obj->GetName()); };
        mPrevious = SetWindowHooks(hooks);
    }
    ~RecordingWindowLayer() { SetWindowHooks(mPrevious); }
    RecordingWindowLayer(const RecordingWindowLayer&) = delete;
    RecordingWindowLayer& operator=(const RecordingWindowLayer&) = delete;

    std::vector<std::string> log;

private:
    WindowHooks mPrevious;
};

} // namespace KestrixTest

#endif
