// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_APP_HELPTEXT_H
#define VANDRI_APP_HELPTEXT_H

#include <QByteArray>
#include <QList>

/// The texts of the usage synopsis and the help (Latin-1). The synopsis is
/// a printf format that takes the program name for its "%s"; the help of
/// each switch is in the switch table.
namespace helptext {

extern const char* const kVersion;
extern const char* const kUsageHeader;    ///< takes the version
extern const char* const kUsageLines[];   ///< the synopsis, one line each
extern const int kUsageLineCount;
extern const char* const kHelpHeader;     ///< takes the version
/// Where a help block lists the image formats read (maps, background) and
/// written (-outfile): a line of its own, filled in by helpText.
extern const char* const kFormatsReadMark;
extern const char* const kFormatsWrittenMark;

/// The help of every switch as printed (Latin-1): "%%" as "%", and the
/// marks replaced by formatLines of the formats Qt reads and writes here,
/// which depend on the image plugins installed.
QByteArray helpText(const QList<QByteArray>& formatsRead, const QList<QByteArray>& formatsWritten);

/// `formats` in lower case, sorted, each once, joined by ", " into lines
/// that fit the help's width, each indented like the help's text; the last
/// line without a newline.
QByteArray formatLines(QList<QByteArray> formats);

} // namespace helptext

#endif
