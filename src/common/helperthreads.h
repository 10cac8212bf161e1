// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_COMMON_HELPERTHREADS_H
#define VANDRI_COMMON_HELPERTHREADS_H

#include <functional>

/// Runs `work` on `threads` threads at once, the calling thread one of them,
/// and returns when all have returned. The threads share the jobs out among
/// themselves (a shared counter in `work`), so when the system gives fewer
/// threads than asked for, fewer do all of it.
void runOnThreads(unsigned threads, const std::function<void()>& work);

#endif
