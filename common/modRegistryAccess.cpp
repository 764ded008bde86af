/*
 * Converts between the program's values and the registry's typed bytes, and opens a key for each
 * single operation. Writes pass a RegData through lRegWriteValue, which picks the byte form by the
 * requested type; reads come back through convertStored, which fills a RegValue. vntRegQueryValue
 * gives an empty value for whatever it cannot deliver and reports a hive that cannot be read
 * through a mutex-guarded record that lHiveFault also consults. Work that must succeed or fail as
 * a whole goes through lRegTransaction, whose RegTransaction wrapper turns "not found" into
 * success.
 */
#include "common/modRegistryAccess.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"

#include <cmath>
#include <limits>
#include <map>
#include <mutex>

namespace modRegistryAccess {

using namespace pw::reg;

QString RegData::asText() const
{
    if (const auto *t = std::get_if<QString>(&m_value))
        return *t;
    if (const auto *i = std::get_if<long long>(&m_value))
        return QString::number(*i);
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
    if (const auto *d = std::get_if<double>(&m_value))
        return QString::number(*d, 'g', 15);
    return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
}

std::int32_t RegData::asDword() const
{
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // A text is converted by RegValue's own rules, so what it raises for an unsuitable text passes
    // straight through to the writer's caller.
    if (const auto *t = std::get_if<QString>(&m_value))
        return RegValue::text(*t).toLong();
    if (const auto *i = std::get_if<long long>(&m_value)) {
        if (*i < lo || *i > hi)
            throw pw::RuntimeError::overflow();
        return static_cast<std::int32_t>(*i);
    }
    if (const auto *d = std::get_if<double>(&m_value)) {
        const double r = std::nearbyint(*d); // the default rounding mode: halves to even
        // NaN compares false with both limits, so it needs the isfinite test to be refused.
        // Rounding comes before the range check: 2.5 gives 2, 3.5 gives 4, and 2147483647.5 rounds
        // up to 2147483648 and overflows.
        if (!std::isfinite(r) || r < lo || r > hi)
            throw pw::RuntimeError::overflow();
        return static_cast<std::int32_t>(r);
    }
    // A true flag is -1, all 32 bits set, not 1.
    return std::get<bool>(m_value) ? -1 : 0;
}

// The requested type decides the stored form, not the kind of value held: the number 5 written as
// REG_SZ becomes the text "5". A conversion that fails raises before setValue is reached, so the
// old value stays.
long lRegWriteValue(Key &hKey, const QString &strValueName, long lType, const RegData &vValue)
{
    if (lType == REG_SZ)
        return hKey.setValue(strValueName, REG_SZ, szData(vValue.asText()));
    if (lType == REG_DWORD)
        return hKey.setValue(strValueName, REG_DWORD, dwordData(vValue.asDword()));
    // Any other type writes nothing and still counts as success.
    return ERROR_SUCCESS;
}

namespace {

// A value's type and data as the registry holds them, turned into a RegValue: the
// text without its terminating NUL, or the integer. -1 for a type not handled.
long convertStored(long type, const QByteArray &data, RegValue &vValue)
{
    if (type == REG_SZ) {
        // The last byte is the terminating NUL and is left off. Empty data has no such byte, and
        // the size would become -1, so vValue is left as the caller passed it.
        if (!data.isEmpty())
            vValue = RegValue::text(QString::fromUtf8(data.constData(), data.size() - 1));
        return ERROR_SUCCESS;
    }
    if (type == REG_DWORD) {
        if (data.size() < 4)
            return ERROR_CANTREAD;
        std::uint32_t u = 0;
        // The lowest byte is stored first, so the loop starts at the highest: 10 01 00 00 in
        // hexadecimal gives 0x110, which is 272. FF FF FF FF gives -1 through the signed cast.
        for (int i = 3; i >= 0; --i)
            u = (u << 8) | static_cast<unsigned char>(data[i]);
        vValue = RegValue::integer(static_cast<std::int32_t>(u));
        return ERROR_SUCCESS;
    }
    return -1;
}

// The first failing status of each hive. The mutex guards the map, and both the reporting and the
// asking side must take it.
struct HiveFaults {
    std::mutex mutex;
    std::map<HKEY, long> seen;
};

HiveFaults &hiveFaults()
{
    static HiveFaults faults; // what this run has said already
    return faults;
}

// Statuses a read gives for a key or value that simply is not there.
bool bIsMissing(long status)
{
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_KEY_DELETED || status == ERROR_INVALID_HANDLE;
}

void vNoteHiveFault(HKEY hRoot, long status)
{
    {
        HiveFaults &faults = hiveFaults();
        std::lock_guard lock(faults.mutex);
        // emplace leaves an existing entry alone, so the first status is kept and a later failure
        // of the same hive returns without a box.
        if (!faults.seen.emplace(hRoot, status).second)
            return;
    }
    // Shown outside the lock: a box's event loop may read the registry again.
    pw::MsgBox(QStringLiteral("The settings in %1 cannot be read: %2")
                   .arg(pw::reg::hiveFile(hRoot), Misc::strRegErrorText(status)),
        pw::vbOKOnly | pw::vbCritical);
}

} // namespace

long lHiveFault(HKEY hRoot)
{
    HiveFaults &faults = hiveFaults();
    std::lock_guard lock(faults.mutex);
    const auto it = faults.seen.find(hRoot);
    return it == faults.seen.end() ? 0 : it->second;
}

// Works on a key the caller has opened and gives the status back instead of showing a box. On most
// early returns vValue is not touched, so the caller should pass it in empty.
long lRegReadValue(const Key &hKey, const QString &strValueName, RegValue &vValue)
{
    // First the type and size only, then the data.
    long type = REG_NONE;
    std::uint32_t size = 0;
    long status = hKey.queryValue(strValueName, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return status;
    // Types that convertStored cannot handle are turned away before their data is fetched.
    if (type != REG_SZ && type != REG_DWORD)
        return -1;
    if (type == REG_SZ && size == 0)
        return ERROR_SUCCESS;
    QByteArray data;
    status = hKey.queryValue(strValueName, &type, &data, &size);
    if (status != ERROR_SUCCESS) {
        // A text whose data cannot be fetched empties vValue; for a number the caller's value
        // stays.
        if (type == REG_SZ)
            vValue = RegValue();
        return status;
    }
    return convertStored(type, data, vValue);
}

void vRegCreateKey(HKEY hRoot, const QString &strKey)
{
    // A key that is there is left alone: no write, so no wait on a hive another program
    // keeps busy and no change signal to every reader.
    Key key;
    // Any failure to open leads to the attempt to create, not just a missing key, and the status
    // of that attempt is not passed on.
    if (Key::open(hRoot, strKey, KEY_READ, key) != ERROR_SUCCESS)
        Key::create(hRoot, strKey, KEY_ALL, key);
}

void vRegSetKeyValue(HKEY hRoot, const QString &strKey, const QString &strValueName, const RegData &vValue, long lType)
{
    lRegSetKeyValue(hRoot, strKey, strValueName, vValue, lType);
}

long lRegSetKeyValue(HKEY hRoot, const QString &strKey, const QString &strValueName, const RegData &vValue, long lType)
{
    Key key;
    // A missing key is never created here: the write is simply lost.
    const long status = Key::open(hRoot, strKey, KEY_ALL, key);
    if (status != ERROR_SUCCESS)
        return status;
    return lRegWriteValue(key, strValueName, lType, vValue);
}

RegValue vntRegQueryValue(HKEY hRoot, const QString &strKey, const QString &strValueName)
{
    // Open, read and close in one step: what the two-step read gives, in one query.
    RegValue value;
    long type = REG_NONE;
    QByteArray data;
    const long status = pw::reg::queryValueOnce(hRoot, strKey, strValueName, &type, &data);
    // The status of the conversion is not looked at: an unhandled type or a number shorter than
    // four bytes leaves the value empty, just as a missing value does, and shows no box.
    if (status == ERROR_SUCCESS)
        convertStored(type, data, value);
    else if (!bIsMissing(status))
        vNoteHiveFault(hRoot, status);
    return value;
}

void vRegDeleteValue(HKEY hRoot, const QString &strKey, const QString &strValueName)
{
    Key key;
    if (Key::open(hRoot, strKey, KEY_ALL, key) != ERROR_SUCCESS)
        return;
    key.deleteValue(strValueName);
}

void vRegReplaceValues(HKEY hRoot, const QString &strKey, const QStringList &astrDelete,
    const std::vector<std::pair<QString, QString>> &texts)
{
    Key key;
    if (Key::open(hRoot, strKey, KEY_ALL, key) != ERROR_SUCCESS)
        return;
    // The texts are turned into bytes before replaceValues is called, so the deletes and writes go
    // to the registry in one call.
    std::vector<ValueInfo> writes;
    writes.reserve(texts.size());
    for (const auto &[name, text] : texts)
        writes.push_back({name, REG_SZ, szData(text)});
    key.replaceValues(astrDelete, writes);
}

long RegTransaction::lQueryValue(const QString &strKey, const QString &strValueName, RegValue &vValue)
{
    // Emptied first, so that the paths that report success without data cannot leave an earlier
    // result in vValue.
    vValue = RegValue();
    long type = REG_NONE;
    QByteArray data;
    const long status = m_t.queryValue(strKey, strValueName, &type, &data);
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    const long converted = convertStored(type, data, vValue);
    // Only the unhandled type is turned into success; a number that is too short still comes back
    // as ERROR_CANTREAD.
    return converted == -1 ? ERROR_SUCCESS : converted;
}

long RegTransaction::lSetText(const QString &strKey, const QString &strValueName, const QString &strText)
{
    return m_t.setValue(strKey, strValueName, REG_SZ, szData(strText));
}

long RegTransaction::lDeleteValue(const QString &strKey, const QString &strValueName)
{
    const long status = m_t.deleteValue(strKey, strValueName);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

long RegTransaction::lValueNames(const QString &strKey, QStringList &astrNames)
{
    const long status = m_t.valueNames(strKey, astrNames);
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

// The wrapper lives on the stack and holds a reference to the transaction, so fn must not keep it
// after returning. The status fn returns is handed on unchanged to decide between commit and
// rollback.
long lRegTransaction(HKEY hRoot, const std::function<long(RegTransaction &)> &fn)
{
    return pw::reg::transact(hRoot, [&](pw::reg::Transaction &t) {
        RegTransaction r(t);
        return fn(r);
    });
}

RegValue vntProfileValue(const char *strName, long n)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(strName, n));
}

RegValue vntFlashValue(const char *strName, long n)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(strName, n));
}

} // namespace modRegistryAccess
