// SPDX-License-Identifier: GPL-2.0-or-later
#include "cloudproxy.h"

#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QFile>

namespace {
constexpr int kStartTimeoutMs = 30000;
}

// The proxy prints its port once it listens.
CloudProxy::CloudProxy(const QString& credentials)
    : log(testsupport::makeTempDir() + "/proxy.log"), process(std::make_unique<QProcess>())
{
    // Standard error goes straight to the test's own, so the channel read below carries standard
    // output alone and its first line can be parsed as the port.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = {testsupport::sourceDir() + "/tests/app/cloudproxy.py", log};
    if (!credentials.isEmpty())
        args << "--auth" << credentials;
    process->start("python3", args);
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // One wake-up may bring only part of a line, so this waits again until a whole line is there,
    // the process has ended or the time is up.
    while (process->state() != QProcess::NotRunning && !process->canReadLine() && !deadline.hasExpired())
        process->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    // With no output the text is empty and converts to 0, which running() reports as not running;
    // the constructor itself signals no failure.
    portNumber = process->readLine().trimmed().toUShort();
}

CloudProxy::~CloudProxy() { testsupport::stopProcess(*process); }

bool CloudProxy::running() const { return process->state() == QProcess::Running && portNumber != 0; }

QString CloudProxy::authority() const { return QString("127.0.0.1:%1").arg(portNumber); }

QStringList CloudProxy::requests() const
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
