// The browser's CDO and simple-MAPI readers and deleters over real Maildir folders
// through the mail-store stand-in: rows, marks, cells, black-listed messages deleted
// while reading, deleting the selected rows, and the error box.
#include "browser/frmMailBoxView.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "platform/mailstore/MailStoreProfiles.h"
#include "support/MaildirCheckerFixture.h"
#include "support/QuestionTable.h"
#include "support/RecordedBoxes.h"
#include "test_boxglance_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QProcess>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace boxglance;
using namespace testing_support;
using namespace boxglance_test;
using namespace modRegistryAccess;

namespace {

// Builds local times from one base, 14 March 2026 at 09:00, so at(3) is 09:03. The tests give
// messages different minutes where the listed order matters and the same minute where time must
// not tell two files apart.
QDateTime at(int minutes)
{
    return QDateTime(QDate(2026, 3, 14), QTime(9, 0)).addSecs(60 * minutes);
}

// Without a date the message gets no Date header at all, rather than an empty one; the only time
// it then carries is the one given on delivery.
QByteArray plain(const QByteArray &from, const QByteArray &subject, const QByteArray &date = {})
{
    std::vector<std::pair<QByteArray, QByteArray>> headers = {{"From", from}, {"Subject", subject}};
    if (!date.isEmpty())
        headers.push_back({"Date", date});
    return mailMessage(headers, "Hello\n");
}

// The question before a delete; any further box would be a failure's.
const QString kConfirmDelete = QStringLiteral("Are you sure you want to delete the selected messages?");

// A test delivers files into box, adjusts profile, calls load() and then compares the rows with
// the files on disk. Changes to the profile must come before load(), which is where the window
// takes it in.
class ExchangeBrowserTest : public MaildirCheckerFixture {
protected:
    // The server type picks the reader under test: by the window titles checked below, 0 is CDO, 1
    // local MAPI and 2 remote MAPI.
    explicit ExchangeBrowserTest(int serverType = 0)
        : MaildirCheckerFixture(QStringLiteral("boxglance"), serverType) { }

    frmMailBoxView &load() { return loadBrowser(profile, window); }
    // This and select() dereference window, so load() must have run first, and again after each
    // window.reset().
    QStringList column(int c) const { return browserColumn(*window, c); }
    void select(const QStringList &subjects) { selectBySubject(*window, subjects); }

    // Questions that a test gives no answer for are taken as agreed: the delete tests script
    // nothing and their messages go. Only the test of the ended answer calls answer().
    RecordedBoxes boxes;
    // Declared after boxes, so it is destroyed first and the recorder still stands while the
    // window goes down.
    std::unique_ptr<frmMailBoxView> window;

    // Two files of one id in the folder, new/<id> and cur/<id>:2,S, listed as two rows;
    // one of them and a third message are deleted after another program did something
    // to the first one's file. The row deletes the file it was read from, or, when that
    // file is gone or another stands in its place, nothing of its id: the box notFound.
    void deleteOneOfTwoFilesOfAnId(const QString &notFound)
    {
        using Meanwhile = MaildirBuilder::Meanwhile;
        // In the left column "@" stands for the id, which is known only once the file is
        // delivered; each entry is the file's place and its subject. After ReadByClient the row's
        // message still counts as found, while after Replaced the newcomer "wen one" must survive
        // beside the cur/ file.
        const struct {
            const char *what;
            const char *row;
            Meanwhile meanwhile;
            QStringList left;
        } cases[] = {
            {"the new/ file's row", "new one", Meanwhile::Nothing, {"cur/@:2,S cur one"}},
            {"the cur/ file's row", "cur one", Meanwhile::Nothing, {"new/@ new one"}},
            {"the new/ file's row, the file read by a client since", "new one", Meanwhile::ReadByClient,
                {"cur/@:2,S cur one"}},
            {"the new/ file's row, the file removed since", "new one", Meanwhile::Removed, {"cur/@:2,S cur one"}},
            {"the cur/ file's row, the file removed since", "cur one", Meanwhile::Removed, {"new/@ new one"}},
            {"the new/ file's row, the file replaced since", "new one", Meanwhile::Replaced,
                {"cur/@:2,S cur one", "new/@ wen one"}},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            // Alike in size and time: only the file itself tells them apart.
            const QString id = box.deliver(box.root(), plain("a@example.org", "new one"), true, {}, at(0));
            // Delivered under the id just made, with a subject of the same seven characters and
            // the same time at(0), so neither id, size nor time can lead the delete to the right
            // file.
            const QString curFile
                = MaildirBuilder::deliverAs(box.root(), id, plain("a@example.org", "cur one"), false, "S", at(0));
            box.deliver(box.root(), plain("b@example.org", "other"), true, {}, at(1));
            frmMailBoxView &w = load();
            // Sorted before the check, since two of the messages share one time and their row
            // order is not what is tested.
            QStringList listed = column(frmMailBoxView::colSubject);
            listed.sort();
            ASSERT_EQ(listed, QStringList({"cur one", "new one", "other"}));
            // "other" is selected too, to show that a row whose file is gone does not keep the
            // remaining rows from being deleted.
            select({c.row, "other"});
            // The path of the file behind the chosen row. The subject is made a QString because
            // comparing the two char pointers would compare addresses, not text.
            const QString rowFile = QString::fromLatin1(c.row) == "new one" ? box.root() + "/new/" + id : curFile;
            // Must happen between load() and the delete: the row already stands for the file it
            // was read from when that file is changed on disk.
            ASSERT_TRUE(
                MaildirBuilder::meanwhile(c.meanwhile, box.root(), id, rowFile, plain("a@example.org", "wen one")));
            boxes.clear();
            w.keyDeleteMail_Click();
            // Only Nothing and ReadByClient leave the row's message to be found. In the Removed
            // and Replaced cases a second box follows the question and iAbort ends as -1 instead
            // of 0.
            const bool found = c.meanwhile == Meanwhile::Nothing || c.meanwhile == Meanwhile::ReadByClient;
            EXPECT_EQ(boxes.prompts(), found ? QStringList({kConfirmDelete}) : QStringList({kConfirmDelete, notFound}));
            EXPECT_EQ(w.iAbort, found ? 0 : -1);
            EXPECT_EQ(MaildirBuilder::filesWithSubjects(box.root(), id), c.left);
            // Each case leaves at least one file behind, so the folder is cleared here; a leftover
            // would be a fourth row in the next case, which expects exactly three.
            ASSERT_TRUE(MaildirBuilder::empty(box.root()));
            window.reset();
        }
    }
};

// Runs the same fixture with server type 1, so the shared two-files case is checked against the
// simple-MAPI code as well.
class MapiBrowserTest : public ExchangeBrowserTest {
protected:
    MapiBrowserTest() : ExchangeBrowserTest(1) { }
};

TEST_F(ExchangeBrowserTest, CdoRowsMarksCellsAndBlackListedMessagesDeleted)
{
    const QString idA = box.deliver(box.root(),
        plain("Ann Smith <ann@example.org>", "Minutes", "Sat, 14 Mar 2026 08:30:00 +0000"), true, {}, at(0));
    const QString idB = box.deliver(box.root(), plain("win@spam.example", "Prize"), true, {}, at(1));
    const QString idC = box.deliver(box.root(), plain("carl@example.org", "Read one"), false, "S", at(2));
    setLocalBlackList({{"spam.example", ""}});
    frmMailBoxView &w = load();

    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    EXPECT_EQ(w.windowTitle(), "Mailbox contents [CDO: Office]");
    EXPECT_EQ(w.lvwDB->headerItem()->text(frmMailBoxView::colDate), "Sent");
    ASSERT_EQ(column(frmMailBoxView::colSubject), QStringList({"Minutes", "Read one"}));
    EXPECT_EQ(column(frmMailBoxView::colMark), QStringList({" ", " ."}));
    // A sender without a display name is shown with the address in both places.
    EXPECT_EQ(column(frmMailBoxView::colFrom),
        QStringList({"Ann Smith <ann@example.org>", "carl@example.org <carl@example.org>"}));
    EXPECT_TRUE(w.lvwDB->topLevelItem(0)->font(frmMailBoxView::colSubject).bold());
    EXPECT_FALSE(w.lvwDB->topLevelItem(1)->font(frmMailBoxView::colSubject).bold());
    // A key is the message id, a colon and the store id. section(':', 1) takes everything after
    // the first colon; using the first row's store id to check both keys also proves that both
    // rows name one store.
    const QString storeId = column(frmMailBoxView::colKey)[0].section(':', 1);
    EXPECT_EQ(column(frmMailBoxView::colKey), QStringList({idA + ":" + storeId, idC + ":" + storeId}));
    // Size cells are padded to nine characters, so the number is taken after trimming. The bound
    // of 20 only rules out a blank, zero or token value.
    for (const QString &size : column(frmMailBoxView::colSize)) {
        EXPECT_EQ(size.size(), 9) << size.toStdString();
        EXPECT_GT(size.trimmed().toInt(), 20);
    }
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), idB).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), idA).isEmpty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(ExchangeBrowserTest, CdoDeleteRemovesTheSelectedMessagesAndReadsAgain)
{
    const QString idA = box.deliver(box.root(), plain("a@example.org", "one"), true, {}, at(0));
    const QString idB = box.deliver(box.root(), plain("b@example.org", "two"), true, {}, at(1));
    const QString idC = box.deliver(box.root(), plain("c@example.org", "three"), true, {}, at(2));
    frmMailBoxView &w = load();
    // Sorting twice by the same column moves the rows away from the order in which they were read,
    // so the delete has to go by what each row holds and not by its position.
    w.lvwDB_ColumnClick(4);
    w.lvwDB_ColumnClick(4);
    select({"one", "three"});
    w.keyDeleteMail_Click();
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"two"}));
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), idA).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), idB).isEmpty());
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), idC).isEmpty());
    EXPECT_TRUE(w.isVisible());
}

TEST_F(ExchangeBrowserTest, CdoDeleteInAChosenFolderRemovesThatFoldersMessageOnly)
{
    const QString archive = box.addFolder(".Archive");
    const QString storeId = pw::mailstore::storeIdForRoot(box.root());
    // Copied or hard-linked, the file keeps its base name: the id stands in both folders.
    const std::pair<const char *, std::function<bool(const QString &, const QString &)>> ways[] = {
        {"cp -a",
            [](const QString &file, const QString &folder) {
                return QProcess::execute("cp", {"-a", file, folder + "/cur/"}) == 0;
            }},
        {"hard link",
            [](const QString &file, const QString &folder) {
                // link() returns 0 on success. Both names then lead to one and the same file, so
                // only the folder tells the two messages apart.
                return ::link(QFile::encodeName(file).constData(),
                           QFile::encodeName(folder + "/cur/" + QFileInfo(file).fileName()).constData())
                    == 0;
            }},
    };
    for (const auto &[way, copy] : ways) {
        SCOPED_TRACE(way);
        // Delivered as already read, so the file lies in cur/ with its flags in the name, and the
        // copy into the other cur/ keeps that name unchanged.
        const QString id = box.deliver(box.root(), plain("a@example.org", "twice"), false, "S", at(0));
        const QString other = box.deliver(archive, plain("b@example.org", "archived"), false, "S", at(1));
        const QString inboxFile = MaildirBuilder::fileOf(box.root(), id);
        ASSERT_TRUE(copy(inboxFile, archive));
        // Folder and store joined by a colon; it makes the window list the archive instead of the
        // Inbox, as the two rows below show.
        profile.exFolderID = ".Archive:" + storeId;
        frmMailBoxView &w = load();
        const QStringList listed = column(frmMailBoxView::colSubject);
        ASSERT_EQ(listed.size(), 2);
        ASSERT_TRUE(listed.contains("twice"));
        // The key holds id and store but no folder, so it would be the same for the Inbox message.
        // The delete must therefore also keep to the folder that was listed.
        EXPECT_EQ(column(frmMailBoxView::colKey)[listed.indexOf("twice")], id + ":" + storeId);
        select({"twice"});
        boxes.clear();
        w.keyDeleteMail_Click();
        EXPECT_EQ(boxes.prompts(), QStringList({kConfirmDelete}));
        EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"archived"}));
        EXPECT_TRUE(MaildirBuilder::fileOf(archive, id).isEmpty());
        EXPECT_EQ(MaildirBuilder::fileOf(box.root(), id), inboxFile) << "the Inbox message stays";
        EXPECT_FALSE(MaildirBuilder::fileOf(archive, other).isEmpty());
        // Both surviving files are removed by hand, since the second way runs over the same
        // folders and again expects exactly two rows in the archive.
        ASSERT_TRUE(QFile::remove(inboxFile));
        ASSERT_TRUE(QFile::remove(MaildirBuilder::fileOf(archive, other)));
        window.reset();
    }
}

TEST_F(ExchangeBrowserTest, CdoDeleteOfARowWhoseMessageWentMeanwhileShowsTheErrorBox)
{
    const QString idA = box.deliver(box.root(), plain("a@example.org", "one"), true, {}, at(0));
    const QString idB = box.deliver(box.root(), plain("b@example.org", "two"), true, {}, at(1));
    const QString idC = box.deliver(box.root(), plain("c@example.org", "three"), true, {}, at(2));
    frmMailBoxView &w = load();
    select({"one", "two"});
    // Another mail client expunges one of them before the delete.
    ASSERT_TRUE(QFile::remove(MaildirBuilder::fileOf(box.root(), idB)));
    // Drops whatever loading recorded, so that index 0 below is the question and index 1 the
    // failure.
    boxes.clear();
    w.keyDeleteMail_Click();
    ASSERT_EQ(boxes.prompts().size(), 2);
    EXPECT_EQ(boxes.prompts()[1], "Office:\n\r-2147221233: The object could not be found");
    // One failed row is enough to set -1, even though the other selected message was deleted.
    EXPECT_EQ(w.iAbort, -1);
    // The other selected message is deleted all the same; the unselected one stays.
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), idA).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), idC).isEmpty());
}

TEST_F(ExchangeBrowserTest, CdoRowDeletesExactlyTheFileItWasReadFrom)
{
    // CDO reports a vanished message with its own number and text; the simple-MAPI test passes a
    // different box to the same cases.
    deleteOneOfTwoFilesOfAnId("Office:\n\r-2147221233: The object could not be found");
}

TEST_F(ExchangeBrowserTest, FilesWithoutHeaderOrBodyAreListedAndCanBeDeleted)
{
    // Three degenerate files: no bytes at all, 4096 NUL bytes, and a header with neither a final
    // line end nor the blank line before a body. Each must still give a row, or the user could not
    // delete it.
    const QString empty = box.deliver(box.root(), "", true, {}, at(0));
    const QString nul = box.deliver(box.root(), QByteArray(4096, '\0'), true, {}, at(1));
    const QString headerOnly
        = box.deliver(box.root(), "From: Ann <ann@example.org>\nSubject: header only", true, {}, at(2));
    const QString normal = box.deliver(box.root(), plain("b@example.org", "normal"), true, {}, at(3));
    frmMailBoxView &w = load();
    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    QStringList listed = column(frmMailBoxView::colSubject);
    listed.sort();
    ASSERT_EQ(listed, QStringList({"", "", "header only", "normal"}));
    EXPECT_TRUE(column(frmMailBoxView::colFrom).contains("Ann <ann@example.org>"));
    // Selected by exclusion, because two of the rows have the same empty subject and cannot be
    // named by it.
    for (int r = 0; r < w.lvwDB->topLevelItemCount(); ++r) {
        QTreeWidgetItem *row = w.lvwDB->topLevelItem(r);
        row->setSelected(row->text(frmMailBoxView::colSubject) != "normal");
    }
    w.keyDeleteMail_Click();
    EXPECT_EQ(boxes.prompts(), QStringList({kConfirmDelete}));
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"normal"}));
    for (const QString &id : {empty, nul, headerOnly})
        EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), id).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), normal).isEmpty());
}

// The browser's question answered with the ended answer (an end request while it is
// open, or no display): no message is deleted.
TEST_F(ExchangeBrowserTest, EveryQuestionEndedChangesNothing)
{
    // Ties the test to the table of the program's questions: a second entry for the browser fails
    // here until it is covered too.
    const std::vector<Question> questions = questionsOf("boxglance");
    ASSERT_EQ(questions.size(), 1u);
    SCOPED_TRACE(questions[0].outcome);
    const QString idA = box.deliver(box.root(), plain("a@example.org", "one"), true, {}, at(0));
    const QString idB = box.deliver(box.root(), plain("b@example.org", "two"), true, {}, at(1));
    frmMailBoxView &w = load();
    select({"one", "two"});
    boxes.answer({pw::vbEnded});
    w.keyDeleteMail_Click();
    // Exactly one box: an ended question is not a failure, so no error box may follow it.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbYesNo | pw::vbExclamation);
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"one", "two"}));
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), idA).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), idB).isEmpty());
}

TEST_F(ExchangeBrowserTest, EveryMessageBlackListedEndsInTheEmptyMailboxBox)
{
    box.deliver(box.root(), plain("win@spam.example", "Prize"), true, {}, at(0));
    setLocalBlackList({{"spam.example", ""}});
    frmMailBoxView &w = load();
    // The only message is deleted while reading, so the window meets an empty list and ends as for
    // an empty mailbox: a box, iAbort -1 and no visible window.
    EXPECT_EQ(boxes.prompts(), QStringList({"No messages in this mailbox."}));
    EXPECT_EQ(w.iAbort, -1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(MaildirBuilder::filesIn(box.root(), "new").isEmpty());
}

TEST_F(ExchangeBrowserTest, UnknownMailProfileShowsTheErrorBoxAndCloses)
{
    // This is the mail profile to sign on with. The box still begins with "Office", so its heading
    // does not come from this field.
    profile.user = QStringLiteral("No such profile");
    frmMailBoxView &w = load();
    ASSERT_EQ(boxes.prompts().size(), 1);
    // Only the heading and the number are compared; the wording after them is left open.
    EXPECT_TRUE(boxes.prompts()[0].startsWith("Office:\n\r-2147221231: ")) << boxes.prompts()[0].toStdString();
    EXPECT_EQ(boxes.styles(), std::vector<int>({pw::vbCritical}));
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MapiBrowserTest, RowsWithStrippedAddressNoSizeAndWholeDayKeys)
{
    // Delivered first but listed second, as rows go by time. The two times lie on either side of
    // noon: 11:00 is 0.458 of a day and rounds down to 46095, 13:00 is 0.542 and rounds up to
    // 46096.
    box.deliver(
        box.root(), plain("Ann <ann@example.org>", "late"), true, {}, QDateTime(QDate(2026, 3, 14), QTime(13, 0)));
    box.deliver(
        box.root(), plain("Bob <bob@example.org>", "early"), false, "S", QDateTime(QDate(2026, 3, 14), QTime(11, 0)));
    box.deliver(box.root(), plain("win@spam.example", "Prize"), true, {}, at(3));
    // With both fields filled, the entry is met by this sender and subject; "prize" matches
    // "Prize", so letter case does not count.
    setLocalBlackList({{"win@spam.example", "prize"}});
    frmMailBoxView &w = load();

    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    EXPECT_EQ(w.windowTitle(), "Mailbox contents [LocalMAPI: Office]");
    EXPECT_EQ(w.lvwDB->headerItem()->text(frmMailBoxView::colDate), "Received");
    ASSERT_EQ(column(frmMailBoxView::colSubject), QStringList({"early", "late"}));
    EXPECT_EQ(column(frmMailBoxView::colFrom), QStringList({"Bob <bob@example.org>", "Ann <ann@example.org>"}));
    EXPECT_EQ(column(frmMailBoxView::colSize), QStringList({"n/a", "n/a"}));
    EXPECT_EQ(column(frmMailBoxView::colMark), QStringList({" .", " "}));
    // 14 March 2026 is day 46095; 13:00 rounds up to the next day.
    EXPECT_EQ(column(frmMailBoxView::colDateKey), QStringList({"46095", "46096"}));
    // new/ and cur/ are counted together, so the check holds wherever the two remaining files lie;
    // the third was deleted while reading.
    EXPECT_EQ(MaildirBuilder::filesIn(box.root(), "new").size() + MaildirBuilder::filesIn(box.root(), "cur").size(), 2);
}

TEST_F(MapiBrowserTest, DeletingTwoSelectedRowsRemovesExactlyTheirMessages)
{
    // ids[i] belongs to the subject "m" followed by i, which lets the checks below name files by
    // number.
    QStringList ids;
    for (int i = 0; i < 4; ++i)
        ids << box.deliver(box.root(), plain("a@example.org", "m" + QByteArray::number(i)), true, {}, at(i));
    frmMailBoxView &w = load();
    // Two clicks give descending order: m3, m2, m1, m0. The selected m0 and m2 then stand at
    // positions 3 and 1, so a delete that took positions in reading order would remove m3 and m1
    // instead.
    w.lvwDB_ColumnClick(4);
    w.lvwDB_ColumnClick(4);
    select({"m0", "m2"});
    w.keyDeleteMail_Click();
    // Read again in the order the user sorted.
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"m3", "m1"}));
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), ids[0]).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), ids[1]).isEmpty());
    EXPECT_TRUE(MaildirBuilder::fileOf(box.root(), ids[2]).isEmpty());
    EXPECT_FALSE(MaildirBuilder::fileOf(box.root(), ids[3]).isEmpty());
}

TEST_F(MapiBrowserTest, RowDeletesExactlyTheFileItWasReadFrom)
{
    // The number is positive here, and a blank stands where the CDO numbers have their minus sign.
    deleteOneOfTwoFilesOfAnId("Office:\n\r 32017: Invalid message");
}

TEST_F(MapiBrowserTest, RemoteProfileSignsOnWithTheDecipheredPasswordAndDownloadsMail)
{
    box.deliver(box.root(), plain("a@example.org", "new one"), true, {}, at(0));
    // Replaces the fixture's type 1 before load(), so this one test runs as a remote profile with
    // a password.
    profile.serverType = 2;
    profile.password = QStringLiteral("secret");
    frmMailBoxView &w = load();
    EXPECT_TRUE(boxes.prompts().isEmpty()) << boxes.prompts().join(" / ").toStdString();
    EXPECT_EQ(w.windowTitle(), "Mailbox contents [RemoteMAPI: Office]");
    EXPECT_EQ(column(frmMailBoxView::colSubject), QStringList({"new one"}));
    // The message is listed although new/ is empty: loading a remote profile took its file out of
    // new/ without losing it.
    EXPECT_TRUE(MaildirBuilder::filesIn(box.root(), "new").isEmpty());

    // A password kept in clear is refused, not handed over.
    boxes.clear();
    // Written straight to the registry value, in place of what load() stored for profile 0, so the
    // next window finds the plain word.
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strProfilesKey, "UserPassword0", "secret", REG_SZ);
    // Built and loaded directly instead of through load(), so it reads the registry just as the
    // line above left it. The first window stays open meanwhile.
    frmMailBoxView second(QStringLiteral("/PROFILE:0"));
    second.Form_Load();
    ASSERT_EQ(boxes.prompts().size(), 1);
    EXPECT_TRUE(boxes.prompts()[0].startsWith("Office:\n\r 32003: ")) << boxes.prompts()[0].toStdString();
    EXPECT_FALSE(second.isVisible());
}

} // namespace
