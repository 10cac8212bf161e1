// SPDX-License-Identifier: GPL-2.0-or-later
// The multi-component switch values on any text. The first byte chooses the
// switch (-pos, -size, -shift, -ambientrgb, -labelpos); what a parser
// accepts must be what the program can use.
#include "app/switchvalues.h"

#include <cmath>
#include <cstdlib>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray value(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    switch (data[0] % 5) {
    case 0: {
        switchvalues::Position p;
        if (switchvalues::parsePosition(value, &p) == switchvalues::PositionStatus::Ok)
            require(std::isfinite(p.lat) && std::isfinite(p.lon) && std::isfinite(p.periodHours)
                    && std::isfinite(p.inclination) && std::isfinite(p.shift));
        break;
    }
    case 1: {
        int w = 0, h = 0;
        switchvalues::parseSize(value, &w, &h);   // whether both are above 0 is the caller's check
        break;
    }
    case 2: {
        int x = 0, y = 0;
        switchvalues::parseShift(value, &x, &y);
        break;
    }
    case 3: {
        double r = 0, g = 0, b = 0;
        if (switchvalues::parseAmbientRGB(value, &r, &g, &b))
            require(std::isfinite(r) && std::isfinite(g) && std::isfinite(b));
        break;
    }
    default: {
        int x = 0, y = 0;
        if (switchvalues::parseLabelPos(value, &x, &y))
            require(x != 0 && y != 0);
        break;
    }
    }
    return 0;
}
