// The black-list editor program stopped inside the rewrite of the shared file at its
// close: a checker run meanwhile (cdosentry on a real Maildir) and the common reader
// still find every rule, and the editor started again afterwards restores the file. And
// the close under a file-size limit: the program is not ended by SIGXFSZ, the file keeps
// its former content, the box tells, and the settings are written.
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modRegistryAccess.h"
#include "platform/files/SafeRewrite.h"
#include "support/MaildirCheckerFixture.h"

#include <QFileInfo>
#include <QProcess>
#include <csignal>
#include <gtest/gtest.h>

using namespace testing_support;
using modCheckBlackList::BlackListRecord;

namespace {

class ShunbookCrashSafetyTest : public MaildirCheckerFixture {
protected:
    ShunbookCrashSafetyTest() : MaildirCheckerFixture(QStringLiteral("cdosentry"), 0)
    {
        // In the order the editor sorts them; the rule the test mail meets comes last,
        // in the half of the file a cut-off rewrite has not reached.
        records.push_back({QStringLiteral("alpha.example"), QString()});
        for (int i = 0; i < 300; ++i)
            records.push_back(
                {QStringLiteral("filler%1.example").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("word%1").arg(i)});
        records.push_back({QStringLiteral("zzspam.example"), QStringLiteral("prize")});
        setGlobal(Settings::UseBlackList, QStringLiteral("1"));
        setGlobal(Settings::UseSharedList, QStringLiteral("1"));
        setGlobal(Settings::SharedFile, path);
    }

    // A file another program wrote: the same records under another banner, which the
    // editor's close replaces by its own.
    QByteArray formerFile(const QByteArray &bannerLine) const
    {
        QByteArray out;
        for (int i = 0; i < 8; ++i)
            out += bannerLine + "\r\n";
        return out + modCheckBlackList::strSharedListText({}, records).mid(16);
    }
    QByteArray editorsFile() const
    {
        return modCheckBlackList::strSharedListText(modCheckBlackList::astrSharedNoteDefaults(), records);
    }

    void startEditor(QProcess &editor, const QString &fault = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (!fault.isEmpty())
            env.insert(QStringLiteral("PW_FAULT_AT"), fault);
        editor.setProcessEnvironment(env);
        editor.start(programPath(QStringLiteral("shunbook")), {});
        ASSERT_TRUE(editor.waitForStarted(10000));
    }

    const QString path = dir.filePath(QStringLiteral("shared.lst"));
    std::vector<BlackListRecord> records;
};

TEST_F(ShunbookCrashSafetyTest, CloseStoppedInsideTheRewriteLosesNoRuleAndTheNextEditorRestoresTheFile)
{
    const QByteArray former = formerFile("' written elsewhere '");
    const QByteArray rewritten = editorsFile();
    ASSERT_NE(former, rewritten);
    const struct {
        const char *step;
        QByteArray onDisk; // what the file holds once the editor is started again
    } cases[] = {
        {"journal", former},
        {"rewrite-half", former},
        {"rewritten", rewritten},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.step);
        writeFile(path, former);
        const QString prize = box.deliver(box.root(),
            mailMessage({{"From", "Prize Desk <win@zzspam.example>"}, {"Subject", "You win a prize"}}, "Hello\n"),
            true);
        const QString plain = box.deliver(
            box.root(), mailMessage({{"From", "ann@example.org"}, {"Subject", "Minutes"}}, "Hello\n"), true);

        QProcess editor;
        startEditor(editor, QString::fromLatin1(c.step) + QStringLiteral(":STOP"));
        ASSERT_TRUE(waitUntilLocked(path));
        signalProgram(editor, SIGTERM);
        ASSERT_TRUE(waitUntilStopped(editor));
        if (QByteArrayView(c.step) == "rewrite-half") {
            // The file itself is torn: the new content's first half over the former's rest,
            // with a record cut in two where they meet.
            const QByteArray torn = readFile(path);
            ASSERT_NE(torn, former);
            ASSERT_NE(torn, rewritten);
            ASSERT_NE(modCheckBlackList::lstParseSharedList(torn), records);
        }

        // A checker run now deletes the spam as the list says.
        rerun();
        EXPECT_EQ(flashValue(Settings::MailBox, 0), "1");
        EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), prize).isEmpty());
        EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), plain).isEmpty());
        // And the common reader sees every record.
        modCheckBlackList::vLoadBlackLists();
        EXPECT_EQ(modCheckBlackList::lstLoadedEntries(), records);

        // Killed there; the editor started again puts the file back before anything else.
        signalProgram(editor, SIGKILL);
        editor.waitForFinished();
        QProcess again;
        startEditor(again);
        ASSERT_TRUE(pollWhileRunning(again, [&] { return !QFileInfo::exists(pw::journalPath(path)); }));
        ASSERT_TRUE(waitUntilLocked(path));
        EXPECT_EQ(readFile(path), c.onDisk);
        signalProgram(again, SIGTERM);
        ASSERT_TRUE(again.waitForFinished(20000));
        EXPECT_EQ(again.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().constData();
        EXPECT_EQ(readFile(path), rewritten);
        QFile::remove(MaildirBuilder::fileOf(box.root(), plain));
    }
}

TEST_F(ShunbookCrashSafetyTest, CloseBeyondTheFileSizeLimitKeepsTheFormerFileShowsTheBoxAndWritesTheSettings)
{
    for (int i = 0; i < 2000; ++i)
        records.push_back({QStringLiteral("more%1.example").arg(i, 4, 10, QLatin1Char('0')), QString()});
    std::sort(records.begin(), records.end(),
        [](const BlackListRecord &a, const BlackListRecord &b) { return a.strEMail < b.strEMail; });
    const QByteArray former = formerFile("");
    // The journal (the former content and a short head) fits, the editor's file not.
    const qint64 limit = former.size() + 400;
    ASSERT_GT(editorsFile().size(), limit);
    writeFile(path, former);
    // Read as ticked, written back as "1" only by the close's last step.
    setGlobal(Settings::UseBlackList, QStringLiteral("True"));

    QProcess editor;
    limitFileSize(editor, limit);
    startEditor(editor);
    ASSERT_TRUE(waitUntilLocked(path));
    signalProgram(editor, SIGTERM);
    ASSERT_TRUE(editor.waitForFinished(20000));
    const QByteArray err = editor.readAllStandardError();
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0) << err.constData();
    EXPECT_EQ(readFile(path), former);
    EXPECT_FALSE(QFileInfo::exists(pw::journalPath(path)));
    EXPECT_TRUE(err.contains("Changes in the shared list are not currently available")) << err.constData();
    EXPECT_EQ(modRegistryAccess::vntRegQueryValue(
                  modRegistryAccess::HKEY_CURRENT_USER, Settings::strProductKey, Settings::UseBlackList)
                  .toText(),
        "1");
}

} // namespace
