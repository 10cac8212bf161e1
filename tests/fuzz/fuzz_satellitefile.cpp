// SPDX-License-Identifier: GPL-2.0-or-later
// The element-file reader and the orbit model on any bytes: sets are read or
// reported, and every satellite read propagates to a finite state or an
// error code, before, at and after its epoch.
#include "markers/satellitelist.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr std::size_t kLength = TwoLineElements::kLineLength;

void checkPropagation(const Sgp4& model)
{
    for (double t : {-20000.0, -45.0, 0.0, 90.0, 1440.0, 30000.0}) {
        const Sgp4::State state = model.propagate(t);
        if (state.error < 0 || state.error > 6)
            std::abort();
        if (state.error == 0)
            for (int c = 0; c < 3; ++c)
                if (!std::isfinite(state.positionKm[c]) || !std::isfinite(state.velocityKmPerS[c]))
                    std::abort();
    }
}

/// The first 138 bytes as two element lines of one satellite with right
/// check digits, so that the model sees what gets past the reader.
void checkAsLines(const unsigned char* data, size_t size)
{
    if (size < 2 * kLength)
        return;
    std::string line1(reinterpret_cast<const char*>(data), kLength);
    std::string line2(reinterpret_cast<const char*>(data) + kLength, kLength);
    line1.replace(0, 2, "1 ");
    line2.replace(0, 2, "2 ");
    line2.replace(2, 5, line1.substr(2, 5));
    line1[kLength - 1] = static_cast<char>('0' + TwoLineElements::checkDigit(line1));
    line2[kLength - 1] = static_cast<char>('0' + TwoLineElements::checkDigit(line2));
    if (const std::optional<Sgp4> model = Sgp4::fromTle(line1, line2))
        checkPropagation(*model);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    checkAsLines(data, size);
    SatelliteList list;
    list.readText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), "fuzz");
    for (const Satellite& s : list.satellites())
        checkPropagation(s.model);
    return 0;
}
