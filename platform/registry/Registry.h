// The registry: three hives, each an SQLite database in the registry folder. Keys and
// value names compare without regard to letter case; values keep their type code and
// raw data bytes (REG_SZ: the text's bytes and a NUL; REG_DWORD: four bytes, little
// end first). Every operation is one short transaction and returns a Win32 status.
#pragma once

#include "platform/core/RegistryFolder.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pw::reg {

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

inline constexpr long REG_NONE = 0;
inline constexpr long REG_SZ = 1;
inline constexpr long REG_EXPAND_SZ = 2;
inline constexpr long REG_BINARY = 3;
inline constexpr long REG_DWORD = 4;
inline constexpr long REG_MULTI_SZ = 7;

inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_NOTIFY = 0x0010;
inline constexpr std::uint32_t KEY_CREATE_LINK = 0x0020;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_ALL = 0x3F;

// Win32 status codes returned by the operations.
inline constexpr long ERROR_SUCCESS = 0;
inline constexpr long ERROR_FILE_NOT_FOUND = 2;
inline constexpr long ERROR_ACCESS_DENIED = 5;
inline constexpr long ERROR_INVALID_HANDLE = 6;
inline constexpr long ERROR_INVALID_PARAMETER = 87;
inline constexpr long ERROR_DISK_FULL = 112;
// Another process kept the hive busy beyond the busy timeout.
inline constexpr long ERROR_BUSY = 170;
inline constexpr long ERROR_MORE_DATA = 234;
inline constexpr long ERROR_NO_MORE_ITEMS = 259;
inline constexpr long ERROR_BADDB = 1009;
inline constexpr long ERROR_BADKEY = 1010;
inline constexpr long ERROR_CANTOPEN = 1011;
inline constexpr long ERROR_CANTREAD = 1012;
inline constexpr long ERROR_CANTWRITE = 1013;
inline constexpr long ERROR_REGISTRY_IO_FAILED = 1016;
inline constexpr long ERROR_KEY_DELETED = 1018;

// The registry's own limits: a key name (one component of a path) holds at most 255
// characters, and a key lies at most 512 levels below its root.
inline constexpr int kMaxKeyNameLength = 255;
inline constexpr int kMaxKeyDepth = 512;

// How long an operation waits for another program's write to end before it fails.
inline constexpr std::chrono::milliseconds kBusyTimeout{10000};
// Changes that wait for every hive of this process; tests shorten it.
void setBusyTimeout(std::chrono::milliseconds wait);

// ERROR_INVALID_PARAMETER when a key path is beyond those limits, else ERROR_SUCCESS.
long checkKeyPath(const QString &path);

// The file that holds a root's hive; "" for an unknown root.
QString hiveFile(HKEY root);

// The root for a name such as "HKCU" or "HKEY_CURRENT_USER" (any case); 0 when unknown.
HKEY rootFromName(const QString &name);
QString rootLongName(HKEY root);

struct ValueInfo {
    QString name;
    long type = REG_NONE;
    QByteArray data;
};

class Hive;

// An open key. Closing happens when the object goes away (or on close()).
class Key {
public:
    Key();
    ~Key();
    Key(Key &&) noexcept;
    Key &operator=(Key &&) noexcept;
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    // Opens an existing key; ERROR_FILE_NOT_FOUND when it is missing. A hive that may be
    // read but not written is opened for reading: asking it for write access, or
    // creating a key there, gives ERROR_ACCESS_DENIED.
    static long open(HKEY root, const QString &path, std::uint32_t access, Key &out);
    // Opens a key, creating it and every missing parent.
    static long create(HKEY root, const QString &path, std::uint32_t access, Key &out);

    bool isOpen() const;
    void close();

    // With data == nullptr: gives the type and the size of the data only. Otherwise
    // reads the data when it fits in *size bytes, else ERROR_MORE_DATA and the size.
    long queryValue(const QString &name, long *type, QByteArray *data, std::uint32_t *size) const;
    long setValue(const QString &name, long type, const QByteArray &data);
    long deleteValue(const QString &name);

    // Deletes the named values (missing ones are skipped), then sets the given ones, all
    // in one transaction: a long list is written at once, or not at all.
    long replaceValues(const QStringList &deleteNames, const std::vector<ValueInfo> &writes);

    long subKeyNames(QStringList &names) const;
    long values(std::vector<ValueInfo> &values) const;
    // Deletes the subkey path (relative to this key) with everything below it.
    long deleteTree(const QString &subPath);

private:
    std::shared_ptr<Hive> m_hive;
    std::int64_t m_id = -1;
    std::uint32_t m_access = 0;
    // The value a size-only query read, for the data query that follows it.
    mutable std::optional<ValueInfo> m_sizedValue;
};

// The reads and writes of one transaction over the keys of one hive (transact below).
// Key paths are relative to the hive's root. Everything it reads shows the hive as it
// stands inside the transaction, its own writes included; no other process writes the
// hive until the transaction ends. Valid only while the function given to transact
// runs.
class Transaction {
public:
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // The type and data of a value; ERROR_FILE_NOT_FOUND when the key or value is
    // missing.
    long queryValue(const QString &path, const QString &name, long *type, QByteArray *data);
    // Sets a value under an existing key; a missing key is not created
    // (ERROR_FILE_NOT_FOUND).
    long setValue(const QString &path, const QString &name, long type, const QByteArray &data);
    // Deletes a value; ERROR_FILE_NOT_FOUND when the key or value is missing.
    long deleteValue(const QString &path, const QString &name);
    // The names of the values under a key, of every type; ERROR_FILE_NOT_FOUND when the
    // key is missing.
    long valueNames(const QString &path, QStringList &names);
    // Creates the key and every missing parent (an existing key is left as it is).
    long createKey(const QString &path);
    // Deletes the key with everything below it; ERROR_FILE_NOT_FOUND when it is missing.
    long deleteTree(const QString &path);

private:
    friend long transact(HKEY root, const std::function<long(Transaction &)> &fn);
    explicit Transaction(Hive &hive) : m_hive(&hive) { }
    Hive *m_hive; // null once the transaction has ended
    bool m_wrote = false;
};

// Runs fn inside one write transaction of the root's hive and returns its status. When
// fn returns ERROR_SUCCESS what it wrote is committed (and the hive's change counter
// raised, as by every write); any other status, or an exception (passed on), rolls
// everything back. A hive another process keeps busy beyond the busy timeout refuses
// the transaction before fn runs: ERROR_BUSY, nothing changed. fn must use the
// registry only through its Transaction: from inside it, a transaction, a key opened
// or created, or a one-step read gives ERROR_INVALID_PARAMETER (they would wait for the
// transaction's own lock). Keep fn short: every other writer of the hive waits for it.
long transact(HKEY root, const std::function<long(Transaction &)> &fn);

// Opens the key, reads one value (its type and data) and closes the key, in one read:
// ERROR_FILE_NOT_FOUND when the key or the value is missing. What it read is kept and
// given again without a look at the database while the hive's change counter shows no
// write by any process since (RegistryCounter.h).
long queryValueOnce(HKEY root, const QString &path, const QString &name, long *type, QByteArray *data);

// Text of a REG_SZ value as stored: the bytes of the text and one NUL.
QByteArray szData(const QString &text);
// Four bytes, least significant first.
QByteArray dwordData(std::int32_t value);

} // namespace pw::reg
