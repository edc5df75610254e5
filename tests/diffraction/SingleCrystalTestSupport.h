// Fixtures of the single-crystal tests and benchmark: crystals built from a
// few lines, observed reflections from tables, and capture of standard
// output and of the user messages.
#ifndef KESTRIX_TESTS_DIFFRACTION_SINGLECRYSTALTESTSUPPORT_H
#define KESTRIX_TESTS_DIFFRACTION_SINGLECRYSTALTESTSUPPORT_H

#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "diffraction/DiffractionDataSingleCrystal.h"
#include "framework/KestrixException.h"
#include "framework/QuorVector.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"

namespace SingleCrystalTest {

using namespace Kestrix;

struct AtomLine {
    std::string label;
    std::string element;
    float x, y, z;
    float biso;
};

// A crystal that owns its powers (one per element) and atoms; angles in degrees.
inline std::unique_ptr<Crystal> BuildCrystal(float a, float b, float c, float alpha, float beta, float gamma,
                                             const std::string& symbol, const std::vector<AtomLine>& atoms)
{
    const float d2r = 0.017453292519943295f;
    auto crystal = std::make_unique<Crystal>();
    crystal->Init(a, b, c, alpha * d2r, beta * d2r, gamma * d2r, symbol, "crystal");
    for (const AtomLine& line : atoms) {
        ScatteringPower* power = nullptr;
        ObjRegistry<ScatteringPower>& powers = crystal->GetScatteringPowerRegistry();
        for (long i = 0; i < powers.GetCount(); ++i) {
            if (powers.GetByIndex(i).GetName() == line.element) power = &powers.GetByIndex(i);
        }
        if (power == nullptr) {
            power = new ScatteringPowerAtom(line.element, line.element, line.biso);
            crystal->AddScatteringPower(power);
        }
        crystal->AddScatterer(new Atom(line.x, line.y, line.z, line.label, power));
    }
    return crystal;
}

inline QuorVector<float> Floats(const std::vector<float>& values)
{
    QuorVector<float> v(static_cast<long>(values.size()));
    for (long i = 0; i < v.size(); ++i) v(i) = values[i];
    return v;
}

inline QuorVector<long> Longs(const std::vector<long>& values)
{
    QuorVector<long> v(static_cast<long>(values.size()));
    for (long i = 0; i < v.size(); ++i) v(i) = values[i];
    return v;
}

// Observed reflections (h k l triples) with their Iobs and Sigma.
inline void SetObserved(DiffractionDataSingleCrystal& data, const std::vector<std::vector<long>>& hkl,
                        const std::vector<float>& iobs, const std::vector<float>& sigma)
{
    std::vector<long> h, k, l;
    for (const auto& r : hkl) {
        h.push_back(r[0]);
        k.push_back(r[1]);
        l.push_back(r[2]);
    }
    data.SetHklIobsSigma(Longs(h), Longs(k), Longs(l), Floats(iobs), Floats(sigma));
}

// Reflections without observations.
inline void SetReflections(ScatteringData& data, const std::vector<std::vector<int>>& hkl)
{
    const long n = static_cast<long>(hkl.size());
    QuorVector<float> h(n), k(n), l(n);
    for (long i = 0; i < n; ++i) {
        h(i) = static_cast<float>(hkl[i][0]);
        k(i) = static_cast<float>(hkl[i][1]);
        l(i) = static_cast<float>(hkl[i][2]);
    }
    data.SetHKL(h, k, l);
}

// Collects what is sent through the user-message hook while it lives.
class MessageCapture {
public:
    MessageCapture() : mPrevious(gUserMessageHook)
    {
        Messages().clear();
        gUserMessageHook = &MessageCapture::Record;
    }
    ~MessageCapture() { gUserMessageHook = mPrevious; }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    static void Record(const std::string& text) { Messages().push_back(text); }
    UserMessageHook mPrevious;
};

// Redirects std::cout into a string while it lives, and puts back the
// stream's format, which the listings leave set.
class OutputCapture {
public:
    OutputCapture() : mPrevious(std::cout.rdbuf(mBuffer.rdbuf())), mFormat(nullptr) { mFormat.copyfmt(std::cout); }
    ~OutputCapture()
    {
        std::cout.copyfmt(mFormat);
        std::cout.rdbuf(mPrevious);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;
    std::string Text() const { return mBuffer.str(); }

private:
    std::ostringstream mBuffer;
    std::streambuf* mPrevious;
    std::ios mFormat;
};

} // namespace SingleCrystalTest

#endif
