// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_STARTUPTIMES_H
#define VANDRI_APP_STARTUPTIMES_H

/// The moments of start-up, for measuring it: when the environment variable
/// VANDRI_STARTUP_TIMES holds a CLOCK_MONOTONIC time in nanoseconds (the
/// moment a launcher started the program), each mark prints one line
/// "startup: PHASE MILLISECONDS" on standard error, the milliseconds counted
/// from that moment. Without the variable a mark does nothing.
class StartupTimes
{
public:
    /// Prints the phase that has just ended, once per phase name.
    static void mark(const char* phase);
    /// With the same variable, prints "memory: PHASE KILOBYTES" once: the
    /// process's resident memory that no file backs (RssAnon).
    static void memory(const char* phase);
};

#endif
