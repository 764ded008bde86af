/*
 * Seeds the registry with what a mail checker reads (profiles, global and installation values, a
 * black list) and turns what it leaves behind into plain text a test can compare. Values go in as
 * REG_SZ, numbers included. The values of all profiles share one key and are told apart by the
 * number Settings::numbered combines with the name, so writeProfile creates the keys before it
 * writes into them. The two readers answer with marker texts where a value is missing or a record
 * cannot be read.
 */
#include "support/CheckerProfiles.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"

using namespace modRegistryAccess;

namespace testing_support {

namespace {

// Does not create the Profiles key; writeProfile has done that before the first call.
void profileValue(const char *name, int n, const QString &value)
{
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(name, n), value, REG_SZ);
}

} // namespace

void setGlobal(const char *name, const QString &value)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, name, value, REG_SZ);
}

void setInstallationValue(const char *name, const QString &value)
{
    vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
    // Only a null QString deletes. An empty but non-null text, such as QStringLiteral(""), is
    // written as an empty value.
    if (value.isNull())
        vRegDeleteValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, name);
    else
        vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, name, value, REG_SZ);
}

void setLocalBlackList(const QList<QPair<QString, QString>> &records)
{
    setGlobal(Settings::UseBlackList, QStringLiteral("1"));
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    vRegSetKeyValue(
        HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::RecordsCount, QString::number(records.size()), REG_SZ);
    // The list counts from 0 and the registry from 1: records[0] becomes the address and subject
    // numbered 1. An empty list writes a count of 0 and no records.
    for (qsizetype k = 0; k < records.size(); ++k) {
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::numbered(Settings::EMail, k + 1),
            records[k].first, REG_SZ);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::numbered(Settings::Subject, k + 1),
            records[k].second, REG_SZ);
    }
}

void writeProfile(const TestProfile &p)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    // The count only grows. Profile 2 raises a count of 1 to 3; writing profile 0 afterwards needs
    // only 1, so the 3 stays and profile 2 remains counted.
    const RegValue count = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::ConfNumber);
    if (count.toLong() < p.number + 1)
        setGlobal(Settings::ConfNumber, QString::number(p.number + 1));
    profileValue(Settings::ConfName, p.number, p.confName);
    profileValue(Settings::EServType, p.number, QString::number(p.serverType));
    profileValue(Settings::INetServer, p.number, p.server);
    profileValue(Settings::INetPort, p.number, p.port);
    profileValue(Settings::UserName, p.number, p.user);
    profileValue(Settings::UserPassword, p.number, Misc::strEncryptPassword(p.password));
    profileValue(Settings::CheckMode, p.number, QString::number(p.checkMode));
    profileValue(Settings::TMPStorage, p.number, p.storeFile);
    profileValue(Settings::TMPStorageBis, p.number, p.knownIDFile);
    profileValue(Settings::ProfileEnabled, p.number, p.enabled);
    profileValue(Settings::RASDependent, p.number, p.rasDependent);
    profileValue(Settings::ExFolderID, p.number, p.exFolderID);
    profileValue(Settings::Password, p.number, p.mapiPassword);
    // An empty request writes nothing and deletes nothing, so a request already stored for this
    // number stays.
    if (!p.request.isEmpty())
        vRegSetKeyValue(
            HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(Settings::DoIt, p.number), p.request, REG_SZ);
}

QString flashValue(const char *name, int n)
{
    const RegValue v = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(name, n));
    return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
}

QStringList storeRecords(const QString &storeFile)
{
    QStringList out;
    for (const QString &line : modTMPStore::astrReadStoreLines(storeFile)) {
        modTMPStore::TMPRecord r;
        if (!modTMPStore::bReadTMPRecord(line, r)) {
            // The marker takes the record's place, so the other entries keep the positions of
            // their lines in the store.
            out << QStringLiteral("<unreadable>");
            continue;
        }
        // The ten fields are joined without escaping. A subject holding a bar looks like two
        // fields, so compare whole lines rather than split them.
        out << QStringList{r.strMsgID, QString::number(r.iImportance), r.bHasAttach ? "True" : "False", r.strFrom,
            r.strSubject, r.strBody, r.strReceived, QString::number(r.lSize), r.bRead ? "True" : "False",
            r.bDangerous ? "True" : "False"}
                   .join(QLatin1Char('|'));
    }
    return out;
}

} // namespace testing_support
