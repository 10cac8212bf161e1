// SPDX-License-Identifier: GPL-2.0-or-later
#include "astro/sky.h"

Sky Sky::at(unsigned long t)
{
    Sky sky;
    sky.time = t;
    sky.sun = SunPos::subSolarPoint(t);
    sky.moon = MoonPos::subLunarPoint(t);
    return sky;
}
