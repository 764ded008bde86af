// Reads of one value that a program makes over and over: kept while no write by any
// process has raised the hive's change counter, and answered without a look at the
// database.
#include "platform/registry/Hive.h"

#include <array>
#include <optional>

namespace pw::reg {

namespace {

// How long kept reads trust that the hive and its counter are still the files at their
// names. Writes through this layer are seen at once, whatever this says; only files
// deleted or replaced by other means wait for the next look.
constexpr std::chrono::milliseconds kPlaceRecheck{50};

// A value kept from an earlier read, when the hive's files were found in place a moment
// ago and no write has raised its counter since: no system call at all.
bool keptRead(HKEY root, const std::string &key, Clock::time_point now, long *type, QByteArray *data, long *status)
{
    if (hiveFileName(root).isEmpty() || inTransaction)
        return false;
    const HivePlace &place = hivePlace(root);
    HiveCache &cache = hiveCache();
    std::lock_guard lock(cache.mutex);
    const auto it = cache.hives.find(place.file);
    if (it == cache.hives.end())
        return false;
    Hive &hive = *it->second;
    std::lock_guard hiveLock(hive.mutex);
    if (now - hive.checkedAt >= kPlaceRecheck || !hive.counter)
        return false;
    const std::optional<std::uint64_t> generation = hive.counter->generation();
    if (!generation || *generation != hive.keptGeneration)
        return false;
    return hive.takeKept(key, type, data, status);
}

// The folded UTF-8 forms of a path and a value name as bound in a query. A program reads
// the same few values over and over (once per message); the last few are kept.
struct FoldedQuery {
    QString path, name;
    QByteArray foldedPath, foldedName;
    std::string keptKey; // both, for the kept reads
};

const FoldedQuery &foldedQuery(const QString &path, const QString &name)
{
    constexpr std::size_t kKept = 8;
    thread_local std::array<FoldedQuery, kKept> kept;
    thread_local std::size_t next = 0;
    for (const FoldedQuery &q : kept)
        if (!q.foldedPath.isNull() && q.name == name && q.path == path)
            return q;
    FoldedQuery &q = kept[next];
    next = (next + 1) % kKept;
    q.path = path;
    q.name = name;
    q.foldedPath = foldedPath(splitPath(path)).toUtf8();
    q.foldedName = foldName(name).toUtf8();
    if (q.foldedPath.isNull()) // the root's empty path is still a filled entry
        q.foldedPath = QByteArray("");
    q.keptKey = q.foldedPath.toStdString();
    q.keptKey += '\0';
    q.keptKey += q.foldedName.toStdString();
    return q;
}

} // namespace

long queryValueOnce(HKEY root, const QString &path, const QString &name, long *type, QByteArray *data)
{
    const auto now = Clock::now();
    const FoldedQuery &folded = foldedQuery(path, name);
    long status = ERROR_SUCCESS;
    if (keptRead(root, folded.keptKey, now, type, data, &status))
        return status;

    // Anything but a kept value looks at the files first.
    std::shared_ptr<Hive> hive;
    status = hiveFor(root, hive);
    if (status != ERROR_SUCCESS)
        return status;
    std::lock_guard lock(hive->mutex);
    if (hive->counter && hive->counter->recheck())
        hive->kept.clear();
    hive->checkedAt = now;
    // Loaded before the database is read: a write committed after this load raises the
    // counter past the generation the value is filed under.
    const std::optional<std::uint64_t> generation
        = hive->counter ? hive->counter->generation() : std::optional<std::uint64_t>();
    const bool keep = generation.has_value();
    if (keep) {
        if (*generation != hive->keptGeneration) {
            hive->kept.clear();
            hive->keptGeneration = *generation;
        }
        if (hive->takeKept(folded.keptKey, type, data, &status))
            return status;
    }
    Use q(hive->getKeyValue);
    q.bindUnchanged(1, folded.foldedPath);
    q.bindUnchanged(2, folded.foldedName);
    const int rc = q.step();
    if (rc == SQLITE_DONE) {
        if (keep)
            hive->kept[folded.keptKey] = Hive::Kept{ERROR_FILE_NOT_FOUND, REG_NONE, {}};
        return ERROR_FILE_NOT_FOUND;
    }
    if (rc != SQLITE_ROW)
        return statusFor(rc, ERROR_CANTREAD);
    *type = static_cast<long>(q.columnInt(0));
    *data = q.columnBlob(1);
    if (keep)
        hive->kept[folded.keptKey] = Hive::Kept{ERROR_SUCCESS, *type, *data};
    return ERROR_SUCCESS;
}

} // namespace pw::reg
