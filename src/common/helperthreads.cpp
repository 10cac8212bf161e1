// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/helperthreads.h"

#include <system_error>
#include <thread>
#include <vector>

void runOnThreads(unsigned threads, const std::function<void()>& work)
{
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;   // no more threads to be had
        }
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}
