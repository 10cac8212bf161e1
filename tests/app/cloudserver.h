// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_APP_CLOUDSERVER_H
#define VANDRI_TESTS_APP_CLOUDSERVER_H

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

/// The test server tests/app/cloudserver.py (see there for its paths) on
/// 127.0.0.1, serving the files of one directory, run with python3.
class CloudServer
{
public:
    /// Whether python3 is on the PATH.
    static bool available();

    /// Starts the server for `dir` on a free port; over TLS with the
    /// certificate and key files `tls` (two paths) when given.
    explicit CloudServer(QString dir, QStringList tls = {});
    /// Stops it.
    ~CloudServer();

    bool running() const;
    quint16 port() const { return portNumber; }
    /// "http://127.0.0.1:PORT/" + path ("https" over TLS).
    QString url(const QString& path) const;
    /// Ends the server: its port refuses connections.
    void stop();
    /// Starts it again on the same port; whether it listens.
    bool start();
    /// The requests so far, one line each (see cloudserver.py).
    QStringList requests() const;

private:
    QString dir;
    QStringList tls;
    quint16 portNumber = 0;
    std::unique_ptr<QProcess> process;
};

#endif
