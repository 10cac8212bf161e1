// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/availablecores.h"

#include <algorithm>
#include <thread>

#include <sched.h>

int availableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
