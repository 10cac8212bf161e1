// SPDX-License-Identifier: GPL-2.0-or-later
// Writing a file whole or not at all: the target is replaced only by a
// complete file, a failure leaves it as it was and no temporary file behind,
// and the reason names the file.
#include "common/atomicfile.h"
#include "support/smalltmpfs.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(cannot read)");
}

/// Every entry of `dir`, hidden ones too.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

/// What a write of `data` to `path` gives: "written", or the error number
/// and what the failure says, "28 PATH: No space left on device".
std::string outcomeOf(const QString& path, const QByteArray& data)
{
    const std::optional<AtomicFile::Failure> failure = AtomicFile::write(path, data);
    return failure ? (QString::number(failure->errorNumber) + " " + failure->describe(path)).toStdString() : "written";
}

std::string failed(int errorNumber, const QString& path, const char* reason)
{
    return (QString::number(errorNumber) + " " + path + ": " + reason).toStdString();
}

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(AtomicFile, ReplacesTheFileAndKeepsItsPermissions)
{
    const QString dir = testsupport::makeTempDir();
    const QString path = dir + "/frame.png";
    ASSERT_EQ(AtomicFile::write(path, "first"), std::nullopt);
    const mode_t umask = ::umask(0);
    ::umask(umask);
    EXPECT_EQ(modeOf(path), 0666 & ~umask) << "a new file gets the usual permissions";
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_EQ(AtomicFile::write(path, "second, longer"), std::nullopt);
    EXPECT_EQ(contentOf(path), "second, longer");
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(entries(dir), QStringList{"frame.png"});
}

TEST(AtomicFile, AFailureKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const QString dir = testsupport::makeTempDir();
    QFile plain(dir + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case { QString path; int errorNumber; const char* reason; };
    for (const Case& c : {Case{dir + "/missing/frame.png", ENOENT, "No such file or directory"},
                          Case{dir + "/plain/frame.png", ENOTDIR, "Not a directory"}})
        EXPECT_EQ(outcomeOf(c.path, "data"), failed(c.errorNumber, c.path, c.reason));
    EXPECT_EQ(entries(dir), QStringList{"plain"});

    testsupport::SmallTmpfs disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.error().toStdString();
    const QString path = disk.path() + "/frame.png";
    ASSERT_EQ(AtomicFile::write(path, "shown"), std::nullopt);
    ASSERT_TRUE(disk.fill());
    const QByteArray large(static_cast<qsizetype>(testsupport::SmallTmpfs::kDefaultBytes / 2), 'p');
    EXPECT_EQ(outcomeOf(path, large), failed(ENOSPC, path, "No space left on device"));
    EXPECT_EQ(contentOf(path), "shown");
    EXPECT_EQ(entries(disk.path()), (QStringList{testsupport::SmallTmpfs::kFillingName, "frame.png"}));

    disk.drain();
    ASSERT_TRUE(disk.setReadOnly(true));
    EXPECT_EQ(outcomeOf(path, "new"), failed(EROFS, path, "Read-only file system"));
    EXPECT_EQ(contentOf(path), "shown");
    ASSERT_TRUE(disk.setReadOnly(false));
    EXPECT_EQ(outcomeOf(path, large), "written") << "space returned";
    EXPECT_EQ(contentOf(path), large);
}

} // namespace
