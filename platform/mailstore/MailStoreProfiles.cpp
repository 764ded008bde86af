/*
 * Turns the registry values of a mail profile into the list of its stores. profileStores opens the
 * profile's key, sorts its string values by store number into roots and display names, and joins
 * the two. A root is made absolute and cleaned before it is hashed, so the id depends on the
 * resulting path and not on how the profile spells it.
 */
#include "platform/mailstore/MailStoreProfiles.h"

#include "platform/registry/Registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <map>

namespace pw::mailstore {

namespace {

// The text ends at the first NUL, so a terminator and whatever follows it are dropped; data
// without a NUL is taken whole.
QString textOf(const reg::ValueInfo &value)
{
    QByteArray data = value.data;
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    return QString::fromUtf8(data);
}

QString absoluteRoot(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString storeIdForRoot(const QString &root)
{
    // Cleaning a cleaned path changes nothing, so StoreInfo::root and the path it came from give
    // the same id.
    return QString::fromLatin1(
        QCryptographicHash::hash(absoluteRoot(root).toUtf8(), QCryptographicHash::Sha1).toHex().toUpper());
}

std::vector<StoreInfo> profileStores(const QString &profileName)
{
    // A backslash would name a key below the profile, not a profile.
    if (profileName.isEmpty() || profileName.contains(QLatin1Char('\\')))
        throw StoreFailure{Failure::LogonFailed, QStringLiteral("no mail profile \"%1\"").arg(profileName)};
    reg::Key key;
    if (reg::Key::open(reg::HKEY_CURRENT_USER, mailProfilesKey + QLatin1Char('\\') + profileName, reg::KEY_READ, key)
        != reg::ERROR_SUCCESS)
        throw StoreFailure{Failure::LogonFailed, QStringLiteral("no mail profile \"%1\"").arg(profileName)};
    std::vector<reg::ValueInfo> values;
    key.values(values);

    // Without leading zeros a number has one spelling, and nine digits at most (999999999) fit an
    // int.
    static const QRegularExpression storeName(
        QStringLiteral("^store([1-9][0-9]{0,8})(name)?$"), QRegularExpression::CaseInsensitiveOption);
    // The map orders by number, not by text: Store10 comes after Store2, and numbers may be left
    // out.
    std::map<int, QString> roots;
    std::map<int, QString> names;
    for (const auto &value : values) {
        if (value.type != reg::REG_SZ)
            continue;
        const auto match = storeName.match(value.name);
        if (!match.hasMatch())
            continue;
        const int number = match.captured(1).toInt();
        (match.captured(2).isEmpty() ? roots : names)[number] = textOf(value);
    }

    std::vector<StoreInfo> stores;
    // The roots decide which stores exist: a display name without a root is ignored.
    for (const auto &[number, path] : roots) {
        if (path.isEmpty())
            continue;
        StoreInfo store;
        store.root = absoluteRoot(path);
        store.id = storeIdForRoot(store.root);
        const auto name = names.find(number);
        store.name = name != names.end() && !name->second.isEmpty() ? name->second : QFileInfo(store.root).fileName();
        stores.push_back(store);
    }
    if (stores.empty())
        throw StoreFailure{
            Failure::LogonFailed, QStringLiteral("the mail profile \"%1\" names no store").arg(profileName)};
    return stores;
}

} // namespace pw::mailstore
