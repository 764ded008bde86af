// The hive: one root's SQLite database, its prepared statements and the values kept from
// earlier reads, shared by the key interface and the kept reads. Private to the registry.
#pragma once

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryCounter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace pw::reg {

using Clock = std::chrono::steady_clock;

// Set while this thread runs a transaction: any other use of the registry from inside
// it would wait for the transaction's own lock, for ever.
extern thread_local bool inTransaction;

// Bounded: a stuck writer never hangs a reader forever.
extern std::atomic<int> busyTimeoutMs;

// The file name of a root's hive in the registry folder; "" for an unknown root.
QString hiveFileName(HKEY root);

inline QString foldName(const QString &name)
{
    return name.toCaseFolded();
}

inline QStringList splitPath(const QString &path)
{
    return path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

inline QString foldedPath(const QStringList &parts)
{
    return foldName(parts.join(QLatin1Char('\\')));
}

// A prepared statement that is reset whenever a use of it ends.
class Statement {
public:
    Statement() = default;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }

    bool prepare(sqlite3 *db, const char *sql)
    {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) == SQLITE_OK;
    }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

class Use {
public:
    explicit Use(const Statement &s) : m_stmt(s.get()) { }
    ~Use()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Use(const Use &) = delete;
    Use &operator=(const Use &) = delete;

    int bind(int i, std::int64_t v) { return sqlite3_bind_int64(m_stmt, i, v); }
    void bind(int i, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_stmt, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
    // Binds without a copy: the bytes must stay as they are until this use ends.
    void bindUnchanged(int i, const QByteArray &utf8)
    {
        sqlite3_bind_text(m_stmt, i, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_STATIC);
    }
    void bindBlob(int i, const QByteArray &data)
    {
        sqlite3_bind_blob(
            m_stmt, i, data.isEmpty() ? "" : data.constData(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_stmt); }
    std::int64_t columnInt(int i) const { return sqlite3_column_int64(m_stmt, i); }
    QByteArray columnBlob(int i) const
    {
        const void *p = sqlite3_column_blob(m_stmt, i);
        const int n = sqlite3_column_bytes(m_stmt, i);
        return p ? QByteArray(static_cast<const char *>(p), n) : QByteArray();
    }
    QString columnText(int i) const
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, i));
    }

private:
    sqlite3_stmt *m_stmt;
};

// The Win32 status of an SQLite result code; fallback for the codes without one of
// their own.
long statusFor(int rc, long fallback);

class Hive {
public:
    // close_v2 lets the statements (members, finalized after this body) go last.
    ~Hive() { sqlite3_close_v2(m_db); }

    long openFile(const QString &file)
    {
        const QByteArray native = QFile::encodeName(file);
        // Create the file ourselves so that it (and SQLite's side files) get mode 0600.
        int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
        m_dev = st.st_dev;
        m_ino = st.st_ino;
        ::close(fd);

        const int mode = m_readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        if (sqlite3_open_v2(native.constData(), &m_db, mode | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            return ERROR_CANTOPEN;
        sqlite3_busy_timeout(m_db, busyTimeoutMs.load());
        counter = std::make_unique<ChangeCounter>(native, !m_readOnly);
        checkedAt = Clock::now();
        if (m_readOnly) {
            // No schema can be made here: a file without one is no hive we can read.
            int rc = SQLITE_OK;
            const int version = schemaVersion(&rc);
            if (version < 0)
                return statusFor(rc, ERROR_CANTOPEN);
            if (version != 1)
                return ERROR_ACCESS_DENIED;
        } else {
            sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            // WAL with NORMAL sync: each commit is atomic and survives a crash of the program.
            sqlite3_exec(m_db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
            const long schema = ensureSchema();
            if (schema != ERROR_SUCCESS)
                return schema;
        }
        if (!prepareAll())
            return ERROR_BADDB;
        return ERROR_SUCCESS;
    }

    bool readOnly() const { return m_readOnly; }

    bool sameFile(const QByteArray &native) const
    {
        struct stat st { };
        if (::stat(native.constData(), &st) != 0)
            return false;
        return st.st_dev == m_dev && st.st_ino == m_ino;
    }

    std::mutex mutex;
    sqlite3 *m_db = nullptr;

    // Values read through queryValueOnce, kept while the counter stays at the generation
    // they were read at: by folded path and name, the status and, when found, the value.
    struct Kept {
        long status = ERROR_SUCCESS;
        long type = REG_NONE;
        QByteArray data;
    };
    std::unique_ptr<ChangeCounter> counter;
    Clock::time_point checkedAt; // when the files were last found in place
    std::uint64_t keptGeneration = 0;
    std::unordered_map<std::string, Kept> kept;

    // A kept read: its status and, when the value was found, its type and data.
    bool takeKept(const std::string &key, long *type, QByteArray *data, long *status) const
    {
        const auto it = kept.find(key);
        if (it == kept.end())
            return false;
        *status = it->second.status;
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
    Statement findKey, insertKey, getValue, putValue, delValue, keyExists, childKeys, keyValues, getKeyValue;
    // Deleting a tree: the folded path of a key, then the values and keys below one.
    Statement keyFold, deleteTreeValues, deleteTreeKeys;

    // Runs fn inside BEGIN IMMEDIATE .. COMMIT; rolls back when fn fails.
    template <typename Fn> long writeTransaction(Fn fn)
    {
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
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return statusFor(rc, ERROR_CANTWRITE);
        }
        raiseCounter();
        return ERROR_SUCCESS;
    }

    // The id of the key with this folded full path, -1 when missing, -2 on a failure.
    std::int64_t lookup(const QString &foldedPath, int *rcOut = nullptr)
    {
        Use q(findKey);
        q.bind(1, foldedPath.toUtf8());
        const int rc = q.step();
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
        Use q(putValue);
        q.bind(1, id);
        q.bind(2, foldName(name).toUtf8());
        q.bind(3, name.toUtf8());
        q.bind(4, static_cast<std::int64_t>(type));
        q.bindBlob(5, data);
        return q.step();
    }
    int deleteValueRow(std::int64_t id, const QString &name)
    {
        Use q(delValue);
        q.bind(1, id);
        q.bind(2, foldName(name).toUtf8());
        return q.step();
    }

private:
    long ensureSchema()
    {
        if (schemaVersion() == 1)
            return ERROR_SUCCESS;
        return writeTransaction([this]() -> long {
            if (schemaVersion() == 1)
                return ERROR_SUCCESS;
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
            && keyValues.prepare(m_db, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY fold")
            && keyFold.prepare(m_db, "SELECT fold FROM keys WHERE id = ?1")
            && deleteTreeValues.prepare(m_db,
                "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
                " DELETE FROM vals WHERE key IN (SELECT id FROM sub)")
            && deleteTreeKeys.prepare(m_db,
                "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id)"
                " DELETE FROM keys WHERE id IN (SELECT id FROM sub)");
    }

    dev_t m_dev = 0;
    ino_t m_ino = 0;
    bool m_readOnly = false;
};

// The open hives of this process, by file.
struct HiveCache {
    std::mutex mutex;
    std::map<QString, std::shared_ptr<Hive>> hives;
};

HiveCache &hiveCache();

// The folder and file of a hive, worked out again only when the variables that place the
// registry change.
struct HivePlace {
    QString folder, file;
    QByteArray native;
};

const HivePlace &hivePlace(HKEY root);

// The open hive of a root, opened (and the registry folder made) when it is not open yet
// or its file was replaced.
long hiveFor(HKEY root, std::shared_ptr<Hive> &out);

} // namespace pw::reg
