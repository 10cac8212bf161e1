// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_SUPPORT_DESCENDANTS_H
#define VANDRI_TESTS_SUPPORT_DESCENDANTS_H

#include <sys/types.h>
#include <vector>

namespace testsupport {

/// Makes this process the reaper of its orphaned descendants, so helpers that
/// daemonise (double fork) stay below it instead of moving to init.
void adoptOrphans();
/// Every process below this one, zombies included.
std::vector<pid_t> descendants();
/// The processes below this one that still run (not the zombies).
std::vector<pid_t> runningDescendants();
/// Ends every process below this one (SIGTERM, SIGKILL after a grace period)
/// and reaps them. Only for when no QProcess of this process is running.
void endDescendants();

} // namespace testsupport

#endif
