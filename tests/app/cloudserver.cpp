// SPDX-License-Identifier: GPL-2.0-or-later
#include "cloudserver.h"

#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

namespace {
constexpr int kStartTimeoutMs = 30000;
}

bool CloudServer::available() { return !QStandardPaths::findExecutable("python3").isEmpty(); }

CloudServer::CloudServer(QString dir, QStringList tls) : dir(std::move(dir)), tls(std::move(tls)) { start(); }

CloudServer::~CloudServer() { stop(); }

bool CloudServer::running() const { return process && process->state() == QProcess::Running && portNumber != 0; }

QString CloudServer::url(const QString& path) const
{
    return QString("%1://127.0.0.1:%2/%3").arg(tls.isEmpty() ? "http" : "https").arg(portNumber).arg(path);
}

void CloudServer::stop()
{
    if (process)
        testsupport::stopProcess(*process);
    process.reset();
}

// The server prints its port once it listens.
bool CloudServer::start()
{
    stop();
    process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args = {testsupport::sourceDir() + "/tests/app/cloudserver.py", dir, QString::number(portNumber)};
    if (!tls.isEmpty())
        args << "--tls" << tls;
    process->start("python3", args);
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (process->state() != QProcess::NotRunning && !process->canReadLine() && !deadline.hasExpired())
        process->waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    const quint16 listening = process->readLine().trimmed().toUShort();
    if (listening == 0)
        return false;
    portNumber = listening;
    return true;
}

QStringList CloudServer::requests() const
{
    QFile log(dir + "/requests.log");
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}
