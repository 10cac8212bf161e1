// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/sgp4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The verification set of "Revisiting Spacetrack Report #3" as Debian's
// python3-sgp4 installs it: the element sets and the states of the
// reference run.
const std::string kVerificationDir = "/usr/lib/python3/dist-packages/sgp4/";
constexpr double kPositionToleranceKm = 1e-6;       // 1 mm
constexpr double kVelocityToleranceKmPerS = 1e-6;   // 1 mm/s
constexpr double kSameTimeMin = 1e-6;

/// The sets whose check digits are wrong in the file; their elements are read as they are.
const char* const kWrongCheckDigits[] = {"33333", "33334", "33335"};

struct ExpectedError {
    const char* catalogue;
    double firstTimeMin;
    double timeMin;
    int code;
};
const ExpectedError kExpectedErrors[] = {
#include "sgp4_errors.inc"
};

struct VerificationSet {
    std::string line1, line2;
    double startMin, stopMin, stepMin;
};

struct ReferenceState {
    double timeMin;
    double positionKm[3];
    double velocityKmPerS[3];
};

std::string catalogueOf(const std::string& line) { return line.substr(2, 5); }

std::string withCheckDigit(std::string line)
{
    int sum = 0;
    for (std::size_t i = 0; i < 68; ++i)
        sum += std::isdigit(static_cast<unsigned char>(line[i])) ? line[i] - '0' : line[i] == '-';
    line[68] = static_cast<char>('0' + sum % 10);
    return line;
}

std::vector<VerificationSet> readSets()
{
    std::ifstream in(kVerificationDir + "SGP4-VER.TLE");
    std::vector<VerificationSet> sets;
    std::string line, line1;
    while (std::getline(in, line)) {
        if (line.rfind("1 ", 0) == 0) {
            line1 = line.substr(0, 69);
        } else if (line.rfind("2 ", 0) == 0) {
            VerificationSet set {line1, line.substr(0, 69), 0, 0, 0};
            std::istringstream(line.substr(69)) >> set.startMin >> set.stopMin >> set.stepMin;
            for (const char* catalogue : kWrongCheckDigits)
                if (catalogueOf(set.line1) == catalogue) {
                    set.line1 = withCheckDigit(set.line1);
                    set.line2 = withCheckDigit(set.line2);
                }
            sets.push_back(set);
        }
    }
    return sets;
}

/// The states of the reference run, set by set in the order of the element file.
std::vector<std::vector<ReferenceState>> readStates()
{
    std::ifstream in(kVerificationDir + "tcppver.out");
    std::vector<std::vector<ReferenceState>> runs;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find("xx") != std::string::npos) {
            runs.emplace_back();
            continue;
        }
        ReferenceState s {};
        std::istringstream fields(line);
        fields >> s.timeMin >> s.positionKm[0] >> s.positionKm[1] >> s.positionKm[2] >> s.velocityKmPerS[0] >>
            s.velocityKmPerS[1] >> s.velocityKmPerS[2];
        if (fields && !runs.empty())
            runs.back().push_back(s);
    }
    return runs;
}

/// The times of a set's run: the epoch, then from the start (past the epoch
/// when the start is the epoch) in steps, the last one cut to the stop.
std::vector<double> runTimes(const VerificationSet& set)
{
    std::vector<double> times {0.0};
    double t = set.startMin == 0 ? set.stepMin : set.startMin;
    for (; t < set.stopMin; t += set.stepMin)
        times.push_back(t);
    times.push_back(set.stopMin);
    return times;
}

const ExpectedError* expectedError(const VerificationSet& set, double t)
{
    for (const ExpectedError& e : kExpectedErrors)
        if (catalogueOf(set.line1) == e.catalogue && std::fabs(set.startMin - e.firstTimeMin) < kSameTimeMin &&
            std::fabs(t - e.timeMin) < kSameTimeMin)
            return &e;
    return nullptr;
}

TEST(Sgp4, MatchesTheVerificationRunWithinAMillimetre)
{
    const std::vector<VerificationSet> sets = readSets();
    const std::vector<std::vector<ReferenceState>> runs = readStates();
    ASSERT_FALSE(sets.empty()) << "no " << kVerificationDir << "SGP4-VER.TLE: install python3-sgp4";
    ASSERT_EQ(sets.size(), runs.size());
    double worstKm = 0, worstKmPerS = 0;
    int states = 0, errors = 0;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const VerificationSet& set = sets[i];
        SCOPED_TRACE("catalogue number " + catalogueOf(set.line1));
        std::string reason;
        const std::optional<Sgp4> model = Sgp4::fromTle(set.line1, set.line2, &reason);
        ASSERT_TRUE(model) << reason;
        const std::vector<double> times = runTimes(set);
        const std::vector<ReferenceState>& run = runs[i];
        ASSERT_LE(run.size(), times.size());
        std::size_t k = 0;
        for (; k < run.size(); ++k) {
            ASSERT_NEAR(run[k].timeMin, times[k], kSameTimeMin);
            const Sgp4::State state = model->propagate(times[k]);
            if (const ExpectedError* e = expectedError(set, times[k])) {
                // The reference run lists a state it could not compute here.
                EXPECT_EQ(state.error, e->code) << "at " << times[k] << " min";
                ++errors;
                break;
            }
            ASSERT_EQ(state.error, 0) << "at " << times[k] << " min";
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(state.positionKm[c], run[k].positionKm[c], kPositionToleranceKm) << "at " << times[k];
                EXPECT_NEAR(state.velocityKmPerS[c], run[k].velocityKmPerS[c], kVelocityToleranceKmPerS)
                    << "at " << times[k];
                worstKm = std::max(worstKm, std::fabs(state.positionKm[c] - run[k].positionKm[c]));
                worstKmPerS = std::max(worstKmPerS, std::fabs(state.velocityKmPerS[c] - run[k].velocityKmPerS[c]));
            }
            ++states;
        }
        if (k == run.size() && k < times.size()) {
            // The run ended early: the next time gives the error that ended it.
            const ExpectedError* e = expectedError(set, times[k]);
            ASSERT_NE(e, nullptr) << "the reference run ends before " << times[k] << " min";
            EXPECT_EQ(model->propagate(times[k]).error, e->code) << "at " << times[k] << " min";
            ++errors;
        }
    }
    EXPECT_EQ(errors, static_cast<int>(std::size(kExpectedErrors)));
    RecordProperty("states", states);
    std::ostringstream worst;
    worst << worstKm << " km, " << worstKmPerS << " km/s";
    RecordProperty("worst_difference", worst.str());
}

TEST(Sgp4, ReadsASetItCannotPropagateAndGivesTheErrorThen)
{
    // A mean motion of 1e-5 revolutions a day: a fault of the elements, not of the lines.
    const std::optional<Sgp4> model = Sgp4::fromTle(
        withCheckDigit("1 33334U 78066F   06174.85818871  .00000620  00000-0  10000-3 0  6809"),
        withCheckDigit("2 33334  68.4714 236.1303 5602877 123.7484 302.5767  0.00001000 67521"));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->propagate(0.0).error, 3);
    EXPECT_EQ(model->propagate(60.0).error, 3);
}

TEST(Sgp4, SeriesGiveTheStatesOfSingleTimesToTheBit)
{
    const struct {
        const char* line1;
        const char* line2;
    } sets[] = {
        // 12-hour resonance, 24-hour resonance, near Earth
        {"1 08195U 75081A   06176.33215444  .00000099  00000-0  11873-3 0   813",
         "2 08195  64.1586 279.0717 6877146 264.7651  20.2257  2.00491383225656"},
        {"1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
         "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119"},
        {"1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
         "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667"},
    };
    const struct {
        double first, step;
        int count;
    } series[] = {{20000, 0.5, 270}, {-3000, 30, 250}, {-700, -700, 6}, {10, 0, 3}};
    for (const auto& set : sets) {
        const std::optional<Sgp4> model = Sgp4::fromTle(set.line1, set.line2);
        ASSERT_TRUE(model);
        for (const auto& s : series) {
            const std::vector<Sgp4::State> states = model->propagateSeries(s.first, s.step, s.count);
            ASSERT_EQ(states.size(), std::size_t(s.count));
            for (int i = 0; i < s.count; ++i) {
                const Sgp4::State single = model->propagate(s.first + i * s.step);
                EXPECT_EQ(states[i].error, single.error);
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(states[i].positionKm[c], single.positionKm[c]) << set.line1 << " at " << i;
                    EXPECT_EQ(states[i].velocityKmPerS[c], single.velocityKmPerS[c]);
                }
            }
        }
    }
}

TEST(Sgp4, TimesOutOfRangeGiveErrorOne)
{
    const std::optional<Sgp4> geo =
        Sgp4::fromTle("1 24208U 96044A   06177.04061740 -.00000094  00000-0  10000-3 0  1600",
                      "2 24208   3.8536  80.0121 0026640 311.0977  48.3000  1.00778054 36119");
    ASSERT_TRUE(geo);
    for (double t : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -2 * Sgp4::kMaxMinutesFromEpoch})
        EXPECT_EQ(geo->propagate(t).error, 1) << t;
    EXPECT_EQ(geo->propagate(Sgp4::kMaxMinutesFromEpoch).error, 0);
}

TEST(Sgp4, EpochIsTheJulianDateOfTheEpochField)
{
    const std::optional<Sgp4> model =
        Sgp4::fromTle("1 00005U 58002B   00179.78495062  .00000023  00000-0  28098-4 0  4753",
                      "2 00005  34.2682 348.7242 1859667 331.7664  19.3264 10.82419157413667");
    ASSERT_TRUE(model);
    // 2000 June 27 (day 179) 18:50:19.733568 UTC
    EXPECT_NEAR(model->epochJulianDate(), 2451723.28495062, 1e-8);
    const std::optional<Sgp4> late1900s =
        Sgp4::fromTle("1 11801U          80230.29629788  .01431103  00000-0  14311-1      13",
                      "2 11801  46.7916 230.4354 7318036  47.4722  10.4117  2.28537848    13");
    ASSERT_TRUE(late1900s);
    // 1980 August 17 (day 230) 07:06:40 UTC
    EXPECT_NEAR(late1900s->epochJulianDate(), 2444468.79629788, 1e-8);
}

} // namespace
