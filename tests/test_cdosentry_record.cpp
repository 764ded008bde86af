// cdosentry's record helpers in-process: the body excerpt, attachment names and
// extensions against ExtList, and the exact text of its error box.
#include "checkers/cdo/modCDOCheck.h"
#include "common/Settings.h"
#include "platform/mailstore/MailStoreErrors.h"
#include "platform/boxes/MessageBox.h"
#include "support/CheckerProfiles.h"
#include "support/MaildirBuilder.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace cdosentry;
using namespace testing_support;
using namespace modCDOCheck;

namespace {

// A text of one line comes back whole, without trimming or cutting, though blanks alone give an
// empty excerpt. Once there is a line break, lines are trimmed, TABs become blanks, empty lines
// drop out and the first three that remain are joined by CR LF. With fewer than three, the last
// one ends in CR LF too.
TEST(CdoExcerpt, Rules)
{
    // 120 + 1 + 79 = 200 characters. A cut line keeps 147 and gets three dots, 150 in all, so the
    // expected text holds the 120 a's, the TAB as a blank and 26 b's.
    const QString long200 = QString(120, QLatin1Char('a')) + QLatin1Char('\t') + QString(79, QLatin1Char('b'));
    const QString longOne = QString(400, QLatin1Char('x'));
    // 200 characters outside the Basic Multilingual Plane: 400 UTF-16 units.
    QString wide;
    // Each round adds one character as a surrogate pair, hence the 2 * 147 units expected below. A
    // cut after 147 units would fall in the middle of a pair.
    for (int i = 0; i < 200; ++i)
        wide += QString::fromUcs4(U"\U0001F600", 1);
    struct Case {
        const char *what;
        QString text;
        QString excerpt;
    } cases[] = {
        {"empty", "", ""},
        {"blanks only", "     ", ""},
        {"one long line is kept whole", longOne, longOne},
        {"one line is not trimmed", "  padded\tline  ", "  padded\tline  "},
        {"five lines, the second long with a TAB", "first\r\n" + long200 + "\r\nthird\r\nfourth\r\nfifth",
            "first\r\n" + QString(120, QLatin1Char('a')) + QLatin1Char(' ') + QString(26, QLatin1Char('b'))
                + "...\r\nthird"},
        {"empty and blank lines are skipped, lines trimmed", "\r\n  one  \r\n   \r\n\r\n\ttwo\r\nthree\r\nfour",
            "one\r\ntwo\r\nthree"},
        {"fewer than three lines end with CR LF", "one\r\n\r\ntwo", "one\r\ntwo\r\n"},
        {"a trailing line break makes two lines", "only\r\n", "only\r\n"},
        {"a 150-character line is not cut", "a\r\n" + QString(150, QLatin1Char('c')),
            "a\r\n" + QString(150, QLatin1Char('c')) + "\r\n"},
        {"characters, not UTF-16 units, are counted", "a\r\n" + wide, "a\r\n" + wide.left(2 * 147) + "...\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(strBodyExcerpt(c.text), c.excerpt) << c.what;
}

// The extension is what follows the last dot, in its own case. A name without a dot is returned
// whole, so "exe" counts as its own extension, while a trailing dot gives an empty one.
TEST(CdoExcerpt, FileExtension)
{
    const std::pair<QString, QString> cases[] = {
        {"setup.EXE", "EXE"},
        {"exe", "exe"},
        {"archive.tar.gz", "gz"},
        {"trailing.", ""},
        {"", ""},
    };
    for (const auto &[name, ext] : cases)
        EXPECT_EQ(strGetFileExt(name), ext) << name.toStdString();
}

TEST(CdoAttachments, LongFileNameOfFileDataOnly)
{
    using pw::mailstore::AttachmentData;
    EXPECT_EQ(strGetAttachFileName(pw::cdo::Attachment(AttachmentData{1, "Report 2026.PDF", "application/pdf"})),
        "Report 2026.PDF");
    EXPECT_EQ(strGetAttachFileName(pw::cdo::Attachment(AttachmentData{1, "", "application/octet-stream"})), "");
    // This attachment has a name, yet gives none: its first field is 4 where the two above have 1.
    EXPECT_EQ(strGetAttachFileName(pw::cdo::Attachment(AttachmentData{4, "forwarded.eml", "message/rfc822"})), "");
}

// The extension must equal a whole entry between semicolons, upper and lower case alike. An empty
// entry counts: "exe;;com" and "exe;com;" make a file without an extension dangerous, while an
// empty or missing list makes nothing dangerous.
TEST(CdoAttachments, DangerousExtensionsFromExtList)
{
    TempRegistry registry;
    struct Case {
        QString extList; // null: no ExtList at all
        QString ext;
        bool dangerous;
    } cases[] = {
        {"exe;com", "EXE", true},
        {"exe;com", "exe", true},
        {"exe;com", "Com", true},
        {"exe;com", "bat", false},
        {"exe;com", "", false},
        {"exe;;com", "", true},
        {"exe;com;", "", true},
        {"", "", false},
        {QString(), "exe", false},
        {QString(), "", false},
    };
    for (const Case &c : cases) {
        setInstallationValue(Settings::ExtList, c.extList);
        // The message tells a missing list from an empty one, which would both print as nothing.
        EXPECT_EQ(bIsDangerousExt(c.ext), c.dangerous)
            << "ExtList " << (c.extList.isNull() ? "missing" : c.extList.toStdString()) << ", ext "
            << c.ext.toStdString();
    }
}

// A number that is not negative has a blank where the minus sign would stand, so 9 gives " 9" and
// 0 gives " 0". The break after the name is LF CR, in that order, and must stay so for the texts
// to match.
TEST(CdoErrorBox, NumberInSignedFormWithLeadingBlank)
{
    EXPECT_EQ(strCheckErrorText("Office", pw::mailstore::cdoLogonFailed, "The logon failed"),
        "Office:\n\r-2147221231: The logon failed");
    EXPECT_EQ(strCheckErrorText("Office", 9, "Subscript out of range"), "Office:\n\r 9: Subscript out of range");
    EXPECT_EQ(strCheckErrorText("Office", 0, "x"), "Office:\n\r 0: x");
}

// The box of a failed check as the user sees it, and what the check leaves behind.
TEST(CdoErrorBox, FailedChecksShowTheBoxAndGiveMinusOne)
{
    TempRegistry registry;
    QTemporaryDir dir;
    MaildirBuilder box(dir.filePath("Maildir"));
    // This single message is there for the last check of the test, which succeeds and returns 1.
    box.deliver(box.root(), mailMessage({{"From", "a@example.org"}, {"Subject", "s"}}, "x\n"), true);
    registerMailProfile("Office Mail", {box.root()});
    // The real store id lets the "unknown folder" case fail on the folder alone; "INBOX:0123"
    // fails on the store. Both end in the same error text.
    const QString storeId = pw::mailstore::storeIdForRoot(box.root());
    testing_support::RecordedBoxes recorded;
    const auto &boxes = recorded.boxes();

    struct Case {
        const char *what;
        QString mailProfile;
        QString folderID;
        QString boxText;
    } cases[] = {
        {"folder id without a colon", "Office Mail", ".Work", "Work:\n\r 9: Subscript out of range"},
        {"unknown folder", "Office Mail", ".Nowhere:" + storeId, "Work:\n\r-2147221233: The object could not be found"},
        {"unknown store", "Office Mail", "INBOX:0123", "Work:\n\r-2147221233: The object could not be found"},
        {"unknown mail profile", "Nobody", "", "Work:\n\r-2147221231: The logon failed"},
    };
    // Folder ids here have the form folder, colon, store id. Without the colon the check reports
    // error 9 instead of an object not found.
    for (const Case &c : cases) {
        // Boxes pile up across checks, so the count of one below holds only after clearing.
        recorded.clear();
        const QString store = dir.filePath("store.tmp");
        // Old content goes in before each check, so that the empty file expected afterwards shows
        // a failed check does not leave an earlier result behind.
        writeFile(store, "stale\r\n");
        EXPECT_EQ(vntCheckCDOBox(c.mailProfile, c.folderID, "Work", 0, store, dir.filePath("known.tmp")), -1) << c.what;
        // An assertion that ends the test, since the next lines read the first box.
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].prompt, c.boxText) << c.what;
        // 0x1010 is system modal (0x1000) plus the critical icon (0x10), with the OK button alone
        // adding 0.
        EXPECT_EQ(boxes[0].style, 0x1010) << c.what;
        EXPECT_TRUE(readFile(store).isEmpty()) << c.what;
    }
    // A store file that cannot be made.
    recorded.clear();
    // The folder "missing" is never created, so opening the store file fails although profile and
    // mailbox are good.
    EXPECT_EQ(vntCheckCDOBox("Office Mail", "", "Work", 0, dir.filePath("missing/store.tmp"), {}), -1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, "Work:\n\r 76: Path not found");
    // The Inbox itself checks fine.
    recorded.clear();
    // An empty folder id stands for the Inbox. The "unknown mail profile" case passes an empty id
    // too, so its failure comes from the profile name.
    EXPECT_EQ(vntCheckCDOBox("Office Mail", "", "Work", 0, dir.filePath("store.tmp"), {}), 1);
    EXPECT_TRUE(boxes.empty());
}

} // namespace
