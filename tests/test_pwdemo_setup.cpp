// The demo's helper pwdemo-setup: "show" prints a store's messages for a terminal, so
// the control characters of received text come out escaped and cannot steer it.
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "common/modTMPStore.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace testing_support;
using namespace modRegistryAccess;

namespace {

// Runs the built pwdemo-setup as a child process and judges it by its exit code, its output and
// what it leaves in the registry. Each test creates a TempRegistry before anything else, because
// the registry calls made in the test and the program it runs must both work on that one registry.
// The show test fills a store through modTMPStore and compares the whole printed text. The add
// tests check that a refused call leaves the counters as they were, and that an accepted one
// writes a full profile.
TEST(PwdemoSetupShow, ControlCharactersOfReceivedTextArePrintedEscaped)
{
    TempRegistry registry;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath("store");
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    // The program is given only the profile number, so it has to find the store through this value
    // of profile 0.
    vRegSetKeyValue(
        HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::TMPStorage, 0), store, REG_SZ);
    vRegSetKeyValue(
        HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::EServType, 0), "0", REG_SZ);

    // Each shown text is what one record must print as. The tab in the first body comes out as a
    // blank, not as an escape, and the text part is left out when the body is empty.
    const struct {
        QString from, subject, body, received, id;
        const char *shown;
    } cases[] = {
        // A title change (OSC 0 ... BEL), a screen clear in the text, CR LF in a sender.
        {"Ann\r\nBob <a@b.example>", "\x1b]0;pwned\x07 now", "\x1b[2J\tcleared", "17.12.2026 09:41:07", "m1",
            R"(Ann\x0D\x0ABob <a@b.example> | \x1B]0;pwned\x07 now | 17.12.2026 09:41:07 | 1 bytes | normal importance, text: "\x1B[2J cleared" | id m1)"},
        // C1 controls (CSI is one character there), DEL, NUL, a backslash, plain Unicode.
        {QString(QChar(0x9b)) + "31m", "del\x7f and nul" + QString(QChar(0)), "", "1.1.2027", QStringLiteral("a\\b"),
            R"(\u009B31m | del\x7F and nul\x00 | 1.1.2027 | 1 bytes | normal importance | id a\\b)"},
        {"Zoë Ĳssel", "Grüße – ok", "", "x\x1b", "m3",
            "Zoë Ĳssel | Grüße – ok | x\\x1B | 1 bytes | normal importance | id m3"},
    };
    // The heading counts the records, here 3, and the loop below appends one line per record in
    // the order written, so the listing must keep that order.
    QStringList expected{QStringLiteral("%1 message(s) in the store of profile 0:").arg(std::size(cases))};
    for (const auto &c : cases) {
        modTMPStore::TMPRecord r;
        r.strFrom = c.from;
        r.strSubject = c.subject;
        r.strBody = c.body;
        r.strReceived = c.received;
        r.strMsgID = c.id;
        r.iImportance = 1;
        r.lSize = 1;
        modTMPStore::vWriteTMPRecord(store, r, nullptr);
        // Read as UTF-8 because the third row holds letters outside ASCII.
        expected << QStringLiteral("  ") + QString::fromUtf8(c.shown);
    }

    const RunResult run = runProgram(programPath("pwdemo-setup"), {"show", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    // Compares the whole output, so an extra line or a missing final line end fails too.
    EXPECT_EQ(QString::fromUtf8(run.out), expected.join('\n') + '\n');
    // Nothing below the blank but the line ends, nothing of C1.
    for (const QChar c : QString::fromUtf8(run.out))
        EXPECT_TRUE(
            c == '\n' || (c.unicode() >= 0x20 && c.unicode() != 0x7f && (c.unicode() < 0x80 || c.unicode() >= 0xa0)))
            << "U+" << QString::number(c.unicode(), 16).toStdString();
}

} // namespace

namespace {

// Reads the registry anew on each call, so it sees what a finished child process wrote. An absent
// value must come back as empty text: the test of faulty arguments relies on that, as it never
// creates the product key.
QString productValue(const char *name)
{
    return vntRegQueryValue(HKEY_CURRENT_USER, Settings::strProductKey, name).toText();
}

TEST(PwdemoSetupAdd, FaultyArgumentsAreNamedAndNothingIsWritten)
{
    TempRegistry registry;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A mail profile whose store folder is not there.
    vRegCreateKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft"));
    const QString mailProfiles
        = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles");
    // Parents come before their children, down to the profile Gone.
    for (const QString &key : {QStringLiteral("Software\\Microsoft\\Windows NT"),
             QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion"),
             QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem"),
             mailProfiles, mailProfiles + QStringLiteral("\\Gone")})
        vRegCreateKey(HKEY_CURRENT_USER, key);
    // The folder is never created. Gone therefore gets past the lookup that stops "No such
    // profile" and fails only on the missing directory, which has its own message.
    vRegSetKeyValue(HKEY_CURRENT_USER, mailProfiles + QStringLiteral("\\Gone"), "Store1",
        dir.filePath(QStringLiteral("nowhere")), REG_SZ);

    // 0 and 65536 lie just outside the accepted range of ports, and "pop3" is no number at all.
    const struct {
        QStringList args;
        const char *said;
    } cases[] = {
        {{"add-pop3", "A", "127.0.0.1", "0", "u"}, "the port \"0\" is not a number from 1 to 65535"},
        {{"add-pop3", "A", "127.0.0.1", "65536", "u"}, "the port \"65536\" is not a number from 1 to 65535"},
        {{"add-pop3", "A", "127.0.0.1", "pop3", "u"}, "the port \"pop3\" is not a number from 1 to 65535"},
        {{"add-maildir", "B", "No such profile"}, "the mail profile \"No such profile\" names no Maildir"},
        {{"add-maildir", "B", "Gone"}, "does not exist"},
    };
    // The cases share one registry, so something written by one faulty call would also fail the
    // checks of those after it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RunResult run = runProgram(programPath("pwdemo-setup"), c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.said)) << run.err.constData();
        EXPECT_TRUE(productValue(Settings::ConfNumber).isEmpty());
        EXPECT_TRUE(productValue(Settings::LastID).isEmpty());
    }
}

// Starts one step below the largest signed 32-bit number. The first add takes identifier
// 2147483646 and moves LastID to 2147483647; the second add finds no further step and must be
// refused.
TEST(PwdemoSetupAdd, ProfilesAreWrittenAsTheWizardWritesThemUpToTheLastIdentifier)
{
    TempRegistry registry;
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProductKey, Settings::LastID, "2147483646", REG_SZ);
    RunResult run = runProgram(programPath("pwdemo-setup"), {"add-pop3", "Home", "127.0.0.1", "995", "ann"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(run.out.startsWith("profile=0\n")) << run.out.constData();
    // LastID holds the next identifier to hand out, not the last one used: the new profile gets
    // the old value, 2147483646, and the counter moves on by one.
    EXPECT_EQ(productValue(Settings::LastID), "2147483647");
    EXPECT_EQ(productValue(Settings::ConfNumber), "1");
    // Reads values of profile 0, the number the program has just printed as "profile=0".
    const auto profile = [](const char *name) { return vntProfileValue(name, 0).toText(); };
    EXPECT_EQ(profile(Settings::ProfileID), "2147483646");
    EXPECT_EQ(profile(Settings::INetPort), "995");
    EXPECT_EQ(profile(Settings::EServType), "3");
    EXPECT_EQ(profile(Settings::CheckMode), "1");
    EXPECT_EQ(profile(Settings::WhTime), "300");
    EXPECT_EQ(profile(Settings::PopupWin), "1");
    EXPECT_EQ(profile(Settings::WaitEClient), "1");
    EXPECT_EQ(profile(Settings::ProfileEnabled), "1");
    // The command names no store file, so the program picks the path itself and only its presence
    // can be checked.
    EXPECT_FALSE(profile(Settings::TMPStorage).isEmpty());

    // No identifier left: said, and nothing more written.
    run = runProgram(programPath("pwdemo-setup"), {"add-pop3", "Work", "127.0.0.1", "110", "bob"});
    EXPECT_EQ(run.exitCode, 1);
    // The message has to name the limit; a bare "Overflow" from the arithmetic would not tell the
    // user what ran out.
    EXPECT_TRUE(run.err.contains("2147483647")) << run.err.constData();
    EXPECT_FALSE(run.err.contains("Overflow")) << run.err.constData();
    EXPECT_EQ(productValue(Settings::LastID), "2147483647");
    EXPECT_EQ(productValue(Settings::ConfNumber), "1");
    // The second profile would have had number 1, so its name must be absent, not merely
    // uncounted.
    EXPECT_FALSE(vntProfileValue(Settings::ConfName, 1).isText());
}

} // namespace
