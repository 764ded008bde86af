// Time from start to the total label of the new-mail pop-up for a store of 10,000
// lines: in this process (window built and loaded, the application already up) and
// for the newmailpane program itself (start to end: it is asked to close by SIGTERM
// as soon as it is up, so the figure holds start-up, loading and closing).
// Prints the median and the worst of several runs for each profile kind, and the time
// of the first click on the date header (every received text is read as a date then).
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "platform/time/DateTimeText.h"
#include "popup/TMPview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

using namespace newmailpane;

namespace {

using namespace modRegistryAccess;

constexpr int kLines = 10000;
constexpr int kRuns = 5;

void setProfile(int n, const char *name, const QString &value)
{
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(name, n), value, REG_SZ);
}

// A store as a check writes it: every tenth message dangerous, bodies for Exchange.
void writeStore(const QString &file, bool withBodies)
{
    pw::LockedFile out = modTMPStore::openStoreForCheck(file);
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < kLines; ++i) {
        modTMPStore::TMPRecord r;
        r.strMsgID = QStringLiteral("<%1.message@example.org>").arg(i);
        r.iImportance = static_cast<std::int16_t>(i % 3);
        r.bHasAttach = i % 4 == 0;
        r.strFrom = QStringLiteral("Sender Number %1 <sender%1@example.org>").arg(i);
        r.strSubject = QStringLiteral("Subject line of message %1 with a few more words in it").arg(i);
        if (withBodies)
            r.strBody = QStringLiteral("Dear colleague,\r\nthe figures for week %1 are attached. Please have a look "
                                       "before the meeting on Monday and tell me what you think.")
                            .arg(i % 52);
        r.strReceived = pw::dateTimeText(base.addSecs(static_cast<qint64>(i) * 3677));
        r.lSize = 2000 + i;
        r.bDangerous = i % 10 == 9;
        modTMPStore::vWriteTMPRecord(file, r, &out);
    }
    out.close();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString flashRunClnt(int n)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(Settings::RunClnt, n))
        .toText();
}

// Start of the program to its end; -1 when it did not come up or end normally.
double programRun(const QString &program, int n)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strFlashKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strFlashKey, Settings::numbered(Settings::RunClnt, n),
        QStringLiteral("x"), REG_SZ);
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, {QString::number(n)});
    if (!p.waitForStarted(10000))
        return -1;
    // RunClnt turns "0" before the store is read; the signal is handled once the
    // list is loaded and the window waits for events.
    while (flashRunClnt(n) != QLatin1String("0") && t.elapsed() < 20000)
        QThread::usleep(500);
    // An ended program's id reads 0, and kill(0) would signal the whole process group.
    if (const qint64 pid = p.processId(); pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer appStart;
    appStart.start();
    QApplication app(argc, argv);
    const double appMs = static_cast<double>(appStart.nsecsElapsed()) / 1e6;

    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    struct Kind {
        int profile;
        int serverType;
        const char *name;
    };
    const Kind kinds[] = {{0, 3, "POP3 profile (no bodies)"}, {1, 0, "CDO profile (body under each row)"}};
    for (const Kind &k : kinds) {
        const QString store = dir.filePath(QStringLiteral("store%1.tmp").arg(k.profile));
        writeStore(store, k.serverType == 0);
        setProfile(k.profile, Settings::ConfName, QString::fromLatin1(k.name));
        setProfile(k.profile, Settings::EServType, QString::number(k.serverType));
        setProfile(k.profile, Settings::CheckMode, QStringLiteral("0"));
        setProfile(k.profile, Settings::TMPStorage, store);
    }

    std::printf("newmailpane: start to the total label, %d store lines, %d runs each\n", kLines, kRuns);
    std::printf("  QApplication start-up in this process: %.1f ms\n", appMs);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/newmailpane");
    bool allUnderGoal = true;
    for (const Kind &k : kinds) {
        std::vector<double> window;
        std::vector<double> process;
        std::vector<double> sorting;
        QString label;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            {
                TMPview w(QString::number(k.profile));
                w.Form_Load();
                window.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
                label = w.lblLabel->text();
                QElapsedTimer s;
                s.start();
                w.objMailList_ColumnClick(MailList::colReceived);
                sorting.push_back(static_cast<double>(s.nsecsElapsed()) / 1e6);
                w.hide();
            }
            process.push_back(programRun(program, k.profile));
        }
        const double worstProcess = *std::max_element(process.begin(), process.end());
        std::printf("  %s: label \"%s\"\n", k.name, qPrintable(label));
        std::printf("    window load:              median %7.1f ms, worst %7.1f ms\n", median(window),
            *std::max_element(window.begin(), window.end()));
        std::printf("    first sort by date:       median %7.1f ms, worst %7.1f ms\n", median(sorting),
            *std::max_element(sorting.begin(), sorting.end()));
        std::printf("    program start to close:   median %7.1f ms, worst %7.1f ms%s\n", median(process), worstProcess,
            std::find(process.begin(), process.end(), -1.0) != process.end() ? " (a run failed)" : "");
        allUnderGoal = allUnderGoal && worstProcess > 0 && worstProcess < 1000.0;
    }
    std::printf("  goal under 1000 ms from start: %s\n", allUnderGoal ? "met" : "NOT met");
    return 0;
}
