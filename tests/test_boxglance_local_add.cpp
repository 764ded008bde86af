// The browser's add to the local black list and the editor's save of it, each one
// registry transaction on a real SQLite hive: the add appends after the last record
// that exists and writes the count with it, refuses what cannot be a record, and a save
// never lands between its read and its writes.
#include "browser/BrowserMessages.h"
#include "browser/frmEditItem.h"
#include "browser/frmMailBoxView.h"
#include "common/LocalBlackList.h"
#include "common/Misc.h"
#include "common/Settings.h"
#include "common/modRegistryAccess.h"
#include "support/HiveWriteLock.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <set>
#include <sqlite3.h>
#include <thread>

using namespace boxglance;
using namespace testing_support;
using namespace modRegistryAccess;

namespace {

// The comparisons against these texts are exact. This one is expected alone in its box. The
// refusal below stands alone when the list is full, and is followed by "\r\n" and the registry's
// error text when the hive was busy.
const QString kAdded = QStringLiteral("New record successfully added to local 'black list'.");
const QString kNotWritten = QStringLiteral("The record was not written to the local 'black list'.");

// A value that is not there reads as "<missing>", which keeps it apart from one stored as empty
// text. The save test needs both: a subject saved empty must read "", a removed one "<missing>".
QString stored(const QString &name)
{
    const RegValue v = vntRegQueryValue(HKEY_CURRENT_USER, Settings::strBlackListKey, name);
    return v.isEmpty() ? QStringLiteral("<missing>") : v.toText();
}

QString stored(const char *base, long k)
{
    return stored(Settings::numbered(base, k));
}

void setStored(const QString &name, const QString &text)
{
    vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey, name, text, REG_SZ);
}

// A value of another type than text, as a hand edit with a registry editor leaves it.
void setStoredRaw(const QString &name, long type, const QByteArray &data)
{
    pw::reg::Key key;
    // The ASSERT macros return from this helper alone, which must therefore be void; the calling
    // test goes on and fails at its own checks.
    ASSERT_EQ(pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strBlackListKey, pw::reg::KEY_ALL, key),
        pw::reg::ERROR_SUCCESS);
    ASSERT_EQ(key.setValue(name, type, data), pw::reg::ERROR_SUCCESS);
}

// Leaves RecordsCount alone, so that a case can store a count that disagrees with the records.
void setRecord(long k, const QString &email, const QString &subject)
{
    setStored(Settings::numbered(Settings::EMail, k), email);
    setStored(Settings::numbered(Settings::Subject, k), subject);
}

// Tests the add through the dialog, and the list's own functions directly, on a registry that
// belongs to the fixture.
class LocalAdd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Form_Load is not run on this window, so the messages, the column count and the
        // add-to-local-list flag are set by hand before a dialog is opened on it.
        BrowserMessages::vLoadDefaultMessages();
        window.lvwDB->setColumnCount(frmMailBoxView::iColumnCount);
        window.bAddToLL = true;
        vFreshList();
    }

    // An empty BlackList key.
    void vFreshList()
    {
        // The product key has to exist before it can be opened to delete below it. The result of
        // the delete is not checked, because on the first call there may be no BlackList yet.
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        pw::reg::Key product;
        ASSERT_EQ(pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strProductKey, pw::reg::KEY_ALL, product),
            pw::reg::ERROR_SUCCESS);
        product.deleteTree(QStringLiteral("BlackList"));
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    }

    // Calls the click handler directly instead of pressing the button, so the handler runs even
    // when the button is disabled, and its message box has been recorded by the time this returns.
    void vAdd(const QString &email, const QString &subject)
    {
        frmEditItem dialog(window);
        dialog.txtEMail->setText(email);
        dialog.txtSubject->setText(subject);
        dialog.keyAdd_Click();
    }

    // Declared before the window, so it is constructed first and destroyed last: the window never
    // outlives the registry it works on.
    TempRegistry registry;
    frmMailBoxView window{QString()};
    RecordedBoxes boxes;
};

TEST_F(LocalAdd, AppendsAfterTheLastRecordThatExistsOrRefuses)
{
    // The highest record number the list takes. An add that would need the next one is refused.
    constexpr long kMax = 32767;
    struct Case {
        const char *what;
        std::function<void()> before;
        QString email, subject;
        long number; // 0: refused, nothing written
        QString count; // RecordsCount afterwards
    };
    // Both ends are included. records(kMax, kMax) stores one record at the very end, which is
    // enough to make the list full without writing the 32766 before it.
    const auto records = [](long from, long to) {
        for (long k = from; k <= to; ++k)
            setRecord(k, QStringLiteral("r%1@example.org").arg(k), QStringLiteral("s"));
    };
    // In each accepted case the expected number is one more than the last record that exists,
    // whatever RecordsCount says, and the count is then set to that number. A refused case keeps
    // its count as it was.
    const Case cases[] = {
        {"no count", [] {}, "Win@Spam.Example", "You & Win", 1, "1"},
        {"three records",
            [&] {
                records(1, 3);
                setStored("RecordsCount", "3");
            },
            "a@b", "x", 4, "4"},
        {"a count past two missing records",
            [&] {
                // Records 4 and 5 are counted but have no values, so the add takes 4, not 6, and
                // the count goes down from 5 to 4.
                records(1, 3);
                setStored("RecordsCount", "5");
            },
            "a@b", "x", 4, "4"},
        {"a count past records of which only the subject is left",
            [&] {
                records(1, 2);
                // One value is enough for a record to exist: Subject3 alone occupies number 3, so
                // the add goes to 4 rather than completing record 3 with a foreign address.
                setStored("Subject3", "left");
                setStored("RecordsCount", "4");
            },
            "a@b", "x", 4, "4"},
        // Counts changed by hand never put the record over a stored one.
        {"a stale record after the count",
            [&] {
                records(1, 3);
                setStored("RecordsCount", "2");
            },
            "a@b", "x", 4, "4"},
        {"a count of 1 over three records",
            [&] {
                records(1, 3);
                setStored("RecordsCount", "1");
            },
            "a@b", "x", 4, "4"},
        {"a count of -1 over three records",
            [&] {
                records(1, 3);
                setStored("RecordsCount", "-1");
            },
            "a@b", "x", 4, "4"},
        {"a count of 0 over a record with only its subject",
            [&] {
                setStored("Subject1", "left");
                setStored("RecordsCount", "0");
            },
            "a@b", "x", 2, "2"},
        {"a binary count of 1 over three records",
            [&] {
                records(1, 3);
                // The length is given because the data contains zero bytes; without it the array
                // would end after the first byte.
                setStoredRaw("RecordsCount", pw::reg::REG_BINARY, QByteArray("\x01\x00\x00\x00", 4));
            },
            "a@b", "x", 4, "4"},
        {"a DWORD count of 1 over three records",
            [&] {
                records(1, 3);
                setStoredRaw("RecordsCount", pw::reg::REG_DWORD, QByteArray("\x01\x00\x00\x00", 4));
            },
            "a@b", "x", 4, "4"},
        {"a negative count", [] { setStored("RecordsCount", "-4"); }, "a@b", "", 1, "1"},
        {"only a subject", [] {}, "", "Win", 1, "1"},
        {"one short of full",
            [&] {
                // Nothing is stored below 32766. The add must still go to 32767, which shows that
                // it follows the last record and does not fill the first gap.
                records(kMax - 1, kMax - 1);
                setStored("RecordsCount", "32766");
            },
            "a@b", "x", kMax, "32767"},
        {"full",
            [&] {
                records(kMax, kMax);
                setStored("RecordsCount", "32767");
            },
            "a@b", "x", 0, "32767"},
        {"a count beyond what is loaded",
            [&] {
                // The refusal must not correct the count either: 40000 is still there afterwards.
                records(kMax, kMax);
                setStored("RecordsCount", "40000");
            },
            "a@b", "x", 0, "40000"},
        {"a count that is no number over three records",
            [&] {
                records(1, 3);
                setStored("RecordsCount", "many");
            },
            "a@b", "x", 4, "4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so each needs an empty key and, below, an empty record of
        // boxes.
        vFreshList();
        c.before();
        // Kept for the refused cases, where the only record is at 32767: record 2 must read the
        // same after the add as before it.
        const QString before2 = stored(Settings::EMail, 2);
        boxes.clear();
        vAdd(c.email, c.subject);
        EXPECT_EQ(stored("RecordsCount"), c.count);
        if (c.number > 0) {
            EXPECT_EQ(stored(Settings::EMail, c.number), c.email.toLower());
            EXPECT_EQ(stored(Settings::Subject, c.number), c.subject.toLower());
            EXPECT_EQ(stored(Settings::EMail, c.number + 1), "<missing>");
            EXPECT_EQ(boxes.prompts(), QStringList({kAdded}));
            EXPECT_EQ(boxes.styles(), std::vector<int>({pw::vbSystemModal | pw::vbInformation}));
        } else {
            EXPECT_EQ(stored(Settings::EMail, 2), before2);
            EXPECT_EQ(boxes.prompts(), QStringList({kNotWritten}));
            EXPECT_EQ(boxes.styles(), std::vector<int>({pw::vbSystemModal | pw::vbCritical}));
        }
        // An ASSERT, because the next line reads the first box and there must be one.
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].title, "Add record to local 'black list'");
    }
}

// A record with both fields empty is no rule: the dialog offers no Add for it, a click
// that comes all the same writes nothing, and the list's own append refuses it.
TEST_F(LocalAdd, BothFieldsEmptyIsNeverAppended)
{
    setRecord(1, "a@b", "x");
    setStored("RecordsCount", "1");
    {
        frmEditItem dialog(window);
        dialog.txtEMail->setText("");
        dialog.txtSubject->setText("");
        EXPECT_FALSE(dialog.keyAdd->isEnabled());
        // Goes past the disabled button to the handler, which has to make the same check itself.
        dialog.keyAdd_Click();
    }
    EXPECT_TRUE(boxes.boxes().empty());
    // Goes past the dialog as well, so the refusal here comes from the list.
    const LocalBlackList::AppendResult r = LocalBlackList::appendRecord({QString(), QString()});
    EXPECT_EQ(r.outcome, LocalBlackList::Outcome::Empty);
    EXPECT_EQ(stored("RecordsCount"), "1");
    EXPECT_EQ(stored(Settings::EMail, 2), "<missing>");
    EXPECT_EQ(stored(Settings::Subject, 2), "<missing>");
}

TEST_F(LocalAdd, ABusyHiveRefusesTheAddAndChangesNothing)
{
    setRecord(1, "a@b", "x");
    setStored("RecordsCount", "1");
    {
        // The lock and the short wait last until the end of this block, so the add runs wholly
        // under them and the values are read after both are gone.
        HiveWriteLock lock(registry.folder());
        ASSERT_TRUE(lock.held());
        // Shortens the wait for the locked hive to 100 ms, so the add gives up quickly.
        RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
        vAdd("c@d", "y");
    }
    EXPECT_EQ(boxes.prompts(), QStringList({kNotWritten + "\r\n" + Misc::strRegErrorText(pw::reg::ERROR_BUSY)}));
    EXPECT_EQ(stored("RecordsCount"), "1");
    EXPECT_EQ(stored(Settings::EMail, 2), "<missing>");
}

// Another handle on the hive saves the editor's list (records 2 and 3 removed, the
// count made 1) while the add runs: the add waits for it and appends after what the
// save left, never after the count it would have read before.
TEST_F(LocalAdd, ASaveLandingDuringTheAddIsAppendedTo)
{
    for (long k = 1; k <= 3; ++k)
        setRecord(k, QStringLiteral("r%1@example.org").arg(k), QStringLiteral("s"));
    setStored("RecordsCount", "3");
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(registry.folder() + "/HKEY_CURRENT_USER.db").constData(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    // BEGIN IMMEDIATE takes the write lock at once, before the add starts. The rows are found by
    // the lower-case form of the value name, and X'3100' is the text "1" in little-endian UTF-16.
    ASSERT_EQ(sqlite3_exec(db,
                  "BEGIN IMMEDIATE;"
                  "DELETE FROM vals WHERE fold IN ('email2', 'subject2', 'email3', 'subject3');"
                  "UPDATE vals SET data = X'3100' WHERE fold = 'recordscount';",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    // Read by this thread while the other still runs, hence atomic. The result is a plain object
    // because it is read only after join.
    std::atomic<bool> done{false};
    LocalBlackList::AppendResult result;
    std::thread add([&] {
        result = LocalBlackList::appendRecord({QStringLiteral("new@example.org"), QStringLiteral("n")});
        done = true;
    });
    // While the save is open the add cannot end.
    EXPECT_FALSE(waitFor([&] { return done.load(); }, 300));
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    add.join();
    sqlite3_close(db);
    EXPECT_EQ(result.outcome, LocalBlackList::Outcome::Added);
    // Only record 1 is left after the commit, so the add gets number 2. Had it used the count of 3
    // from before the save, it would have written record 4 and left a gap.
    EXPECT_EQ(result.lNumber, 2);
    EXPECT_EQ(stored("RecordsCount"), "2");
    EXPECT_EQ(stored(Settings::EMail, 1), "r1@example.org");
    EXPECT_EQ(stored(Settings::EMail, 2), "new@example.org");
    EXPECT_EQ(stored(Settings::EMail, 3), "<missing>");
}

// The editor replaces the records it loaded, but those added behind them in the meantime are
// handed to it and must end up in the new list, in their old order and without gaps.
TEST_F(LocalAdd, TheEditorsSaveKeepsWhatWasAppendedSinceItsLoad)
{
    struct Case {
        const char *what;
        long loaded; // the count when the editor loaded
        long stored; // the count when it saves
        std::set<long> missing; // records gone (neither value there)
        std::vector<QString> appended;
    };
    const Case cases[] = {
        {"nothing appended", 3, 3, {}, {}},
        {"two appended", 3, 5, {}, {"r4@example.org", "r5@example.org"}},
        {"appended past a missing record", 3, 6, {5}, {"r4@example.org", "r6@example.org"}},
        {"the list emptied elsewhere", 3, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vFreshList();
        for (long k = 1; k <= c.stored; ++k)
            if (!c.missing.contains(k))
                setRecord(k, QStringLiteral("r%1@example.org").arg(k), QStringLiteral("s"));
        setStored("RecordsCount", QString::number(c.stored));
        LocalBlackList::RecordList appended;
        // The callback receives the existing records numbered above c.loaded and returns the whole
        // new list, which is written from record 1 on.
        ASSERT_EQ(LocalBlackList::lReplaceRecords(c.loaded,
                      [&](const LocalBlackList::RecordList &found) {
                          appended = found;
                          LocalBlackList::RecordList all{{"x@y", "1"}, {"z@y", ""}};
                          all.insert(all.end(), found.begin(), found.end());
                          return all;
                      }),
            pw::reg::ERROR_SUCCESS);
        // For the case with record 5 missing, the editor's two records plus r4 and r6 make 4: r4
        // moves to number 3, r6 to number 4, and the values of old record 6 must be gone.
        const long n = 2 + static_cast<long>(c.appended.size());
        EXPECT_EQ(stored("RecordsCount"), QString::number(n));
        EXPECT_EQ(stored(Settings::EMail, 1), "x@y");
        EXPECT_EQ(stored(Settings::Subject, 2), "");
        ASSERT_EQ(appended.size(), c.appended.size());
        for (std::size_t i = 0; i < c.appended.size(); ++i) {
            EXPECT_EQ(appended[i].strEMail, c.appended[i]);
            EXPECT_EQ(stored(Settings::EMail, 3 + static_cast<long>(i)), c.appended[i]);
        }
        // Nothing of the old list is left behind the new count.
        for (long k = n + 1; k <= c.stored; ++k) {
            EXPECT_EQ(stored(Settings::EMail, k), "<missing>") << k;
            EXPECT_EQ(stored(Settings::Subject, k), "<missing>") << k;
        }
    }

    // Refused by a busy hive: the list stays as it was.
    vFreshList();
    setRecord(1, "a@b", "x");
    setStored("RecordsCount", "1");
    // Held to the end of the test, so the last reads are made while the hive is locked for
    // writing; the lock keeps out writers, not these readers.
    HiveWriteLock lock(registry.folder());
    ASSERT_TRUE(lock.held());
    RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
    bool listed = false;
    EXPECT_NE(LocalBlackList::lReplaceRecords(1,
                  [&](const LocalBlackList::RecordList &) {
                      listed = true;
                      return LocalBlackList::RecordList{};
                  }),
        pw::reg::ERROR_SUCCESS);
    // The callback is not even called when the hive is busy, so an editor is never asked for a
    // list that cannot be written.
    EXPECT_FALSE(listed);
    EXPECT_EQ(stored("RecordsCount"), "1");
    EXPECT_EQ(stored(Settings::EMail, 1), "a@b");
}

// Browsers adding and an editor saving in processes of their own, all at once: every
// add and every drop counts, and the list has no gap and no empty record.
TEST_F(LocalAdd, AddsAndSavesOfSeveralProcessesLoseNothing)
{
    constexpr int kSeeded = 20;
    for (long k = 1; k <= kSeeded; ++k)
        setRecord(k, QStringLiteral("seed%1@example.org").arg(k), QStringLiteral("s"));
    setStored("RecordsCount", QString::number(kSeeded));
    // Held by pointer because a QProcess can be neither copied nor moved into a vector.
    std::vector<std::unique_ptr<QProcess>> adders;
    for (const char *tag : {"a", "b"}) {
        auto p = std::make_unique<QProcess>();
        p->start(programPath("local_list_driver"), {"add", "80", tag});
        adders.push_back(std::move(p));
    }
    QProcess saver;
    // Started before any adder is waited for, so that the saves overlap with the adds.
    saver.start(programPath("local_list_driver"), {"save", "40"});
    int added = 0;
    for (auto &p : adders) {
        ASSERT_TRUE(p->waitForFinished(25000));
        ASSERT_EQ(p->exitCode(), 0);
        added += p->readAllStandardOutput().trimmed().toInt();
    }
    ASSERT_TRUE(saver.waitForFinished(25000));
    ASSERT_EQ(saver.exitCode(), 0);
    const int dropped = saver.readAllStandardOutput().trimmed().toInt();
    EXPECT_EQ(added, 160);
    EXPECT_EQ(dropped, 40);

    const long n = stored("RecordsCount").toLong();
    // 20 seeded, 160 added and 40 dropped leave 140. A save that overwrote an add, or two adds
    // that took the same number, would make the count smaller.
    EXPECT_EQ(n, kSeeded + added - dropped);
    std::set<QString> seen;
    for (long k = 1; k <= n; ++k) {
        const QString email = stored(Settings::EMail, k);
        EXPECT_NE(email, "<missing>") << k;
        EXPECT_NE(email, "") << k;
        EXPECT_EQ(stored(Settings::Subject, k), "s") << k;
        // insert reports false for an address already seen, so a record written twice is caught
        // even when the count is right.
        EXPECT_TRUE(seen.insert(email).second) << "twice: " << email.toStdString();
    }
    EXPECT_EQ(stored(Settings::EMail, n + 1), "<missing>");
}

} // namespace
