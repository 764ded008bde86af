// The black-list editor's storage: the registry list and the shared file after a close,
// the edit lock, the question for a missing name, and the mends that keep records of
// other programs. Real registry files, real shared files, real locks.
#include "test_shunbook_fixture.h"

#include "platform/files/FileLock.h"
#include "platform/files/SafeRewrite.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

using namespace shunbook_test;

namespace {

const QString kLocked = QStringLiteral(
    "Changes in the shared list are not currently available, as you do not have the right to change the shared "
    "list file, or this file is already opened in edit mode from the other workstation.");

class StorageTest : public ShunbookFixture { };

TEST_F(StorageTest, LocalListIsRenumberedInListOrderAndOldValuesDeleted)
{
    // Record 2 has no address value; 5 and 6 are leftovers beyond the count.
    setLocalRecords(
        {{"c.example", "one"}, {"", "two"}, {"A.example", "three \"x\""}, {"b@B.example", ""}, {"d.example", "five"}});
    vRegDeleteValue(HKEY_CURRENT_USER, Settings::strBlackListKey, "EMail2");
    setProduct(Settings::UseBlackList, "1");
    openWindow();
    EXPECT_EQ(rows(list(0)),
        QStringList({"|two", "A.example|three \"x\"", "b@B.example|", "c.example|one", "d.example|five"}));
    select(list(0), 4);
    boxes.answer({pw::vbYes});
    window->keyDel_Click(0);
    window->close();
    EXPECT_EQ(blackListValue("RecordsCount"), "4");
    EXPECT_EQ(localRecords(), QStringList({"|two", "A.example|three \"x\"", "b@B.example|", "c.example|one"}));
    EXPECT_EQ(blackListValue("EMail5"), "<missing>");
    EXPECT_EQ(blackListValue("Subject5"), "<missing>");
    EXPECT_EQ(product(Settings::UseBlackList), "1");
}

// Counts changed by hand: one that is no number, or negative, or too small still shows
// every stored record (and says the count was wrong), a count beyond 32767 reads records
// 1 to 32767 only; the missing ones are gaps, not records, and the close writes the
// count of the records shown.
TEST_F(StorageTest, RecordsCountChangedByHand)
{
    struct Case {
        const char *count;
        int shown;
        const char *written;
    };
    const Case cases[] = {{"two", 2, "2"}, {"-3", 2, "2"}, {" 2 ", 2, "2"}, {"2000000000", 2, "2"},
        {"2147483648", 2, "2"}, {"-2147483649", 2, "2"}, {"1", 2, "2"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        setLocalRecords({{"a.example", "x"}, {"b.example", "y"}});
        setBlackListValue("RecordsCount", c.count);
        setProduct(Settings::UseBlackList, "1");
        openWindow();
        EXPECT_EQ(list(0)->count(), c.shown);
        window->close();
        EXPECT_EQ(blackListValue("RecordsCount"), c.written);
        window.reset();
    }
}

TEST_F(StorageTest, RecordsAddedByAnotherProgramWhileOpenAreKept)
{
    setLocalRecords({{"b.example", "x"}, {"a.example", "y"}});
    setProduct(Settings::UseBlackList, "1");
    openWindow();
    // The browser's add: two values behind the count, then the count.
    setBlackListValue("EMail3", "added@browser.example");
    setBlackListValue("Subject3", "hello & there");
    setBlackListValue("RecordsCount", "3");
    window->close();
    EXPECT_EQ(localRecords(), QStringList({"a.example|y", "added@browser.example|hello & there", "b.example|x"}));
}

TEST_F(StorageTest, SharedFileAfterCloseHasBannerRecordsInOrderAndQuotesKept)
{
    writeFile(sharedPath(),
        "banner of\r\nanother program\r\n\r\n\r\n\r\n\r\n\r\n\r\nEMail7=\"z.example\"\r\nSubject7=\"say \"hi\" "
        "now\"\r\n"
        "EMail3=\"M.example\"\r\nSubject3=\"\"\r\n");
    useSharedFile(sharedPath());
    openWindow();
    EXPECT_EQ(rows(list(1)), QStringList({"M.example|", "z.example|say \"hi\" now"}));
    ASSERT_TRUE(
        withDialog([&] { window->keyAdd_Click(1); }, [](frmEditItem *d) { typeAndEnter(d, "A.Example", "Win"); }));
    window->close();
    EXPECT_EQ(readFile(sharedPath()),
        kBanner
            + "EMail1=\"a.example\"\r\nSubject1=\"win\"\r\nEMail2=\"M.example\"\r\nSubject2=\"\"\r\n"
              "EMail3=\"z.example\"\r\nSubject3=\"say \"hi\" now\"\r\n");
    EXPECT_EQ(product(Settings::SharedFile), sharedPath());
    EXPECT_EQ(product(Settings::UseSharedList), "1");
    // The next load reads the same records back.
    openWindow();
    EXPECT_EQ(rows(list(1)), QStringList({"a.example|win", "M.example|", "z.example|say \"hi\" now"}));
}

TEST_F(StorageTest, ReadOnlyListIsNeverWritten)
{
    writeFile(
        sharedPath(), kBanner + "EMail1=\"b.example\"\r\nSubject1=\"\"\r\nEMail2=\"a.example\"\r\nSubject2=\"x\"\r\n");
    const QByteArray before = readFile(sharedPath());
    useSharedFile(sharedPath());
    pw::LockedFile other(sharedPath(), pw::LockedFile::Mode::Append, 0);
    openWindow();
    EXPECT_TRUE(window->bReadOnly);
    window->close();
    EXPECT_EQ(readFile(sharedPath()), before);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(product(Settings::UseSharedList), "1");
}

// The lock another editor gave up is taken again when the name box is left; the list
// is read again first, so the close keeps what the other editor wrote.
TEST_F(StorageTest, LostFocusRetakesTheLockAndReloadsFirst)
{
    writeFile(sharedPath(), kBanner + "EMail1=\"old.example\"\r\nSubject1=\"\"\r\n");
    useSharedFile(sharedPath());
    std::optional<pw::LockedFile> other;
    other.emplace(sharedPath(), pw::LockedFile::Mode::Append, 0);
    openWindow();
    ASSERT_TRUE(window->bReadOnly);
    // The other editor writes its record and ends.
    other->replaceContent(
        kBanner + "EMail1=\"old.example\"\r\nSubject1=\"\"\r\nEMail2=\"new.example\"\r\nSubject2=\"n\"\r\n");
    other.reset();
    // Leaving the name box, as the window system reports it.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(child("txtSharedFile"), &out);
    EXPECT_FALSE(window->bReadOnly);
    EXPECT_EQ(window->sharedFile().state(), SharedListFile::State::EditLock);
    EXPECT_TRUE(child("keyAdd(1)")->isEnabled());
    EXPECT_EQ(rows(list(1)), QStringList({"new.example|n", "old.example|"}));
    ASSERT_TRUE(
        withDialog([&] { window->keyAdd_Click(1); }, [](frmEditItem *d) { typeAndEnter(d, "mine.example", ""); }));
    // Leaving the box again with the same name changes nothing: the record stays.
    QApplication::sendEvent(child("txtSharedFile"), &out);
    EXPECT_EQ(list(1)->count(), 3);
    window->close();
    EXPECT_EQ(readFile(sharedPath()),
        kBanner
            + "EMail1=\"mine.example\"\r\nSubject1=\"\"\r\nEMail2=\"new.example\"\r\nSubject2=\"n\"\r\n"
              "EMail3=\"old.example\"\r\nSubject3=\"\"\r\n");
}

TEST_F(StorageTest, SwitchingToAnotherFileWritesTheChangedListToItsOwnFileFirst)
{
    const QString first = sharedPath("first.lst"), second = sharedPath("second.lst");
    writeFile(first, kBanner + "EMail1=\"one.example\"\r\nSubject1=\"\"\r\n");
    writeFile(second, kBanner + "EMail1=\"two.example\"\r\nSubject1=\"2\"\r\n");
    useSharedFile(first);
    picker->answers = {second};
    openWindow();
    ASSERT_TRUE(
        withDialog([&] { window->keyAdd_Click(1); }, [](frmEditItem *d) { typeAndEnter(d, "added.example", ""); }));
    window->keySelectFile_Click();
    EXPECT_EQ(picker->calls, 1);
    EXPECT_EQ(picker->lastTitle, "Show filename");
    EXPECT_EQ(picker->lastFilter, "All files (*.*)|*.*");
    EXPECT_EQ(child<QLineEdit>("txtSharedFile")->text(), second);
    EXPECT_EQ(readFile(first),
        kBanner + "EMail1=\"added.example\"\r\nSubject1=\"\"\r\nEMail2=\"one.example\"\r\nSubject2=\"\"\r\n");
    EXPECT_EQ(rows(list(1)), QStringList({"two.example|2"}));
    EXPECT_TRUE(window->sharedFile().holdsLockOn(second));
    // The first file is free again for others.
    EXPECT_NO_THROW(pw::LockedFile(first, pw::LockedFile::Mode::Append, 0));
    // A cancelled choice keeps the name and the list.
    window->keySelectFile_Click();
    EXPECT_EQ(child<QLineEdit>("txtSharedFile")->text(), second);
    EXPECT_EQ(rows(list(1)), QStringList({"two.example|2"}));
    window->close();
    EXPECT_EQ(readFile(second), kBanner + "EMail1=\"two.example\"\r\nSubject1=\"2\"\r\n");
    EXPECT_EQ(product(Settings::SharedFile), second);
}

// Records typed while no file was named go into the file named later, after its own.
TEST_F(StorageTest, TypedFileNameTakesTheLockAndKeepsTypedRecords)
{
    const QString path = sharedPath();
    writeFile(path, kBanner + "EMail1=\"file.example\"\r\nSubject1=\"\"\r\n");
    setProduct(Settings::UseBlackList, "1");
    setProduct(Settings::UseSharedList, "1");
    openWindow();
    ASSERT_TRUE(
        withDialog([&] { window->keyAdd_Click(1); }, [](frmEditItem *d) { typeAndEnter(d, "typed.example", ""); }));
    child<QLineEdit>("txtSharedFile")->setText(path);
    window->txtSharedFile_LostFocus();
    EXPECT_EQ(rows(list(1)), QStringList({"file.example|", "typed.example|"}));
    window->close();
    EXPECT_EQ(readFile(path),
        kBanner + "EMail1=\"file.example\"\r\nSubject1=\"\"\r\nEMail2=\"typed.example\"\r\nSubject2=\"\"\r\n");
}

// Typed before a name was given, then a file another editor holds: they cannot be
// saved there, and the close says so instead of dropping them silently.
TEST_F(StorageTest, TypedRecordsForAReadOnlyFileAreNotDroppedSilently)
{
    const QString path = sharedPath();
    writeFile(path, kBanner + "EMail1=\"file.example\"\r\nSubject1=\"\"\r\n");
    setProduct(Settings::UseBlackList, "1");
    setProduct(Settings::UseSharedList, "1");
    pw::LockedFile other(path, pw::LockedFile::Mode::Append, 0);
    openWindow();
    ASSERT_TRUE(
        withDialog([&] { window->keyAdd_Click(1); }, [](frmEditItem *d) { typeAndEnter(d, "typed.example", ""); }));
    child<QLineEdit>("txtSharedFile")->setText(path);
    window->txtSharedFile_LostFocus();
    EXPECT_TRUE(window->bReadOnly);
    window->close();
    EXPECT_EQ(boxes.prompts(), QStringList({kLocked}));
    EXPECT_EQ(readFile(path), kBanner + "EMail1=\"file.example\"\r\nSubject1=\"\"\r\n");
}

// The same records typed before a name, then the other editor lets the file go: the
// lock retaken on the same name keeps them, and the close writes them into the file.
TEST_F(StorageTest, TypedRecordsWaitForTheLock)
{
    const QString path = sharedPath();
    writeFile(path, kBanner + "EMail1=\"file.example\"\r\nSubject1=\"\"\r\n");
    setProduct(Settings::UseBlackList, "1");
    setProduct(Settings::UseSharedList, "1");
    std::optional<pw::LockedFile> other;
    other.emplace(path, pw::LockedFile::Mode::Append, 0);
    openWindow();
    ASSERT_TRUE(
        withDialog([&] { window->keyAdd_Click(1); }, [](frmEditItem *d) { typeAndEnter(d, "typed.example", ""); }));
    child<QLineEdit>("txtSharedFile")->setText(path);
    window->txtSharedFile_LostFocus();
    ASSERT_TRUE(window->bReadOnly);
    EXPECT_EQ(rows(list(1)), QStringList({"file.example|", "typed.example|"}));
    other.reset();
    window->txtSharedFile_LostFocus();
    EXPECT_FALSE(window->bReadOnly);
    EXPECT_EQ(rows(list(1)), QStringList({"file.example|", "typed.example|"}));
    window->close();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(readFile(path),
        kBanner + "EMail1=\"file.example\"\r\nSubject1=\"\"\r\nEMail2=\"typed.example\"\r\nSubject2=\"\"\r\n");
}

// Switched on after the window opened: the list shows the file before anything is written.
TEST_F(StorageTest, SharedListSwitchedOnLaterReadsTheFileUnderTheLock)
{
    writeFile(sharedPath(), kBanner + "EMail1=\"kept.example\"\r\nSubject1=\"k\"\r\n");
    setProduct(Settings::UseBlackList, "1");
    setProduct(Settings::UseSharedList, "0");
    setProduct(Settings::SharedFile, sharedPath());
    openWindow();
    EXPECT_EQ(window->sharedFile().state(), SharedListFile::State::Closed);
    child<QCheckBox>("cbUseSharedList")->click();
    EXPECT_TRUE(window->sharedFile().holdsLockOn(sharedPath()));
    EXPECT_EQ(rows(list(1)), QStringList({"kept.example|k"}));
    window->close();
    EXPECT_EQ(readFile(sharedPath()), kBanner + "EMail1=\"kept.example\"\r\nSubject1=\"k\"\r\n");
}

TEST_F(StorageTest, EmptyNameAtCloseAsksUntilANameOrNo)
{
    struct Case {
        const char *name;
        std::vector<int> answers;
        QStringList picks;
        int questions;
        bool written;
    };
    const Case cases[] = {
        {"answered No", {pw::vbNo}, {}, 1, false},
        {"Yes, dialog cancelled, then No", {pw::vbYes, pw::vbNo}, {""}, 2, false},
        {"Yes, cancelled, Yes, a name", {pw::vbYes, pw::vbYes}, {"", "PICKED"}, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString picked = sharedPath(QStringLiteral("picked%1.lst").arg(&c - cases));
        setProduct(Settings::UseBlackList, "1");
        setProduct(Settings::UseSharedList, "1");
        setProduct(Settings::SharedFile, "");
        picker->answers.clear();
        for (const QString &p : c.picks)
            picker->answers << (p == "PICKED" ? picked : p);
        boxes.clear();
        openWindow();
        ASSERT_TRUE(
            withDialog([&] { window->keyAdd_Click(1); }, [](frmEditItem *d) { typeAndEnter(d, "r.example", "s"); }));
        boxes.answer(c.answers);
        window->close();
        ASSERT_EQ(static_cast<int>(boxes.boxes().size()), c.questions);
        EXPECT_EQ(boxes.boxes()[0].prompt,
            "You have not shown name of the file which would contain the shared list. Save shared list now?");
        EXPECT_EQ(boxes.boxes()[0].style, pw::vbYesNo | pw::vbExclamation);
        EXPECT_EQ(boxes.boxes()[0].title, "Warning!");
        if (c.written) {
            EXPECT_EQ(readFile(picked), kBanner + "EMail1=\"r.example\"\r\nSubject1=\"s\"\r\n");
            EXPECT_EQ(product(Settings::SharedFile), picked);
        } else {
            EXPECT_FALSE(QFileInfo::exists(picked));
            EXPECT_EQ(product(Settings::SharedFile), "");
        }
        window.reset();
    }
}

// Without a display nobody could pick a file: the question is answered No unasked.
TEST_F(StorageTest, EmptyNameWithoutADisplayIsAnsweredNo)
{
    setProduct(Settings::UseBlackList, "1");
    setProduct(Settings::UseSharedList, "1");
    window = std::make_unique<frmBlackList>(pw::makeQtFilePicker());
    window->Form_Load();
    ASSERT_TRUE(
        withDialog([&] { window->keyAdd_Click(1); }, [](frmEditItem *d) { typeAndEnter(d, "r.example", "s"); }));
    window->close();
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(product(Settings::SharedFile), "");
    EXPECT_EQ(product(Settings::UseSharedList), "1");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// A rewrite that cannot happen leaves the file as it was, warns, and still saves the rest.
TEST_F(StorageTest, RewriteThatCannotHappenKeepsTheFileAndWarns)
{
    const QString path = sharedPath("gone/shared.lst");
    writeFile(path, kBanner + "EMail1=\"a.example\"\r\nSubject1=\"\"\r\n");
    useSharedFile(path);
    openWindow();
    ASSERT_TRUE(window->sharedFile().holdsLockOn(path));
    // The name is changed to a place that cannot be written, then the window closed
    // by its close box (no lost focus).
    const QString nowhere = sharedPath("missing-folder/x.lst");
    child<QLineEdit>("txtSharedFile")->setText(nowhere);
    window->close();
    EXPECT_EQ(boxes.prompts(), QStringList({kLocked}));
    EXPECT_FALSE(QFileInfo::exists(nowhere));
    EXPECT_EQ(readFile(path), kBanner + "EMail1=\"a.example\"\r\nSubject1=\"\"\r\n");
    EXPECT_EQ(product(Settings::SharedFile), nowhere);
}

// A rewrite that fails half-way (the file may grow no further) puts the former content
// back, warns, and still writes the settings. A banner line of 300 KB from the language
// file makes the new content larger than the limit; the former content is small.
TEST_F(StorageTest, RewriteFailingHalfWayPutsTheFormerContentBack)
{
    const QString home = dir.filePath("home/");
    writeFile(home + "Big.Lng", "BL_SharedNote003 = \"" + QByteArray(300 * 1024, 'x') + "\"\r\n");
    vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
    vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HomeDir, home, REG_SZ);
    setProduct(Settings::ExternLang, "Big");
    const QByteArray former = kBanner + "EMail1=\"a.example\"\r\nSubject1=\"\"\r\n";
    writeFile(sharedPath(), former);
    useSharedFile(sharedPath());
    openWindow();
    ASSERT_TRUE(window->sharedFile().holdsLockOn(sharedPath()));

    // Files of this process may grow to 200 KB only (the registry's stay far below).
    struct rlimit old { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 200 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    window->close();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    // The warning names the system's reason on a line of its own, not only rights or
    // another workstation.
    EXPECT_EQ(boxes.prompts(), QStringList({kLocked + "\r\nDisk full"}));
    EXPECT_EQ(readFile(sharedPath()), former);
    EXPECT_EQ(product(Settings::UseSharedList), "1");
    EXPECT_EQ(blackListValue("RecordsCount"), "0");
}

// A file that exists but cannot be read is never locked, so a close cannot wipe it.
// Runs the real program as a user that may not read the file.
TEST_F(StorageTest, UnreadableFileIsReadOnlyAndNeverRewritten)
{
    const QString path = sharedPath("private.lst");
    writeFile(path, kBanner + "EMail1=\"secret.example\"\r\nSubject1=\"\"\r\n");
    QFile::setPermissions(path, QFile::WriteOwner);
    useSharedFile(path);
    QStringList command = {programPath("shunbook")};
    if (::geteuid() == 0) {
        // Root reads every file: the editor runs as nobody, on a registry nobody owns.
        // The file is made writable for everyone, so only reading is refused.
        QFile::setPermissions(path, QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther);
        for (const QString &p : {dir.path(), registry.folder()})
            QProcess::execute("chown", {"-R", "65534:65534", p});
        QFile::setPermissions(QFileInfo(registry.folder()).absolutePath(),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, 0), 0);
        command = QStringList({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}) + command;
    }
    QProcess editor;
    editor.start(command.takeFirst(), command);
    ASSERT_TRUE(editor.waitForStarted(10000));
    // Ending on a signal closes the window as its close box does, after its load: once
    // the editor answers the signal.
    ASSERT_TRUE(testing_support::waitUntilCatching(editor, SIGTERM));
    editor.terminate();
    ASSERT_TRUE(editor.waitForFinished(30000));
    EXPECT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().constData();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(readFile(path), kBanner + "EMail1=\"secret.example\"\r\nSubject1=\"\"\r\n");
    EXPECT_EQ(product(Settings::UseSharedList), "1");
}

// What lies beside the shared file or in it that the editor must not write over: a
// journal left before the file was edited by hand (the edit wins, the journal is kept
// aside, a box says so), a damaged journal (kept aside, the list read-only until the
// user removes it), a UTF-16 list (read-only, with the reason).
TEST_F(StorageTest, JournalsAndFilesTheEditorMustNotWriteOverAreSaidAndKept)
{
    const QByteArray records = "EMail1=\"a.example\"\r\nSubject1=\"\"\r\n";
    const QByteArray byHand = "EMail2=\"b.example\"\r\nSubject2=\"x\"\r\n";
    const QString journal = pw::journalPath(sharedPath());
    QByteArray utf16 = "\xFF\xFE";
    for (const char ch : kBanner + records)
        utf16 += QByteArray(1, ch) + '\0';
    const struct {
        const char *what;
        std::function<void()> make;
        bool readOnly;
        QString said;
        QStringList shown;
        QByteArray after; // the file after the close; empty: as it was
    } cases[] = {
        {"a journal left before a hand edit",
            [&] {
                writeFile(sharedPath(), kBanner + records);
                writeFile(dir.filePath("next"), kBanner);
                QProcess holder;
                QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
                env.insert("PW_FAULT_AT", "journal");
                holder.setProcessEnvironment(env);
                holder.start(programPath("rewrite_holder"), {"inplace", sharedPath(), dir.filePath("next")});
                holder.waitForFinished();
                writeFile(sharedPath(), kBanner + records + byHand);
            },
            false,
            QStringLiteral("The shared list file \"%1\" was changed after a rewrite of it that did not finish. The "
                           "file is used as it is; the journal of that rewrite, which holds the file's former "
                           "content, was kept as \"%2.set-aside\".")
                .arg(sharedPath(), journal),
            {"a.example|", "b.example|x"}, kBanner + records + byHand},
        {"a damaged journal",
            [&] {
                writeFile(sharedPath(), kBanner + records);
                writeFile(journal, "Postwarden journal 2 damaged\n");
            },
            true,
            QStringLiteral("The journal \"%1.damaged\" beside the shared list file is damaged, and the file may have "
                           "been left half rewritten. The list is shown read-only: check it, then delete or move "
                           "\"%1.damaged\" to edit the list again.")
                .arg(journal),
            {"a.example|"}, {}},
        {"a UTF-16 list", [&] { writeFile(sharedPath(), utf16); }, true,
            QStringLiteral("The shared list file \"%1\" is UTF-16 text, which this editor cannot write back. It is "
                           "shown read-only and will not be changed.")
                .arg(sharedPath()),
            {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &name : QDir(dir.path()).entryList({"shared.lst*"}, QDir::Files))
            QFile::remove(dir.filePath(name));
        c.make();
        const QByteArray before = readFile(sharedPath());
        useSharedFile(sharedPath());
        boxes.clear();
        openWindow();
        EXPECT_EQ(window->bReadOnly, c.readOnly);
        EXPECT_EQ(rows(list(1)), c.shown);
        window->close();
        EXPECT_EQ(boxes.prompts(), QStringList({c.said}));
        EXPECT_EQ(readFile(sharedPath()), c.after.isEmpty() ? before : c.after);
    }
}

} // namespace
