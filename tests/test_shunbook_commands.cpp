// The black-list editor's commands: the record dialog, Add, Edit, Delete, the double
// clicks and dragging between the lists. Real widgets offscreen, recorded boxes.
#include "test_shunbook_fixture.h"

#include "common/Misc.h"
#include "platform/core/RegistryFolderLock.h"
#include "platform/files/FileLock.h"
#include "support/HiveWriteLock.h"
#include "support/QuestionTable.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <sys/stat.h>

using namespace shunbook_test;
using testing_support::Question;
using testing_support::questionsOf;

namespace {

const QString kWarning = QStringLiteral("Warning!");
const QString kLocked = QStringLiteral(
    "Changes in the shared list are not currently available, as you do not have the right to change the shared "
    "list file, or this file is already opened in edit mode from the other workstation.");

class CommandTest : public ShunbookFixture {
protected:
    // Black lists on, local records, and the shared list on a file with two records.
    frmBlackList &openWithRecords(bool lockedByOther = false)
    {
        setLocalRecords({{"local-b.example", "cheap"}, {"Local-A@x.example", "Hello World"}});
        writeFile(sharedPath(),
            kBanner
                + "EMail1=\"shared-z.example\"\r\nSubject1=\"\"\r\nEMail2=\"shared-m.example\"\r\nSubject2="
                  "\"loan\"\r\n");
        useSharedFile(sharedPath());
        if (lockedByOther)
            other.emplace(sharedPath(), pw::LockedFile::Mode::Append, 0);
        return openWindow();
    }
    static QString recordText(const char *question, const QString &email, const QString &subject)
    {
        return QString::fromLatin1(question) + "\r\n\r\nE-Mail address: \"" + email + "\"\r\nKeywords: \"" + subject
            + "\"";
    }
    // Presses on the record's row (with the modifiers), as a drag begins.
    void pressOn(int listIndex, int row, Qt::KeyboardModifiers modifiers = {})
    {
        BlackListView *lv = list(listIndex);
        const QRect r = lv->visualItemRect(lv->topLevelItem(row));
        QTest::mousePress(lv->viewport(), Qt::LeftButton, modifiers, QPoint(r.left() + 40, r.center().y()));
        QTest::mouseRelease(lv->viewport(), Qt::LeftButton, modifiers, QPoint(r.left() + 40, r.center().y()));
    }
    // Three local records, whose count a test then spoils; and the close that writes the
    // true count and keeps all three.
    void setThreeRecords() { setLocalRecords({{"one.example", "a"}, {"two.example", "b"}, {"three.example", "c"}}); }
    void closeKeepsEveryRecord()
    {
        window->close();
        window.reset();
        EXPECT_EQ(blackListValue("RecordsCount"), "3");
        QStringList stored = localRecords();
        stored.sort();
        EXPECT_EQ(stored, QStringList({"one.example|a", "three.example|c", "two.example|b"}));
    }
    // A drop of the editor's own drag on a list, delivered as the window system does.
    void dropOn(int listIndex)
    {
        BlackListView *lv = list(listIndex);
        QMimeData data;
        data.setData(QString::fromLatin1(kRecordMimeType), lv->dragToken());
        const QPointF at(10, 10);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(lv->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(lv->viewport(), &drop);
    }

    std::optional<pw::LockedFile> other;
};

TEST_F(CommandTest, DialogLayoutCaptionsAndFocus)
{
    openWithRecords();
    struct Case {
        int list;
        bool edit;
        const char *caption;
    };
    const Case cases[] = {
        {0, false, "Add record to local 'black list'"},
        {1, false, "Add record to shared 'black list'"},
        {0, true, "Add record to local 'black list'"},
        {1, true, "Add record to shared 'black list'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.caption);
        select(list(c.list), 0);
        QString title, focus, email, subject;
        QRect geometry[6];
        QSize size;
        bool defaults = true;
        const bool seen = withDialog([&] { c.edit ? window->keyEdit_Click(c.list) : window->keyAdd_Click(c.list); },
            [&](frmEditItem *d) {
                title = d->windowTitle();
                size = d->size();
                QApplication::processEvents();
                focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
                email = d->findChild<QLineEdit *>("txtEMail")->text();
                subject = d->findChild<QLineEdit *>("txtSubject")->text();
                const char *names[] = {"lblEMail", "txtEMail", "lblSubject", "txtSubject", "keyAdd", "keyCancel"};
                for (int i = 0; i < 6; ++i)
                    geometry[i] = d->findChild<QWidget *>(names[i])->geometry();
                for (auto *key : d->findChildren<QPushButton *>())
                    defaults = defaults && !key->isDefault() && !key->autoDefault();
                EXPECT_EQ(d->findChild<QLabel *>("lblEMail")->text(), "E-Mail:");
                EXPECT_EQ(d->findChild<QLabel *>("lblSubject")->text(), "Subject:");
                EXPECT_EQ(d->findChild<QPushButton *>("keyAdd")->text(), "Enter");
                EXPECT_EQ(d->findChild<QPushButton *>("keyCancel")->text(), "Cancel");
                EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
                d->findChild<QPushButton *>("keyCancel")->click();
            });
        ASSERT_TRUE(seen);
        EXPECT_EQ(title, c.caption);
        EXPECT_EQ(size, QSize(289, 84));
        EXPECT_EQ(focus, "txtSubject");
        EXPECT_TRUE(defaults);
        EXPECT_EQ(geometry[0], QRect(5, 10, 92, 18));
        EXPECT_EQ(geometry[1], QRect(93, 6, 191, 20));
        EXPECT_EQ(geometry[2], QRect(5, 35, 87, 17));
        EXPECT_EQ(geometry[3], QRect(93, 34, 191, 20));
        EXPECT_EQ(geometry[4], QRect(125, 59, 81, 20));
        EXPECT_EQ(geometry[5], QRect(210, 59, 74, 20));
        EXPECT_EQ(email, c.edit ? list(c.list)->address(0) : QString());
        EXPECT_EQ(subject, c.edit ? list(c.list)->keywords(0) : QString());
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
}

// What Enter stores: an add lower-cased, an edit as typed, line breaks as blanks.
TEST_F(CommandTest, EnterStoresAddLowerCasedAndEditAsTyped)
{
    openWithRecords();
    struct Case {
        const char *name;
        int list;
        bool edit;
        QString email, subject;
        QString stored;
    };
    const Case cases[] = {
        {"add local", 0, false, "Spam@Example.COM", "Free MONEY", "spam@example.com|free money"},
        {"add shared", 1, false, "Big.Example", "", "big.example|"},
        {"add with line breaks", 1, false, "a\r\nb.example", "x\ny", "a  b.example|x y"},
        {"edit local", 0, true, "Kept@Case.Example", "Win & PRIZE", "Kept@Case.Example|Win & PRIZE"},
        {"edit shared with a line break", 1, true, "Q.Example", "one\rtwo \"quoted\"", "Q.Example|one two \"quoted\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = list(c.list)->count();
        select(list(c.list), 0);
        ASSERT_TRUE(withDialog([&] { c.edit ? window->keyEdit_Click(c.list) : window->keyAdd_Click(c.list); },
            [&](frmEditItem *d) { typeAndEnter(d, c.email, c.subject); }));
        EXPECT_EQ(list(c.list)->count(), c.edit ? before : before + 1);
        EXPECT_TRUE(rows(list(c.list)).contains(c.stored)) << rows(list(c.list)).join(", ").toStdString();
    }
    // Both lists stay sorted by address without regard to case.
    QStringList addresses;
    for (int r = 0; r < list(0)->count(); ++r)
        addresses << list(0)->address(r);
    EXPECT_EQ(addresses, QStringList({"Kept@Case.Example", "local-b.example", "spam@example.com"}));
}

// A record with both boxes empty would be no rule: Enter is offered only while one box
// holds text, and an Enter with both empty stores nothing, in either list and mode.
TEST_F(CommandTest, RecordWithBothBoxesEmptyIsNeverStored)
{
    openWithRecords();
    struct Case {
        const char *name;
        int list;
        bool edit;
    };
    const Case cases[]
        = {{"add local", 0, false}, {"add shared", 1, false}, {"edit local", 0, true}, {"edit shared", 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = rows(list(c.list));
        select(list(c.list), 0);
        bool offeredAtOpen = false, offeredWithAddress = false, offeredWithKeywords = false, offeredEmptied = true;
        bool stillOpen = false;
        ASSERT_TRUE(withDialog([&] { c.edit ? window->keyEdit_Click(c.list) : window->keyAdd_Click(c.list); },
            [&](frmEditItem *d) {
                auto *email = d->findChild<QLineEdit *>("txtEMail");
                auto *subject = d->findChild<QLineEdit *>("txtSubject");
                auto *enter = d->findChild<QPushButton *>("keyAdd");
                offeredAtOpen = enter->isEnabled();
                email->clear();
                subject->clear();
                offeredEmptied = enter->isEnabled();
                email->setText("a");
                offeredWithAddress = enter->isEnabled();
                email->clear();
                subject->setText("b");
                offeredWithKeywords = enter->isEnabled();
                subject->clear();
                d->keyAdd_Click();
                stillOpen = d->isVisible();
                d->findChild<QPushButton *>("keyCancel")->click();
            }));
        EXPECT_EQ(offeredAtOpen, c.edit); // an add opens empty, an edit with the record
        EXPECT_FALSE(offeredEmptied);
        EXPECT_TRUE(offeredWithAddress);
        EXPECT_TRUE(offeredWithKeywords);
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(rows(list(c.list)), before);
    }
}

// A stored record longer than a line edit holds by default (32,767 characters) comes
// back whole from the record dialog left as it was, and whole with the user's edit.
TEST_F(CommandTest, LongRecordsComeBackWholeFromTheDialog)
{
    const QString address = QStringLiteral("a") + QString(40000, QLatin1Char('l')) + QStringLiteral("@x.example");
    const QString keywords = QStringLiteral("k") + QString(40000, QLatin1Char('w')) + QStringLiteral("TAIL");
    setLocalRecords({{address, keywords}});
    openWindow();
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "as read");
        select(list(0), 0);
        ASSERT_TRUE(withDialog([&] { window->keyEdit_Click(0); },
            [&](frmEditItem *d) {
                auto *subject = d->findChild<QLineEdit *>(QStringLiteral("txtSubject"));
                EXPECT_EQ(subject->text(), keywords);
                if (edited) {
                    subject->end(false);
                    QTest::keyClick(subject, Qt::Key_Z);
                }
                d->findChild<QPushButton *>(QStringLiteral("keyAdd"))->click();
            }));
        EXPECT_EQ(list(0)->address(0), address);
        EXPECT_EQ(list(0)->keywords(0), keywords + (edited ? "z" : ""));
    }
    window->close();
    EXPECT_EQ(localRecords(), QStringList({address + "|" + keywords + "z"}));
}

TEST_F(CommandTest, CancelAndTheCloseBoxChangeNothing)
{
    openWithRecords();
    const QStringList before = rows(list(0));
    for (int way = 0; way < 2; ++way) {
        select(list(0), 0);
        ASSERT_TRUE(withDialog([&] { window->keyEdit_Click(0); },
            [&](frmEditItem *d) {
                d->findChild<QLineEdit *>("txtEMail")->setText("changed@example.com");
                if (way == 0)
                    d->findChild<QPushButton *>("keyCancel")->click();
                else
                    d->close();
            }));
        EXPECT_EQ(rows(list(0)), before);
    }
}

// Edit and Delete on an empty list, or with nothing selected, do nothing; Add works.
TEST_F(CommandTest, EmptyListsAndNoSelection)
{
    useSharedFile(sharedPath());
    openWindow();
    struct Case {
        const char *name;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"edit local", [&] { window->keyEdit_Click(0); }},
        {"edit shared", [&] { window->keyEdit_Click(1); }},
        {"delete local", [&] { window->keyDel_Click(0); }},
        {"delete shared", [&] { window->keyDel_Click(1); }},
        {"double click local", [&] { window->lv_DblClick(0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(withDialog(c.command, [](frmEditItem *d) { d->close(); }));
    }
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_TRUE(withDialog([&] { window->keyAdd_Click(0); }, [](frmEditItem *d) { typeAndEnter(d, "A", "B"); }));
    EXPECT_EQ(rows(list(0)), QStringList({"a|b"}));
    // A record there but none selected: nothing happens either.
    list(0)->setCurrentItem(nullptr);
    list(0)->clearSelection();
    EXPECT_FALSE(withDialog([&] { window->keyEdit_Click(0); }, [](frmEditItem *d) { d->close(); }));
    window->keyDel_Click(0);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(list(0)->count(), 1);
}

TEST_F(CommandTest, DeleteAsksWithTheRecordText)
{
    openWithRecords();
    select(list(0), 1);
    boxes.answer({pw::vbNo});
    window->keyDel_Click(0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].prompt,
        recordText("Are you sure you want to delete this record?", "local-b.example", "cheap"));
    EXPECT_EQ(boxes.boxes()[0].title, kWarning);
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbYesNo | pw::vbQuestion);
    EXPECT_EQ(list(0)->count(), 2);
    EXPECT_TRUE(list(0)->isSortingEnabled());

    select(list(0), 1);
    boxes.answer({pw::vbYes});
    window->keyDel_Click(0);
    EXPECT_EQ(rows(list(0)), QStringList({"Local-A@x.example|Hello World"}));
}

TEST_F(CommandTest, DoubleClickEditsExceptOnAReadOnlySharedList)
{
    openWithRecords(true);
    ASSERT_TRUE(window->bReadOnly);
    select(list(1), 0);
    EXPECT_FALSE(withDialog([&] { window->lv_DblClick(1); }, [](frmEditItem *d) { d->close(); }));
    select(list(0), 0);
    // The real double click on a row reaches the same command.
    const QRect r = list(0)->visualItemRect(list(0)->topLevelItem(0));
    int doubleClicks = 0;
    QObject::connect(list(0), &QTreeWidget::itemDoubleClicked, [&] { ++doubleClicks; });
    EXPECT_TRUE(withDialog(
        [&] {
            // A double click is a press, a release and the double click.
            QTest::mouseClick(list(0)->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(list(0)->viewport(), Qt::LeftButton, {}, r.center());
        },
        [](frmEditItem *d) { d->close(); }));
    EXPECT_EQ(doubleClicks, 1);
}

// The drop table: what a record dragged onto the other list asks or refuses.
TEST_F(CommandTest, DropTable)
{
    struct Case {
        const char *name;
        int from;
        bool ctrl;
        bool readOnly;
        const char *shown; // the question, or nullptr for the refusal
        QStringList local, shared; // after Yes
    };
    const QStringList local = {"Local-A@x.example|Hello World", "local-b.example|cheap"};
    const QStringList shared = {"shared-m.example|loan", "shared-z.example|"};
    const Case cases[] = {
        {"move to a read-only shared list", 0, false, true, nullptr, local, shared},
        {"copy to a read-only shared list", 0, true, true, nullptr, local, shared},
        {"copy to the shared list", 0, true, false, "Are you sure you want to COPY this record to the shared list?",
            local, {"Local-A@x.example|Hello World", "shared-m.example|loan", "shared-z.example|"}},
        {"move to the shared list", 0, false, false, "Are you sure you want to MOVE this record to the shared list?",
            {"local-b.example|cheap"}, {"Local-A@x.example|Hello World", "shared-m.example|loan", "shared-z.example|"}},
        {"copy from a read-only shared list", 1, true, true,
            "Are you sure you want to COPY this record to the local list?",
            {"Local-A@x.example|Hello World", "local-b.example|cheap", "shared-m.example|loan"}, shared},
        {"move from a read-only shared list", 1, false, true, nullptr, local, shared},
        {"copy to the local list", 1, true, false, "Are you sure you want to COPY this record to the local list?",
            {"Local-A@x.example|Hello World", "local-b.example|cheap", "shared-m.example|loan"}, shared},
        {"move to the local list", 1, false, false, "Are you sure you want to MOVE this record to the local list?",
            {"Local-A@x.example|Hello World", "local-b.example|cheap", "shared-m.example|loan"}, {"shared-z.example|"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openWithRecords(c.readOnly);
        ASSERT_EQ(window->bReadOnly, c.readOnly);
        window->beginDrag = [](BlackListView *) {};
        boxes.clear();
        boxes.answer({pw::vbYes});
        pressOn(c.from, 0, c.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        dropOn(1 - c.from);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const auto &box = boxes.boxes()[0];
        EXPECT_EQ(box.title, kWarning);
        if (c.shown) {
            const QString email = c.from == 0 ? "Local-A@x.example" : "shared-m.example";
            const QString subject = c.from == 0 ? "Hello World" : "loan";
            EXPECT_EQ(box.prompt, recordText(c.shown, email, subject));
            EXPECT_EQ(box.style, pw::vbYesNo | pw::vbQuestion);
        } else {
            EXPECT_EQ(box.prompt, kLocked);
            EXPECT_EQ(box.style, pw::vbOKOnly | pw::vbExclamation);
        }
        EXPECT_EQ(rows(list(0)), c.local);
        EXPECT_EQ(rows(list(1)), c.shared);
        window->close();
        window.reset();
        other.reset();
    }
}

TEST_F(CommandTest, DropAnsweredNoOrOnItsOwnListChangesNothing)
{
    openWithRecords();
    window->beginDrag = [](BlackListView *) {};
    const QStringList local = rows(list(0)), shared = rows(list(1));
    boxes.answer({pw::vbNo});
    pressOn(0, 1);
    dropOn(1);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    pressOn(0, 1);
    dropOn(0);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(rows(list(0)), local);
    EXPECT_EQ(rows(list(1)), shared);
    // A drop of something that is not the editor's own drag is not taken.
    QMimeData text;
    text.setText("other@example.com");
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(list(1)->viewport(), &drop);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(rows(list(1)), shared);
}

// The window keeps what is dragged: a drop of a drag begun in another window (of this
// program, or of another whose drag carries nothing of this window) would act on this
// window's own drag state, so it is refused without a word.
TEST_F(CommandTest, DropFromAnotherWindowIsRefused)
{
    openWithRecords();
    window->beginDrag = [](BlackListView *) {};
    frmBlackList otherWindow(std::make_unique<ScriptedPicker>(picker));
    const QStringList local = rows(list(0)), shared = rows(list(1));
    // This window's drag state: a press on its first local record.
    pressOn(0, 0);
    auto dropCarrying = [&](const QByteArray &token) {
        QMimeData data;
        data.setData(QString::fromLatin1(kRecordMimeType), token);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list(1)->viewport(), &enter);
        const bool entered = enter.isAccepted();
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list(1)->viewport(), &drop);
        return entered || drop.isAccepted();
    };
    boxes.answer({pw::vbYes, pw::vbYes, pw::vbYes});
    EXPECT_FALSE(dropCarrying(otherWindow.lvList(0)->dragToken()));
    EXPECT_FALSE(dropCarrying(QByteArray()));
    EXPECT_FALSE(dropCarrying("4242:1"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(rows(list(0)), local);
    EXPECT_EQ(rows(list(1)), shared);
    // The window's own drag is still taken.
    EXPECT_TRUE(dropCarrying(list(0)->dragToken()));
    EXPECT_EQ(boxes.prompts(),
        QStringList({recordText(
            "Are you sure you want to MOVE this record to the shared list?", "Local-A@x.example", "Hello World")}));
}

// After every press the 1 x 1 drag label lies under the pointer; the second press of a
// double click must still reach the list. The clicks go to the window as the window
// system delivers them, so the widget under the pointer takes them.
TEST_F(CommandTest, DoubleClickWithoutMovementReachesTheList)
{
    openWithRecords();
    BlackListView *lv = list(0);
    select(lv, 0);
    const QRect r = lv->visualItemRect(lv->topLevelItem(0));
    const QPoint at = lv->viewport()->mapTo(window.get(), QPoint(r.left() + 40, r.center().y()));
    QString edited;
    const bool opened = withDialog([&] { QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, at); },
        [&](frmEditItem *d) {
            edited = d->findChild<QLineEdit *>("txtEMail")->text();
            d->findChild<QPushButton *>("keyCancel")->click();
        });
    EXPECT_TRUE(opened);
    EXPECT_EQ(edited, "Local-A@x.example");
    // The first press did place the drag label under the pointer.
    EXPECT_EQ(child("lblObjectMove")->geometry(), QRect(at, QSize(1, 1)));
}

// Another editor holds the local list's edit lock: this window's local list is
// read-only as a read-only shared list is. No Add, Edit, Delete or double click,
// nothing dropped into it and nothing moved out of it; copying a record out stays
// possible, and the close leaves the registry list as it was.
// The local list's edit lock can be neither taken nor tested (its file replaced by a
// FIFO): before, the editor took that for free and wrote the list; now the list is
// read-only, the reason is said, and the close leaves the registry list alone.
TEST_F(CommandTest, LocalListLockThatCannotBeUsedMakesTheListReadOnly)
{
    ASSERT_TRUE(QDir().mkpath(registry.folder()));
    const QByteArray lock
        = QFile::encodeName(pw::RegistryFolderLock::pathFor(QString::fromLatin1(frmBlackList::kLocalListLockName)));
    ASSERT_EQ(mkfifo(lock.constData(), 0600), 0);
    openWithRecords();
    EXPECT_TRUE(window->bLocalReadOnly());
    for (const char *key : {"keyAdd(0)", "keyEdit(0)", "keyDel(0)"})
        EXPECT_FALSE(child(key)->isEnabled()) << key;
    ASSERT_EQ(boxes.prompts().size(), 1);
    EXPECT_TRUE(boxes.prompts()[0].startsWith("The local list is shown read-only: its edit lock in the registry "
                                              "folder cannot be used ("))
        << boxes.prompts()[0].toStdString();
    setBlackListValue(QStringLiteral("EMail3"), QStringLiteral("meanwhile.example"));
    window->close();
    EXPECT_EQ(blackListValue("RecordsCount"), "2");
    EXPECT_EQ(blackListValue("EMail3"), "meanwhile.example");
}

// A RecordsCount changed by hand that does not reach the stored records: the editor
// shows every stored record, says the count was wrong, and its close keeps them all.
// Before, "abc" showed none and the close wrote the count 0 over three records.
TEST_F(CommandTest, LocalCountThatMissesStoredRecordsShowsThemAllAndSaysSo)
{
    for (const char *count : {"abc", "1", "-1"}) {
        SCOPED_TRACE(count);
        boxes.clear();
        setThreeRecords();
        setBlackListValue(QStringLiteral("RecordsCount"), QString::fromLatin1(count));
        openWindow();
        EXPECT_EQ(list(0)->count(), 3);
        EXPECT_EQ(boxes.prompts(),
            QStringList({QStringLiteral("The record count RecordsCount is \"%1\", but records up to number 3 are "
                                        "stored: all of them are shown, and RecordsCount becomes the number of "
                                        "records when the list is saved.")
                             .arg(QString::fromLatin1(count))}));
        closeKeepsEveryRecord();
    }
}

// The same with a count of another type than text (a binary 1 and a DWORD 1, as a
// registry editor leaves them) over three records: all shown, the count said wrong, the
// close writes the number of records and keeps every one.
TEST_F(CommandTest, LocalCountOfAnotherTypeShowsEveryStoredRecordAndSaysSo)
{
    for (const long type : {pw::reg::REG_BINARY, pw::reg::REG_DWORD}) {
        SCOPED_TRACE(type);
        boxes.clear();
        setThreeRecords();
        {
            pw::reg::Key key;
            ASSERT_EQ(pw::reg::Key::open(HKEY_CURRENT_USER, Settings::strBlackListKey, pw::reg::KEY_ALL, key),
                pw::reg::ERROR_SUCCESS);
            ASSERT_EQ(key.setValue(QStringLiteral("RecordsCount"), type, QByteArray("\x01\x00\x00\x00", 4)),
                pw::reg::ERROR_SUCCESS);
        }
        openWindow();
        EXPECT_EQ(list(0)->count(), 3);
        ASSERT_EQ(boxes.prompts().size(), 1);
        EXPECT_TRUE(boxes.prompts()[0].startsWith("The record count RecordsCount is "))
            << boxes.prompts()[0].toStdString();
        EXPECT_TRUE(boxes.prompts()[0].contains("but records up to number 3 are stored"))
            << boxes.prompts()[0].toStdString();
        closeKeepsEveryRecord();
    }
}

// The registry refuses the close's save (another writer keeps the hive busy): the user
// is told why, the window stays open with what it shows, and a later close saves it.
TEST_F(CommandTest, RefusedSaveKeepsTheWindowOpenAndALaterCloseSavesIt)
{
    openWithRecords();
    select(list(0), 0);
    ASSERT_TRUE(withDialog([&] { window->keyAdd_Click(0); },
        [](frmEditItem *d) { typeAndEnter(d, QStringLiteral("typed.example"), QStringLiteral("kept")); }));
    ASSERT_EQ(list(0)->count(), 3);
    boxes.clear();
    {
        testing_support::HiveWriteLock holder(registry.folder());
        ASSERT_TRUE(holder.held());
        testing_support::RegistryBusyTimeout shortWait(std::chrono::milliseconds(100));
        EXPECT_FALSE(window->close());
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(list(0)->count(), 3);
    ASSERT_EQ(boxes.prompts().size(), 1);
    const QString busy = Misc::strRegErrorText(pw::reg::ERROR_BUSY);
    EXPECT_TRUE(boxes.prompts()[0].startsWith("The local list could not be saved: " + busy
        + ".\r\nThe settings "
          "could not be saved: the registry refused the value UseBlackList ("
        + busy + ")."))
        << boxes.prompts()[0].toStdString();
    EXPECT_TRUE(boxes.prompts()[0].contains("The window stays open"));
    EXPECT_EQ(blackListValue("RecordsCount"), "2");

    EXPECT_TRUE(window->close());
    EXPECT_EQ(boxes.prompts().size(), 1);
    EXPECT_EQ(blackListValue("RecordsCount"), "3");
    EXPECT_TRUE(localRecords().contains("typed.example|kept"));
}

TEST_F(CommandTest, LocalListHeldByAnotherEditorIsReadOnly)
{
    pw::RegistryFolderLock otherEditor(QString::fromLatin1(frmBlackList::kLocalListLockName));
    ASSERT_TRUE(otherEditor.held());
    openWithRecords();
    window->beginDrag = [](BlackListView *) {};
    EXPECT_TRUE(window->bLocalReadOnly());
    EXPECT_FALSE(window->bReadOnly);
    for (const char *key : {"keyAdd(0)", "keyEdit(0)", "keyDel(0)"})
        EXPECT_FALSE(child(key)->isEnabled()) << key;
    for (const char *key : {"keyAdd(1)", "keyEdit(1)", "keyDel(1)", "keyClose"})
        EXPECT_TRUE(child(key)->isEnabled()) << key;
    const QStringList local = rows(list(0)), shared = rows(list(1));

    select(list(0), 0);
    const struct {
        const char *name;
        std::function<void()> command;
    } commands[] = {
        {"add", [&] { window->keyAdd_Click(0); }},
        {"edit", [&] { window->keyEdit_Click(0); }},
        {"delete", [&] { window->keyDel_Click(0); }},
        {"double click", [&] { window->lv_DblClick(0); }},
    };
    boxes.answer({pw::vbYes});
    for (const auto &c : commands)
        EXPECT_FALSE(withDialog(c.command, [](frmEditItem *d) { d->close(); })) << c.name;
    EXPECT_TRUE(boxes.boxes().empty());

    struct Drop {
        const char *name;
        int from;
        bool ctrl;
        const char *question; // nullptr: refused
    };
    const Drop drops[] = {
        {"copy into the local list", 1, true, nullptr},
        {"move into the local list", 1, false, nullptr},
        {"move out of the local list", 0, false, nullptr},
        {"copy out of the local list", 0, true, "Are you sure you want to COPY this record to the shared list?"},
    };
    for (const Drop &d : drops) {
        SCOPED_TRACE(d.name);
        boxes.clear();
        boxes.answer({pw::vbNo});
        pressOn(d.from, 0, d.ctrl ? Qt::ControlModifier : Qt::NoModifier);
        dropOn(1 - d.from);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        if (d.question) {
            EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(QString::fromLatin1(d.question)));
        } else {
            EXPECT_EQ(boxes.boxes()[0].prompt, kLocked);
            EXPECT_EQ(boxes.boxes()[0].style, pw::vbOKOnly | pw::vbExclamation);
        }
        EXPECT_EQ(rows(list(0)), local);
        EXPECT_EQ(rows(list(1)), shared);
    }
    window->close();
    EXPECT_EQ(localRecords(), QStringList({"local-b.example|cheap", "Local-A@x.example|Hello World"}));
    EXPECT_EQ(product(Settings::UseBlackList), "1");
}

TEST_F(CommandTest, DragBeginsOnlyOnTheSelectedRowAndMovesTheDragLabel)
{
    openWithRecords();
    int begun = 0;
    window->beginDrag = [&](BlackListView *) { ++begun; };
    BlackListView *lv = list(0);
    const QRect r = lv->visualItemRect(lv->topLevelItem(0));
    QTest::mousePress(lv->viewport(), Qt::LeftButton, {}, QPoint(30, r.center().y()));
    QTest::mouseMove(lv->viewport(), QPoint(60, r.center().y() + 20));
    QTest::mouseRelease(lv->viewport(), Qt::LeftButton, {}, QPoint(60, r.center().y() + 20));
    EXPECT_EQ(begun, 1);
    const QPoint expected = lv->viewport()->mapTo(window.get(), QPoint(30, r.center().y()));
    EXPECT_EQ(child("lblObjectMove")->geometry(), QRect(expected, QSize(1, 1)));
    // A press below the rows is not on the selected record: the drag label stays.
    QTest::mousePress(lv->viewport(), Qt::LeftButton, {}, QPoint(50, lv->viewport()->height() - 3));
    QTest::mouseRelease(lv->viewport(), Qt::LeftButton, {}, QPoint(50, lv->viewport()->height() - 3));
    EXPECT_EQ(child("lblObjectMove")->geometry(), QRect(expected, QSize(1, 1)));
}

} // namespace

namespace {

// Every question of the editor answered with the ended answer (an end request while it
// is open, or no display): nothing changes, and the shared-file question's loop ends.
class EndedQuestionTest : public CommandTest, public ::testing::WithParamInterface<Question> { };

TEST_P(EndedQuestionTest, ChangesNothing)
{
    const Question q = GetParam();
    SCOPED_TRACE(q.outcome);
    const QString asker = QString::fromLatin1(q.asker);
    if (asker == "SaveSharedList") {
        // The shared list on without a file name: the close asks for one.
        setLocalRecords({{"local-b.example", "cheap"}});
        useSharedFile(QString());
        openWindow();
        list(1)->addRecord(QStringLiteral("typed.example"), QStringLiteral("x"));
        boxes.answer({pw::vbEnded, pw::vbYes, pw::vbYes});
        window->close();
        ASSERT_EQ(boxes.boxes().size(), 1u) << "the question was asked again";
        EXPECT_EQ(boxes.boxes()[0].style, pw::vbYesNo | pw::vbExclamation);
        EXPECT_EQ(picker->calls, 0);
        EXPECT_EQ(product(Settings::SharedFile), "");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
        EXPECT_EQ(localRecords(), QStringList({"local-b.example|cheap"}));
        return;
    }
    openWithRecords();
    const QStringList local = rows(list(0)), shared = rows(list(1));
    boxes.answer({pw::vbEnded});
    if (asker == "EraseWarning") {
        select(list(0), 1);
        window->keyDel_Click(0);
    } else {
        window->beginDrag = [](BlackListView *) {};
        const bool toShared = asker.endsWith("SharedList");
        const bool copy = asker.startsWith("Copy");
        pressOn(toShared ? 0 : 1, 0, copy ? Qt::ControlModifier : Qt::NoModifier);
        dropOn(toShared ? 1 : 0);
    }
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbYesNo | pw::vbQuestion);
    EXPECT_TRUE(boxes.boxes()[0].prompt.contains("\r\n\r\nE-Mail address: \""))
        << boxes.boxes()[0].prompt.toStdString();
    EXPECT_EQ(rows(list(0)), local);
    EXPECT_EQ(rows(list(1)), shared);
    // Closed as its close box does: the lists as they were are saved.
    window->close();
    QStringList stored = localRecords(), before = local;
    stored.sort();
    before.sort();
    EXPECT_EQ(stored, before);
    const QByteArray file = readFile(sharedPath());
    EXPECT_FALSE(file.contains("Local-A@x.example")) << file.constData();
    EXPECT_TRUE(file.contains("shared-m.example") && file.contains("shared-z.example")) << file.constData();
}

INSTANTIATE_TEST_SUITE_P(EveryQuestion, EndedQuestionTest, ::testing::ValuesIn(questionsOf("shunbook")),
    [](const ::testing::TestParamInfo<Question> &test) { return std::string(test.param.asker); });

} // namespace
