/*
 * Keeps the black list as numbered pairs of registry values under one key of the current user, and
 * makes its changes inside callbacks given to lRegTransaction. Both writers take the end of the
 * list from the value names that are stored. Appending writes one past the highest number;
 * replacing reads the records past the caller's count, lets the caller build the new list, deletes
 * the old numbers and writes the new ones from 1. The steps pass on the registry status, and the
 * first failure ends the callback with it.
 */
#include "common/LocalBlackList.h"

#include "common/Settings.h"
#include "common/modRegistryAccess.h"

#include <algorithm>
#include <limits>

namespace LocalBlackList {

using namespace modRegistryAccess;
using pw::reg::ERROR_SUCCESS;

namespace {

const QString &key()
{
    return Settings::strBlackListKey;
}

QString countName()
{
    return QString::fromLatin1(Settings::RecordsCount);
}

// Record k as stored; exists is false when neither of its values is there.
long lReadRecord(RegTransaction &t, long k, BlackListRecord &record, bool &exists)
{
    RegValue email;
    RegValue subject;
    long status = t.lQueryValue(key(), Settings::numbered(Settings::EMail, k), email);
    // After a failed first read the subject stays empty, so callers look at the status before they
    // trust exists.
    if (status == ERROR_SUCCESS)
        status = t.lQueryValue(key(), Settings::numbered(Settings::Subject, k), subject);
    exists = !email.isEmpty() || !subject.isEmpty();
    record = {email.toText(), subject.toText()};
    return status;
}

// k of a value name EMail<k> or Subject<k> (in any letter case, k written as the
// readers write it), 0 for any other name.
long lRecordNumber(const QString &strName)
{
    for (const char *prefix : {Settings::EMail, Settings::Subject}) {
        const QLatin1String p(prefix);
        // A bare prefix is passed over too, so digits has at least one character when front()
        // reads it.
        if (strName.size() <= p.size() || !strName.startsWith(p, Qt::CaseInsensitive))
            continue;
        const QStringView digits = QStringView(strName).mid(p.size());
        // EMail07 is not record 7, as the readers would ask for EMail7. Ten digits are enough for
        // the largest number accepted, 2147483647.
        if (digits.front() == QLatin1Char('0') || digits.size() > 10)
            return 0;
        bool ok = false;
        const qlonglong k = digits.toLongLong(&ok);
        // Only plain digits: no sign, no blank.
        for (const QChar c : digits)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                ok = false;
        // Ten digits can still be too many: 3000000000 parses, but is over the 32-bit limit and
        // gives 0.
        return ok && k <= std::numeric_limits<std::int32_t>::max() ? static_cast<long>(k) : 0;
    }
    return 0;
}

long lLastIn(const QStringList &astrNames)
{
    long last = 0;
    // Gaps do not matter: EMail2 and Subject7 give 7.
    for (const QString &name : astrNames)
        last = std::max(last, lRecordNumber(name));
    return last;
}

long lWriteRecord(RegTransaction &t, long k, const BlackListRecord &record)
{
    long status = t.lSetText(key(), Settings::numbered(Settings::EMail, k), record.strEMail);
    if (status == ERROR_SUCCESS)
        status = t.lSetText(key(), Settings::numbered(Settings::Subject, k), record.strSubject);
    return status;
}

} // namespace

// Reads outside any transaction, so another program may have changed the list by the time the
// caller uses the number.
long lLastStoredRecord()
{
    pw::reg::Key k;
    if (pw::reg::Key::open(HKEY_CURRENT_USER, key(), pw::reg::KEY_READ, k) != ERROR_SUCCESS)
        return 0;
    std::vector<pw::reg::ValueInfo> values;
    k.values(values);
    long last = 0;
    for (const auto &v : values)
        last = std::max(last, lRecordNumber(v.name));
    return last;
}

AppendResult appendRecord(const BlackListRecord &record)
{
    if (record.strEMail.isEmpty() && record.strSubject.isEmpty())
        return {Outcome::Empty, ERROR_SUCCESS, 0};
    AppendResult result;
    const long status = lRegTransaction(HKEY_CURRENT_USER, [&](RegTransaction &t) -> long {
        // The values stored, not the count, say where the list ends: a count changed by
        // hand (too small, negative, no number) never puts the record over another.
        QStringList names;
        long s = t.lValueNames(key(), names);
        if (s != ERROR_SUCCESS)
            return s;
        const long last = lLastIn(names);
        // The highest number decides, not how many records there are: a list with gaps is full
        // once its last allowed number is taken.
        if (last >= modCheckBlackList::kMaxEntries) {
            result.outcome = Outcome::Full;
            return ERROR_SUCCESS; // nothing written
        }
        s = lWriteRecord(t, last + 1, record);
        if (s == ERROR_SUCCESS)
            s = t.lSetText(key(), countName(), QString::number(last + 1));
        // Until here the outcome keeps its default, Refused.
        if (s == ERROR_SUCCESS) {
            result.outcome = Outcome::Added;
            result.lNumber = last + 1;
        }
        return s;
    });
    // A failed transaction overrides whatever the callback had put in result.
    if (status != ERROR_SUCCESS)
        return {Outcome::Refused, status, 0};
    return result;
}

long lReplaceRecords(long lLoadedCount, const std::function<RecordList(const RecordList &appended)> &list)
{
    return lRegTransaction(HKEY_CURRENT_USER, [&](RegTransaction &t) -> long {
        RegValue count;
        long s = t.lQueryValue(key(), countName(), count);
        if (s != ERROR_SUCCESS)
            return s;
        // Every record stored goes, also those a count changed by hand does not reach; past
        // what a list holds nothing is looked at.
        QStringList names;
        s = t.lValueNames(key(), names);
        if (s != ERROR_SUCCESS)
            return s;
        // With a count of 3 and a stored EMail5 this is 5; a count that is no number falls back to
        // 0 and leaves the names to decide.
        const long lOld
            = std::clamp<long>(std::max<long>(count.toLongOr(0), lLastIn(names)), 0, modCheckBlackList::kMaxEntries);
        RecordList appended;
        // With 3 records loaded and 5 stored, records 4 and 5 are read; a negative loaded count is
        // taken as 0.
        for (long k = std::max<long>(lLoadedCount, 0) + 1; k <= lOld; ++k) {
            BlackListRecord stored;
            bool exists = false;
            s = lReadRecord(t, k, stored, exists);
            if (s != ERROR_SUCCESS)
                return s;
            if (exists)
                appended.push_back(stored);
        }
        // Called before the first deletion, while the old records are all still stored.
        const RecordList records = list(appended);
        // Deleting up to the old end keeps a shorter list from leaving records behind: going from
        // 5 to 2 must also remove 3 to 5.
        for (long k = 1; k <= lOld; ++k) {
            s = t.lDeleteValue(key(), Settings::numbered(Settings::EMail, k));
            if (s == ERROR_SUCCESS)
                s = t.lDeleteValue(key(), Settings::numbered(Settings::Subject, k));
            if (s != ERROR_SUCCESS)
                return s;
        }
        s = t.lSetText(key(), countName(), QString::number(records.size()));
        for (std::size_t i = 0; i < records.size() && s == ERROR_SUCCESS; ++i)
            s = lWriteRecord(t, static_cast<long>(i) + 1, records[i]);
        return s;
    });
}

} // namespace LocalBlackList
