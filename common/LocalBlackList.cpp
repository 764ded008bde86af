#include "common/LocalBlackList.h"

#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/RuntimeError.h"

#include <algorithm>

namespace LocalBlackList {

using namespace modRegistryAccess;
using pw::reg::ERROR_SUCCESS;

namespace {

// A count that is no number is not guessed at.
constexpr long kUnreadableCount = 13; // ERROR_INVALID_DATA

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
    if (status == ERROR_SUCCESS)
        status = t.lQueryValue(key(), Settings::numbered(Settings::Subject, k), subject);
    exists = !email.isEmpty() || !subject.isEmpty();
    record = {email.toText(), subject.toText()};
    return status;
}

long lWriteRecord(RegTransaction &t, long k, const BlackListRecord &record)
{
    long status = t.lSetText(key(), Settings::numbered(Settings::EMail, k), record.strEMail);
    if (status == ERROR_SUCCESS)
        status = t.lSetText(key(), Settings::numbered(Settings::Subject, k), record.strSubject);
    return status;
}

} // namespace

AppendResult appendRecord(const BlackListRecord &record)
{
    if (record.strEMail.isEmpty() && record.strSubject.isEmpty())
        return {Outcome::Empty, ERROR_SUCCESS, 0};
    AppendResult result;
    const long status = lRegTransaction(HKEY_CURRENT_USER, [&](RegTransaction &t) -> long {
        RegValue count;
        long s = t.lQueryValue(key(), countName(), count);
        if (s != ERROR_SUCCESS)
            return s;
        std::int32_t n = 0;
        try {
            n = count.toLong();
        } catch (const pw::RuntimeError &) {
            result.outcome = Outcome::Refused;
            return kUnreadableCount;
        }
        // Past what the readers load nothing more is looked at.
        long last = std::clamp<long>(n, 0, modCheckBlackList::kMaxEntries);
        for (; last > 0; --last) {
            BlackListRecord stored;
            bool exists = false;
            s = lReadRecord(t, last, stored, exists);
            if (s != ERROR_SUCCESS)
                return s;
            if (exists)
                break;
        }
        if (last >= modCheckBlackList::kMaxEntries) {
            result.outcome = Outcome::Full;
            return ERROR_SUCCESS; // nothing written
        }
        s = lWriteRecord(t, last + 1, record);
        if (s == ERROR_SUCCESS)
            s = t.lSetText(key(), countName(), QString::number(last + 1));
        if (s == ERROR_SUCCESS) {
            result.outcome = Outcome::Added;
            result.lNumber = last + 1;
        }
        return s;
    });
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
        // A count changed by hand into something else counts as no record.
        const long lOld = std::clamp<long>(count.toLongOr(0), 0, modCheckBlackList::kMaxEntries);
        RecordList appended;
        for (long k = std::max<long>(lLoadedCount, 0) + 1; k <= lOld; ++k) {
            BlackListRecord stored;
            bool exists = false;
            s = lReadRecord(t, k, stored, exists);
            if (s != ERROR_SUCCESS)
                return s;
            if (exists)
                appended.push_back(stored);
        }
        const RecordList records = list(appended);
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
