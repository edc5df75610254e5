#ifndef KESTRIX_OPTIMISATION_ANNEALINGSCHEDULE_H
#define KESTRIX_OPTIMISATION_ANNEALINGSCHEDULE_H

namespace Kestrix {

// Choices of the options "Temperature Schedule" and
// "Displacement Amplitude Schedule"; any other value acts as Constant.
enum AnnealingSchedule : int {
    ANNEALING_CONSTANT = 0,
    ANNEALING_BOLTZMANN = 1,
    ANNEALING_CAUCHY = 2,
    ANNEALING_EXPONENTIAL = 3,
    ANNEALING_SMART = 4
};

// Simulated annealing: the temperature or amplitude in force from trial n
// (1-based) of a run of `budget` trials. Temperature and amplitude use the
// same formulas. Smart is stateful and handled by SmartAnnealingTemperature
// and SmartAmplitude; here it acts as Constant.
float AnnealingScheduleValue(int schedule, float minValue, float maxValue, long trial, long budget);

// Parallel tempering: the temperature and the amplitude of world 0..29.
// World 0 is the hottest world with the largest amplitude.
float TemperatureLadderValue(int schedule, float minValue, float maxValue, int world);
float AmplitudeLadderValue(int schedule, float minValue, float maxValue, int world);

// Smart updates from the acceptance rate of the last block of trials.
float SmartAnnealingTemperature(float temperature, float rate, float minValue, float maxValue);
float SmartLadderTemperature(float temperature, float rate, float minValue, float maxValue);
float SmartAmplitude(float amplitude, float rate, float minValue, float maxValue);

// The geometric mean of the two limits, where the Constant and Smart
// schedules start.
float ScheduleMidpoint(float minValue, float maxValue);

// ln((draw + 1) / 32767) for a draw of the shared generator (0..32767).
double AcceptanceLog(int draw);

// Metropolis test of a configuration whose cost is `costRise` above the
// reference, for a given draw. A temperature <= 0 accepts no rise at all.
bool MetropolisAcceptsDraw(float costRise, float temperature, int draw);

// Exchange test of two neighbouring parallel-tempering worlds, where
// `costExcess` is the cost of the colder world minus that of the hotter one.
bool ExchangeAcceptsDraw(float costExcess, float temperature, int draw);

} // namespace Kestrix

#endif
