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

// Files give 2theta in degrees while the pattern keeps radians, so each import converts with this
// factor in double before it narrows to float.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

// Point count of a fixed-grid header, refused when it gives no point or more
// than a pattern can hold.
unsigned int CheckedPointCount(TextFileScanner& file, float count, float min, float step, float max)
{
    // The tests are negated so that a NaN step or count, for which any comparison is false, is
    // refused too. The upper limit keeps the count inside a 32-bit unsigned int, and the cast
    // below relies on Fail not returning.
    if (!(step > 0.0f) || !(count >= 1.0f) || count > 4.0e9f) {
        char text[200];
        std::snprintf(text, sizeof text, "2theta min %g, step %g and max %g (degrees) give no usable grid", min, step, max);
        file.Fail(text);
    }
    // Truncates, so callers add the 1 for the first point, and any rounding tolerance, before the
    // call: 201.001 gives 201 points.
    return static_cast<unsigned int>(count);
}

// Reads count numbers; `what` names them ("intensity", "sigma").
QuorVector<float> ReadValues(TextFileScanner& file, unsigned int count, const char* what)
{
    std::vector<float> values;
    // The count comes from the file's header, so the reservation is capped at a million values. A
    // header that promises more makes the vector grow only as numbers are actually read.
    values.reserve(count < 1000000u ? count : 1000000u);
    for (unsigned int i = 0; i < count; ++i)
        values.push_back(file.ReadFloat(std::string(what) + " " + std::to_string(i + 1) + " of " + std::to_string(count)));
    // The result is allocated only once every value has been read, so a file that ends early never
    // reaches this size.
    QuorVector<float> v(static_cast<long>(count));
    for (unsigned int i = 0; i < count; ++i) v(i) = values[i];
    return v;
}

// A zero or negative count skips nothing; ReadColumns refuses a negative one before it gets here.
void SkipLines(TextFileScanner& file, int count)
{
    for (int i = 0; i < count; ++i) file.SkipLine();
}

} // namespace

// Common last step of the imports, called once the file has been read in full. min and step are in
// radians; obs is moved from, so the caller must not use it afterwards. A null sigma selects the
// fallback from the intensities.
void PowderPattern::StoreImportedPattern(float min, float step, QuorVector<float>& obs, QuorVector<float>* sigma,
                                         bool resizeCalc)
{
    m2ThetaMin = min;
    m2ThetaStep = step;
    // Taken before the move on the next line, which may leave obs empty.
    mNbPoint = static_cast<unsigned int>(obs.size());
    mPowderPatternObs = std::move(obs);
    if (sigma != nullptr)
        mPowderPatternSigma = *sigma;
    else
        SetSigmaToSqrtIobs();
    // Runs after the observed intensities and sigmas are in place, so that it works on the new
    // data and not on those of the previous pattern.
    SetWeightToInvSigmaSq(0.001f);
    if (resizeCalc) mPowderPatternCalc.resize(mNbPoint);
    // A new grid: the components recompute on it, the integration intervals
    // are rebuilt.
    mClockGrid.Tick();
    mClockIntegration.Reset();
    char text[200];
    // The last angle is min + (points - 1) * step: 201 points from 10 degrees in steps of 0.05 end
    // at 20. The subtraction is done in double, away from unsigned arithmetic.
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
    // The extra 0.001 absorbs rounding in the quotient: 10 to 20 degrees in steps of 0.05 may give
    // 199.9999, and adding just 1 would truncate to 200 points instead of 201.
    const unsigned int count = CheckedPointCount(file, (max - min) / step + 1.001f, min, step, max);
    // Drops what follows the three numbers on their line, so that it is not read as intensities.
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
    // The tolerance here is 0.001 degree, added before the division: 3 to 5 degrees in steps of
    // 0.1 gives 20.01, hence 20 steps and 21 points.
    const float steps = (max - min + 0.001f) / step;
    // A step count that is negative, NaN or too large becomes -1, which CheckedPointCount refuses.
    // Without the test for negatives, a max half a step below min would truncate to 0 and pass as
    // one point.
    const unsigned int count =
        CheckedPointCount(file, steps >= 0.0f && steps < 4.0e9f ? std::trunc(steps) + 1.0f : -1.0f, min, step, max);
    file.SkipLine();
    QuorVector<float> obs = ReadValues(file, count, "intensity");
    // The sigmas form a second block of the same length after all the intensities, so the two
    // reads must stay in this order.
    QuorVector<float> sigma = ReadValues(file, count, "sigma");
    StoreImportedPattern(static_cast<float>(min * kDegToRad), static_cast<float>(step * kDegToRad), obs, &sigma, false);
}

void PowderPattern::ImportPowderPatternILL_D1AD2B(const std::string& fileName)
{
    const std::string method = "PowderPattern::ImportPowderPatternILL_D1AD2B()";
    TextFileScanner file(fileName, method, method + " : Error opening file for input:");
    SkipLines(file, 3);
    // This format states its number of points and gives no 2theta max, so the grid follows from
    // count, min and step alone.
    const long count = file.ReadInteger("the point count");
    if (count < 1 || count > static_cast<long>(std::numeric_limits<unsigned int>::max()))
        file.Fail("the point count " + std::to_string(count) + " is not usable");
    file.SkipLine();
    const float min = file.ReadFloat("2theta min");
    const float step = file.ReadFloat("2theta step");
    if (!(step > 0.0f)) file.Fail("the 2theta step " + std::to_string(step) + " must be positive");
    // No line is skipped after the step, so the next number in the file is taken as the first
    // intensity.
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
    // Read only to get past them, since the intensities come next; the values are discarded.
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
    // The step comes last in this header, after max, unlike in the other fixed-grid formats here.
    const float step = file.ReadFloat("2theta step");
    const unsigned int count = CheckedPointCount(file, (max - min) / step + 1.0f, min, step, max);
    std::string word;
    // Passes over the rest of the header word by word until one equals the marker exactly,
    // including its case. At the end of the file the loop is left through FailMissingMarker.
    do {
        if (!file.NextWord(word)) file.FailMissingMarker("no \"SCANDATA\" before the end of the file");
    } while (word != "SCANDATA");
    QuorVector<float> obs = ReadValues(file, count, "intensity");
    StoreImportedPattern(static_cast<float>(min * kDegToRad), static_cast<float>(step * kDegToRad), obs, nullptr, true);
}

namespace {

// A file of rows of 2theta, intensity (and sigma), read whole: the grid
// (radians) from its first and last 2theta, evenly spaced.
struct ColumnPattern {
    float min = 0;
    float step = 0;
    QuorVector<float> obs;
    // Stays empty when the file is read without a sigma column.
    QuorVector<float> sigma;
    long rows = 0;
    // Where and why reading stopped before the end of the file, or "".
    std::string stop;
};

// Complete rows up to the first thing that is not a number, so that a file
// with a footer or a cut last row imports the rows before it.
ColumnPattern ReadColumns(TextFileScanner& file, int nbHeaderLines, bool withSigma)
{
    // Refused explicitly, because SkipLines would treat a negative count like 0 and the mistake
    // would go unnoticed.
    if (nbHeaderLines < 0) file.FailFile("the header line count " + std::to_string(nbHeaderLines) + " is negative");
    SkipLines(file, nbHeaderLines);
    const int columns = withSigma ? 3 : 2;
    std::vector<float> values;
    ColumnPattern pattern;
    pattern.stop = file.ReadNumberRows(columns, values);
    // The values lie row after row, so 12 values in 3 columns make 4 rows.
    const std::size_t rows = values.size() / columns;
    // Two rows are the minimum because the spacing divides by rows - 1, and values.front() below
    // needs a value to exist.
    if (rows < 2)
        file.FailFile("holds " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
                      (pattern.stop.empty() ? std::string() : " (reading stopped at " + pattern.stop + ")") +
                      ": a pattern needs at least two");
    const float firstDeg = values.front();
    const float lastDeg = values[(rows - 1) * columns];
    const double first = firstDeg * kDegToRad;
    // Only the first and last angles count; those between are read but neither compared nor
    // stored. From 10 to 12 degrees in 5 rows the spacing is 0.5 degree. The negated test that
    // follows also refuses NaN.
    const double spacing = (lastDeg * kDegToRad - first) / static_cast<double>(rows - 1);
    if (!(spacing > 0.0))
        file.FailFile("its 2theta values do not increase (first " + std::to_string(firstDeg) + ", last " +
                      std::to_string(lastDeg) + ")");
    pattern.min = static_cast<float>(firstDeg * kDegToRad);
    const float max = static_cast<float>(lastDeg * kDegToRad);
    pattern.step = (max - pattern.min) / static_cast<float>(rows - 1);
    pattern.rows = static_cast<long>(rows);
    pattern.obs.resize(pattern.rows);
    if (withSigma) pattern.sigma.resize(static_cast<long>(rows));
    // With 3 columns, row 2 starts at index 6: its 2theta is values[6], its intensity values[7]
    // and its sigma values[8].
    for (std::size_t i = 0; i < rows; ++i) {
        pattern.obs(static_cast<long>(i)) = values[i * columns + 1];
        if (withSigma) pattern.sigma(static_cast<long>(i)) = values[i * columns + 2];
    }
    return pattern;
}

// Said after the import's own message when part of the file was not read.
void ReportColumnStop(const std::string& method, const std::string& fileName, const ColumnPattern& read)
{
    // An empty stop means the file was read to its end, so there is nothing to add.
    if (read.stop.empty()) return;
    gUserMessageHook(method + ": reading of \"" + fileName + "\" stopped at " + read.stop + "; the " +
                     std::to_string(read.rows) + " complete rows before it were imported");
}

} // namespace

void PowderPattern::ImportPowderPattern2ThetaObsSigma(const std::string& fileName, int nbHeaderLines)
{
    const std::string method = "PowderPattern::ImportPowderPattern2ThetaObsSigma()";
    TextFileScanner file(fileName, method, method + ":Error opening file for input:");
    ColumnPattern read = ReadColumns(file, nbHeaderLines, true);
    // ReadColumns has already refused unusable files, so the pattern changes only from here on.
    // The note about a partial read comes last, after the import's own message.
    StoreImportedPattern(read.min, read.step, read.obs, &read.sigma, false);
    ReportColumnStop(method, fileName, read);
}

void PowderPattern::ImportPowderPattern2ThetaObs(const std::string& fileName, int nbHeaderLines)
{
    const std::string method = "PowderPattern::ImportPowderPattern2ThetaObs()";
    TextFileScanner file(fileName, method, method + ":Error opening file for input:");
    ColumnPattern read = ReadColumns(file, nbHeaderLines, false);
    // Without a sigma column, the null pointer makes StoreImportedPattern set the sigmas from the
    // intensities.
    StoreImportedPattern(read.min, read.step, read.obs, nullptr, false);
    ReportColumnStop(method, fileName, read);
}

} // namespace Kestrix
