// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_APP_RECORDERS_H
#define VANDRI_TESTS_APP_RECORDERS_H

#include "support/testsupport.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

/// Recorders that stand in for the desktops' helper programs: each one,
/// put in bin() ahead of the real ones on PATH, appends its name, its
/// arguments ("[arg]" a line) and "--" to one log, then runs the shell text
/// it was given.
class HelperRecorders
{
public:
    HelperRecorders() : binDir(testsupport::makeTempDir()), logFile(testsupport::makeTempDir() + "/calls.log") {}

    /// Writes the recorder `name`, which then runs `extra`.
    void writeTool(const char* name, const QByteArray& extra = QByteArray()) const
    {
        QFile f(binDir + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n{ echo \"$(basename \"$0\")\"; for a in \"$@\"; do echo \"[$a]\"; done; echo --; } >> \"" +
                logFile.toLocal8Bit() + "\"\n" + extra);
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }

    /// The calls recorded so far.
    QByteArray calls() const
    {
        QFile f(logFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    /// Waits until the calls contain `text`.
    bool waitForCall(const QByteArray& text) const
    {
        QElapsedTimer waited;
        waited.start();
        while (!calls().contains(text) && waited.elapsed() < kWaitMs)
            QThread::msleep(kPollMs);
        return calls().contains(text);
    }

    const QString& bin() const { return binDir; }
    const QString& log() const { return logFile; }

    static constexpr int kWaitMs = 20000;
    static constexpr int kPollMs = 20;

private:
    QString binDir, logFile;
};

/// Whether the PNG at `path` is opaque and, pixel for pixel, `picture`.
inline ::testing::AssertionResult showsPicture(const QString& path, const QImage& picture)
{
    const QImage frame(path);
    if (frame.isNull())
        return ::testing::AssertionFailure() << path.toStdString() << " cannot be read";
    if (frame.hasAlphaChannel())
        return ::testing::AssertionFailure() << path.toStdString() << " has an alpha channel";
    if (frame.convertToFormat(QImage::Format_RGB32) != picture.convertToFormat(QImage::Format_RGB32))
        return ::testing::AssertionFailure() << path.toStdString() << " differs from the picture it should show";
    return ::testing::AssertionSuccess();
}

/// Starts the stand-in Plasma shell on the bus at `busAddress`; it writes
/// every script it is given to `scriptsLog`. Returns once it is ready.
inline ::testing::AssertionResult startPlasmaShell(QProcess& shell, const QString& busAddress,
                                                   const QString& scriptsLog)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    shell.setProcessEnvironment(env);
    shell.start(qEnvironmentVariable("VANDRI_FAKE_PLASMASHELL"), {scriptsLog});
    if (!shell.waitForReadyRead(HelperRecorders::kWaitMs))
        return ::testing::AssertionFailure() << "the Plasma stand-in did not start: "
                                             << shell.readAllStandardError().constData();
    return ::testing::AssertionSuccess();
}

#endif
