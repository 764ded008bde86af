// Two black-list editors on one shared file, each a process of its own: the editor
// program itself, and the steerable editor (tests/helpers/shunbook_driver), which runs
// the same window code. Real registry, real file, real locks between processes.
#include "test_shunbook_fixture.h"

#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/core/RegistryFolderLock.h"
#include "support/HiveWriteLock.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;
using namespace modRegistryAccess;
using shunbook_test::kBanner;

namespace {

// A steerable editor process: a command a line in, a report a line out.
class SteeredEditor {
public:
    // extraEnvironment: NAME=VALUE entries added to the test's own environment.
    // asSecondUser: run as the user nobody (needs root), through setpriv.
    explicit SteeredEditor(const QStringList &extraEnvironment = {}, bool asSecondUser = false)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &entry : extraEnvironment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        m_process.setProcessEnvironment(env);
        if (asSecondUser)
            m_process.start(QStringLiteral("setpriv"),
                {"--reuid=65534", "--regid=65534", "--clear-groups", programPath("shunbook_driver")});
        else
            m_process.start(programPath("shunbook_driver"), {});
    }
    ~SteeredEditor()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The next report line, "" when none came within the bound.
    QByteArray report(int boundMs = 30000) { return testing_support::nextLine(m_process, boundMs); }
    QByteArray command(const QByteArray &line)
    {
        m_process.write(line + "\n");
        return report();
    }
    // What it wrote on standard error so far.
    QByteArray errors() { return m_errors += m_process.readAllStandardError(); }
    bool ended(int boundMs = 30000)
    {
        return m_process.waitForFinished(boundMs) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QByteArray m_errors;
};

class EditorsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("shared.lst");
        writeFile(path, kBanner + "EMail1=\"base.example\"\r\nSubject1=\"\"\r\n");
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        for (const auto &[name, value] : {std::pair{Settings::UseBlackList, QStringLiteral("1")},
                 std::pair{Settings::UseSharedList, QStringLiteral("1")}, std::pair{Settings::SharedFile, path}})
            vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, name, value, REG_SZ);
    }

    TempRegistry registry;
    QTemporaryDir dir;
    QString path;
};

TEST_F(EditorsTest, SecondEditorIsReadOnlyAndLaterRetakesTheLockKeepingTheFirstsRecord)
{
    SteeredEditor first;
    ASSERT_EQ(first.report(), "loaded readonly=0 shared=1");
    ASSERT_EQ(first.command("add first@one.example from-first"), "added readonly=0 shared=2");
    const QByteArray before = readFile(path);

    // The editor program, second on the file: read-only, and its close (on a signal,
    // as its close box) leaves the file byte for byte as it was.
    QProcess program;
    program.start(programPath("shunbook"), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Once it answers the signal, the answer comes after its load.
    ASSERT_TRUE(testing_support::waitUntilCatching(program, SIGTERM));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().constData();
    EXPECT_EQ(readFile(path), before);

    SteeredEditor second;
    ASSERT_EQ(second.report(), "loaded readonly=1 shared=1");
    ASSERT_EQ(first.command("close"), "closed readonly=0 shared=2");
    ASSERT_TRUE(first.ended());
    EXPECT_EQ(readFile(path),
        kBanner
            + "EMail1=\"base.example\"\r\nSubject1=\"\"\r\nEMail2=\"first@one.example\"\r\nSubject2=\"from-"
              "first\"\r\n");

    // Leaving the name box retakes the lock and reads the file again first.
    EXPECT_EQ(second.command("lostfocus"), "lostfocus readonly=0 shared=2");
    EXPECT_EQ(second.command("add second@two.example from-second"), "added readonly=0 shared=3");
    EXPECT_EQ(second.command("close"), "closed readonly=0 shared=3");
    ASSERT_TRUE(second.ended());
    EXPECT_EQ(readFile(path),
        kBanner
            + "EMail1=\"base.example\"\r\nSubject1=\"\"\r\nEMail2=\"first@one.example\"\r\nSubject2=\"from-first\"\r\n"
              "EMail3=\"second@two.example\"\r\nSubject3=\"from-second\"\r\n");
}

// The shared file is replaced by rename (another program's save) while an editor holds
// it: the editor's close takes the lock on the file now at the name, merges its changes
// into that file's records, writes there, and says so (headless, the box goes to
// standard error). Before, the close wrote to the old, unlinked file and the changes
// were lost without a word.
TEST_F(EditorsTest, CloseMergesIntoAFileReplacedByRename)
{
    SteeredEditor editor;
    ASSERT_EQ(editor.report(), "loaded readonly=0 shared=1");
    ASSERT_EQ(editor.command("add mine@one.example from-editor"), "added readonly=0 shared=2");
    const QString saving = path + ".saving";
    writeFile(saving,
        kBanner + "EMail1=\"theirs.example\"\r\nSubject1=\"t\"\r\nEMail2=\"base.example\"\r\nSubject2=\"\"\r\n");
    ASSERT_EQ(std::rename(QFile::encodeName(saving).constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_EQ(editor.command("close"), "closed readonly=0 shared=3");
    ASSERT_TRUE(editor.ended());
    EXPECT_EQ(readFile(path),
        kBanner
            + "EMail1=\"theirs.example\"\r\nSubject1=\"t\"\r\nEMail2=\"base.example\"\r\nSubject2=\"\"\r\n"
              "EMail3=\"mine@one.example\"\r\nSubject3=\"from-editor\"\r\n");
    EXPECT_TRUE(editor.errors().contains("Warning!: The shared list file \"" + QFile::encodeName(path)
        + "\" was replaced by another file while this editor held it. This editor's changes were merged into the "
          "new file."))
        << editor.errors().constData();
}

// Two editors on the local list: one editor at a time may change it. The second shows
// it read-only, refuses to add to it, and its close leaves it alone, so the first
// editor's close (which renumbers the whole list) loses nothing; a record the browser
// adds meanwhile (its two values behind the count, then the count, as its add writes
// them) is kept by the first editor's close.
TEST_F(EditorsTest, SecondEditorsLocalListIsReadOnlyAndNeverWritten)
{
    auto setLocal = [](const QString &name, const QString &value) {
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
        vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, name, value, REG_SZ);
    };
    auto local = [] {
        QStringList out;
        const int n = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "RecordsCount").toText().toInt();
        for (int k = 1; k <= n; ++k)
            out << vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, QStringLiteral("EMail%1").arg(k))
                       .toText();
        return out;
    };
    setLocal("RecordsCount", "3");
    for (int k = 1; k <= 3; ++k) {
        setLocal(QStringLiteral("EMail%1").arg(k), QStringLiteral("%1.example").arg(QChar(u'a' + k)));
        setLocal(QStringLiteral("Subject%1").arg(k), QString());
    }

    SteeredEditor first;
    ASSERT_EQ(first.report(), "loaded readonly=0 shared=1");
    SteeredEditor second;
    ASSERT_EQ(second.report(), "loaded readonly=1 shared=1");
    EXPECT_EQ(first.command("addlocal first.example x"), "addedlocal localreadonly=0 local=4");
    EXPECT_EQ(second.command("addlocal second.example y"), "addedlocal localreadonly=1 local=3");

    setLocal("EMail4", "browser.example");
    setLocal("Subject4", "z");
    setLocal("RecordsCount", "4");

    ASSERT_EQ(second.command("close"), "closed readonly=1 shared=1");
    ASSERT_TRUE(second.ended());
    EXPECT_EQ(local(), QStringList({"b.example", "c.example", "d.example", "browser.example"}));
    ASSERT_EQ(first.command("close"), "closed readonly=0 shared=1");
    ASSERT_TRUE(first.ended());
    EXPECT_EQ(local(), QStringList({"b.example", "browser.example", "c.example", "d.example", "first.example"}));
}

// Another process keeps the hive busy while the editor closes: the local list's save and
// the settings' are refused, the editor says so once (headless, on standard error), the
// window stays open with the record typed, and a close once the hive is free saves it.
// Before, the close ended the editor with exit 0 and the record was gone.
TEST_F(EditorsTest, CloseRefusedWhileAnotherProcessHoldsTheHiveKeepsTheWindowOpen)
{
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "RecordsCount", "1", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "EMail1", "before.example", REG_SZ);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "Subject1", "", REG_SZ);
    SteeredEditor editor({QStringLiteral("SHUNBOOK_DRIVER_BUSY_MS=200")});
    ASSERT_EQ(editor.report(), "loaded readonly=0 shared=1");
    ASSERT_EQ(editor.command("addlocal typed.example kept"), "addedlocal localreadonly=0 local=2");
    {
        HiveHeldByAnotherProcess other;
        ASSERT_TRUE(other.held());
        EXPECT_EQ(editor.command("close"), "kept readonly=0 shared=1");
        EXPECT_EQ(editor.command("locallist"), "locallist readonly=0 local=2");
        EXPECT_TRUE(other.release());
    }
    const QByteArray said = editor.errors();
    const QByteArray refused
        = "The local list could not be saved: " + Misc::strRegErrorText(pw::reg::ERROR_BUSY).toUtf8();
    EXPECT_EQ(said.count(refused), 1) << said.constData();
    EXPECT_TRUE(said.contains("The window stays open")) << said.constData();
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "RecordsCount").toText(), "1");

    EXPECT_EQ(editor.command("close"), "closed readonly=0 shared=1");
    ASSERT_TRUE(editor.ended());
    EXPECT_EQ(editor.errors().count(refused), 1);
    EXPECT_EQ(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "RecordsCount").toText(), "2");
    QStringList stored;
    for (int k = 1; k <= 2; ++k)
        stored << vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, QStringLiteral("EMail%1").arg(k))
                      .toText();
    stored.sort();
    EXPECT_EQ(stored, QStringList({"before.example", "typed.example"}));
}

// The local list's edit lock can be neither taken nor tested: the list is shown
// read-only and the editor says why (headless, on standard error); an add to it is
// refused. Before, such a lock was taken for free and two editors both wrote the list.
// Cases: a FIFO at the lock's name, and a registry folder that others can write into
// (mode 0777, owned by root), where this user's editor and a second user's are both
// kept from the list.
TEST_F(EditorsTest, LocalListLockThatCannotBeUsedKeepsEveryEditorFromTheList)
{
    const QByteArray because
        = "The local list is shown read-only: its edit lock in the registry folder cannot be used (";
    {
        SCOPED_TRACE("a FIFO at the lock's name");
        ASSERT_TRUE(QDir().mkpath(registry.folder()));
        const QByteArray lock = QFile::encodeName(
            pw::RegistryFolderLock::pathFor(QString::fromLatin1(shunbook::frmBlackList::kLocalListLockName)));
        ASSERT_EQ(mkfifo(lock.constData(), 0600), 0);
        SteeredEditor editor;
        ASSERT_EQ(editor.report(), "loaded readonly=0 shared=1");
        EXPECT_EQ(editor.command("addlocal typed.example x"), "addedlocal localreadonly=1 local=0");
        EXPECT_EQ(editor.command("close"), "closed readonly=0 shared=1");
        ASSERT_TRUE(editor.ended());
        const QByteArray said = editor.errors();
        EXPECT_TRUE(said.contains(because)) << said.constData();
        EXPECT_TRUE(said.contains("not a plain file")) << said.constData();
        EXPECT_FALSE(vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "EMail1").isText());
        ::unlink(lock.constData());
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "a second user needs root to start it";
    SCOPED_TRACE("a registry folder others can write into, and a second user");
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = registryFolderOthersMayWrite(shared.path());
    ASSERT_FALSE(folder.isEmpty());
    const QStringList environment = {"POSTWARDEN_REGISTRY=" + folder, "HOME=" + shared.path(),
        "XDG_RUNTIME_DIR=" + shared.path(), "TMPDIR=" + shared.path()};
    // The second user's first: the hive it makes is its own (root may write any).
    SteeredEditor theirs(environment, true);
    ASSERT_TRUE(theirs.report().startsWith("loaded ")) << theirs.errors().constData();
    SteeredEditor mine(environment);
    ASSERT_TRUE(mine.report().startsWith("loaded "));
    EXPECT_EQ(mine.command("addlocal mine.example x"), "addedlocal localreadonly=1 local=0");
    EXPECT_EQ(theirs.command("addlocal theirs.example y"), "addedlocal localreadonly=1 local=0");
    for (SteeredEditor *editor : {&theirs, &mine}) {
        const QByteArray closed = editor->command("close");
        EXPECT_TRUE(closed.startsWith("closed ")) << closed.constData() << editor->errors().constData();
        EXPECT_TRUE(editor->ended());
    }
    EXPECT_TRUE(mine.errors().contains(because + QFile::encodeName(folder))) << mine.errors().constData();
    EXPECT_TRUE(mine.errors().contains("writable by others")) << mine.errors().constData();
    EXPECT_TRUE(theirs.errors().contains(because + QFile::encodeName(folder))) << theirs.errors().constData();
    EXPECT_TRUE(theirs.errors().contains("owned by another user")) << theirs.errors().constData();
}

} // namespace
