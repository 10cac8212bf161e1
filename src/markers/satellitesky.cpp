// SPDX-License-Identifier: GPL-2.0-or-later
#include "markers/satellitesky.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace {

/// Samples of a frame worth a thread of their own (about 0.05 ms of work).
constexpr long kSamplesPerThread = 100;

QString quoted(const QString& name) { return "\"" + name + "\""; }

} // namespace

void SatelliteSky::setSatellites(const std::vector<Satellite>& satellites)
{
    list.clear();
    list.reserve(satellites.size());
    for (const Satellite& s : satellites)
        list.push_back(Entry{s, SatelliteTrack(s.model), std::nullopt});
    errors.assign(list.size(), 0);
    reportedErrors.clear();
    lastTimeS.reset();
    ageChecked = false;
}

QString SatelliteSky::errorText(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("its mean eccentricity or semi-major axis is out of range");
    case 2:
        return QStringLiteral("its mean motion is not positive");
    case 3:
        return QStringLiteral("its perturbed eccentricity is out of range");
    case 4:
        return QStringLiteral("its semi-latus rectum is negative");
    case 5:
        return QStringLiteral("its elements are sub-orbital");
    case 6:
        return QStringLiteral("it has decayed");
    default:
        return QStringLiteral("the orbit model fails");
    }
}

std::vector<QString> SatelliteSky::update(double timeS, int threads)
{
    const SatelliteGeometry::Vector sun = SatelliteGeometry::sunDirection(static_cast<unsigned long>(timeS));
    auto run = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const SatelliteTrack::Update u = list[i].track.update(timeS, sun);
            list[i].fix = u.fix;
            errors[i] = u.error;
        }
    };
    // Many samples to compute only when the window moved far (the first
    // frame, a jump in time): then by chunks.
    const double windowS = SatelliteTrack::kBeforeS + SatelliteTrack::kAfterS;
    const double movedS = lastTimeS ? std::min(std::fabs(timeS - *lastTimeS), windowS) : windowS;
    const long work = static_cast<long>(list.size()) * static_cast<long>(movedS / SatelliteTrack::kStepS);
    lastTimeS = timeS;
    const int chunks = std::clamp(static_cast<int>(work / kSamplesPerThread), 1, std::max(threads, 1));
    if (chunks == 1 || list.size() < 2) {
        run(0, list.size());
    } else {
        std::vector<std::future<void>> started;
        const std::size_t per = (list.size() + chunks - 1) / chunks;
        for (std::size_t begin = per; begin < list.size(); begin += per)
            started.push_back(std::async(std::launch::async, run, begin, std::min(begin + per, list.size())));
        run(0, std::min(per, list.size()));
        for (std::future<void>& f : started)
            f.get();
    }

    std::vector<QString> messages;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const int index = static_cast<int>(i);
        if (errors[i] == 0) {
            reportedErrors.erase(index);
        } else if (reportedErrors.insert(index).second) {
            messages.push_back("satellite " + quoted(list[i].satellite.name) + ": " + errorText(errors[i]) +
                               " (error " + QString::number(errors[i]) + " of the orbit model); left out");
        }
    }
    if (!ageChecked) {
        ageChecked = true;
        int stale = 0;
        const Entry* oldest = nullptr;
        double oldestDays = 0;
        const double nowJd = SatelliteGeometry::julianDateOfUnixTime(timeS);
        for (const Entry& e : list) {
            if (!e.fix)
                continue;   // its own line says why it is not drawn
            const double days = nowJd - e.satellite.model.epochJulianDate();
            if (days > kStaleDays) {
                ++stale;
                if (days > oldestDays) {
                    oldestDays = days;
                    oldest = &e;
                }
            }
        }
        const QString age = QString::number(std::floor(oldestDays)) + " days old";
        if (stale == 1)
            messages.push_back("satellite " + quoted(oldest->satellite.name) + ": its elements are " + age +
                               "; drawn, but its position may be off by many kilometres");
        else if (stale > 1)
            messages.push_back("the elements of " + QString::number(stale) + " satellites are more than " +
                               QString::number(kStaleDays) + " days old (the oldest, of " +
                               quoted(oldest->satellite.name) + ", " + age +
                               "); drawn, but their positions may be off by many kilometres");
    }
    return messages;
}

const SatelliteSky::Entry* SatelliteSky::first() const
{
    if (list.empty() || !list.front().fix)
        return nullptr;
    return &list.front();
}

QString SatelliteSky::positionText(const Entry& entry)
{
    const SubSatellitePoint p = entry.fix ? entry.fix->point : SubSatellitePoint{0, 0, 0};
    // The hemisphere of the rounded value: -0.04 is "0.0 N", not "0.0 S".
    auto angle = [](double deg, char positive, char negative) {
        const double rounded = std::round(std::fabs(deg) * 10) / 10;
        const char side = deg < 0 && rounded > 0 ? negative : positive;
        return QString::number(rounded, 'f', 1) + ' ' + QLatin1Char(side);
    };
    return entry.satellite.name + ' ' + angle(p.latDeg, 'N', 'S') + ' ' + angle(p.lonDeg, 'E', 'W') + ' ' +
           QString::number(std::lround(p.heightKm)) + QStringLiteral(" km");
}
