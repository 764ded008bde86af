// Helper of the local black-list tests: changes the registry list as the browser and
// the editor do, many times over, so that their changes meet.
//   local_list_driver add COUNT TAG   appends COUNT records "TAG<i>@example.org" as the
//                                     browser's add does; prints how many were added
//   local_list_driver save COUNT      COUNT times: reads the list as the editor loads it,
//                                     drops its first record and saves the rest as the
//                                     editor does; prints how many records it dropped
#include "common/LocalBlackList.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace modRegistryAccess;

namespace {

RegValue value(const QString &name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, name);
}

int add(int count, const char *tag)
{
    int added = 0;
    for (int i = 0; i < count; ++i) {
        const auto result
            = LocalBlackList::appendRecord({QStringLiteral("%1%2@example.org").arg(QLatin1String(tag)).arg(i), "s"});
        if (result.outcome == LocalBlackList::Outcome::Added)
            ++added;
    }
    std::printf("%d\n", added);
    return 0;
}

int save(int count)
{
    int dropped = 0;
    for (int i = 0; i < count; ++i) {
        const long n = value(QString::fromLatin1(Settings::RecordsCount)).toLongOr(0);
        std::vector<LocalBlackList::BlackListRecord> records;
        for (long k = 1; k <= n; ++k)
            records.push_back({value(Settings::numbered(Settings::EMail, k)).toText(),
                value(Settings::numbered(Settings::Subject, k)).toText()});
        if (records.empty())
            continue;
        records.erase(records.begin());
        const auto list = [&](const LocalBlackList::RecordList &appended) {
            auto all = records;
            all.insert(all.end(), appended.begin(), appended.end());
            return all;
        };
        if (LocalBlackList::lReplaceRecords(n, list) == pw::reg::ERROR_SUCCESS)
            ++dropped;
    }
    std::printf("%d\n", dropped);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "add") == 0)
        return add(std::atoi(argv[2]), argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "save") == 0)
        return save(std::atoi(argv[2]));
    std::fputs("usage: local_list_driver add COUNT TAG | save COUNT\n", stderr);
    return 1;
}
