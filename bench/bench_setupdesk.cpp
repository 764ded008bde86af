// setupdesk's figures: deleting profile 0 of 100 (every later profile is loaded and
// saved one number down, with the global options), the folder picker over a store of
// 2,000 folders, and the start of the window: built, loaded and shown in this process,
// and the program itself from its start to its lock and window (it is closed by SIGTERM
// as soon as it holds its lock, so the figure holds start-up, loading and closing).
// Prints the median and the worst of several runs.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "config/frmConfigWin.h"
#include "config/frmMSExFolderSelect.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/SingleInstance.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

using namespace setupdesk;

namespace {

using namespace modRegistryAccess;

constexpr int kRuns = 5;

// Answers every box with its default (Yes to the delete question).
class Quiet : public pw::MessageBoxPresenter {
public:
    int show(const QString &, int style, const QString &) override { return pw::defaultAnswer(style); }
};

void setProfile(int n, const char *name, const QString &value)
{
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(name, n), value, REG_SZ);
}

void makeProfiles(int count)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, "ConfNumber", QString::number(count), REG_SZ);
    for (int n = 0; n < count; ++n) {
        setProfile(n, "ProfileID", QString::number(n));
        setProfile(n, "ConfName", QStringLiteral("Profile %1").arg(n));
        setProfile(n, "EServType", "3");
        setProfile(n, "UserName", QStringLiteral("user%1").arg(n));
        setProfile(n, "INetServer", "pop.example.org");
        setProfile(n, "INetPort", "110");
        setProfile(n, "CheckMode", "0");
        setProfile(n, "WhTime", "300");
        setProfile(n, "Alarm", "1");
        setProfile(n, "SoundOptionA", "-1");
        setProfile(n, "SoundOptionB", "0");
        setProfile(n, "ProfileEnabled", "-1");
    }
}

void report(const char *what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-58s median %8.1f ms   worst %8.1f ms\n", what, ms[ms.size() / 2], ms.back());
}

// Maildir++ folders: 40 top-level folders of 49 sub-folders each, and the 40 parents.
QString makeStore(const QString &root)
{
    for (const char *sub : {"cur", "new", "tmp"})
        QDir().mkpath(root + "/" + sub);
    for (int i = 0; i < 40; ++i) {
        const QString top = QStringLiteral("/.Top%1").arg(i);
        for (const char *sub : {"cur", "new", "tmp"})
            QDir().mkpath(root + top + "/" + sub);
        for (int j = 0; j < 49; ++j)
            for (const char *sub : {"cur", "new", "tmp"})
                QDir().mkpath(root + top + QStringLiteral(".Sub%1/").arg(j) + sub);
    }
    return root;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir dir;
    qputenv("POSTWARDEN_REGISTRY", QFile::encodeName(dir.path() + "/registry"));
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    pw::setMessageBoxPresenter(std::make_unique<Quiet>());
    vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
    vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, "HomeDir", dir.path() + "/", REG_SZ);

    std::vector<double> deleting;
    for (int run = 0; run < kRuns; ++run) {
        makeProfiles(100);
        frmConfigWin window;
        window.Form_Load();
        QElapsedTimer t;
        t.start();
        window.keyDelConf_Click(); // profile 0 is selected
        deleting.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (window.cbConfNum()->count() != 99)
            std::fprintf(stderr, "the deletion left %d profiles\n", window.cbConfNum()->count());
        window.close();
    }
    report("delete profile 0 of 100", deleting);

    std::vector<double> starting;
    for (int run = 0; run < kRuns; ++run) {
        makeProfiles(10);
        QElapsedTimer t;
        t.start();
        frmConfigWin window;
        window.Form_Load();
        QCoreApplication::processEvents();
        starting.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        window.close();
    }
    report("window built, loaded and shown (10 profiles)", starting);

    const QString root = makeStore(dir.path() + "/store");
    vRegCreateKey(HKEY_CURRENT_USER,
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\Big");
    vRegSetKeyValue(HKEY_CURRENT_USER,
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\Big", "Store1", root,
        REG_SZ);
    std::vector<double> picking;
    {
        makeProfiles(1);
        frmConfigWin window;
        window.Form_Load();
        window.txtUserName()->setText("Big");
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            frmMSExFolderSelect picker;
            picker.Form_Load();
            picking.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        window.close();
    }
    report("folder picker over 2,000 folders", picking);

    std::vector<double> program;
    const QString binary = QCoreApplication::applicationDirPath() + "/setupdesk";
    for (int run = 0; run < kRuns; ++run) {
        makeProfiles(10);
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(binary, {});
        if (!p.waitForStarted(10000))
            break;
        // Its lock is taken after the end signals are caught: signal then, it closes
        // once its window is up.
        const QByteArray lock = QFile::encodeName(pw::SingleInstance::lockFilePath("setupdesk"));
        for (int i = 0; i < 20000; ++i) {
            const int fd = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
            const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0)
                ::close(fd);
            if (held)
                break;
            QThread::usleep(100);
        }
        // An ended program's id reads 0, and kill(0) would signal the whole process group.
        if (const qint64 pid = p.processId(); pid > 0)
            ::kill(static_cast<pid_t>(pid), SIGTERM);
        p.waitForFinished(30000);
        program.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    if (!program.empty())
        report("setupdesk start, window, close on SIGTERM (10 profiles)", program);
    return 0;
}
