/*
 * Turns a registry root into an open SQLite hive shared by the whole process. A request passes
 * from the root to a file name, then to a folder and path taken from the environment, and then to
 * a cache keyed by that path, which is filled on first use. The cache mutex guards the map and is
 * taken before a hive's own mutex. Smaller helpers translate SQLite results into Win32 statuses
 * and root names into handles and back.
 */
#include "platform/registry/Hive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <cstdlib>
#include <optional>

namespace pw::reg {

thread_local bool inTransaction = false;
std::atomic<int> busyTimeoutMs{static_cast<int>(kBusyTimeout.count())};

// The empty result doubles as the test for an unsupported root: hiveFor and hiveFile both refuse
// on it, so a new root has to be added here first.
QString hiveFileName(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT.db");
    case HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER.db");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE.db");
    default:
        return {};
    }
}

long statusFor(int rc, long fallback)
{
    // The low byte is the primary result code, so extended codes fall into the same cases: 517
    // (SQLITE_BUSY_SNAPSHOT) & 0xff gives 5, SQLITE_BUSY.
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_BADDB;
    case SQLITE_NOMEM:
        return 14; // ERROR_OUTOFMEMORY
    // Said as what they are, not as the key that could not be read or written.
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    default:
        return fallback;
    }
}

namespace {

bool makeFolder(const QString &folder)
{
    QFileInfo info(folder);
    if (info.isDir())
        return true;
    const QString parent = info.absolutePath();
    // Parents are made first; the recursion ends at an existing folder, or at the root, which is
    // its own parent.
    if (parent != folder && !makeFolder(parent))
        return false;
    const QByteArray native = QFile::encodeName(folder);
    // Another process may make the folder between the check above and this call, so EEXIST is no
    // failure.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return true;
}

} // namespace

HiveCache &hiveCache()
{
    static HiveCache cache; // connections stay open for the process's life
    return cache;
}

// Each thread keeps one place, so asking for another root replaces it. The returned reference
// holds only until this thread's next call.
const HivePlace &hivePlace(HKEY root)
{
    static const char *const names[] = {"POSTWARDEN_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    struct Kept {
        HKEY root = 0;
        std::array<std::optional<std::string>, 3> env;
        HivePlace place;
    };
    thread_local std::optional<Kept> kept;
    bool same = kept && kept->root == root;
    for (std::size_t i = 0; same && i < std::size(names); ++i) {
        const char *value = std::getenv(names[i]);
        // An unset variable and an empty one count as different.
        same = value ? kept->env[i] == value : !kept->env[i];
        if (i == 0 && value && *value)
            break; // a named registry folder is the place, whatever the others say
    }
    if (!same) {
        Kept k;
        k.root = root;
        for (std::size_t i = 0; i < std::size(names); ++i)
            if (const char *value = std::getenv(names[i]))
                k.env[i] = value;
        k.place.folder = registryFolder();
        k.place.file = k.place.folder + QLatin1Char('/') + hiveFileName(root);
        k.place.native = QFile::encodeName(k.place.file);
        kept = std::move(k);
    }
    return kept->place;
}

void setBusyTimeout(std::chrono::milliseconds wait)
{
    // Stored before the loop, so that a hive opened later starts with the new wait, while the loop
    // updates those already open.
    busyTimeoutMs = static_cast<int>(wait.count());
    HiveCache &cache = hiveCache();
    std::lock_guard lock(cache.mutex);
    for (auto &[file, hive] : cache.hives) {
        std::lock_guard hiveLock(hive->mutex);
        sqlite3_busy_timeout(hive->m_db, busyTimeoutMs.load());
    }
}

long hiveFor(HKEY root, std::shared_ptr<Hive> &out)
{
    if (hiveFileName(root).isEmpty())
        return ERROR_INVALID_HANDLE;
    // Refused before the cache mutex is touched, so a nested use fails at once instead of waiting.
    if (inTransaction)
        return ERROR_INVALID_PARAMETER;
    const HivePlace &place = hivePlace(root);
    const QString &folder = place.folder;
    const QString &file = place.file;
    const QByteArray &native = place.native;

    HiveCache &cache = hiveCache();
    std::lock_guard lock(cache.mutex);
    auto it = cache.hives.find(file);
    // The path alone is not enough: a file deleted or replaced on disk has another device or
    // inode, or none, and is opened anew.
    if (it != cache.hives.end() && it->second->sameFile(native)) {
        out = it->second;
        return ERROR_SUCCESS;
    }
    if (!makeFolder(folder))
        return ERROR_CANTOPEN;
    auto hive = std::make_shared<Hive>();
    const long status = hive->openFile(file);
    if (status != ERROR_SUCCESS)
        return status;
    // Only a hive that opened fully is kept, so a failed open is tried again on the next call. A
    // replaced hive lives on until its last holder lets go.
    cache.hives[file] = hive;
    out = std::move(hive);
    return ERROR_SUCCESS;
}

QString hiveFile(HKEY root)
{
    const QString name = hiveFileName(root);
    return name.isEmpty() ? QString() : registryFolder() + QLatin1Char('/') + name;
}

HKEY rootFromName(const QString &name)
{
    const QString n = name.toUpper();
    if (n == QLatin1String("HKCR") || n == QLatin1String("HKEY_CLASSES_ROOT"))
        return HKEY_CLASSES_ROOT;
    if (n == QLatin1String("HKCU") || n == QLatin1String("HKEY_CURRENT_USER"))
        return HKEY_CURRENT_USER;
    if (n == QLatin1String("HKLM") || n == QLatin1String("HKEY_LOCAL_MACHINE"))
        return HKEY_LOCAL_MACHINE;
    return 0;
}

QString rootLongName(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    default:
        return {};
    }
}

} // namespace pw::reg
