// SPDX-License-Identifier: GPL-2.0-or-later
// Preloaded ahead of libfaketime by frozenClock() (tests/app/programrun.h):
// libfaketime's semaphore can never be made, which it takes for a system
// without named semaphores, so every process keeps its frozen clock to
// itself. Left to itself, libfaketime 0.9.10 makes /faketime_sem_<pid> in the
// first process, names it to every process started from there in
// FAKETIME_SHARED and removes it when that process exits. A process started
// by it that initialises after that (a swaybg the program leaves running)
// makes one of its own under its pid, and where a process of that number left
// one behind (ended by a signal or _exit, which skips the clean-up), it cannot:
// libfaketime then ends it with exit(1) before main. Every other semaphore is
// passed on to the C library.
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/types.h>

namespace {

constexpr char kFaketimePrefix[] = "/faketime_sem_";

using SemOpen = sem_t* (*)(const char*, int, ...);

SemOpen realSemOpen()
{
    static const SemOpen real = reinterpret_cast<SemOpen>(dlsym(RTLD_NEXT, "sem_open"));
    return real;
}

} // namespace

extern "C" sem_t* sem_open(const char* name, int oflag, ...)
{
    if (std::strncmp(name, kFaketimePrefix, sizeof kFaketimePrefix - 1) == 0) {
        errno = ENOSYS;
        return SEM_FAILED;
    }
    if (!(oflag & O_CREAT))
        return realSemOpen()(name, oflag);
    va_list args;
    va_start(args, oflag);
    const mode_t mode = va_arg(args, mode_t);
    const unsigned value = va_arg(args, unsigned);
    va_end(args);
    return realSemOpen()(name, oflag, mode, value);
}
