// The black-list editor and shared files it must not rewrite as they stand: lines ended
// by LF alone, files it cannot write back whole (read-only with the reason said), and a
// file replaced or deleted while the editor holds it (the changes merged into the file
// at the name). Real widgets offscreen, real files, real locks, a real registry.
#include "blacklist/SharedListMerge.h"
#include "test_shunbook_fixture.h"

#include "platform/files/FileLock.h"
#include "platform/files/NamedFile.h"

#include <QFile>
#include <cstdio>
#include <optional>

using namespace shunbook;
using namespace shunbook_test;
using modCheckBlackList::BlackListRecord;

namespace {

const QString kLocked = QStringLiteral(
    "Changes in the shared list are not currently available, as you do not have the right to change the shared "
    "list file, or this file is already opened in edit mode from the other workstation.");

// Two lines per record, as the editor writes them, numbered from 1.
QByteArray recordLines(const QList<QPair<QByteArray, QByteArray>> &records)
{
    QByteArray text;
    int k = 0;
    for (const auto &[email, subject] : records) {
        ++k;
        text += "EMail" + QByteArray::number(k) + "=\"" + email + "\"\r\nSubject" + QByteArray::number(k) + "=\""
            + subject + "\"\r\n";
    }
    return text;
}

// Puts a file with these bytes in the place of path by renaming it there, as editors
// that save by rename and sync tools do.
void replaceByRename(const QString &path, const QByteArray &bytes)
{
    const QString next = path + QStringLiteral(".saving");
    writeFile(next, bytes);
    ASSERT_EQ(std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()), 0);
}

class SharedFileTest : public ShunbookFixture {
protected:
    void add(int listIndex, const QString &email, const QString &subject)
    {
        ASSERT_TRUE(withDialog(
            [&] { window->keyAdd_Click(listIndex); }, [&](frmEditItem *d) { typeAndEnter(d, email, subject); }));
    }
    void remove(int listIndex, const QString &row)
    {
        const int r = static_cast<int>(rows(list(listIndex)).indexOf(row));
        ASSERT_GE(r, 0) << row.toStdString();
        select(list(listIndex), r);
        boxes.answer({pw::vbYes});
        window->keyDel_Click(listIndex);
    }
    void edit(int listIndex, const QString &row, const QString &email, const QString &subject)
    {
        const int r = static_cast<int>(rows(list(listIndex)).indexOf(row));
        ASSERT_GE(r, 0) << row.toStdString();
        select(list(listIndex), r);
        ASSERT_TRUE(withDialog(
            [&] { window->keyEdit_Click(listIndex); }, [&](frmEditItem *d) { typeAndEnter(d, email, subject); }));
    }
};

// A Linux editor writes LF alone: the records are read, and the close writes them back
// with CR LF (before, the file came back as a banner alone).
TEST_F(SharedFileTest, LfOnlyFileIsReadAndWrittenBackWithCrLf)
{
    writeFile(sharedPath(),
        QByteArray("# kept by hand\n").repeated(8)
            + "EMail1=\"b.example\"\nSubject1=\"win\"\nEMail2=\"a.example\"\n"
              "Subject2=\"\"\n");
    useSharedFile(sharedPath());
    openWindow();
    EXPECT_FALSE(window->bReadOnly);
    EXPECT_EQ(rows(list(1)), QStringList({"a.example|", "b.example|win"}));
    window->close();
    EXPECT_EQ(readFile(sharedPath()),
        kBanner + "EMail1=\"a.example\"\r\nSubject1=\"\"\r\nEMail2=\"b.example\"\r\nSubject2=\"win\"\r\n");
    EXPECT_TRUE(boxes.boxes().empty());
}

// Pairs with both values empty are no records: the editor leaves them out, and the close
// writes the records it holds, numbered again.
TEST_F(SharedFileTest, EmptyPairsAreDroppedAtClose)
{
    writeFile(sharedPath(),
        kBanner
            + "EMail1=\"\"\r\nSubject1=\"\"\r\nEMail2=\"z.example\"\r\nSubject2=\"\"\r\nEMail3=\"\"\r\nSubject3="
              "\"\"\r\nEMail4=\"\"\r\nSubject4=\"only keywords\"\r\n");
    useSharedFile(sharedPath());
    openWindow();
    EXPECT_FALSE(window->bReadOnly);
    EXPECT_EQ(rows(list(1)), QStringList({"|only keywords", "z.example|"}));
    window->close();
    EXPECT_EQ(readFile(sharedPath()),
        kBanner + "EMail1=\"\"\r\nSubject1=\"only keywords\"\r\nEMail2=\"z.example\"\r\nSubject2=\"\"\r\n");
}

// Files a rewrite from the records shown would not give back: read-only although the
// lock was free, the reason said once, nothing changeable, the file byte for byte as
// it was after the close.
TEST_F(SharedFileTest, FilesThatCannotBeWrittenBackAreReadOnlyAndSayWhy)
{
    QByteArray many = kBanner;
    for (int k = 1; k <= 32768; ++k)
        many += "EMail" + QByteArray::number(k) + "=\"d" + QByteArray::number(k) + ".example\"\r\nSubject"
            + QByteArray::number(k) + "=\"\"\r\n";
    const QByteArray two = recordLines({{"a.example", "x"}, {"b.example", ""}});
    struct Case {
        const char *what;
        QByteArray bytes;
        qint64 sparseSize; // > 0: the file is made this large, without using the disk
        int shown;
        const char *reason;
    };
    const Case cases[] = {
        {"more records than a list holds", many, 0, 32767,
            "holds 32768 records, more than the 32767 a list can hold; only the first 32767 are shown."},
        {"values that are not UTF-8", kBanner + two + "EMail3=\"caf\xe9.example\"\r\nSubject3=\"\"\r\n", 0, 3,
            "holds values that are not UTF-8 text and would not be written back unchanged."},
        {"an address line without its keywords line", kBanner + two + "EMail3=\"c.example\"\r\n", 0, 2,
            "ends with an address line without its keywords line."},
        {"larger than the readers' bound", kBanner + two, pw::kMaxNamedFileBytes + 1, 0,
            "is larger than 67108864 bytes, so it is not read."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = sharedPath(QStringLiteral("case%1.lst").arg(&c - cases));
        writeFile(path, c.bytes);
        if (c.sparseSize > 0) {
            ASSERT_TRUE(QFile::resize(path, c.sparseSize));
        }
        const QByteArray before = c.sparseSize > 0 ? QByteArray() : readFile(path);
        useSharedFile(path);
        boxes.clear();
        openWindow();
        EXPECT_TRUE(window->bReadOnly);
        EXPECT_EQ(window->sharedFile().state(), SharedListFile::State::ReadOnly);
        EXPECT_EQ(list(1)->count(), c.shown);
        for (const char *key : {"keyAdd(1)", "keyEdit(1)", "keyDel(1)"})
            EXPECT_FALSE(child(key)->isEnabled()) << key;
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].prompt,
            "The shared list file \"" + path + "\" " + c.reason + " It is shown read-only and will not be changed.");
        EXPECT_EQ(boxes.boxes()[0].style, pw::vbOKOnly | pw::vbExclamation);
        EXPECT_EQ(boxes.boxes()[0].title, "Warning!");
        // Another editor or the browser can still not get in while it is shown: nobody
        // holds the file, yet the next try says nothing new.
        window->txtSharedFile_LostFocus();
        EXPECT_TRUE(window->bReadOnly);
        EXPECT_EQ(boxes.boxes().size(), 1u);
        window->close();
        if (c.sparseSize > 0) {
            EXPECT_EQ(QFileInfo(path).size(), c.sparseSize);
        } else {
            EXPECT_EQ(readFile(path), before);
        }
        EXPECT_EQ(boxes.boxes().size(), 1u);
        window.reset();
        QFile::remove(path);
    }
}

TEST(SharedListMerge, ChangesGoIntoTheReplacingFilesRecords)
{
    using L = std::vector<BlackListRecord>;
    const BlackListRecord a{"a.example", ""}, b{"b.example", "x"}, c{"c.example", "y"}, d{"d.example", ""},
        e{"e.example", "z"}, b2{"b.example", "x2"};
    const struct {
        const char *what;
        L loaded, listed, current, merged;
    } cases[] = {
        {"a delete and an add beside the other program's record", {a, b, c}, {a, c, d}, {a, b, c, e}, {a, c, e, d}},
        {"an edit is a delete and an add", {a, b}, {a, b2}, {b, a, e}, {a, e, b2}},
        {"one equal pair removed per delete", {a, a}, {a}, {a, a, a}, {a, a}},
        {"an added pair already there is not added again", {a}, {a, e}, {e, a}, {e, a}},
        {"a deleted pair the other program deleted too", {a, b}, {a}, {a}, {a}},
        {"the same pair added twice goes in once", {}, {d, d}, {}, {d}},
        {"no change keeps the other file as it is", {a}, {a}, {e, c}, {e, c}},
        {"everything deleted", {a, b}, {}, {a, c, b}, {c}},
    };
    for (const auto &k : cases)
        EXPECT_EQ(lstMergeSharedChanges(k.loaded, k.listed, k.current), k.merged) << k.what;
}

// The file held is replaced by rename while the editor shows it: the close takes the
// lock on the file at the name, merges the editor's changes into its records and writes
// there, and says so. The old file, which nobody reads any more, is left alone.
TEST_F(SharedFileTest, FileReplacedWhileHeldGetsTheChangesMerged)
{
    writeFile(sharedPath(), kBanner + recordLines({{"a.example", ""}, {"b.example", "x"}, {"c.example", "y"}}));
    useSharedFile(sharedPath());
    openWindow();
    ASSERT_TRUE(window->sharedFile().holdsLockOn(sharedPath()));
    add(1, "new.example", "mine");
    remove(1, "b.example|x");
    edit(1, "c.example|y", "c.example", "y2");
    boxes.clear();
    // Another program saves its own version by rename: it dropped a.example and added
    // other.example; its banner is its own. The editor's additions (in its list's order)
    // go behind its records.
    const QByteArray theirs = QByteArray("theirs\r\n").repeated(8)
        + recordLines({{"other.example", "o"}, {"b.example", "x"}, {"c.example", "y"}});
    replaceByRename(sharedPath(), theirs);
    window->close();
    EXPECT_EQ(readFile(sharedPath()),
        kBanner + recordLines({{"other.example", "o"}, {"c.example", "y2"}, {"new.example", "mine"}}));
    EXPECT_EQ(boxes.prompts(),
        QStringList({"The shared list file \"" + sharedPath()
            + "\" was replaced by another file while this editor held it. This editor's changes were merged into "
              "the new file."}));
    EXPECT_EQ(boxes.boxes()[0].style, pw::vbOKOnly | pw::vbExclamation);
    // The file at the name is free again afterwards.
    EXPECT_NO_THROW(pw::LockedFile(sharedPath(), pw::LockedFile::Mode::Append, 0));
}

TEST_F(SharedFileTest, FileDeletedWhileHeldIsWrittenAnew)
{
    writeFile(sharedPath(), kBanner + recordLines({{"a.example", ""}}));
    useSharedFile(sharedPath());
    openWindow();
    add(1, "b.example", "");
    boxes.clear();
    ASSERT_TRUE(QFile::remove(sharedPath()));
    window->close();
    EXPECT_EQ(readFile(sharedPath()), kBanner + recordLines({{"a.example", ""}, {"b.example", ""}}));
    EXPECT_EQ(boxes.prompts(),
        QStringList({"The shared list file \"" + sharedPath()
            + "\" was deleted while this editor held it. The list was written to a new file of that name."}));
}

// The file that took the place is held by another editor, or cannot be written back:
// nothing is written anywhere, and the box says why.
TEST_F(SharedFileTest, ReplacementThatCannotBeWrittenIsLeftAloneAndSaid)
{
    const QString replaced = QStringLiteral(" was replaced by another file while this editor held it. This editor's "
                                            "changes could not be written to the new file.\r\n");
    struct Case {
        const char *what;
        QByteArray theirs;
        bool lockedByOther;
        QString why;
    };
    const Case cases[] = {
        {"held by another editor", kBanner + recordLines({{"z.example", ""}}), true, kLocked},
        {"a half record at its end", kBanner + recordLines({{"z.example", ""}}) + "EMail2=\"y.example\"\r\n", false,
            "The shared list file \"" + sharedPath()
                + "\" ends with an address line without its keywords line. It is shown read-only and will not be "
                  "changed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(sharedPath(), kBanner + recordLines({{"a.example", ""}}));
        useSharedFile(sharedPath());
        openWindow();
        add(1, "b.example", "");
        boxes.clear();
        replaceByRename(sharedPath(), c.theirs);
        std::optional<pw::LockedFile> other;
        if (c.lockedByOther)
            other.emplace(sharedPath(), pw::LockedFile::Mode::Append, 0);
        window->close();
        EXPECT_EQ(readFile(sharedPath()), c.theirs);
        EXPECT_EQ(boxes.prompts(), QStringList({"The shared list file \"" + sharedPath() + "\"" + replaced + c.why}));
        window.reset();
    }
}

} // namespace
