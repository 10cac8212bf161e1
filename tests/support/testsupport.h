// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_SUPPORT_TESTSUPPORT_H
#define VANDRI_TESTS_SUPPORT_TESTSUPPORT_H

#include <QByteArray>
#include <QFileDevice>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

/// The source tree's root (VANDRI_SOURCE_DIR from CTest).
QString sourceDir();
/// The program under test (VANDRI_BINARY from CTest).
QString binaryPath();
/// A new empty directory that lives until the process ends.
QString makeTempDir();

/// Read and enter for everyone, write for the owner.
constexpr QFileDevice::Permissions kSharedDirPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
/// Creates `path` (and its parents) as a directory every user may read and enter.
bool makeSharedDir(const QString& path);
/// Copies the file `from` (following links) to `to`, readable by every user
/// and runnable by every user where `from` is runnable, for programs that
/// run as another user.
bool copyForEveryone(const QString& from, const QString& to);

/// `env` with `variables` ("NAME=value") set in it.
QProcessEnvironment withVariables(QProcessEnvironment env, const QStringList& variables);

/// Polls `done` until it holds or timeoutMs have passed; returns its last answer.
bool waitUntil(const std::function<bool()>& done, int timeoutMs);

/// The outcome of running a program to its end.
struct RunResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};
/// Runs `program` with `args` in `workDir`, with `extraEnv` ("NAME=value")
/// added to this process's environment; kills it after timeoutMs.
RunResult runProgram(const QString& program, const QStringList& args, const QString& workDir,
                     const QStringList& extraEnv = {}, int timeoutMs = 60000);

/// Ends `p` if it runs: asks it to (SIGTERM), then kills it if it has not
/// ended within a generous time.
void stopProcess(QProcess& p);

/// A w x h map whose red channel is the column and green the row (both
/// 0 ... 255), so every pixel names its own map position.
QImage positionMap(int w, int h);
/// Writes `image` as a BMP to dir/name and returns the path.
QString writeBmp(const QImage& image, const QString& dir, const QString& name);

/// The number of pixels whose red, green or blue differ (alpha is ignored);
/// more than all of them when the sizes differ.
int differingPixels(const QImage& a, const QImage& b);
/// The differences in words: how many pixels differ and the first few, with
/// both colours (`a` is named `aName`, `b` `bName`); empty when none do.
QString describeDifferences(const QImage& a, const char* aName, const QImage& b, const char* bName);

} // namespace testsupport

#endif
