/*
 * Checks the numerical rules of the optimiser: whether a cost change or an exchange of worlds is
 * accepted, and which temperature and amplitude apply at a trial or in a world. The random draw is
 * passed in as an argument, so acceptance can be counted exactly over all draws from 0 to 32767.
 * Schedules give a value for a trial number, ladders for one of 30 parallel worlds, and the smart
 * rules adjust a value from its acceptance rate. The functions take all they need as arguments, so
 * the tests share no state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "optimisation/AnnealingSchedule.h"

using namespace Kestrix;

TEST(MetropolisRule, AcceptsTheExpectedShareOfAllDraws)
{
    int unitRise = 0, noRise = 0;
    for (int r = 0; r <= 32767; ++r) {
        unitRise += MetropolisAcceptsDraw(1.0f, 1.0f, r);
        noRise += MetropolisAcceptsDraw(0.0f, 1.0f, r);
    }
    // ln((r + 1) / 32767) < -1 for r = 0 .. 12053.
    EXPECT_EQ(unitRise, 12054);
    // An equal cost is refused only for the draws 32766 and 32767.
    EXPECT_EQ(noRise, 32766);
    EXPECT_FALSE(MetropolisAcceptsDraw(0.0f, 1.0f, 32766));
    EXPECT_TRUE(MetropolisAcceptsDraw(0.0f, 1.0f, 32765));
}

// A temperature of zero, below zero or NaN refuses even an unchanged cost. The draws include 0,
// the one most easily accepted.
TEST(MetropolisRule, NoTemperatureAcceptsNoRise)
{
    for (float t : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        for (int r : {0, 100, 32767}) {
            EXPECT_FALSE(MetropolisAcceptsDraw(0.0f, t, r)) << t;
            EXPECT_FALSE(MetropolisAcceptsDraw(1e-30f, t, r)) << t;
            EXPECT_FALSE(MetropolisAcceptsDraw(5.0f, t, r)) << t;
        }
    }
    // A cost that is NaN is refused as well, so it can never replace a valid one.
    EXPECT_FALSE(MetropolisAcceptsDraw(std::numeric_limits<float>::quiet_NaN(), 1.0f, 0));
}

TEST(MetropolisRule, ExchangeFavoursMovingLowerCostsToColderWorlds)
{
    // A colder world holding the higher cost is exchanged for every draw.
    for (int r : {0, 20000, 32767}) EXPECT_TRUE(ExchangeAcceptsDraw(0.5f, 0.01f, r));
    EXPECT_TRUE(ExchangeAcceptsDraw(0.0f, 1.0f, 32765));
    EXPECT_FALSE(ExchangeAcceptsDraw(0.0f, 1.0f, 32766));
    int accepted = 0;
    // The sign is opposite to that of the Metropolis rule: a negative difference is the
    // unfavourable one. A difference of -1 at temperature 1 is thus accepted as often as a rise of
    // 1 above.
    for (int r = 0; r <= 32767; ++r) accepted += ExchangeAcceptsDraw(-1.0f, 1.0f, r);
    EXPECT_EQ(accepted, 12054);
    // Without a temperature the sign alone decides. A positive difference passes even with the
    // last draw, while zero and negative ones fail even with draw 0.
    EXPECT_TRUE(ExchangeAcceptsDraw(0.5f, 0.0f, 32767));
    EXPECT_FALSE(ExchangeAcceptsDraw(0.0f, 0.0f, 0));
    EXPECT_FALSE(ExchangeAcceptsDraw(-0.5f, -1.0f, 0));
}

TEST(AnnealingSchedules, ValuesAtGivenTrials)
{
    struct Case {
        int schedule;
        float min, max;
        long n, N;
        double expected;
    };
    // The exponential case at half way gives 8 * (0.125 / 8)^0.5 = 1. The Cauchy value is min * N
    // / n, so its first trial gives 10, above the maximum of 1: these values are not clamped.
    // Schedule 17 is unknown and gives the minimum.
    const Case cases[] = {
        // Exponential, N = 3000: the values set at trial 2701 (in force at trial 3000).
        {ANNEALING_EXPONENTIAL, 1e-6f, 1.0f, 2701, 3000, 3.96278e-06},
        {ANNEALING_EXPONENTIAL, 0.125f, 8.0f, 2701, 3000, 0.189202},
        {ANNEALING_EXPONENTIAL, 0.125f, 8.0f, 3000, 3000, 0.125},
        {ANNEALING_EXPONENTIAL, 0.125f, 8.0f, 1500, 3000, 1.0},
        {ANNEALING_BOLTZMANN, 0.01f, 1.0f, 1, 1000, 0.01 * std::log(1000.0) / std::log(2.0)},
        {ANNEALING_BOLTZMANN, 0.01f, 1.0f, 999, 1000, 0.01},
        {ANNEALING_CAUCHY, 0.01f, 1.0f, 1, 1000, 10.0},
        {ANNEALING_CAUCHY, 0.01f, 1.0f, 301, 1000, 0.01 * 1000.0 / 301.0},
        {ANNEALING_CONSTANT, 0.01f, 1.0f, 301, 1000, 0.01},
        {ANNEALING_SMART, 0.01f, 1.0f, 301, 1000, 0.01},
        {17, 0.01f, 1.0f, 301, 1000, 0.01},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(AnnealingScheduleValue(c.schedule, c.min, c.max, c.n, c.N), c.expected, c.expected * 1e-5)
            << "schedule " << c.schedule << " trial " << c.n;
    }
}

TEST(AnnealingSchedules, LaddersRunFromHottestToColdest)
{
    struct Case {
        int schedule;
        int world;
        double temperature;
        double amplitude;
    };
    // Limits: temperature 1e-6 .. 1, amplitude 0.125 .. 8.
    const double mid = std::sqrt(1e-6), midA = 1.0;
    // Temperature and amplitude do not use the same formula. For Cauchy the temperature is min *
    // 30 / (world + 1), so world 1 has 15e-6, while the amplitude is min * 29 / world, so world 1
    // has 3.625. The Boltzmann amplitude of world 29 ends slightly below the minimum, at about
    // 0.1238.
    const Case cases[] = {
        {ANNEALING_EXPONENTIAL, 0, 1.0, 8.0},
        {ANNEALING_EXPONENTIAL, 29, 1e-6, 0.125},
        {ANNEALING_EXPONENTIAL, 1, std::pow(1e-6, 1.0 / 29), 8.0 * std::pow(0.125 / 8, 1.0 / 29)},
        // World 0 of these ladders would divide by zero: it is the hottest.
        {ANNEALING_BOLTZMANN, 0, 1.0, 8.0},
        {ANNEALING_BOLTZMANN, 1, 1e-6 * std::log(30.0) / std::log(2.0), 0.125 * std::log(29.0) / std::log(2.0)},
        {ANNEALING_BOLTZMANN, 29, 1e-6, 0.125 * std::log(29.0) / std::log(30.0)},
        {ANNEALING_CAUCHY, 0, 30e-6, 8.0},
        {ANNEALING_CAUCHY, 1, 15e-6, 0.125 * 29},
        {ANNEALING_CAUCHY, 29, 1e-6, 0.125},
        {ANNEALING_CONSTANT, 0, mid, midA},
        {ANNEALING_SMART, 29, mid, midA},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TemperatureLadderValue(c.schedule, 1e-6f, 1.0f, c.world), c.temperature, c.temperature * 1e-5)
            << "schedule " << c.schedule << " world " << c.world;
        EXPECT_NEAR(AmplitudeLadderValue(c.schedule, 0.125f, 8.0f, c.world), c.amplitude, c.amplitude * 1e-5)
            << "schedule " << c.schedule << " world " << c.world;
    }
}

TEST(AnnealingSchedules, LimitsThatMakeNoSenseGiveTheNearerLimit)
{
    // Exponential with a zero limit: the ratio has no logarithm.
    EXPECT_EQ(AnnealingScheduleValue(ANNEALING_EXPONENTIAL, 0.0f, 1.0f, 1, 3000), 1.0f);
    // Trial 2999 of 3000 is near the end, so the minimum is returned, while trial 1 above gives
    // the maximum. Ladders choose in the same way by world.
    EXPECT_EQ(AnnealingScheduleValue(ANNEALING_EXPONENTIAL, 0.0f, 1.0f, 2999, 3000), 0.0f);
    EXPECT_EQ(AnnealingScheduleValue(ANNEALING_EXPONENTIAL, 0.5f, 0.0f, 1, 3000), 0.0f);
    EXPECT_EQ(AnnealingScheduleValue(ANNEALING_EXPONENTIAL, -0.5f, 2.0f, 2999, 3000), -0.5f);
    EXPECT_EQ(TemperatureLadderValue(ANNEALING_EXPONENTIAL, 0.0f, 1.0f, 0), 1.0f);
    EXPECT_EQ(TemperatureLadderValue(ANNEALING_EXPONENTIAL, 0.0f, 1.0f, 29), 0.0f);
    EXPECT_EQ(AmplitudeLadderValue(ANNEALING_EXPONENTIAL, 1.0f, 0.0f, 3), 0.0f);
    // The geometric mean of limits with opposite signs does not exist, so the lower limit is
    // returned.
    EXPECT_EQ(ScheduleMidpoint(-1.0f, 4.0f), -1.0f);

    // Each value serves as both lower and upper limit, so equal and reversed pairs are covered
    // too. Only finiteness is required of the results.
    const float limits[] = {0.0f, -1.0f, 1e-6f, 1.0f, 8.0f, -0.0f};
    for (float lo : limits) {
        for (float hi : limits) {
            for (int s = 0; s <= 5; ++s) {
                for (long n : {1L, 2L, 301L, 1000L}) {
                    EXPECT_TRUE(std::isfinite(AnnealingScheduleValue(s, lo, hi, n, 1000)))
                        << s << " " << lo << " " << hi << " " << n;
                }
                for (int w = 0; w < 30; ++w) {
                    EXPECT_TRUE(std::isfinite(TemperatureLadderValue(s, lo, hi, w))) << s << " " << lo << " " << hi;
                    EXPECT_TRUE(std::isfinite(AmplitudeLadderValue(s, lo, hi, w))) << s << " " << lo << " " << hi;
                }
            }
        }
    }
}

TEST(AnnealingSchedules, SmartRulesFollowTheAcceptanceRate)
{
    // Simulated annealing: nothing accepted heats and narrows, everything
    // accepted cools and widens, always within the limits.
    EXPECT_FLOAT_EQ(SmartAnnealingTemperature(0.1f, 0.0f, 1e-6f, 1.0f), 0.15f);
    // 0.9 * 1.5 = 1.35 is cut to the maximum of 1. A rate of 1 divides by 1.5 instead, and a rate
    // of 0.2 changes nothing.
    EXPECT_FLOAT_EQ(SmartAnnealingTemperature(0.9f, 0.0f, 1e-6f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(SmartAnnealingTemperature(0.3f, 1.0f, 1e-6f, 1.0f), 0.2f);
    EXPECT_FLOAT_EQ(SmartAnnealingTemperature(1.2e-6f, 1.0f, 1e-6f, 1.0f), 1e-6f);
    EXPECT_FLOAT_EQ(SmartAnnealingTemperature(0.3f, 0.2f, 1e-6f, 1.0f), 0.3f);
    // The amplitude moves by factors of 2 and is clamped likewise: 0.2 / 2 = 0.1 becomes 0.125,
    // and 6 * 2 = 12 becomes 8.
    EXPECT_FLOAT_EQ(SmartAmplitude(1.0f, 0.0f, 0.125f, 8.0f), 0.5f);
    EXPECT_FLOAT_EQ(SmartAmplitude(0.2f, 0.0f, 0.125f, 8.0f), 0.125f);
    EXPECT_FLOAT_EQ(SmartAmplitude(1.0f, 0.31f, 0.125f, 8.0f), 2.0f);
    EXPECT_FLOAT_EQ(SmartAmplitude(6.0f, 1.0f, 0.125f, 8.0f), 8.0f);

    // Ladders: the rules compound.
    struct Case {
        float rate;
        float factor;
    };
    // Steps of 1.5, 2 and 2 multiply as the rate gets more extreme. A rate of 0 gives 1.5 * 2 * 2
    // = 6, 0.02 gives 3 and 0.05 gives 1.5. High rates divide by the same products.
    const Case cases[] = {{0.96f, 1.0f / 6}, {0.9f, 1.0f / 3}, {0.5f, 2.0f / 3}, {0.2f, 1.0f},
                          {0.05f, 1.5f},     {0.02f, 3.0f},    {0.0f, 6.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(SmartLadderTemperature(0.01f, c.rate, 1e-6f, 1.0f), 0.01f * c.factor, 1e-7) << c.rate;
    }
    // Clamping applies to the compounded result: 0.5 * 6 = 3 becomes 1, and 2e-6 / 6 becomes 1e-6.
    EXPECT_FLOAT_EQ(SmartLadderTemperature(0.5f, 0.0f, 1e-6f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(SmartLadderTemperature(2e-6f, 1.0f, 1e-6f, 1.0f), 1e-6f);
}
