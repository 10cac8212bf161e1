// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VANDRI_MAPS_MAPCACHE_H
#define VANDRI_MAPS_MAPCACHE_H

#include "maps/maprowreader.h"
#include "maps/pyramidbuilder.h"
#include "maps/pyramidfile.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <ctime>
#include <functional>
#include <optional>

/// The pyramids of maps, kept between runs in a directory
/// (CacheDirectory::path() + "/maps" by default): those of large maps, built
/// from the map file, and those of maps read whole, written from the map as
/// read, so that later runs map them instead of decoding the map; one file a map:
/// PATHHASH-KEY.pyramid. PATHHASH names the map file (its canonical path and
/// whether it is drawn as clouds); KEY is the SHA-1 of that, the file's size,
/// modification time (nanoseconds), device and inode and its first and last
/// 64 KiB, so that a changed map gets a new pyramid and the old one of the
/// same map file is removed when the new one is complete.
///
/// The cache stays within a budget of bytes: pyramids not used for
/// kUnusedDays go at start-up (trim()), and before a pyramid is built the
/// ones used longest ago make room for it, each said in one line (the
/// cache grows only there). The time of a pyramid's last use is the
/// modification time of its stamp (PyramidFile::lastUse), so that the
/// order holds on file systems mounted without access times. A pyramid open in any process is locked
/// and never removed.
class MapCache
{
public:
    /// The cache in `directory` (created when a pyramid is built), kept
    /// within `budgetBytes`.
    explicit MapCache(QString directory, qint64 budgetBytes = kDefaultBudgetBytes);
    /// The default directory: CacheDirectory::path() + "/maps".
    static QString defaultDirectory();

    /// One map file's pyramid in the cache.
    struct Entry {
        QString source;     ///< the map file
        bool clouds;        ///< drawn as the cloud map
        QString path;       ///< the pyramid file
        QByteArray key;     ///< 20 bytes
    };
    /// The entry of the map file `source`; nothing when the file cannot be
    /// read, and *error says why.
    std::optional<Entry> entryFor(const QString& source, bool clouds, QByteArray* error) const;

    /// The pyramid of `entry` when the cache holds it complete and whole
    /// (checked on `threads` threads; `cancel` stops the check), or why the
    /// file there is damaged.
    static PyramidFile::Opened open(const Entry& entry, int threads, const std::atomic<bool>* cancel = nullptr);

    /// Builds the pyramid of `entry` on `threads` cores, reading files that
    /// cannot be streamed whole up to `maxWholeBytes`, after making room for
    /// it; then removes the other pyramids of the same map file and what
    /// failed builds left. Why it fails (the message names neither the map
    /// nor the cache file). A build of the same pyramid running in this
    /// process already is waited for instead.
    std::optional<PyramidBuilder::Failure> build(const Entry& entry, qint64 maxWholeBytes, int threads,
                                    const std::atomic<bool>* cancel = nullptr) const;
    /// build() from `read`, the map of `entry` read whole as the frames draw
    /// it (clouds prepared): its texels are kept as they are.
    std::optional<PyramidBuilder::Failure> convert(const Entry& entry, const MapImage& read, int threads) const;

    /// Removes the pyramids not used for kUnusedDays before `now` (seconds
    /// since 1970) that no process has open, the stamps of pyramids that are
    /// gone and the temporary files of stamps a day old.
    void trim(std::time_t now) const;
    /// trim() with the current time, once a process for each directory;
    /// later calls for it return at once.
    void trimAtStart() const;

    /// Bytes read from each end of a map file for its key.
    static constexpr qint64 kSampledBytes = 64 * 1024;
    static constexpr qint64 kDefaultBudgetBytes = 8LL * 1024 * 1024 * 1024;
    static constexpr int kUnusedDays = 30;

private:
    using OpenReader = std::function<MapRowReader::Opened()>;
    /// buildFrom(), or the build of the same pyramid running in this process
    /// waited for.
    std::optional<PyramidBuilder::Failure> buildOrJoin(const Entry& entry, const OpenReader& open, bool clouds,
                                                         int threads, const std::atomic<bool>* cancel) const;
    /// Builds the pyramid of `entry` from the rows `open` gives, applying
    /// the cloud rule where `clouds` says.
    std::optional<PyramidBuilder::Failure> buildFrom(const Entry& entry, const OpenReader& open, bool clouds, int threads,
                                                     const std::atomic<bool>* cancel) const;
    void removeOthers(const Entry& kept) const;
    /// Removes pyramids, used longest ago first, until `incomingBytes` more
    /// fit into the budget; never `keep`, nor one in use.
    void makeRoom(qint64 incomingBytes, const QString& keep) const;
    QString directory;
    qint64 budgetBytes;
};

#endif
