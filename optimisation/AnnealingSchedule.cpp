/*
 * Computes temperatures and amplitudes for simulated annealing and parallel tempering, and decides
 * whether a step or an exchange is accepted. The functions keep no state: the caller passes in the
 * current value, limits, acceptance rate or random draw and stores the result. The fixed schedules
 * share the fallback helpers, while the smart updates multiply the current value and clamp it.
 * Both acceptance tests compare a cost ratio with AcceptanceLog.
 */
#include "optimisation/AnnealingSchedule.h"

#include <cmath>

namespace Kestrix {

namespace {

// World 29 is the last one, so progress = world / 29 runs from 0 to 1.
constexpr int kLadderLast = 29; // 30 worlds

// A formula that would divide by zero, or take the logarithm of a ratio
// that is not positive, falls back on the limit nearer in the schedule's
// progress (0 = start at maxValue, 1 = end at minValue).
float NearerLimit(float minValue, float maxValue, double progress)
{
    return progress < 0.5 ? maxValue : minValue;
}

// Geometric interpolation, maxValue * (minValue / maxValue)^progress: limits 1 and 100 give 10
// halfway. A zero limit or limits of opposite sign have no usable ratio and take the fallback.
float Exponential(float minValue, float maxValue, double progress)
{
    const double ratio = static_cast<double>(minValue) / static_cast<double>(maxValue);
    if (!(ratio > 0.0) || !std::isfinite(ratio)) {
        return NearerLimit(minValue, maxValue, progress);
    }
    const double value = static_cast<double>(maxValue) * std::pow(ratio, progress);
    if (!std::isfinite(value)) {
        return NearerLimit(minValue, maxValue, progress);
    }
    return static_cast<float>(value);
}

// Catches the infinities and NaN that a zero divisor or logarithm produces, so the callers need no
// test of their own.
float Finite(double value, float minValue, float maxValue, double progress)
{
    if (!std::isfinite(value)) {
        return NearerLimit(minValue, maxValue, progress);
    }
    return static_cast<float>(value);
}

} // namespace

// Limits 1 and 100 give 10. A negative product has no real root, so limits of opposite sign give
// minValue.
float ScheduleMidpoint(float minValue, float maxValue)
{
    const double product = static_cast<double>(minValue) * static_cast<double>(maxValue);
    if (!(product >= 0.0) || !std::isfinite(product)) {
        return minValue;
    }
    return static_cast<float>(std::sqrt(product));
}

float AnnealingScheduleValue(int schedule, float minValue, float maxValue, long trial, long budget)
{
    const double n = static_cast<double>(trial);
    const double N = static_cast<double>(budget);
    // An empty budget counts as finished, which makes the fallback choose minValue.
    const double progress = N != 0.0 ? n / N : 1.0;
    switch (schedule) {
    case ANNEALING_BOLTZMANN:
        // With minValue 1 and a budget of 1000, trial 9 gives ln 1000 / ln 10 = 3. maxValue is no
        // cap here or in the Cauchy case; it serves only as a fallback.
        return Finite(minValue * std::log(N) / std::log(n + 1.0), minValue, maxValue, progress);
    case ANNEALING_CAUCHY:
        return Finite(minValue * N / n, minValue, maxValue, progress);
    case ANNEALING_EXPONENTIAL:
        return Exponential(minValue, maxValue, progress);
    default:
        return minValue;
    }
}

float TemperatureLadderValue(int schedule, float minValue, float maxValue, int world)
{
    const double i = world;
    const double progress = i / kLadderLast;
    switch (schedule) {
    case ANNEALING_BOLTZMANN:
        // ln(0 + 1) is 0, so world 0 cannot use the formula.
        if (world == 0) {
            return maxValue;
        }
        return Finite(minValue * std::log(30.0) / std::log(i + 1.0), minValue, maxValue, progress);
    case ANNEALING_CAUCHY:
        // Runs from 30 * minValue at world 0 to minValue at world 29.
        return Finite(minValue * 30.0 / (i + 1.0), minValue, maxValue, progress);
    case ANNEALING_EXPONENTIAL:
        return Exponential(minValue, maxValue, progress);
    default:
        return ScheduleMidpoint(minValue, maxValue);
    }
}

float AmplitudeLadderValue(int schedule, float minValue, float maxValue, int world)
{
    const double i = world;
    const double progress = i / kLadderLast;
    switch (schedule) {
    case ANNEALING_BOLTZMANN:
        if (world == 0) {
            return maxValue;
        }
        return Finite(minValue * std::log(29.0) / std::log(i + 1.0), minValue, maxValue, progress);
    case ANNEALING_CAUCHY:
        if (world == 0) {
            return maxValue;
        }
        // Divides by i, not i + 1, hence the separate world 0; world 1 gets 29 * minValue.
        return Finite(minValue * 29.0 / i, minValue, maxValue, progress);
    case ANNEALING_EXPONENTIAL:
        return Exponential(minValue, maxValue, progress);
    default:
        return ScheduleMidpoint(minValue, maxValue);
    }
}

// Cools when over 30% of trials are accepted and heats below 10%; rates between leave the value
// alone. At rate 0.5, 9 becomes 6. The lower limit is applied last.
float SmartAnnealingTemperature(float temperature, float rate, float minValue, float maxValue)
{
    if (rate > 0.3f) temperature *= 2.0f / 3.0f;
    if (rate < 0.1f) temperature *= 1.5f;
    if (temperature > maxValue) temperature = maxValue;
    if (temperature < minValue) temperature = minValue;
    return temperature;
}

// The factors accumulate: a rate of 0.96 multiplies by 2/3 * 0.5 * 0.5 = 1/6, a rate of 0.005 by
// 1.5 * 2 * 2 = 6.
float SmartLadderTemperature(float temperature, float rate, float minValue, float maxValue)
{
    if (rate > 0.3f) temperature *= 2.0f / 3.0f;
    if (rate > 0.8f) temperature *= 0.5f;
    if (rate > 0.95f) temperature *= 0.5f;
    if (rate < 0.1f) temperature *= 1.5f;
    if (rate < 0.04f) temperature *= 2.0f;
    if (rate < 0.01f) temperature *= 2.0f;
    if (temperature > maxValue) temperature = maxValue;
    if (temperature < minValue) temperature = minValue;
    return temperature;
}

// Moves opposite to the temperature: frequent acceptance doubles the steps, rare acceptance halves
// them.
float SmartAmplitude(float amplitude, float rate, float minValue, float maxValue)
{
    if (rate > 0.3f) amplitude *= 2.0f;
    if (rate < 0.1f) amplitude *= 0.5f;
    if (amplitude > maxValue) amplitude = maxValue;
    if (amplitude < minValue) amplitude = minValue;
    return amplitude;
}

double AcceptanceLog(int draw)
{
    // A division, not a product with 1/32767, so that draw 32766 gives
    // exactly 0 and an equal cost is then refused as the rule says.
    return std::log(static_cast<double>(draw + 1) / 32767.0);
}

bool MetropolisAcceptsDraw(float costRise, float temperature, int draw)
{
    if (!(temperature > 0.0f)) {
        return false;
    }
    // A rise of 2 at temperature 1 needs a logarithm below -2, which draws 0 to 4433 give, about
    // 13.5% of them.
    return AcceptanceLog(draw) < -static_cast<double>(costRise) / temperature;
}

bool ExchangeAcceptsDraw(float costExcess, float temperature, int draw)
{
    // Without a positive temperature chance plays no part: the worlds swap only if the colder one
    // has the higher cost.
    if (!(temperature > 0.0f)) {
        return costExcess > 0.0f;
    }
    return static_cast<double>(costExcess) / temperature > AcceptanceLog(draw);
}

} // namespace Kestrix
