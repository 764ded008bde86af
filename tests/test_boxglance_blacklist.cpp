// Adding a sender to the black lists from the browser: the dialog, the local list in a
// real SQLite registry and the shared file on disk, also while another process holds
// the file's lock.
#include "browser/BrowserMessages.h"
#include "browser/frmEditItem.h"
#include "browser/frmMailBoxView.h"
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modPOP3Header.h"
#include "common/modRegistryAccess.h"
#include "platform/files/NamedFile.h"
#include "platform/core/RegistryFolderLock.h"
#include "support/CheckerProfiles.h"
#include "support/HiveWriteLock.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <csignal>
#include <sys/resource.h>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace boxglance;
using namespace testing_support;
using namespace modRegistryAccess;

namespace {

QString blackListValue(const QString &name)
{
    const RegValue v = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, name);
    return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
}

class AddRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BrowserMessages::vLoadDefaultMessages();
        window.lvwDB->setColumnCount(frmMailBoxView::iColumnCount);
        auto *row = new QTreeWidgetItem(window.lvwDB);
        row->setText(frmMailBoxView::colFrom, QStringLiteral("Prize Team <Win@Spam.Example>"));
        row->setText(frmMailBoxView::colSubject, QStringLiteral("You Win Big"));
        window.lvwDB->setCurrentItem(row);
        sharedFile = dir.filePath("shared.lst");
        setGlobal(Settings::SharedFile, sharedFile);
    }

    std::unique_ptr<frmEditItem> dialog(bool local)
    {
        window.bAddToLL = local;
        return std::make_unique<frmEditItem>(window);
    }

    QByteArray banner() const { return BrowserMessages::astrSharedBanner().join("\r\n").toUtf8() + "\r\n"; }

    TempRegistry registry;
    QTemporaryDir dir;
    QString sharedFile;
    frmMailBoxView window{QString()};
    RecordedBoxes boxes;
};

TEST_F(AddRecordTest, DialogLayoutTextsAndFieldsFromTheCurrentRow)
{
    auto d = dialog(true);
    EXPECT_EQ(d->windowTitle(), "Add record to local 'black list'");
    EXPECT_EQ(d->size(), QSize(289, 84));
    EXPECT_EQ(d->txtEMail->geometry(), QRect(93, 6, 191, 20));
    EXPECT_EQ(d->txtSubject->geometry(), QRect(93, 34, 191, 20));
    EXPECT_EQ(d->keyAdd->geometry(), QRect(125, 59, 81, 20));
    EXPECT_EQ(d->keyCancel->geometry(), QRect(210, 59, 74, 20));
    EXPECT_EQ(d->lblEMail->text(), "E-Mail:");
    EXPECT_EQ(d->lblSubject->text(), "Subject:");
    EXPECT_EQ(d->keyAdd->text(), "Enter");
    EXPECT_EQ(d->keyCancel->text(), "Cancel");
    EXPECT_EQ(d->txtEMail->text(), "Win@Spam.Example");
    EXPECT_EQ(d->txtSubject->text(), "You & Win & Big");
    EXPECT_FALSE(d->isModal());
    EXPECT_EQ(d->txtEMail->nextInFocusChain(), d->txtSubject);
    d->show();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), d->txtSubject);
    EXPECT_EQ(dialog(false)->windowTitle(), "Add record to shared 'black list'");
}

// The address field is filled as the checkers' black-list test takes the address: from
// the last angle brackets, so a display name that holds an address is never taken.
TEST_F(AddRecordTest, AddressAndSubjectPatternRules)
{
    const QList<QPair<QString, QString>> addresses = {
        {"Ann Smith <ann@example.org>", "ann@example.org"},
        {"ann@example.org", "ann@example.org"},
        {"\"Bob <bob@good.example>\" <spam@evil.example>", "spam@evil.example"},
        {"<a@b> and <c@d>", "c@d"},
        {"odd > order <x@y>", "x@y"},
        {"no close <x@y", "x@y"},
        {"Name <>", ""},
    };
    for (const auto &[from, expected] : addresses) {
        QTreeWidgetItem row;
        row.setText(frmMailBoxView::colFrom, from);
        EXPECT_EQ(frmEditItem::strSenderAddress(row), expected) << from.toStdString();
        EXPECT_EQ(frmEditItem::strSenderAddress(row), modCheckBlackList::strExtractAddress(from));
    }
    EXPECT_EQ(frmEditItem::strSubjectToPattern("free money now"), "free & money & now");
    EXPECT_EQ(frmEditItem::strSubjectToPattern("a  b"), "a &  & b");
    EXPECT_EQ(frmEditItem::strSubjectToPattern(""), "");
}

// A POP3 row keeps the raw header: the address comes from its From text before decoding,
// as the POP3 checker takes it, even where the decoded text shows other brackets last.
TEST_F(AddRecordTest, Pop3RowTakesTheAddressFromTheRawFromText)
{
    struct Case {
        QByteArray from;
        QString shown; // the From cell: the text decoded
        QString address;
    };
    const Case cases[] = {
        {"\"Bob <bob@good.example>\" <spam@evil.example>", "\"Bob <bob@good.example>\" <spam@evil.example>",
            "spam@evil.example"},
        {"<spam@evil.example> =?UTF-8?Q?=3Cbob@good.example=3E?=", "<spam@evil.example> <bob@good.example>",
            "spam@evil.example"},
        {"=?UTF-8?Q?Bob_=3Cbob@good.example=3E?= <spam@evil.example>", "Bob <bob@good.example> <spam@evil.example>",
            "spam@evil.example"},
    };
    for (const Case &c : cases) {
        auto *row = new QTreeWidgetItem(window.lvwDB);
        row->setText(frmMailBoxView::colFrom, c.shown);
        row->setText(frmMailBoxView::colSubject, QStringLiteral("Cheap pills"));
        const QByteArray key = "Subject: Cheap pills\r\nX-Original-From: x@other.example\r\nFrom: " + c.from
            + "\r\nSubject: re: from: y@other.example\r\n\r\n.\r\n";
        row->setData(frmMailBoxView::colKey, Qt::DisplayRole, QVariant(key));
        window.lvwDB->setCurrentItem(row);
        auto d = dialog(true);
        EXPECT_EQ(d->txtEMail->text(), c.address) << c.from.constData();
        EXPECT_EQ(d->txtEMail->text(), modPOP3Header::strBlackListAddress(c.from));
        EXPECT_EQ(d->txtSubject->text(), "Cheap & pills");
    }
}

TEST_F(AddRecordTest, LocalAddCreatesTheKeyAndStoresLowerCase)
{
    // No BlackList key at all: the record still lands.
    auto d = dialog(true);
    d->keyAdd_Click();
    EXPECT_EQ(blackListValue("RecordsCount"), "1");
    EXPECT_EQ(blackListValue("EMail1"), "win@spam.example");
    EXPECT_EQ(blackListValue("Subject1"), "you & win & big");
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].prompt, "New record successfully added to local 'black list'.");
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbSystemModal | pw::vbInformation);
    EXPECT_EQ(boxes.boxes()[0].title, "Add record to local 'black list'");

    auto second = dialog(true);
    second->txtEMail->setText("Line\nBreak@Example.org");
    second->txtSubject->setText("a\r\nb");
    second->keyAdd_Click();
    EXPECT_EQ(blackListValue("RecordsCount"), "2");
    EXPECT_EQ(blackListValue("EMail2"), "line break@example.org");
    EXPECT_EQ(blackListValue("Subject2"), "a  b");
}

// A sender and subject longer than a line edit holds by default (32,767 characters)
// reach the list whole.
TEST_F(AddRecordTest, LongSenderAndSubjectAreStoredWhole)
{
    const QString address = QStringLiteral("win@") + QString(40000, QLatin1Char('s')) + QStringLiteral(".example");
    const QString subject = QStringLiteral("You ") + QString(40000, QLatin1Char('w')) + QStringLiteral(" Big");
    window.lvwDB->currentItem()->setText(frmMailBoxView::colFrom, "Prize Team <" + address + ">");
    window.lvwDB->currentItem()->setText(frmMailBoxView::colSubject, subject);
    auto d = dialog(true);
    EXPECT_EQ(d->txtEMail->text(), address);
    d->keyAdd_Click();
    EXPECT_EQ(blackListValue("EMail1"), address);
    EXPECT_EQ(blackListValue("Subject1"), QString(subject).replace(" ", " & ").toLower());
}

// The black-list editor holds the local list's edit lock (a lock file in the registry
// folder) for its whole run; the browser's add takes no such lock and still lands, and
// the editor's close keeps it.
TEST_F(AddRecordTest, LocalAddWorksWhileAnEditorHoldsTheLocalList)
{
    setGlobal(Settings::UseBlackList, "1");
    QProcess editor;
    editor.start(programPath("shunbook"), {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    // The editor's lock name; a probe of ours finds it taken once the editor has loaded.
    ASSERT_TRUE(pollWhileRunning(editor, [] { return pw::RegistryFolderLock("LocalBlackList").heldElsewhere(); }));
    dialog(true)->keyAdd_Click();
    EXPECT_EQ(boxes.prompts(), QStringList({"New record successfully added to local 'black list'."}));
    EXPECT_EQ(blackListValue("EMail1"), "win@spam.example");
    ASSERT_TRUE(signalProgram(editor, SIGTERM));
    ASSERT_TRUE(editor.waitForFinished(30000));
    EXPECT_EQ(editor.exitCode(), 0);
    EXPECT_EQ(blackListValue("RecordsCount"), "1");
    EXPECT_EQ(blackListValue("EMail1"), "win@spam.example");
}

TEST_F(AddRecordTest, LocalAddThatCannotBeWrittenSaysSo)
{
    // A hive another writer keeps busy: the refusal, from the program's texts, names it.
    vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    {
        testing_support::HiveWriteLock other(registry.folder());
        ASSERT_TRUE(other.held());
        testing_support::RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
        dialog(true)->keyAdd_Click();
    }
    EXPECT_EQ(BrowserMessages::strKey(BrowserMessages::HV_LLRecordNotAdded), "HV_LLRecordNotAdded");
    EXPECT_EQ(BrowserMessages::strDefault(BrowserMessages::HV_LLRecordNotAdded),
        "The record was not written to the local 'black list'.");
    EXPECT_EQ(boxes.prompts(),
        QStringList({"The record was not written to the local 'black list'.\r\nThe registry is busy: another "
                     "program kept it locked too long."}));
    EXPECT_EQ(boxes.styles(), std::vector<int>({pw::vbSystemModal | pw::vbCritical}));
    EXPECT_EQ(blackListValue("EMail1"), "<missing>");
}

// A write that fails for want of room (here the file-size limit: EFBIG) is said as that.
// Before, it showed the warning about rights and other workstations, which sends the
// user looking for the wrong cause. The file keeps what it held.
TEST_F(AddRecordTest, SharedAddThatMeetsAFileSizeLimitSaysSo)
{
    const QByteArray former = banner() + "EMail1=\"a@b\"\r\nSubject1=\"\"\r\n";
    writeFile(sharedFile, former);
    struct rlimit before { };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto formerHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    small.rlim_cur = static_cast<rlim_t>(former.size() + 8);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    dialog(false)->keyAdd_Click();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, formerHandler);
    EXPECT_EQ(readFile(sharedFile), former);
    EXPECT_EQ(boxes.prompts(),
        QStringList({BrowserMessages::strDefault(BrowserMessages::HV_SLRecordNotAdded).arg("Disk full")}));
    EXPECT_EQ(boxes.styles(), std::vector<int>({pw::vbSystemModal | pw::vbCritical}));
}

TEST_F(AddRecordTest, SharedAddWritesBannerOrAppendsTheNextRecord)
{
    struct Case {
        const char *name;
        QByteArray before;
        QByteArray after; // "" for: the browser's banner and record 1
    };
    const QByteArray other = QByteArray("x\r\n").repeated(8);
    const Case cases[] = {
        {"empty file", "", ""},
        {"banner only", other, ""},
        {"one record", other + "EMail1=\"a@b\"\r\nSubject1=\"\"\r\n",
            other
                + "EMail1=\"a@b\"\r\nSubject1=\"\"\r\nEMail2=\"win@spam.example\"\r\nSubject2=\"you & win & big\"\r\n"},
        {"no final line end", other + "EMail1=\"a@b\"\r\nSubject1=\"\"",
            other
                + "EMail1=\"a@b\"\r\nSubject1=\"\"\r\nEMail2=\"win@spam.example\"\r\nSubject2=\"you & win & big\"\r\n"},
        // Lines ended by LF alone (a Linux editor's): counted as lines, not one line.
        {"LF-only lines", QByteArray("x\n").repeated(8) + "EMail1=\"a@b\"\nSubject1=\"\"\n",
            QByteArray("x\n").repeated(8)
                + "EMail1=\"a@b\"\nSubject1=\"\"\nEMail2=\"win@spam.example\"\r\nSubject2=\"you & win & big\"\r\n"},
        {"LF-only lines, no final line end", QByteArray("x\n").repeated(8) + "EMail1=\"a@b\"\nSubject1=\"\"",
            QByteArray("x\n").repeated(8)
                + "EMail1=\"a@b\"\nSubject1=\"\"\r\nEMail2=\"win@spam.example\"\r\nSubject2=\"you & win & big\"\r\n"},
    };
    for (const Case &c : cases) {
        boxes.clear();
        writeFile(sharedFile, c.before);
        auto d = dialog(false);
        d->keyAdd_Click();
        const QByteArray expected = c.after.isEmpty()
            ? banner() + "EMail1=\"win@spam.example\"\r\nSubject1=\"you & win & big\"\r\n"
            : c.after;
        EXPECT_EQ(readFile(sharedFile), expected) << c.name;
        EXPECT_EQ(boxes.prompts(), QStringList({"New record successfully added to shared 'black list'."})) << c.name;
        EXPECT_EQ(boxes.styles(), std::vector<int>({pw::vbSystemModal | pw::vbInformation})) << c.name;
        EXPECT_FALSE(d->isVisible()) << c.name;
    }
    // What was written reads back as records.
    const auto records = modCheckBlackList::lstParseSharedList(readFile(sharedFile));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].strEMail, "win@spam.example");
}

TEST_F(AddRecordTest, SharedAddAfterAnEditorWasKilledInsideItsRewritePutsTheFileBackFirst)
{
    const QByteArray other = QByteArray("x\r\n").repeated(8);
    const QByteArray former
        = other + "EMail1=\"a@b\"\r\nSubject1=\"\"\r\nEMail2=\"c.example\"\r\nSubject2=\"sale\"\r\n";
    writeFile(sharedFile, former);
    // An editor's close, killed with half of its new content written.
    writeFile(dir.filePath("next"), banner() + "EMail1=\"c.example\"\r\nSubject1=\"sale\"\r\n");
    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PW_FAULT_AT"), QStringLiteral("rewrite-half"));
    editor.setProcessEnvironment(env);
    editor.start(programPath(QStringLiteral("rewrite_holder")), {"inplace", sharedFile, dir.filePath("next")});
    ASSERT_TRUE(editor.waitForFinished());
    ASSERT_EQ(editor.exitStatus(), QProcess::CrashExit);
    ASSERT_NE(readFile(sharedFile), former);

    dialog(false)->keyAdd_Click();
    EXPECT_EQ(readFile(sharedFile), former + "EMail3=\"win@spam.example\"\r\nSubject3=\"you & win & big\"\r\n");
    EXPECT_FALSE(QFile::exists(sharedFile + "-journal"));
    EXPECT_EQ(boxes.prompts(), QStringList({"New record successfully added to shared 'black list'."}));
}

TEST_F(AddRecordTest, SharedAddRefusesAnOddOrMissingFileAndLeavesItAlone)
{
    const QByteArray odd = QByteArray("x\r\n").repeated(8) + QByteArray("EMail1=\"a\"\r\n");
    writeFile(sharedFile, odd);
    EXPECT_EQ(dialog(false)->lCalculateSharedListRecords(), -1);
    dialog(false)->keyAdd_Click();
    EXPECT_EQ(readFile(sharedFile), odd);
    QFile::remove(sharedFile);
    dialog(false)->keyAdd_Click();
    EXPECT_FALSE(QFile::exists(sharedFile));
    const QString warning = BrowserMessages::strDefault(BrowserMessages::HV_LockedWarning);
    EXPECT_EQ(boxes.prompts(), QStringList({warning, warning}));
    EXPECT_EQ(
        boxes.styles(), std::vector<int>({pw::vbSystemModal | pw::vbCritical, pw::vbSystemModal | pw::vbCritical}));
    EXPECT_EQ(boxes.boxes()[0].title, "Add record to shared 'black list'");
}

// Files the black-list editor would keep read-only, because a rewrite from what it reads
// would not give them back, get no record either; nor a file that already holds as many
// rules as the lists take (the record would never be used).
TEST_F(AddRecordTest, SharedAddRefusesFilesTheEditorWouldNotRewrite)
{
    const QByteArray banner = QByteArray("x\r\n").repeated(8);
    QByteArray full = banner;
    for (int k = 1; k <= 32767; ++k)
        full += "EMail" + QByteArray::number(k) + "=\"d" + QByteArray::number(k) + ".example\"\r\nSubject"
            + QByteArray::number(k) + "=\"\"\r\n";
    struct Case {
        const char *name;
        QByteArray bytes;
        qint64 sparseSize; // > 0: made this large without using the disk
    };
    const Case cases[] = {
        {"as many rules as the lists take", full, 0},
        {"values that are not UTF-8", banner + "EMail1=\"caf\xe9.example\"\r\nSubject1=\"\"\r\n", 0},
        {"larger than the readers' bound", banner + "EMail1=\"a@b\"\r\nSubject1=\"\"\r\n", pw::kMaxNamedFileBytes + 1},
    };
    const QString warning = BrowserMessages::strDefault(BrowserMessages::HV_LockedWarning);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        writeFile(sharedFile, c.bytes);
        if (c.sparseSize > 0) {
            ASSERT_TRUE(QFile::resize(sharedFile, c.sparseSize));
        }
        dialog(false)->keyAdd_Click();
        EXPECT_EQ(boxes.prompts(), QStringList({warning}));
        EXPECT_EQ(boxes.styles(), std::vector<int>({pw::vbSystemModal | pw::vbCritical}));
        if (c.sparseSize > 0) {
            EXPECT_EQ(QFileInfo(sharedFile).size(), c.sparseSize);
        } else {
            EXPECT_EQ(readFile(sharedFile), c.bytes);
        }
    }
    // One rule fewer, and the record goes in.
    boxes.clear();
    const qsizetype lastRecord = full.lastIndexOf("EMail32767");
    writeFile(sharedFile, full.left(lastRecord));
    dialog(false)->keyAdd_Click();
    EXPECT_EQ(boxes.prompts(), QStringList({"New record successfully added to shared 'black list'."}));
    EXPECT_TRUE(
        readFile(sharedFile).endsWith("EMail32767=\"win@spam.example\"\r\nSubject32767=\"you & win & big\"\r\n"));
}

// A record with both fields empty would be no rule: Enter is offered only while a field
// holds text, and an Enter with both empty adds nothing to either list.
TEST_F(AddRecordTest, RecordWithBothFieldsEmptyIsNeverAdded)
{
    writeFile(sharedFile, QByteArray("x\r\n").repeated(8) + "EMail1=\"a@b\"\r\nSubject1=\"\"\r\n");
    const QByteArray before = readFile(sharedFile);
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local" : "shared");
        auto d = dialog(local);
        EXPECT_TRUE(d->keyAdd->isEnabled());
        d->txtEMail->clear();
        EXPECT_TRUE(d->keyAdd->isEnabled());
        d->txtSubject->clear();
        EXPECT_FALSE(d->keyAdd->isEnabled());
        d->keyAdd_Click();
        d->txtSubject->setText("only keywords");
        EXPECT_TRUE(d->keyAdd->isEnabled());
    }
    EXPECT_TRUE(boxes.prompts().isEmpty());
    EXPECT_EQ(blackListValue("RecordsCount"), "<missing>");
    EXPECT_EQ(blackListValue("EMail1"), "<missing>");
    EXPECT_EQ(readFile(sharedFile), before);
    // Opened on an empty mailbox list, both fields are empty from the start.
    window.lvwDB->clear();
    EXPECT_FALSE(dialog(false)->keyAdd->isEnabled());
}

TEST_F(AddRecordTest, SharedFileLockedByAnotherProcessGivesTheWarningAtOnce)
{
    const QByteArray before = QByteArray("x\r\n").repeated(8) + "EMail1=\"a@b\"\r\nSubject1=\"\"\r\n";
    writeFile(sharedFile, before);
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const QByteArray path = QFile::encodeName(sharedFile);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other process: an editor holding the file open for appending, locked.
        const int fd = ::open(path.constData(), O_WRONLY | O_APPEND);
        char c = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        (void)!::read(release[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');

    QElapsedTimer timer;
    timer.start();
    dialog(false)->keyAdd_Click();
    const qint64 elapsed = timer.elapsed();
    (void)!::write(release[1], "x", 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);

    EXPECT_EQ(boxes.prompts(), QStringList({BrowserMessages::strDefault(BrowserMessages::HV_LockedWarning)}));
    EXPECT_EQ(readFile(sharedFile), before);
    // Not after a wait for the lock (the default wait is five seconds).
    EXPECT_LT(elapsed, 2000);
}

TEST(SharedFileWriter, LineBreaksInsideValuesBecomeBlanks)
{
    EXPECT_EQ(modCheckBlackList::strSharedRecordLines(3, {"a\rb@x", "c\nd\r\ne"}),
        "EMail3=\"a b@x\"\r\nSubject3=\"c d  e\"\r\n");
    const QByteArray text = modCheckBlackList::strSharedListText({}, {{"x\r\n@y", ""}, {"z@w", "s"}});
    const auto records = modCheckBlackList::lstParseSharedList(text);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].strEMail, "x  @y");
    EXPECT_EQ(records[1].strEMail, "z@w");
}

TEST_F(AddRecordTest, SharedCountOfAReadableFile)
{
    writeFile(sharedFile, QByteArray("x\r\n").repeated(8) + "EMail1=\"a\"\r\nSubject1=\"\"\r\n");
    EXPECT_EQ(dialog(false)->lCalculateSharedListRecords(), 1);
    writeFile(sharedFile, "");
    EXPECT_EQ(dialog(false)->lCalculateSharedListRecords(), 0);
}

TEST_F(AddRecordTest, DialogKeepsTheTargetAndFieldsItWasBuiltWith)
{
    writeFile(sharedFile, "");
    auto d = dialog(true);
    // The user turns to another row and the other button's target meanwhile.
    window.lvwDB->topLevelItem(0)->setText(frmMailBoxView::colFrom, "other@example.org");
    window.bAddToLL = false;
    d->keyAdd_Click();
    EXPECT_EQ(blackListValue("EMail1"), "win@spam.example");
    EXPECT_TRUE(readFile(sharedFile).isEmpty());
}

TEST_F(AddRecordTest, OneDialogAtATime)
{
    window.show();
    window.keyAdd2LL_Click();
    QPointer<frmEditItem> first = window.editItem();
    ASSERT_TRUE(first);
    window.keyAdd2SL_Click();
    EXPECT_EQ(window.editItem(), first.data());
    EXPECT_TRUE(first->bAddToLL());
    first->keyCancel_Click();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    window.keyAdd2SL_Click();
    ASSERT_TRUE(window.editItem());
    EXPECT_FALSE(window.editItem()->bAddToLL());
    EXPECT_TRUE(boxes.prompts().isEmpty());
}

} // namespace
