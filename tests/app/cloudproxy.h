// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_TESTS_APP_CLOUDPROXY_H
#define VANDRI_TESTS_APP_CLOUDPROXY_H

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

/// The test proxy tests/app/cloudproxy.py (see there) on 127.0.0.1, run
/// with python3, logging its requests to a file of its own.
class CloudProxy
{
public:
    /// Starts the proxy on a free port; with `credentials` ("USER:PASSWORD")
    /// it answers 407 to a request without them.
    explicit CloudProxy(const QString& credentials = {});
    /// Stops it.
    ~CloudProxy();
    CloudProxy(const CloudProxy&) = delete;
    CloudProxy& operator=(const CloudProxy&) = delete;

    bool running() const;
    /// "127.0.0.1:PORT".
    QString authority() const;
    /// The requests so far, one line each: "GET http://... auth=-".
    QStringList requests() const;

private:
    QString log;
    quint16 portNumber = 0;
    std::unique_ptr<QProcess> process;
};

#endif
