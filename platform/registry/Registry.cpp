/*
 * Stores a tree of keys and typed values in one SQLite database for each root, with names matched
 * by their case-folded form. A root is turned into a connection by hiveFor, which shares one Hive
 * per file across the process. The connections are opened without SQLite's own locking, so callers
 * hold the Hive's mutex around its statements; where the cache's mutex is needed as well, it is
 * taken first. Committed writes raise a change counter afterwards, and queryValueOnce answers from
 * memory while that counter stands still.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/RegistryCounter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace pw::reg {

namespace {

// Set while this thread runs a transaction: any other use of the registry from inside
// it would wait for the transaction's own lock, for ever.
thread_local bool inTransaction = false;

// Bounded: a stuck writer never hangs a reader forever.
std::atomic<int> busyTimeoutMs{static_cast<int>(kBusyTimeout.count())};

// How long kept reads trust that the hive and its counter are still the files at their
// names. Writes through this layer are seen at once, whatever this says; only files
// deleted or replaced by other means wait for the next look.
constexpr std::chrono::milliseconds kPlaceRecheck{50};

using Clock = std::chrono::steady_clock;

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
        // The empty name marks an unknown root; hiveFor, keptRead and hiveFile test for it before
        // they build a path.
        return {};
    }
}

QString foldName(const QString &name)
{
    // Rows are stored and searched under this form, so "Run" and "RUN" are one value. A change to
    // the folding would leave rows already stored under the old form out of reach.
    return name.toCaseFolded();
}

QStringList splitPath(const QString &path)
{
    QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return parts;
}

bool makeFolder(const QString &folder)
{
    QFileInfo info(folder);
    if (info.isDir())
        return true;
    // Parents are made first. The recursion ends at a folder that exists, or at the top, where the
    // parent is the folder itself.
    const QString parent = info.absolutePath();
    if (parent != folder && !makeFolder(parent))
        return false;
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is no failure, because another process may make the same folder between the check
    // above and this call. The mode gives access to the owner alone.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return true;
}

// A prepared statement that is reset whenever a use of it ends.
class Statement {
public:
    Statement() = default;
    // Not copyable: two owners would finalize the same statement twice.
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    // Finalizing a null pointer does nothing, so a statement that was never prepared needs no
    // special case.
    ~Statement() { sqlite3_finalize(m_stmt); }

    bool prepare(sqlite3 *db, const char *sql)
    {
        // To be called once per object, since m_stmt is overwritten without finalizing an earlier
        // statement. The flag tells SQLite that the statement will be kept for a long time.
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// One run of a prepared statement: bind, step, read the columns, then reset at the end of the
// scope. Two uses of the same statement must not overlap, because the end of one would reset the
// other's row. The statement must outlive its use.
class Use {
public:
    explicit Use(const Statement &s) : m_stmt(s.get()) { }
    ~Use()
    {
        // Single-row reads stop at their first row without reaching SQLITE_DONE. Without the reset
        // such a statement stays active and keeps its read transaction open.
        sqlite3_reset(m_stmt);
        // A reset alone keeps the bindings; this also drops the pointers that bindUnchanged left,
        // before their bytes can go away.
        sqlite3_clear_bindings(m_stmt);
    }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

    void bind(int i, std::int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    void bind(int i, const QByteArray &utf8)
    {
        // SQLite takes its own copy, so a temporary such as the result of toUtf8() may be passed.
        sqlite3_bind_text(m_stmt, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    // Binds without a copy: the bytes must stay as they are until this use ends.
    void bindUnchanged(int i, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_stmt, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    }
    void bindBlob(int i, const QByteArray &data)
    {
        // A null pointer would bind NULL, which the NOT NULL data column refuses; empty data
        // therefore goes in as a zero-length blob.
        sqlite3_bind_blob(
            m_stmt, i, data.isEmpty() ? "" : data.constData(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_stmt); }
    std::int64_t columnInt(int i) const { return sqlite3_column_int64(m_stmt, i); }
    QByteArray columnBlob(int i) const
    {
        // SQLite gives a null pointer for a zero-length blob, so an empty value comes back as a
        // null QByteArray of size 0. The bytes are copied, because the pointer holds only until
        // the next step or reset.
        const void *p = sqlite3_column_blob(m_stmt, i);
        const int n = sqlite3_column_bytes(m_stmt, i);
        return p ? QByteArray(static_cast<const char *>(p), n) : QByteArray();
    }
    QString columnText(int i) const
    {
        // The text is fetched before its length, so that the length counts the bytes of the UTF-8
        // form.
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i));
    }

private:
    sqlite3_stmt *m_stmt;
};

long statusFor(int rc, long fallback)
{
    // The low byte is the primary code, so extended codes fall under their family: 1032 & 0xff is
    // 8, which is SQLITE_READONLY.
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return ERROR_BADDB;
    case SQLITE_NOMEM:
        return 14; // ERROR_OUTOFMEMORY
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    default:
        // A busy or full database, among others, says nothing about the kind of call that failed,
        // so the caller's own status for opening, reading or writing is used.
        return fallback;
    }
}

} // namespace

// One open database with its prepared statements, its change counter and the values kept from
// earlier reads. It never locks its own mutex; whoever uses a Hive that others can reach must hold
// it. The methods that use the prepared statements need a successful openFile first.
class Hive {
public:
    // close_v2 lets the statements (members, finalized after this body) go last.
    ~Hive() { sqlite3_close_v2(m_db); }

    long openFile(const QString &file)
    {
        const QByteArray native = QFile::encodeName(file);
        // Create the file ourselves so that it (and SQLite's side files) get mode 0600.
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // Only refusals of permission lead to the second try; it has no O_CREAT, so it cannot make
        // a file.
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // A hive its owner protected from writing can still be read.
            fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            m_readOnly = fd >= 0;
        }
        if (fd < 0)
            return errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT ? ERROR_ACCESS_DENIED
                                                                                          : ERROR_CANTOPEN;
        struct stat st { };
        ::fstat(fd, &st);
        // Device and inode identify the file that was opened, for sameFile to compare with
        // whatever is at the name later.
        m_dev = st.st_dev;
        m_ino = st.st_ino;
        ::close(fd);

        const int mode = m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        // NOMUTEX leaves the locking to this class's mutex. A failed open can still leave a handle
        // in m_db, which the destructor closes.
        if (sqlite3_open_v2(native.constData(), &m_db, mode | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return ERROR_CANTOPEN;
        // Set before the first statement runs, since the journal and schema steps below may
        // already meet another process's lock.
        sqlite3_busy_timeout(m_db, busyTimeoutMs.load());
        // Exists before ensureSchema, whose transaction ends by raising it; without a counter that
        // raise would be skipped.
        counter = std::make_unique<ChangeCounter>(native, !m_readOnly);
        checkedAt = Clock::now();
        if (m_readOnly) {
            // No schema can be made here: a file without one is no hive we can read.
            int rc = SQLITE_OK;
            const int version = schemaVersion(&rc);
            if (version < 0)
                return statusFor(rc, ERROR_CANTOPEN);
            // A readable file with no schema yet has version 0 and ends here, as nothing can be
            // created in it.
            if (version != 1)
                return ERROR_ACCESS_DENIED;
        } else {
            // In WAL mode readers can go on while another connection writes.
            sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            // WAL with NORMAL sync: each commit is atomic and survives a crash of the program.
            sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            const long schema = ensureSchema();
            if (schema != ERROR_SUCCESS)
                return schema;
        }
        // Comes after the schema, because a statement cannot be prepared against tables that do
        // not exist.
        if (!prepareAll())
            return ERROR_BADDB;
        return ERROR_SUCCESS;
    }

    bool readOnly() const { return m_readOnly; }

    bool sameFile(const QByteArray &native) const
    {
        struct stat st { };
        // No file at the name counts as a different one, so hiveFor makes a new database. While
        // this connection holds the old file open, its inode number cannot be given to another
        // file, so equal numbers mean the same file.
        if (::stat(native.constData(), &st) != 0)
            return false;
        return st.st_dev == m_dev && st.st_ino == m_ino;
    }

    // Guards the connection, the statements and the kept values. Where hiveCache's mutex is held
    // too, that one is locked first; the opposite order could deadlock.
    std::mutex mutex;
    sqlite3 *m_db = nullptr;

    // Values read through queryValueOnce, kept while the counter stays at the generation
    // they were read at: by folded path and name, the status and, when found, the value.
    struct Kept {
        // A value that was not found is kept as well, with ERROR_FILE_NOT_FOUND here and no data.
        long status = ERROR_SUCCESS;
        long type = REG_NONE;
        QByteArray data;
    };
    std::unique_ptr<ChangeCounter> counter;
    Clock::time_point checkedAt; // when the files were last found in place
    // The one generation that all entries in kept belong to; when the counter moves on, they are
    // dropped together.
    std::uint64_t keptGeneration = 0;
    std::unordered_map<std::string, Kept> kept;

    // A kept read: its status and, when the value was found, its type and data.
    bool takeKept(const std::string &key, long *type, QByteArray *data, long *status) const
    {
        // Does not look at the counter: the caller must first have matched its generation with
        // keptGeneration. When there is no entry, the outputs stay untouched.
        const auto it = kept.find(key);
        if (it == kept.end())
            return false;
        *status = it->second.status;
        // For a value kept as missing, type and data are left alone, just as when the database
        // itself finds no row.
        if (*status == ERROR_SUCCESS) {
            *type = it->second.type;
            *data = it->second.data;
        }
        return true;
    }

    // After every committed write, in this process or any other.
    void raiseCounter()
    {
        if (counter)
            counter->raise();
    }
    // One statement for each task, as uses may nest when they differ: Key::queryValue runs
    // keyExists while its use of getValue is still open.
    Statement findKey, insertKey, getValue, putValue, delValue, keyExists, childKeys, keyValues, getKeyValue;

    // Runs fn inside BEGIN IMMEDIATE .. COMMIT; rolls back when fn fails.
    template <typename Fn> long writeTransaction(Fn fn)
    {
        // The caller holds the mutex and has no transaction open, since SQLite does not nest
        // BEGIN. IMMEDIATE takes the write lock now, so what fn looks up cannot be changed by
        // another writer before it writes.
        int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return statusFor(rc, ERROR_CANTWRITE);
        const long status = fn();
        if (status != ERROR_SUCCESS) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return status;
        }
        rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            // A COMMIT that fails, as on a busy database, can leave the transaction open; it is
            // ended here so that the connection can begin another.
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return statusFor(rc, ERROR_CANTWRITE);
        }
        // Also raised when fn found nothing to change, as for a key that already existed; that
        // costs readers a fresh read and nothing else.
        raiseCounter();
        return ERROR_SUCCESS;
    }

    // The id of the key with this folded full path, -1 when missing, -2 on a failure.
    std::int64_t lookup(const QString &foldedPath, int *rcOut = nullptr)
    {
        Use q(findKey);
        q.bind(1, foldedPath.toUtf8());
        const int rc = q.step();
        // Filled on every outcome, but of use only with -2, where it says why the step failed.
        if (rcOut)
            *rcOut = rc;
        if (rc == SQLITE_ROW)
            return q.columnInt(0);
        return rc == SQLITE_DONE ? -1 : -2;
    }

    bool exists(std::int64_t id)
    {
        Use q(keyExists);
        q.bind(1, id);
        return q.step() == SQLITE_ROW;
    }

    // One value row set or deleted; the step's result code.
    int putValueRow(std::int64_t id, const QString &name, long type, const QByteArray &data)
    {
        // A missing key inserts nothing and still ends with SQLITE_DONE; a caller that must know
        // checks the key first or asks sqlite3_changes afterwards.
        Use q(putValue);
        q.bind(1, id);
        q.bind(2, foldName(name).toUtf8());
        // The spelling is stored only with a new row. Writing "PATH" over "Path" changes type and
        // data, and listings go on showing "Path".
        q.bind(3, name.toUtf8());
        q.bind(4, static_cast<std::int64_t>(type));
        q.bindBlob(5, data);
        return q.step();
    }
    int deleteValueRow(std::int64_t id, const QString &name)
    {
        // SQLITE_DONE comes back whether or not a row was there; sqlite3_changes tells the two
        // apart.
        Use q(delValue);
        q.bind(1, id);
        q.bind(2, foldName(name).toUtf8());
        return q.step();
    }

private:
    long ensureSchema()
    {
        // The usual case, answered without taking the write lock.
        if (schemaVersion() == 1)
            return ERROR_SUCCESS;
        return writeTransaction([this]() -> long {
            // Asked again under the write lock, since another process may have made the schema
            // after the first look.
            if (schemaVersion() == 1)
                return ERROR_SUCCESS;
            // The root is a real row: id 0, parent -1 and an empty folded path. Creating keys
            // starts from that id, and looking up an empty path finds it. The version is set last
            // in the same transaction, so version 1 means that the tables are all there.
            const char *sql = "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL,"
                              " name TEXT NOT NULL, fold TEXT NOT NULL UNIQUE);"
                              "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent);"
                              "INSERT OR IGNORE INTO keys(id, parent, name, fold) VALUES(0, -1, '', '');"
                              "CREATE TABLE IF NOT EXISTS vals(key INTEGER NOT NULL, fold TEXT NOT NULL,"
                              " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                              " PRIMARY KEY(key, fold)) WITHOUT ROWID;"
                              "PRAGMA user_version=1;";
            const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
            return rc == SQLITE_OK ? ERROR_SUCCESS : statusFor(rc, ERROR_CANTWRITE);
        });
    }

    // -1 when it cannot be read; *rcOut then holds why.
    int schemaVersion(int *rcOut = nullptr)
    {
        // Uses a statement of its own, because it runs before prepareAll.
        sqlite3_stmt *s = nullptr;
        int version = -1;
        int rc = sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &s, nullptr);
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW)
                version = sqlite3_column_int(s, 0);
        }
        sqlite3_finalize(s);
        if (rcOut)
            *rcOut = rc;
        return version;
    }

    bool prepareAll()
    {
        // The chain stops at the first statement that fails. putValue selects its row only where
        // the key exists, so no value can be added to a deleted key, and it turns into an update
        // when the folded name is already taken. getKeyValue finds key and value in one statement,
        // so no write can fall between the two steps. The lists come in the order of the folded
        // names.
        return findKey.prepare(m_db, "SELECT id FROM keys WHERE fold = ?1")
            && insertKey.prepare(m_db, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)")
            && getValue.prepare(m_db, "SELECT type, data FROM vals WHERE key = ?1 AND fold = ?2")
            && getKeyValue.prepare(m_db,
                "SELECT v.type, v.data FROM keys k JOIN vals v ON v.key = k.id"
                " WHERE k.fold = ?1 AND v.fold = ?2")
            && putValue.prepare(m_db,
                "INSERT INTO vals(key, fold, name, type, data) SELECT ?1, ?2, ?3, ?4, ?5"
                " WHERE EXISTS(SELECT 1 FROM keys WHERE id = ?1)"
                " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data")
            && delValue.prepare(m_db, "DELETE FROM vals WHERE key = ?1 AND fold = ?2")
            && keyExists.prepare(m_db, "SELECT 1 FROM keys WHERE id = ?1")
            && childKeys.prepare(m_db, "SELECT name FROM keys WHERE parent = ?1 AND id <> 0 ORDER BY fold")
            && keyValues.prepare(m_db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY fold");
    }

    dev_t m_dev = 0;
    ino_t m_ino = 0;
    bool m_readOnly = false;
};

namespace {

// The mutex guards the map and the opening of hives, not their contents. The shared pointers let
// an open Key keep its hive alive after the map's entry has been replaced.
struct HiveCache {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<Hive>> hives;
};

HiveCache &hiveCache()
{
    static HiveCache cache; // connections stay open for the process's life
    return cache;
}

// The folder and file of a hive, worked out again only when the variables that place the
// registry change.
struct HivePlace {
    // file is the key into the cache; native is the same path encoded for the system calls.
    QString folder, file;
    QByteArray native;
};

const HivePlace &hivePlace(HKEY root)
{
    static const char *const names[] = {"POSTWARDEN_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
    struct Kept {
        HKEY root = 0;
        std::array<std::optional<std::string>, 3> env;
        HivePlace place;
    };
    // One entry per thread needs no lock. The reference returned points into it and holds until
    // this thread asks for another root or the variables change.
    thread_local std::optional<Kept> kept;
    bool same = kept && kept->root == root;
    for (std::size_t i = 0; same && i < std::size(names); ++i) {
        const char *value = std::getenv(names[i]);
        // An unset variable and an empty one count as different, since the first is kept as no
        // value at all.
        same = value ? kept->env[i] == value : !kept->env[i];
        // With the first variable set to /tmp/r and unchanged, a new HOME does not matter and the
        // kept place is used again.
        if (i == 0 && value && *value)
            break; // a named registry folder is the place, whatever the others say
    }
    if (!same) {
        // Filled completely before it replaces the old entry, so a failure on the way cannot leave
        // a half-made place behind.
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

} // namespace

void setBusyTimeout(std::chrono::milliseconds wait)
{
    // Stored before the cache is walked: a hive opened later reads the new value, and those
    // already open get it in the loop. Opening happens under the cache's mutex, so no hive falls
    // between the two.
    busyTimeoutMs = static_cast<int>(wait.count());
    HiveCache &cache = hiveCache();
    std::lock_guard lock(cache.mutex);
    for (auto &[file, hive] : cache.hives) {
        // Waits for any use of the hive that is under way. This must not be called from inside a
        // transaction, whose thread already holds one of these locks.
        std::lock_guard hiveLock(hive->mutex);
        sqlite3_busy_timeout(hive->m_db, busyTimeoutMs.load());
    }
}

namespace {

long hiveFor(HKEY root, std::shared_ptr<Hive> &out)
{
    if (hiveFileName(root).isEmpty())
        return ERROR_INVALID_HANDLE;
    if (inTransaction)
        return ERROR_INVALID_PARAMETER;
    const HivePlace &place = hivePlace(root);
    const QString &folder = place.folder;
    const QString &file = place.file;
    const QByteArray &native = place.native;

    HiveCache &cache = hiveCache();
    // Held until the hive is open and in the map, so two threads cannot open the same file as two
    // separate hives.
    std::lock_guard lock(cache.mutex);
    auto it = cache.hives.find(file);
    // The file is looked at on every call, so one deleted or replaced under its name is noticed
    // here and opened anew.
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
    // Entered only after a successful open, so a failure is tried afresh next time. Keys still
    // open on a replaced file keep the old Hive through their own pointers.
    cache.hives[file] = hive;
    out = std::move(hive);
    return ERROR_SUCCESS;
}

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
    // The file has not been opened yet; queryValueOnce then takes the long way and opens it.
    if (it == cache.hives.end())
        return false;
    Hive &hive = *it->second;
    std::lock_guard hiveLock(hive.mutex);
    // A look at 1000 ms serves reads up to 1049 ms, and at 1050 ms the files are looked at again.
    // The caller took now before the locks, so another thread's look may be later; the negative
    // difference still counts as recent.
    if (now - hive.checkedAt >= kPlaceRecheck || !hive.counter)
        return false;
    const std::optional<std::uint64_t> generation = hive.counter->generation();
    // Outdated entries are only passed over here; queryValueOnce clears them when it reads again.
    if (!generation || *generation != hive.keptGeneration)
        return false;
    return hive.takeKept(key, type, data, status);
}

QString foldedPath(const QStringList &parts)
{
    // No part can hold a backslash, as splitPath cuts there, so two different lists never join to
    // the same text. Software and App give software\app; no parts give the root's empty path.
    return foldName(parts.join(QLatin1Char('\\')));
}

// Opening for any of these fails on a hive that can only be read.
constexpr std::uint32_t kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK;

long checkKeyPath(const QStringList &parts)
{
    // Exactly kMaxKeyDepth parts are still allowed. Only the paths that create takes are checked;
    // an overlong path given to open is simply not found.
    if (parts.size() > kMaxKeyDepth)
        return ERROR_INVALID_PARAMETER;
    for (const QString &part : parts)
        if (part.size() > kMaxKeyNameLength)
            return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

} // namespace

long checkKeyPath(const QString &path)
{
    // Checks the parts as create would see them, so surplus backslashes do not count towards the
    // depth.
    return checkKeyPath(splitPath(path));
}

QString hiveFile(HKEY root)
{
    const QString name = hiveFileName(root);
    // Only builds the path; the file need not exist and is not made.
    return name.isEmpty() ? QString() : registryFolder() + QLatin1Char('/') + name;
}

HKEY rootFromName(const QString &name)
{
    // Upper case first, so the short and long names are accepted in any mix of cases.
    const QString n = name.toUpper();
    if (n == QLatin1String("HKCR") || n == QLatin1String("HKEY_CLASSES_ROOT"))
        return HKEY_CLASSES_ROOT;
    if (n == QLatin1String("HKCU") || n == QLatin1String("HKEY_CURRENT_USER"))
        return HKEY_CURRENT_USER;
    if (n == QLatin1String("HKLM") || n == QLatin1String("HKEY_LOCAL_MACHINE"))
        return HKEY_LOCAL_MACHINE;
    // Zero tells the caller that the name is no known root.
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

QByteArray szData(const QString &text)
{
    QByteArray data = text.toUtf8();
    // The end marker is stored with the text, so a reader's size for "abc" is 4.
    data.append('\0');
    return data;
}

QByteArray dwordData(std::int32_t value)
{
    // Shifting the unsigned form gives the same bytes for negative numbers on any machine: -2 is
    // stored as fe ff ff ff, and 1 as 01 00 00 00.
    const auto u = static_cast<std::uint32_t>(value);
    QByteArray data(4, '\0');
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((u >> (8 * i)) & 0xff);
    return data;
}

Key::Key() = default;
Key::~Key() = default;
Key::Key(Key &&) noexcept = default;
Key &Key::operator=(Key &&) noexcept = default;

bool Key::isOpen() const
{
    // The hive alone decides: a key that was moved from gives up its pointer and so counts as
    // closed.
    return m_hive != nullptr;
}

void Key::close()
{
    m_sizedValue.reset();
    // Gives up this key's share only. The connection normally stays open, because the cache holds
    // a share of its own.
    m_hive.reset();
    m_id = -1;
    m_access = 0;
}

long Key::open(HKEY root, const QString &path, std::uint32_t access, Key &out)
{
    // Any failure below leaves out closed, whatever it was before.
    out.close();
    std::shared_ptr<Hive> hive;
    long status = hiveFor(root, hive);
    if (status != ERROR_SUCCESS)
        return status;
    if (hive->readOnly() && (access & kWriteAccess) != 0)
        return ERROR_ACCESS_DENIED;
    // The mutex is part of the Hive. After the move below, out keeps that Hive alive until this
    // lock has been released.
    std::lock_guard lock(hive->mutex);
    int rc = SQLITE_OK;
    const std::int64_t id = hive->lookup(foldedPath(splitPath(path)), &rc);
    // The two negative answers differ: -1 is a plain absence, anything else is an error whose
    // cause is in rc.
    if (id == -1)
        return ERROR_FILE_NOT_FOUND;
    if (id < 0)
        return statusFor(rc, ERROR_CANTOPEN);
    out.m_hive = std::move(hive);
    out.m_id = id;
    out.m_access = access;
    return ERROR_SUCCESS;
}

long Key::create(HKEY root, const QString &path, std::uint32_t access, Key &out)
{
    out.close();
    const QStringList parts = splitPath(path);
    // Comes before hiveFor, so a refused path does not bring a new database into being.
    long status = checkKeyPath(parts);
    if (status != ERROR_SUCCESS)
        return status;
    std::shared_ptr<Hive> hive;
    status = hiveFor(root, hive);
    if (status != ERROR_SUCCESS)
        return status;
    if (hive->readOnly())
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(hive->mutex);
    std::int64_t id = 0;
    status = hive->writeTransaction([&]() -> long {
        QStringList prefix;
        // Begins at the root's id, which is also the result for an empty path.
        id = 0;
        for (const QString &part : parts) {
            prefix << part;
            // The folded path of all parts so far, not of the last one alone, as keys are unique
            // by their full path.
            const QString folded = foldedPath(prefix);
            int rc = SQLITE_OK;
            std::int64_t child = hive->lookup(folded, &rc);
            if (child == -2)
                return statusFor(rc, ERROR_CANTWRITE);
            if (child == -1) {
                Use ins(hive->insertKey);
                ins.bind(1, id);
                ins.bind(2, part.toUtf8());
                ins.bind(3, folded.toUtf8());
                rc = ins.step();
                if (rc != SQLITE_DONE)
                    return statusFor(rc, ERROR_CANTWRITE);
                // The id column is the rowid, so this is the new key's id and the parent of the
                // next part.
                child = sqlite3_last_insert_rowid(hive->m_db);
            }
            id = child;
        }
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS)
        return status;
    // out is filled only once the commit has succeeded, so its id never names a key that was
    // rolled back.
    out.m_hive = std::move(hive);
    out.m_id = id;
    out.m_access = access;
    return ERROR_SUCCESS;
}

namespace {

// The folded UTF-8 forms of a path and a value name as bound in a query. A program reads
// the same few values over and over (once per message); the last few are kept.
struct FoldedQuery {
    QString path, name;
    QByteArray foldedPath, foldedName;
    std::string keptKey; // both, for the kept reads
};

// Keeps the last eight pairs in a ring for each thread, so no lock is needed; a ninth pair
// overwrites the oldest. The reference returned stays good until later misses of this thread come
// round to its slot.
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
    // The zero byte separates the two: without it, path a with name bc and path ab with name c
    // would both be filed under abc.
    q.keptKey += '\0';
    q.keptKey += q.foldedName.toStdString();
    return q;
}

} // namespace

// Tries memory first, then the cached connection, then the database. type and data must not be
// null, as they are written without a check; when the value is not found they stay as they were.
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
    // A true answer empties what was kept, before any of it can be used below.
    if (hive->counter && hive->counter->recheck())
        hive->kept.clear();
    // now was taken before the look, so the files are never trusted for longer than the recheck
    // time allows.
    hive->checkedAt = now;
    // Loaded before the database is read: a write committed after this load raises the
    // counter past the generation the value is filed under.
    const std::optional<std::uint64_t> generation
        = hive->counter ? hive->counter->generation() : std::optional<std::uint64_t>();
    const bool keep = generation.has_value();
    if (keep) {
        if (*generation != hive->keptGeneration) {
            // The counter has moved since these values were read, and it does not say which of
            // them changed, so all of them go.
            hive->kept.clear();
            hive->keptGeneration = *generation;
        }
        // A second try: the first may have failed only because the last look at the files was too
        // old, and then the kept value is still good.
        if (hive->takeKept(folded.keptKey, type, data, &status))
            return status;
    }
    Use q(hive->getKeyValue);
    // Binding without a copy works because folded lives in this thread's ring, and nothing changes
    // that entry before q ends.
    q.bindUnchanged(1, folded.foldedPath);
    q.bindUnchanged(2, folded.foldedName);
    const int rc = q.step();
    if (rc == SQLITE_DONE) {
        // Absence is worth keeping too: a program that asks for an unset value over and over is
        // spared the query.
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

long Key::queryValue(const QString &name, long *type, QByteArray *data, std::uint32_t *size) const
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    long storedType = REG_NONE;
    QByteArray stored;
    const QString folded = foldName(name);
    // Asking the size with a null data pointer keeps the answer; the following call for the same
    // folded name takes it without locking or reading.
    if (data && m_sizedValue && m_sizedValue->name == folded) {
        // The data of the value whose size was just asked: the same read, so both
        // answers belong together even when another program writes in between.
        storedType = m_sizedValue->type;
        stored = m_sizedValue->data;
    } else {
        std::lock_guard lock(m_hive->mutex);
        Use q(m_hive->getValue);
        q.bind(1, m_id);
        q.bind(2, folded.toUtf8());
        const int rc = q.step();
        // exists uses another statement, so it can run while q is still open.
        if (rc == SQLITE_DONE)
            return m_hive->exists(m_id) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        if (rc != SQLITE_ROW)
            return statusFor(rc, ERROR_CANTREAD);
        storedType = static_cast<long>(q.columnInt(0));
        stored = q.columnBlob(1);
    }
    // Used up by any read that gets this far, so a third call sees what is in the database by
    // then.
    m_sizedValue.reset();
    if (!data)
        m_sizedValue = ValueInfo{folded, storedType, stored};
    if (type)
        *type = storedType;
    const auto storedSize = static_cast<std::uint32_t>(stored.size());
    if (data) {
        // Type and needed size are reported even when the data does not fit: with room for 2 bytes
        // and 6 stored, *size becomes 6 and *data is not touched.
        if (!size || *size < storedSize) {
            if (size)
                *size = storedSize;
            return ERROR_MORE_DATA;
        }
        *data = stored;
    }
    if (size)
        *size = storedSize;
    return ERROR_SUCCESS;
}

long Key::setValue(const QString &name, long type, const QByteArray &data)
{
    // Forgets the kept size answer even if the write is then refused, so later data never predates
    // this call.
    m_sizedValue.reset();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    const int rc = m_hive->putValueRow(m_id, name, type, data);
    if (rc != SQLITE_DONE)
        return statusFor(rc, ERROR_CANTWRITE);
    // Comes after the step, which commits by itself here. It is raised even if the key turns out
    // to be gone, which only makes readers look again.
    m_hive->raiseCounter();
    if (sqlite3_changes(m_hive->m_db) == 0)
        return ERROR_KEY_DELETED;
    return ERROR_SUCCESS;
}

long Key::deleteValue(const QString &name)
{
    m_sizedValue.reset();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    const int rc = m_hive->deleteValueRow(m_id, name);
    if (rc != SQLITE_DONE)
        return statusFor(rc, ERROR_CANTWRITE);
    m_hive->raiseCounter();
    // sqlite3_changes speaks of the latest write on this connection; the lock still held makes
    // sure that it is this delete.
    return sqlite3_changes(m_hive->m_db) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

long Key::replaceValues(const QStringList &deleteNames, const std::vector<ValueInfo> &writes)
{
    m_sizedValue.reset();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    Hive &hive = *m_hive;
    return hive.writeTransaction([&]() -> long {
        // Inside the transaction, so the key cannot vanish between this check and the writes.
        // Without it, a deleted key would give success with nothing stored.
        if (!hive.exists(m_id))
            return ERROR_KEY_DELETED;
        for (const QString &name : deleteNames)
            if (const int rc = hive.deleteValueRow(m_id, name); rc != SQLITE_DONE)
                return statusFor(rc, ERROR_CANTWRITE);
        // After the deletes, so that a name given in both lists is kept with its new data.
        for (const ValueInfo &v : writes)
            if (const int rc = hive.putValueRow(m_id, v.name, v.type, v.data); rc != SQLITE_DONE)
                return statusFor(rc, ERROR_CANTWRITE);
        return ERROR_SUCCESS;
    });
}

long Key::subKeyNames(QStringList &names) const
{
    names.clear();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_ENUMERATE_SUB_KEYS) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    Use q(m_hive->childKeys);
    q.bind(1, m_id);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        names << q.columnText(0);
    // SQLITE_DONE is the one normal end; after any other code the list holds just the names read
    // so far.
    return rc == SQLITE_DONE ? ERROR_SUCCESS : statusFor(rc, ERROR_CANTREAD);
}

long Key::values(std::vector<ValueInfo> &values) const
{
    // Cleared before the checks, so a refused call leaves no values of an earlier one in the
    // caller's list.
    values.clear();
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    if ((m_access & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    Use q(m_hive->keyValues);
    q.bind(1, m_id);
    int rc;
    while ((rc = q.step()) == SQLITE_ROW)
        values.push_back({q.columnText(0), static_cast<long>(q.columnInt(1)), q.columnBlob(2)});
    return rc == SQLITE_DONE ? ERROR_SUCCESS : statusFor(rc, ERROR_CANTREAD);
}

long Key::deleteTree(const QString &subPath)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    // Deleting a tree asks for the full set of rights in KEY_ALL; a key opened with part of them
    // is refused.
    if ((m_access & KEY_ALL) != KEY_ALL)
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(m_hive->mutex);
    Hive &hive = *m_hive;
    // The folded path of this key, then of the subkey.
    QString base;
    {
        sqlite3_stmt *s = nullptr;
        sqlite3_prepare_v2(hive.m_db, "SELECT fold FROM keys WHERE id = ?1", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, m_id);
        if (sqlite3_step(s) == SQLITE_ROW)
            base = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, 0)));
        else {
            sqlite3_finalize(s);
            return ERROR_KEY_DELETED;
        }
        sqlite3_finalize(s);
    }
    // The stored path of this key comes first, then the subkey's: software\app with Sub gives
    // software\app\sub. With an empty subPath the key itself is the target.
    QStringList parts = splitPath(base);
    parts << splitPath(subPath);
    if (parts.isEmpty())
        return ERROR_ACCESS_DENIED; // a hive's root stays
    const QString target = foldedPath(parts);
    return hive.writeTransaction([&]() -> long {
        int rc = SQLITE_OK;
        // Found inside the transaction, so the tree cannot be moved or removed by another writer
        // between this look-up and the deletes.
        const std::int64_t id = hive.lookup(target, &rc);
        if (id == -1)
            return ERROR_FILE_NOT_FOUND;
        if (id < 0)
            return statusFor(rc, ERROR_CANTWRITE);
        // Starts from the key and adds children until no more are found: for key 1 with child 2,
        // and 3 below that, sub holds 1, 2 and 3.
        const char *sql
            = "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
              " DELETE FROM %1 WHERE %2 IN (SELECT id FROM sub)";
        // Values go first, because the tree is found through the keys' parent links; with the keys
        // gone, the values below them could no longer be reached.
        for (const auto &[table, column] : {std::pair{"vals", "key"}, std::pair{"keys", "id"}}) {
            const QByteArray stmtText
                = QString::fromLatin1(sql).arg(QLatin1String(table), QLatin1String(column)).toUtf8();
            sqlite3_stmt *s = nullptr;
            rc = sqlite3_prepare_v2(hive.m_db, stmtText.constData(), -1, &s, nullptr);
            if (rc == SQLITE_OK) {
                sqlite3_bind_int64(s, 1, id);
                rc = sqlite3_step(s);
            }
            sqlite3_finalize(s);
            if (rc != SQLITE_DONE)
                return statusFor(rc, ERROR_CANTWRITE);
        }
        return ERROR_SUCCESS;
    });
}

long Transaction::queryValue(const QString &path, const QString &name, long *type, QByteArray *data)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    // The mutex is already held by transact, and locking it again here would block for ever.
    // Uncommitted writes of this transaction are visible to the query.
    Use q(m_hive->getKeyValue);
    q.bind(1, foldedPath(splitPath(path)).toUtf8());
    q.bind(2, foldName(name).toUtf8());
    const int rc = q.step();
    // A missing key and a missing value look the same here, as the join gives no row for either.
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return statusFor(rc, ERROR_CANTREAD);
    if (type)
        *type = static_cast<long>(q.columnInt(0));
    if (data)
        *data = q.columnBlob(1);
    return ERROR_SUCCESS;
}

long Transaction::setValue(const QString &path, const QString &name, long type, const QByteArray &data)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    int rc = SQLITE_OK;
    // A look-up on the transaction's own connection, so a key made earlier in the same transaction
    // is found.
    const std::int64_t id = m_hive->lookup(foldedPath(splitPath(path)), &rc);
    if (id == -1)
        return ERROR_FILE_NOT_FOUND;
    if (id < 0)
        return statusFor(rc, ERROR_CANTWRITE);
    rc = m_hive->putValueRow(id, name, type, data);
    if (rc != SQLITE_DONE)
        return statusFor(rc, ERROR_CANTWRITE);
    // Only notes that there is something to announce; the counter itself is raised by transact
    // after the commit.
    m_wrote = true;
    return ERROR_SUCCESS;
}

long Transaction::deleteValue(const QString &path, const QString &name)
{
    if (!m_hive)
        return ERROR_INVALID_HANDLE;
    int rc = SQLITE_OK;
    const std::int64_t id = m_hive->lookup(foldedPath(splitPath(path)), &rc);
    if (id == -1)
        return ERROR_FILE_NOT_FOUND;
    if (id < 0)
        return statusFor(rc, ERROR_CANTWRITE);
    rc = m_hive->deleteValueRow(id, name);
    if (rc != SQLITE_DONE)
        return statusFor(rc, ERROR_CANTWRITE);
    // Returns before m_wrote is set, so a delete that found nothing does not by itself make other
    // readers drop their kept values.
    if (sqlite3_changes(m_hive->m_db) == 0)
        return ERROR_FILE_NOT_FOUND;
    m_wrote = true;
    return ERROR_SUCCESS;
}

long transact(HKEY root, const std::function<long(Transaction &)> &fn)
{
    // Refused at once, before hiveFor or any lock, since a std::mutex cannot be locked twice by
    // the same thread.
    if (inTransaction)
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<Hive> hive;
    const long status = hiveFor(root, hive);
    if (status != ERROR_SUCCESS)
        return status;
    if (hive->readOnly())
        return ERROR_ACCESS_DENIED;
    std::lock_guard lock(hive->mutex);
    int rc = sqlite3_exec(hive->m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return statusFor(rc, ERROR_CANTWRITE);
    Transaction t(*hive);
    // Clears the thread's flag however the function is left, and takes the hive from t so that its
    // methods answer ERROR_INVALID_HANDLE from then on.
    struct Ending {
        Transaction &t;
        ~Ending()
        {
            t.m_hive = nullptr;
            inTransaction = false;
        }
    } ending{t};
    // Set only once ending exists, so no way out can leave the flag standing and shut this thread
    // out of the registry.
    inTransaction = true;
    long result = ERROR_SUCCESS;
    try {
        result = fn(t);
    } catch (...) {
        // Undone before the exception goes on, so the shared connection is not left inside a
        // transaction.
        sqlite3_exec(hive->m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    // Any other status from fn undoes all its writes and reaches the caller unchanged; fn can use
    // that to call the transaction off.
    if (result != ERROR_SUCCESS) {
        sqlite3_exec(hive->m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return result;
    }
    rc = sqlite3_exec(hive->m_db, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_exec(hive->m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return statusFor(rc, ERROR_CANTWRITE);
    }
    // A transaction that only read leaves the counter alone, so kept values stay usable.
    if (t.m_wrote)
        hive->raiseCounter();
    return ERROR_SUCCESS;
}

} // namespace pw::reg
