// The parameter of an object with that name.
#ifndef KESTRIX_TESTS_SUPPORT_PARNAMED_H
#define KESTRIX_TESTS_SUPPORT_PARNAMED_H

#include <stdexcept>
#include <string>

#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"

namespace KestrixTest {

inline Kestrix::RefinablePar& ParNamed(Kestrix::RefinableObj& obj, const std::string& name)
{
    for (long i = 0; i < obj.GetParCount(); ++i)
        if (obj.GetPar(i).GetName() == name) return obj.GetPar(i);
    throw std::runtime_error("no parameter " + name);
}

} // namespace KestrixTest

#endif
