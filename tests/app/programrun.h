// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_APP_PROGRAMRUN_H
#define VANDRI_TESTS_APP_PROGRAMRUN_H

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <utility>

/// The program's clock frozen at this second (libfaketime).
constexpr unsigned long kFrozenTime = 1766372400;   // 2025-12-22 03:00:00 UTC
const QString kFaketimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

/// The library frozenClock() preloads ahead of libfaketime, so that a
/// process the program leaves running keeps the frozen clock too
/// (support/unsharedfaketime.cpp).
inline QString unsharedFaketime() { return qEnvironmentVariable("VANDRI_UNSHARED_FAKETIME"); }

/// The variables that keep libfaketime to the wall clock: the program's
/// timers run on the real monotonic clock, as after a resume or a step of
/// the clock, and files keep their real times. With faked file times every
/// directory looks changed at the faked second, so fontconfig takes its
/// caches for stale, scans every font again at each start and rewrites the
/// system's cache.
inline QStringList wallClockOnly() { return {"FAKETIME_DONT_FAKE_MONOTONIC=1", "NO_FAKE_STAT=1"}; }

/// The environment that freezes the clock at `t` for the program and every
/// process it starts; `unshared` is unsharedFaketime() or a copy of it that
/// the program's user can read. The wall clock alone is faked
/// (wallClockOnly()).
inline QStringList frozenClock(unsigned long t = kFrozenTime, const QString& unshared = unsharedFaketime())
{
    return QStringList{"LD_PRELOAD=" + unshared + ":" + kFaketimeLibrary, "FAKETIME_FMT=%s",
                       "FAKETIME=" + QString::number(t)}
           + wallClockOnly();
}

/// The program's wall clock read from `file` at every call, so that the
/// test (or a command the program runs) can step it with setClock().
inline QStringList clockFromFile(const QString& file)
{
    return QStringList{"LD_PRELOAD=" + unsharedFaketime() + ":" + kFaketimeLibrary, "FAKETIME_FMT=%s",
                       "FAKETIME_TIMESTAMP_FILE=" + file, "FAKETIME_NO_CACHE=1"}
           + wallClockOnly();
}

/// Sets the clock of clockFromFile(file) to the second `t`, in one step: a
/// reader never sees half a time.
inline bool setClock(const QString& file, unsigned long t)
{
    QFile next(file + ".next");
    if (!next.open(QIODevice::WriteOnly) || next.write(QByteArray::number(static_cast<qulonglong>(t)) + "\n") <= 0)
        return false;
    next.close();
    return std::rename(QFile::encodeName(next.fileName()).constData(), QFile::encodeName(file).constData()) == 0;
}

/// `env` with the program's clock frozen as by frozenClock(t).
inline QProcessEnvironment withFrozenClock(QProcessEnvironment env, unsigned long t = kFrozenTime)
{
    return testsupport::withVariables(std::move(env), frozenClock(t));
}

/// A working directory whose ./maps is the project's maps directory.
inline QString dirWithMaps(const QString& name = "work")
{
    const QString dir = QDir(testsupport::makeTempDir()).filePath(name);
    QDir().mkpath(dir);
    QFile::link(testsupport::sourceDir() + "/maps", dir + "/maps");
    return dir;
}

/// The usage text as the program prints it when run as `program`.
inline QByteArray usageText(const QString& program)
{
    return "Vandri 0.5\nUsage: " + program.toLocal8Bit()
           + " [-pos pos_spec] [-wait seconds] [-mag factor] [-rot angle]\n"
             "[-markers|-nomarkers] [-markerfile file] [-label|-nolabel] [-labelpos geom]\n"
             "[-satfile file] [-saturl url] [-satrefresh hours] [-satlabel]\n"
             "[-ambientlight level] [-ambientrgb rgblevel] [-nice priority]\n"
             "[-nightmap|-nonightmap] [-mapfile file] [-nightmapfile file] [-mapcache size]\n"
             "[-cloudmapfile file] [-cloudfilter n] [-cloudurl url] [-cloudrefresh hours]\n"
             "[-dump] [-dumpcmd cmd] [-outfile file] [-once]\n"
             "[-grid|-nogrid|-newgrid] [-grid1 grid1] [-grid2 grid2]\n"
             "[-timewarp factor] [-size size_spec] [-shift spec] [-fov angle] [-proj kind]\n"
             "[-backg file] [-tiled|-center] [-kde] [-stars|-nostars] [-starfreq frequency]\n"
             "[-term pct] [-shade_area pct] [-span] [-quit] [-refresh] [-noconfig] [-help]\n"
             "For an explanation of command line options, use the switch -help.\n";
}

#endif
