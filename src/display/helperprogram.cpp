// SPDX-License-Identifier: GPL-2.0-or-later
#include "display/helperprogram.h"

#include <QProcess>

namespace {
constexpr int kCommandTimeoutMs = 10000;
}

std::optional<QString> HelperProgram::run(const QString& program, const QStringList& args, QByteArray* output)
{
    QProcess p;
    p.start(program, args);
    const QString what = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ");
    if (!p.waitForStarted(kCommandTimeoutMs))
        return what + p.errorString().trimmed();
    if (!p.waitForFinished(kCommandTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return what + QStringLiteral("no answer");
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return what + QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (output)
        *output = p.readAllStandardOutput();
    return std::nullopt;
}

QString HelperProgram::quoted(const QString& s, QChar quote)
{
    QString escaped = s;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(quote, QString(QLatin1Char('\\')) + quote);
    return quote + escaped + quote;
}
