// Throughput of header decoding and of the black-list test, with figures printed.
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modEMailEncoding.h"
#include "common/modRegistryAccess.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Times two library calls on generated data: 100,000 header values are decoded, then 100,000
// sender and subject pairs are tested against a black list of 1,000 entries. The input is built
// before each timer starts, so the figures leave out the preparation. The black-list half works on
// a temporary registry named by an environment variable, which is set before the first registry
// call, and the list is stored and loaded before a message is tested.
QByteArrayList headerValues(int count)
{
    const QByteArrayList templates = {
        "Meeting notes for week %1",
        "Re: =?utf-8?Q?R=C3=A9union_du_lundi_%1?=",
        "=?UTF-8?B?" + QString::fromUtf8("Grüße aus Zürich, Teil ").toUtf8().toBase64() + "?= %1",
        "=?iso-8859-1?Q?Caf=E9_cr=E8me?= order %1",
        "=?koi8-r?B?8NLJ18XULCDNydI=?= %1",
        "=?windows-1251?Q?=CE=F2=F7=E5=F2_=B9%1?=",
        "\"=?utf-8?B?Sm9zw6kgTWFyw61h?=\" <jose%1@example.com>",
        "John Smith <john.smith%1@example.org>",
        "=?iso-8859-2?Q?=A3=F3d=BC?= =?iso-8859-2?Q?_i_Krak=F3w?= %1",
        "Fwd: [list-%1] Build failed on main",
        "=?utf-8?q?lower_case_q?= stays as it is %1",
        "Invoice %1 =?UTF-8?Q?=E2=82=AC_due?=",
    };
    QByteArrayList values;
    values.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Works on a copy because replace changes the array in place, and the template must keep
        // its %1 for the next round. With 12 templates, i = 13 takes the second one and gives
        // "lundi_13".
        QByteArray t = templates[i % templates.size()];
        values.append(t.replace("%1", QByteArray::number(i)));
    }
    return values;
}

// Decodes each value once in a single timed pass. Input bytes are summed beforehand and output
// characters during the pass, so the printed line shows both the rate and how much text came out.
void benchDecode()
{
    const QByteArrayList values = headerValues(100000);
    qint64 bytes = 0;
    for (const QByteArray &v : values)
        bytes += v.size();
    const QString none = QStringLiteral("none");
    const QString target = QStringLiteral("default");
    // Summing the result sizes gives each decoded string a use, and a changed total between runs
    // shows that the decoding itself changed.
    qint64 outChars = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &v : values)
        outChars += modEMailEncoding::strEMailDecode(v, none, target).size();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    std::printf(
        "strEMailDecode: %lld header values (%.1f MB) in %.3f s: %.0f values/s, %.1f MB/s (%lld characters out)\n",
        static_cast<long long>(values.size()), static_cast<double>(bytes) / 1e6, seconds,
        static_cast<double>(values.size()) / seconds, static_cast<double>(bytes) / 1e6 / seconds,
        static_cast<long long>(outChars));
}

// Stores half the list in the registry and half in a shared file, times the load of both, then
// times the look-ups. The order matters: keys, switches, entries and the shared file's name must
// all be in place before vLoadBlackLists runs.
void benchBlackList()
{
    using namespace modRegistryAccess;
    // Holds both the registry and the shared file, and removes them when the function returns, so
    // it has to outlive all the calls below.
    QTemporaryDir dir;
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(dir.path() + QStringLiteral("/registry")));
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(Settings::UseBlackList),
        QStringLiteral("1"), REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(Settings::UseSharedList),
        QStringLiteral("1"), REG_SZ);

    // 500 local entries in the registry and 500 in the shared file.
    const int entries = 1000;
    auto record = [](int i) {
        const QString pattern = i % 3 == 0 ? QString()
            : i % 3 == 1                   ? QStringLiteral("free money&now viagra")
                                           : QStringLiteral("lottery&win");
        const QString address
            = i % 2 ? QStringLiteral("spam%1.example").arg(i) : QStringLiteral("sender%1@mail.example").arg(i);
        return modCheckBlackList::BlackListRecord{address, pattern};
    };
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, QString::fromLatin1(Settings::RecordsCount),
        QString::number(entries / 2), REG_SZ);
    // Entry numbers start at 1 and run to the stored RecordsCount, here 500. The shared half goes
    // on from 501, so no address occurs twice.
    for (int k = 1; k <= entries / 2; ++k) {
        const auto r = record(k);
        vRegSetKeyValue(
            HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::numbered(Settings::EMail, k), r.strEMail, REG_SZ);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::numbered(Settings::Subject, k),
            r.strSubject, REG_SZ);
    }
    std::vector<modCheckBlackList::BlackListRecord> shared;
    for (int k = entries / 2 + 1; k <= entries; ++k)
        shared.push_back(record(k));
    const QString sharedName = dir.path() + QStringLiteral("/shared.lst");
    QFile file(sharedName);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(modCheckBlackList::strSharedListText({}, shared));
    // Closing flushes the buffered text to disk before the load opens the file by name.
    file.close();
    vRegSetKeyValue(
        HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(Settings::SharedFile), sharedName, REG_SZ);

    QElapsedTimer timer;
    timer.start();
    modCheckBlackList::vLoadBlackLists();
    const double loadSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    const QStringList subjects
        = {"Weekly report", "FREE money for you", "You win the LOTTERY", "Re: lunch?", "Now free"};
    std::vector<std::pair<QString, QString>> messages;
    messages.reserve(100000);
    for (int i = 0; i < 100000; ++i) {
        // Entries cover 1 to 1000, so n = 0 and n = 1001 to 1499 have no address on the list. As
        // 1500 is a multiple of the five subjects, a given n comes with the same subject in every
        // round: n = 4 gets "Now free".
        const int n = i % 1500; // two thirds of the senders are on the list
        const QString address = n % 2 ? QStringLiteral("user%1@spam%2.example").arg(i).arg(n)
                                      : QStringLiteral("sender%1@mail.example").arg(n);
        messages.emplace_back(address, subjects[i % subjects.size()]);
    }
    int listed = 0;
    // Starts again from zero so that building the messages is not counted.
    timer.restart();
    for (const auto &[address, subject] : messages)
        listed += modCheckBlackList::bIsBlackListed(address, subject) ? 1 : 0;
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // The two 500s are fixed text and have to follow the value of entries, while the total is
    // taken from the loaded list.
    std::printf("vLoadBlackLists: %zu entries (500 from the registry, 500 from the shared file) in %.3f s\n",
        modCheckBlackList::lstLoadedEntries().size(), loadSeconds);
    std::printf("bIsBlackListed: 100000 messages against %zu entries in %.3f s: %.0f messages/s (%d black-listed)\n",
        modCheckBlackList::lstLoadedEntries().size(), seconds, 100000.0 / seconds, listed);
}

} // namespace

int main()
{
    benchDecode();
    benchBlackList();
    return 0;
}
