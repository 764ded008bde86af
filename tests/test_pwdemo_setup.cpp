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

TEST(PwdemoSetupShow, ControlCharactersOfReceivedTextArePrintedEscaped)
{
    TempRegistry registry;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath("store");
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strProfilesKey);
    vRegSetKeyValue(
        HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::TMPStorage, 0), store, REG_SZ);
    vRegSetKeyValue(
        HKEY_CURRENT_USER, Settings::strProfilesKey, Settings::numbered(Settings::EServType, 0), "0", REG_SZ);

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
        expected << QStringLiteral("  ") + QString::fromUtf8(c.shown);
    }

    const RunResult run = runProgram(programPath("pwdemo-setup"), {"show", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_EQ(QString::fromUtf8(run.out), expected.join('\n') + '\n');
    // Nothing below the blank but the line ends, nothing of C1.
    for (const QChar c : QString::fromUtf8(run.out))
        EXPECT_TRUE(
            c == '\n' || (c.unicode() >= 0x20 && c.unicode() != 0x7f && (c.unicode() < 0x80 || c.unicode() >= 0xa0)))
            << "U+" << QString::number(c.unicode(), 16).toStdString();
}

} // namespace
