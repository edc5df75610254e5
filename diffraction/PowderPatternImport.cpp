// Imports of powder-pattern files. Each reads its file whole through a
// TextFileScanner and checks it before the pattern changes, so that a file
// that cannot be used leaves the pattern as it was.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "diffraction/PowderPattern.h"
#include "diffraction/TextFileScanner.h"
#include "framework/KestrixException.h"

namespace Kestrix {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Point count of a fixed-grid header, refused when it gives no point or more
// than a pattern can hold.
unsigned int CheckedPointCount(TextFileScanner& file, float count, float min, float step, float max)
{
    if (!(step > 0.0f) || !(count >= 1.0f) || count > 4.0e9f) {
        char text[200];
        std::snprintf(text, sizeof text, "2theta min %g, step %g and max %g (degrees) give no usable grid", min, step, max);
        file.Fail(text);
    }
    return static_cast<unsigned int>(count);
}

// Reads count numbers; `what` names them ("intensity", "sigma").
QuorVector<float> ReadValues(TextFileScanner& file, unsigned int count, const char* what)
{
    std::vector<float> values;
    values.reserve(count < 1000000u ? count : 1000000u);
    for (unsigned int i = 0; i < count; ++i)
        values.push_back(file.ReadFloat(std::string(what) + " " + std::to_string(i + 1) + " of " + std::to_string(count)));
    QuorVector<float> v(static_cast<long>(count));
    for (unsigned int i = 0; i < count; ++i) v(i) = values[i];
    return v;
}

void SkipLines(TextFileScanner& file, int count)
{
    for (int i = 0; i < count; ++i) file.SkipLine();
}

} // namespace

void PowderPattern::StoreImportedPattern(float min, float step, QuorVector<float>& obs, QuorVector<float>* sigma,
                                         bool resizeCalc)
{
    m2ThetaMin = min;
    m2ThetaStep = step;
    mNbPoint = static_cast<unsigned int>(obs.size());
    mPowderPatternObs = std::move(obs);
    if (sigma != nullptr)
        mPowderPatternSigma = *sigma;
    else
        SetSigmaToSqrtIobs();
    SetWeightToInvSigmaSq(0.001f);
    if (resizeCalc) mPowderPatternCalc.resize(mNbPoint);
    // A new grid: the components recompute on it, the integration intervals
    // are rebuilt.
    mClockGrid.Tick();
    mClockIntegration.Reset();
    char text[200];
    std::snprintf(text, sizeof text, "Imported powder pattern: %d points, 2theta=%7.3f -> %7.3f, step=%6.3f",
                  static_cast<int>(mNbPoint), min * kRadToDeg,
                  (min + (static_cast<double>(mNbPoint) - 1.0) * step) * kRadToDeg, step * kRadToDeg);
    gUserMessageHook(text);
}

void PowderPattern::ImportPowderPatternFullprof(const std::string& fileName)
{
    const std::string method = "PowderPattern::ImportPowderPatternFullprof()";
    TextFileScanner file(fileName, method, method + " : Error opening file for input:");
    const float min = file.ReadFloat("2theta min");
    const float step = file.ReadFloat("2theta step");
    const float max = file.ReadFloat("2theta max");
    const unsigned int count = CheckedPointCount(file, (max - min) / step + 1.001f, min, step, max);
    file.SkipLine();
    QuorVector<float> obs = ReadValues(file, count, "intensity");
    StoreImportedPattern(static_cast<float>(min * kDegToRad), static_cast<float>(step * kDegToRad), obs, nullptr, false);
}

void PowderPattern::ImportPowderPatternPSI_DMC(const std::string& fileName)
{
    const std::string method = "PowderPattern::ImportPowderPatternPSI_DMC()";
    TextFileScanner file(fileName, method, method + " : Error opening file for input:");
    SkipLines(file, 2);
    const float min = file.ReadFloat("2theta min");
    const float step = file.ReadFloat("2theta step");
    const float max = file.ReadFloat("2theta max");
    const float steps = (max - min + 0.001f) / step;
    const unsigned int count =
        CheckedPointCount(file, steps >= 0.0f && steps < 4.0e9f ? std::trunc(steps) + 1.0f : -1.0f, min, step, max);
    file.SkipLine();
    QuorVector<float> obs = ReadValues(file, count, "intensity");
    QuorVector<float> sigma = ReadValues(file, count, "sigma");
    StoreImportedPattern(static_cast<float>(min * kDegToRad), static_cast<float>(step * kDegToRad), obs, &sigma, false);
}

void PowderPattern::ImportPowderPatternILL_D1AD2B(const std::string& fileName)
{
    const std::string method = "PowderPattern::ImportPowderPatternILL_D1AD2B()";
    TextFileScanner file(fileName, method, method + " : Error opening file for input:");
    SkipLines(file, 3);
    const long count = file.ReadInteger("the point count");
    if (count < 1 || count > static_cast<long>(std::numeric_limits<unsigned int>::max()))
        file.Fail("the point count " + std::to_string(count) + " is not usable");
    file.SkipLine();
    const float min = file.ReadFloat("2theta min");
    const float step = file.ReadFloat("2theta step");
    if (!(step > 0.0f)) file.Fail("the 2theta step " + std::to_string(step) + " must be positive");
    QuorVector<float> obs = ReadValues(file, static_cast<unsigned int>(count), "intensity");
    QuorVector<float> sigma = ReadValues(file, static_cast<unsigned int>(count), "sigma");
    StoreImportedPattern(static_cast<float>(min * kDegToRad), static_cast<float>(step * kDegToRad), obs, &sigma, false);
}

void PowderPattern::ImportPowderPatternXdd(const std::string& fileName)
{
    const std::string method = "PowderPattern::ImportPowderPatternXdd()";
    TextFileScanner file(fileName, method, method + " : Error opening file for input:");
    SkipLines(file, 1);
    const float min = file.ReadFloat("2theta min");
    const float step = file.ReadFloat("2theta step");
    const float max = file.ReadFloat("2theta max");
    const unsigned int count = CheckedPointCount(file, (max - min) / step + 1.0f, min, step, max);
    for (int i = 0; i < 3; ++i) file.ReadFloat("the header numbers after 2theta max");
    QuorVector<float> obs = ReadValues(file, count, "intensity");
    StoreImportedPattern(static_cast<float>(min * kDegToRad), static_cast<float>(step * kDegToRad), obs, nullptr, true);
}

void PowderPattern::ImportPowderPatternSietronicsCPI(const std::string& fileName)
{
    const std::string method = "PowderPattern::ImportPowderPatternSietronicsCPI()";
    TextFileScanner file(fileName, method, method + " : Error opening file for input:");
    SkipLines(file, 1);
    const float min = file.ReadFloat("2theta min");
    const float max = file.ReadFloat("2theta max");
    const float step = file.ReadFloat("2theta step");
    const unsigned int count = CheckedPointCount(file, (max - min) / step + 1.0f, min, step, max);
    std::string word;
    do {
        if (!file.NextWord(word)) file.FailMissingMarker("no \"SCANDATA\" before the end of the file");
    } while (word != "SCANDATA");
    QuorVector<float> obs = ReadValues(file, count, "intensity");
    StoreImportedPattern(static_cast<float>(min * kDegToRad), static_cast<float>(step * kDegToRad), obs, nullptr, true);
}

namespace {

QuorVector<float> ToQuorVector(const std::vector<float>& v)
{
    QuorVector<float> q(static_cast<long>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) q(static_cast<long>(i)) = v[i];
    return q;
}

// A file of rows of 2theta, intensity (and sigma), read whole: the grid
// (radians) from its first and last 2theta, evenly spaced.
struct ColumnPattern {
    float min = 0;
    float step = 0;
    QuorVector<float> obs;
    QuorVector<float> sigma;
};

// Rows to the end of the file; a row left incomplete is an error, not the
// end of the data.
ColumnPattern ReadColumns(TextFileScanner& file, int nbHeaderLines, bool withSigma)
{
    if (nbHeaderLines < 0) file.FailFile("the header line count " + std::to_string(nbHeaderLines) + " is negative");
    SkipLines(file, nbHeaderLines);
    std::vector<float> ttheta, obs, sigma;
    while (file.HasMore()) {
        const std::string row = "row " + std::to_string(ttheta.size() + 1);
        ttheta.push_back(file.ReadFloat("the 2theta of " + row));
        obs.push_back(file.ReadFloat("the intensity of " + row));
        if (withSigma) sigma.push_back(file.ReadFloat("the sigma of " + row));
    }
    if (ttheta.size() < 2)
        file.FailFile("holds " + std::to_string(ttheta.size()) + " rows: a pattern needs at least two");
    const double first = ttheta.front() * kDegToRad;
    const double spacing = (ttheta.back() * kDegToRad - first) / static_cast<double>(ttheta.size() - 1);
    if (!(spacing > 0.0))
        file.FailFile("its 2theta values do not increase (first " + std::to_string(ttheta.front()) + ", last " +
                      std::to_string(ttheta.back()) + ")");
    ColumnPattern pattern;
    pattern.min = static_cast<float>(ttheta.front() * kDegToRad);
    const float max = static_cast<float>(ttheta.back() * kDegToRad);
    pattern.step = (max - pattern.min) / static_cast<float>(ttheta.size() - 1);
    pattern.obs = ToQuorVector(obs);
    pattern.sigma = ToQuorVector(sigma);
    return pattern;
}

} // namespace

void PowderPattern::ImportPowderPattern2ThetaObsSigma(const std::string& fileName, int nbHeaderLines)
{
    const std::string method = "PowderPattern::ImportPowderPattern2ThetaObsSigma()";
    TextFileScanner file(fileName, method, method + ":Error opening file for input:");
    ColumnPattern read = ReadColumns(file, nbHeaderLines, true);
    StoreImportedPattern(read.min, read.step, read.obs, &read.sigma, false);
}

void PowderPattern::ImportPowderPattern2ThetaObs(const std::string& fileName, int nbHeaderLines)
{
    const std::string method = "PowderPattern::ImportPowderPattern2ThetaObs()";
    TextFileScanner file(fileName, method, method + ":Error opening file for input:");
    ColumnPattern read = ReadColumns(file, nbHeaderLines, false);
    StoreImportedPattern(read.min, read.step, read.obs, nullptr, false);
}

} // namespace Kestrix
