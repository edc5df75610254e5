// A coordinate that is not finite is refused where it would enter a
// scatterer, with a message naming the scatterer and the value, and the
// scatterer stays as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "framework/KestrixException.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZScatterer.h"

namespace Kestrix {
namespace {

constexpr float kDeg = 0.017453292519943295f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

void ExpectRefusalNaming(const std::function<void()>& act, const std::string& scatterer, const std::string& value)
{
    try {
        act();
        ADD_FAILURE() << "no refusal for " << value;
    } catch (const KestrixRefusal& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("\"" + scatterer + "\""), std::string::npos) << message;
        EXPECT_NE(message.find(value), std::string::npos) << message;
    }
}

TEST(NonFiniteCoordinate, IsRefusedWhenSetAndLeavesTheScattererAsItWas)
{
    auto crystal = std::make_unique<Crystal>();
    crystal->Init(10, 10, 10, 90 * kDeg, 90 * kDeg, 90 * kDeg, "P1", "c");
    ScatteringPowerAtom* lead = new ScatteringPowerAtom("Pb", "Pb", 1);
    crystal->AddScatteringPower(lead);
    Atom* atom = new Atom(0.1f, 0.2f, 0.3f, "Pb1", lead);
    crystal->AddScatterer(atom);

    ExpectRefusalNaming([&] { atom->SetX(kNaN); }, "Pb1", "nan");
    ExpectRefusalNaming([&] { atom->SetY(kInf); }, "Pb1", "inf");
    ExpectRefusalNaming([&] { atom->SetZ(-kInf); }, "Pb1", "-inf");
    ExpectRefusalNaming([&] { atom->Init(0.5f, kNaN, 0.5f, "Pb2", lead, 0.5f); }, "Pb2", "nan");
    EXPECT_EQ(atom->GetX(), 0.1f);
    EXPECT_EQ(atom->GetY(), 0.2f);
    EXPECT_EQ(atom->GetZ(), 0.3f);
    EXPECT_EQ(atom->GetName(), "Pb1");
    EXPECT_EQ(atom->GetOccupancy(), 1.0f);

    // Large but finite values are positions like any other.
    atom->SetX(3e9f);
    EXPECT_EQ(atom->GetX(), 3e9f);

    ExpectRefusalNaming([&] { Atom a(kInf, 0, 0, "Pb3", lead); }, "Pb3", "inf");
    ExpectRefusalNaming([&] { ZScatterer z("Z1", *crystal, 0, 0, kNaN, 0, 0, 0); }, "Z1", "nan");
    EXPECT_EQ(crystal->GetScattererCount(), 1);
}

} // namespace
} // namespace Kestrix
