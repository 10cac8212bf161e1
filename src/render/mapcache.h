#ifndef VANDRI_RENDER_MAPCACHE_H
#define VANDRI_RENDER_MAPCACHE_H

#include "render/mappyramid.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <optional>

/// The pyramids of large maps, kept between runs in a directory
/// (CacheDirectory::path() + "/maps" by default), one file a map:
/// PATHHASH-KEY.pyramid. PATHHASH names the map file (its canonical path and
/// whether it is drawn as clouds); KEY is the SHA-1 of that, the file's size,
/// modification time (nanoseconds), device and inode and its first and last
/// 64 KiB, so that a changed map gets a new pyramid and the old one of the
/// same map file is removed when the new one is complete.
class MapCache
{
public:
    /// The cache in `directory` (created when a pyramid is built).
    explicit MapCache(QString directory);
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

    /// The pyramid of `entry` when the cache holds it complete.
    static std::optional<MapPyramid> open(const Entry& entry);

    /// Builds the pyramid of `entry` on `threads` cores, reading files that
    /// cannot be streamed whole up to `maxWholeBytes`; then removes the other
    /// pyramids of the same map file and what failed builds left. The
    /// message (naming neither the map nor the cache file) when it fails.
    /// A build of the same pyramid running in this process already is
    /// waited for instead.
    std::optional<QByteArray> build(const Entry& entry, qint64 maxWholeBytes, int threads,
                                    const std::atomic<bool>* cancel = nullptr) const;

    /// Bytes read from each end of a map file for its key.
    static constexpr qint64 kSampledBytes = 64 * 1024;

private:
    std::optional<QByteArray> buildOnce(const Entry& entry, qint64 maxWholeBytes, int threads,
                                        const std::atomic<bool>* cancel) const;
    void removeOthers(const Entry& kept) const;
    QString directory;
};

#endif
