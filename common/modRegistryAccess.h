// The thin registry layer every program reads and writes its settings through. Each
// operation opens a key, does one thing and closes it again; nothing is cached here (a
// read that repeats is answered by the registry below from what it kept, only while no
// process has written the hive since).
#pragma once

#include "common/RegValue.h"
#include "platform/registry/Registry.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

namespace modRegistryAccess {

using pw::reg::HKEY;
using pw::reg::HKEY_CLASSES_ROOT;
using pw::reg::HKEY_CURRENT_USER;
using pw::reg::HKEY_LOCAL_MACHINE;
using pw::reg::REG_DWORD;
using pw::reg::REG_SZ;

// A value handed to a write: a text, a whole or fractional number, or a flag.
class RegData {
public:
    RegData(const QString &t) : m_value(t) { }
    RegData(const char *t) : m_value(QString::fromUtf8(t)) { }
    RegData(int i) : m_value(static_cast<long long>(i)) { }
    RegData(long i) : m_value(static_cast<long long>(i)) { }
    RegData(long long i) : m_value(i) { }
    RegData(double d) : m_value(d) { }
    RegData(bool b) : m_value(b) { }

    // As text: a number in decimal, a flag as "True" or "False".
    QString asText() const;
    // As a signed 32-bit integer; raises type mismatch or overflow.
    std::int32_t asDword() const;

private:
    std::variant<QString, long long, double, bool> m_value;
};

long lRegWriteValue(pw::reg::Key &hKey, const QString &strValueName, long lType, const RegData &vValue);
long lRegReadValue(const pw::reg::Key &hKey, const QString &strValueName, RegValue &vValue);
void vRegCreateKey(HKEY hRoot, const QString &strKey);
void vRegSetKeyValue(HKEY hRoot, const QString &strKey, const QString &strValueName, const RegData &vValue, long lType);
// vRegSetKeyValue that says how it went: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND for a
// missing key (the write is lost, as there), or the status of the refused open or write.
long lRegSetKeyValue(HKEY hRoot, const QString &strKey, const QString &strValueName, const RegData &vValue, long lType);
RegValue vntRegQueryValue(HKEY hRoot, const QString &strKey, const QString &strValueName);
void vRegDeleteValue(HKEY hRoot, const QString &strKey, const QString &strValueName);

// Deletes the named values under the key, then writes the texts as REG_SZ, in one
// transaction. Like the single writes it creates no key: under a missing key nothing
// happens.
void vRegReplaceValues(HKEY hRoot, const QString &strKey, const QStringList &astrDelete,
    const std::vector<std::pair<QString, QString>> &texts);

// The reads and writes of one registry transaction over the keys of one hive
// (lRegTransaction). Reads give what vntRegQueryValue gives, as the hive stands inside
// the transaction; writes are REG_SZ texts and, like the single writes, create no key.
class RegTransaction {
public:
    explicit RegTransaction(pw::reg::Transaction &t) : m_t(t) { }

    // ERROR_SUCCESS with the value, or empty when the key or value is missing (or of a
    // type not handled); the status of a read that failed.
    long lQueryValue(const QString &strKey, const QString &strValueName, RegValue &vValue);
    long lSetText(const QString &strKey, const QString &strValueName, const QString &strText);
    // A value (or key) that is not there is gone already: ERROR_SUCCESS.
    long lDeleteValue(const QString &strKey, const QString &strValueName);
    // The names of the values under the key, of every type; none under a missing key.
    long lValueNames(const QString &strKey, QStringList &astrNames);

private:
    pw::reg::Transaction &m_t;
};

// Runs fn in one write transaction of the hive (pw::reg::transact): what it reads no
// other program changes before it ends, and its writes are committed together when it
// returns ERROR_SUCCESS, else none. Gives fn's status, or the hive's when it refused the
// transaction (another writer busy beyond the wait) or its commit.
long lRegTransaction(HKEY hRoot, const std::function<long(RegTransaction &)> &fn);

// A hive that cannot be opened or read (damaged, unreadable) is not a missing value:
// the first such failure of a read is shown once per hive and program run, and kept.
// The status of that failure, 0 while every read of the hive could be done.
long lHiveFault(HKEY hRoot);

// Profile n's value name<n> under the per-user Profiles key, and under Flash.
RegValue vntProfileValue(const char *strName, long n);
RegValue vntFlashValue(const char *strName, long n);

} // namespace modRegistryAccess
