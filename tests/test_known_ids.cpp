// The known-ID list over real files: the item rules of the reader, both file forms,
// the three checkers' differences, the rewrite with the identifiers met again, and the
// pop-up's append.
#include "common/SequentialInput.h"
#include "common/modKnownIDs.h"
#include "platform/files/FileLock.h"
#include "platform/core/RuntimeError.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace modKnownIDs;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Gives each test a temporary directory of its own, which goes with its files when the fixture is
// destroyed, so no list carries over from one test to the next.
class KnownIDsTest : public ::testing::Test {
protected:
    // Joins the path and creates nothing, so a test can also name a file that does not exist or
    // one in a directory that is not there.
    QString file(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }
    QTemporaryDir dir;
};

// splitItems works on bytes in memory, so these rules are checked without a file. An item that
// starts with a quote ends at its closing quote, an unquoted one at a comma or line end.
TEST(SequentialInputItems, Table)
{
    struct Case {
        const char *what;
        QByteArray content;
        QList<QByteArray> items;
    };
    // Two close cases: in "a,\r\nb\r\n" the comma ends a and the line end then ends an empty item,
    // giving three items; in "a\r\n  " no line end follows the blanks, so they give no item and
    // the list stays at one.
    const Case cases[] = {
        {"empty file", "", {}},
        {"quoted lines", "\"a1\"\r\n\"B2\"\r\n", {"a1", "B2"}},
        {"unquoted lines", "a1\r\nB2\r\n", {"a1", "B2"}},
        {"last line without line end", "\"a1\"\r\nb2", {"a1", "b2"}},
        {"quoted item keeps its comma", "\"a,b\"\r\nc\r\n", {"a,b", "c"}},
        {"unquoted item is cut at commas", "a,b, c\r\n", {"a", "b", "c"}},
        {"quote inside a quoted item", "\"ab\"c\"\r\nd\r\n", {"ab", "d"}},
        {"rest after the closing quote dropped up to a comma", "\"ab\" x,y\r\n", {"ab", "y"}},
        {"blanks before an item skipped", "  \"a\"\r\n\t b\r\n", {"a", "b"}},
        {"blank line is an empty item", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"line of blanks is an empty item", "a\r\n   \r\nb\r\n", {"a", "", "b"}},
        {"trailing comma before the line end", "a,\r\nb\r\n", {"a", "", "b"}},
        {"LF and CR line ends", "a\nb\rc\r\n", {"a", "b", "c"}},
        {"quoted item across a line break", "\"a\r\nb\"\r\nc\r\n", {"a\r\nb", "c"}},
        {"unclosed quote runs to the end", "\"ab\r\ncd", {"ab\r\ncd"}},
        {"doubled quote inside a quoted item", "\"a\"\"b\"\r\nc\r\n", {"a\"b", "c"}},
        {"item of one quote", "\"\"\"\"\r\n", {"\""}},
        {"empty quoted item", "\"\"\r\nx\r\n", {"", "x"}},
        {"blanks at the end give nothing", "a\r\n  ", {"a"}},
        {"enciphered store lines", "1834E3A1513\r\n1834E3A00FF\r\n", {"1834E3A1513", "1834E3A00FF"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SequentialInput::splitItems(c.content), c.items);
    }
}

// The same three identifiers are stored in both forms. Without quotes the comma in x,y separates
// items, so the copied file loads as four items and the quoted one as three.
TEST_F(KnownIDsTest, LoadBothFormsPerChecker)
{
    const QString quoted = file("quoted");
    const QString copied = file("copied");
    writeFile(quoted, "\"UID-A1\"\r\n\"x,y\"\r\n\"b2\"\r\n");
    writeFile(copied, "UID-A1\r\nx,y\r\nb2\r\n");
    struct Case {
        const char *what;
        KnownIDRules rules;
        QString file;
        QStringList items;
    };
    // The popsentry rules turn the items to lower case while loading; the other two keep them as
    // the file has them.
    const Case cases[] = {
        {"popsentry, quoted", KnownIDRules::popsentry(), quoted, {"uid-a1", "x,y", "b2"}},
        {"popsentry, copied", KnownIDRules::popsentry(), copied, {"uid-a1", "x", "y", "b2"}},
        {"cdosentry, quoted", KnownIDRules::cdosentry(), quoted, {"UID-A1", "x,y", "b2"}},
        {"xchgsentry, copied", KnownIDRules::xchgsentry(), copied, {"UID-A1", "x", "y", "b2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KnownIDList list(c.rules);
        list.vLoadKnownIDs(c.file);
        EXPECT_EQ(list.astrKnownIDs(), c.items);
        // The flags run parallel to the items, one for each, and start as false: loading alone
        // counts no identifier as met again. The cast is there because Qt sizes are signed and the
        // vector's are not.
        EXPECT_EQ(list.abKnownIDSeen(), std::vector<bool>(static_cast<std::size_t>(c.items.size()), false));
    }
}

TEST_F(KnownIDsTest, LookUpLetterCasePerChecker)
{
    const QString path = file("ids");
    writeFile(path, "\"UID-A1\"\r\n\"b2\"\r\n");
    struct Case {
        const char *what;
        KnownIDRules rules;
        QString id;
        bool known;
    };
    // Under popsentry the letter case of the question does not matter, whichever side has the
    // capitals. Under the other two it must match exactly. A match is always of the whole
    // identifier: UID-A does not find UID-A1, nor b23 find b2.
    const Case cases[] = {
        {"popsentry, same case", KnownIDRules::popsentry(), "UID-A1", true},
        {"popsentry, small letters", KnownIDRules::popsentry(), "uid-a1", true},
        {"popsentry, capitals against small letters", KnownIDRules::popsentry(), "B2", true},
        {"cdosentry, same case", KnownIDRules::cdosentry(), "UID-A1", true},
        {"cdosentry, small letters", KnownIDRules::cdosentry(), "uid-a1", false},
        {"xchgsentry, capitals", KnownIDRules::xchgsentry(), "B2", false},
        {"part of an identifier", KnownIDRules::popsentry(), "UID-A", false},
        {"longer identifier", KnownIDRules::cdosentry(), "b23", false},
        {"empty identifier", KnownIDRules::cdosentry(), "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KnownIDList list(c.rules);
        list.vLoadKnownIDs(path);
        // The look-up has a side effect: a hit also sets the item's seen flag, and vSaveKnownIDs
        // goes by these flags.
        EXPECT_EQ(list.vntIsKnownID(c.id), c.known);
        // A miss must leave all flags false, or the next save would keep an identifier that was
        // not met.
        const bool anySeen
            = std::find(list.abKnownIDSeen().begin(), list.abKnownIDSeen().end(), true) != list.abKnownIDSeen().end();
        EXPECT_EQ(anySeen, c.known);
    }
    // A list that was never loaded answers false instead of failing.
    KnownIDList empty(KnownIDRules::popsentry());
    EXPECT_FALSE(empty.vntIsKnownID("UID-A1"));
}

TEST_F(KnownIDsTest, SaveKeepsOnlyTheIdentifiersMetAgain)
{
    const QString path = file("ids");
    // dup is stored twice on purpose: it is written back once, whether it was looked up once or
    // twice.
    writeFile(path, "\"Gone\"\r\n\"Kept-1\"\r\n\"dup\"\r\n\"dup\"\r\n\"Kept-2\"\r\n");
    struct Case {
        const char *what;
        KnownIDRules rules;
        QStringList met;
        QByteArray saved;
    };
    // The order written is that of the loaded list, not of the look-ups: KEPT-2 is met first here
    // but comes out last.
    const Case cases[] = {
        {"popsentry writes lower case, in list order", KnownIDRules::popsentry(), {"KEPT-2", "kept-1", "dup"},
            "\"kept-1\"\r\n\"dup\"\r\n\"kept-2\"\r\n"},
        {"cdosentry as read", KnownIDRules::cdosentry(), {"Kept-2", "dup", "dup"}, "\"dup\"\r\n\"Kept-2\"\r\n"},
        {"nothing met again", KnownIDRules::xchgsentry(), {"other"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray original = readFile(path);
        KnownIDList list(c.rules);
        list.vLoadKnownIDs(path);
        // The answers are not needed here; the calls are made to set the seen flags.
        for (const QString &id : c.met)
            list.vntIsKnownID(id);
        list.vSaveKnownIDs(path);
        EXPECT_EQ(readFile(path), c.saved);
        // The cases share one path and the save has just rewritten it. Without putting the content
        // back, the second case would load only what the first one left.
        writeFile(path, original);
    }
}

// A save must not lose what another writer put into the file after the load, so the result depends
// on the loaded list, its flags and the file's present content together.
TEST_F(KnownIDsTest, SaveKeepsTheIdentifiersAddedSinceTheLoad)
{
    const QString path = file("ids");
    struct Case {
        const char *what;
        KnownIDRules rules;
        QStringList met;
        QStringList popupAdds; // appended between the load and the save
        QByteArray replacedBy; // else the file is rewritten between them
        QByteArray saved;
    };
    // First case: A and B are loaded, a is met, C-New is appended. The save keeps a as met and
    // c-new as added later, and drops B, which was loaded but not met. In the third case A is
    // loaded and not met, yet stays because it was appended once more. In the last, A stays though
    // the new file lacks it, B goes, and F is new.
    const Case cases[] = {
        {"popsentry: appended, lower-cased", KnownIDRules::popsentry(), {"a"}, {"C-New"}, {}, "\"a\"\r\n\"c-new\"\r\n"},
        {"cdosentry: appended as listed", KnownIDRules::cdosentry(), {"B"}, {"D", "E"}, {},
            "\"B\"\r\n\"D\"\r\n\"E\"\r\n"},
        {"listed again by a second pop-up", KnownIDRules::cdosentry(), {}, {"A"}, {}, "\"A\"\r\n"},
        {"rewritten meanwhile: what was not loaded", KnownIDRules::xchgsentry(), {"A"}, {}, "\"B\"\r\n\"F\"\r\n",
            "\"A\"\r\n\"F\"\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts again from A and B, whatever the save before it left.
        writeFile(path, "\"A\"\r\n\"B\"\r\n");
        KnownIDList list(c.rules);
        list.vLoadKnownIDs(path);
        for (const QString &id : c.met)
            list.vntIsKnownID(id);
        if (!c.popupAdds.isEmpty()) {
            ASSERT_TRUE(bAppendKnownIDs(path, c.popupAdds));
        }
        if (!c.replacedBy.isEmpty())
            writeFile(path, c.replacedBy);
        list.vSaveKnownIDs(path);
        EXPECT_EQ(readFile(path), c.saved);
    }
}

// With an empty list the checkers differ: popsentry and xchgsentry still write and leave an empty
// file, while cdosentry does not touch the path. Its blank file therefore keeps the three blanks,
// and a file that was not there is not created.
TEST_F(KnownIDsTest, SaveWhenNothingWasLoaded)
{
    struct Case {
        const char *what;
        KnownIDRules rules;
        bool fileBefore; // an existing file without items
        bool fileAfter;
        QByteArray contentAfter;
    };
    const Case cases[] = {
        {"popsentry, no file", KnownIDRules::popsentry(), false, true, ""},
        {"xchgsentry, no file", KnownIDRules::xchgsentry(), false, true, ""},
        {"cdosentry, no file", KnownIDRules::cdosentry(), false, false, ""},
        {"popsentry, blank file", KnownIDRules::popsentry(), true, true, ""},
        {"cdosentry, blank file", KnownIDRules::cdosentry(), true, true, "   "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The case's text serves as the file name, so no case finds a file made by an earlier one.
        const QString path = file(QString::fromLatin1(c.what));
        if (c.fileBefore)
            writeFile(path, "   ");
        KnownIDList list(c.rules);
        list.vLoadKnownIDs(path);
        EXPECT_TRUE(list.astrKnownIDs().isEmpty());
        list.vSaveKnownIDs(path);
        EXPECT_EQ(QFileInfo::exists(path), c.fileAfter);
        if (c.fileAfter) {
            EXPECT_EQ(readFile(path), c.contentAfter);
        }
    }
}

TEST_F(KnownIDsTest, LoadStartsAfreshAndReportsUnreadableFiles)
{
    const QString first = file("first");
    writeFile(first, "\"a\"\r\n\"b\"\r\n");
    KnownIDList list(KnownIDRules::cdosentry());
    list.vLoadKnownIDs(first);
    ASSERT_EQ(list.astrKnownIDs().size(), 2);
    // The good file is loaded again in each round, so there are items to clear. A missing file and
    // an empty path both give an empty list without an exception.
    for (const QString &next : {file("missing"), QString()}) {
        list.vLoadKnownIDs(first);
        list.vLoadKnownIDs(next);
        EXPECT_TRUE(list.astrKnownIDs().isEmpty());
        EXPECT_FALSE(list.vntIsKnownID("a"));
    }
    // A directory exists but cannot be read as a list. That is reported, since taking it for an
    // empty list would make known messages look new.
    EXPECT_THROW(list.vLoadKnownIDs(dir.path()), pw::RuntimeError);

    // Saving where no file can be written fails quietly.
    list.vLoadKnownIDs(first);
    // One item is marked so that the saves below have something to write; under cdosentry a save
    // with nothing loaded would not touch the path and prove nothing.
    list.vntIsKnownID("a");
    EXPECT_NO_THROW(list.vSaveKnownIDs(file("missing/ids")));
    EXPECT_NO_THROW(list.vSaveKnownIDs(QString()));
}

TEST_F(KnownIDsTest, PopupAppendAndTheNextCheck)
{
    const QString path = file("ids");
    // The first append creates the file, the second adds at its end. Letter case is kept as given,
    // and the quote inside an identifier is doubled.
    EXPECT_TRUE(bAppendKnownIDs(path, {"Msg-3", "msg-1"}));
    EXPECT_TRUE(bAppendKnownIDs(path, {"MSG-2", "with\"quote"}));
    EXPECT_EQ(readFile(path), "\"Msg-3\"\r\n\"msg-1\"\r\n\"MSG-2\"\r\n\"with\"\"quote\"\r\n");

    // The next POP3 check meets messages 1 and 2 again; 3 is gone.
    KnownIDList list(KnownIDRules::popsentry());
    list.vLoadKnownIDs(path);
    EXPECT_EQ(list.astrKnownIDs(), QStringList({"msg-3", "msg-1", "msg-2", "with\"quote"}));
    EXPECT_TRUE(list.vntIsKnownID("MSG-1"));
    EXPECT_TRUE(list.vntIsKnownID("msg-2"));
    EXPECT_FALSE(list.vntIsKnownID("msg-4"));
    // msg-3 and the identifier with the quote were not looked up, so they go. Asking for msg-4
    // does not add it to the list.
    list.vSaveKnownIDs(path);
    EXPECT_EQ(readFile(path), "\"msg-1\"\r\n\"msg-2\"\r\n");

    // The append reports failure by its result, not by an exception. An empty list counts as
    // success and leaves the content as it was.
    EXPECT_FALSE(bAppendKnownIDs(QString(), {"x"}));
    EXPECT_FALSE(bAppendKnownIDs(file("missing/ids"), {"x"}));
    EXPECT_TRUE(bAppendKnownIDs(path, {}));
    EXPECT_EQ(readFile(path), "\"msg-1\"\r\n\"msg-2\"\r\n");
}

TEST_F(KnownIDsTest, SaveWaitsForTheLockAndTruncatesOnlyUnderIt)
{
    const QString path = file("ids");
    writeFile(path, "\"a\"\r\n");
    KnownIDList list(KnownIDRules::xchgsentry());
    list.vLoadKnownIDs(path);
    {
        // The pop-up's append holds the file: the save waits, gives up and leaves it whole.
        const testing_support::LockWaitFor shortWait(150);
        // The lock lasts until the end of this block, so the save after the block can get the
        // file.
        pw::LockedFile holder(path, pw::LockedFile::Mode::Append);
        QElapsedTimer clock;
        clock.start();
        list.vSaveKnownIDs(path);
        // Only a lower bound is checked: the save must have used up its 150 ms, and a busy machine
        // may take longer.
        EXPECT_GE(clock.elapsed(), 150);
        // If the save truncated the file on opening it, the content would be gone although the
        // lock was never obtained.
        EXPECT_EQ(readFile(path), "\"a\"\r\n");
    }
    // The failed save left the list usable. The same call now succeeds, and as a was never met,
    // the file ends up empty.
    list.vSaveKnownIDs(path);
    EXPECT_EQ(readFile(path), "");
}

TEST_F(KnownIDsTest, EveryIdentifierRoundTrips)
{
    // These are identifiers that a quoted, comma-separated line file could easily damage. For
    // example x""y is written as "x""""y" and must come back with two quotes; the empty one must
    // stay an item of its own.
    const QStringList ids = {
        "<\"weird,id\"@example.com>",
        "\"weird,id\"@example.com",
        "\"",
        "\"\"",
        "a\"",
        "\"a",
        "x\"\"y",
        "a,b",
        " leading and trailing blanks ",
        "line\r\nbreak",
        "tab\tinside",
        "",
        "Jürgen.日本@example.org",
        "ends with a comma,",
    };
    const QString path = file("ids");
    // The pop-up's append ...
    ASSERT_TRUE(bAppendKnownIDs(path, ids));
    // The cdosentry rules keep letter case; popsentry would turn Jürgen into lower case and the
    // comparison would fail.
    KnownIDList list(KnownIDRules::cdosentry());
    list.vLoadKnownIDs(path);
    EXPECT_EQ(list.astrKnownIDs(), ids);
    // ... and the checker's rewrite give each identifier back whole.
    for (const QString &id : ids)
        EXPECT_TRUE(list.vntIsKnownID(id)) << id.toStdString();
    // All identifiers have been met by now, so the save drops none. Equal bytes then show that the
    // append and the rewrite quote in the same way.
    const QByteArray appended = readFile(path);
    list.vSaveKnownIDs(path);
    EXPECT_EQ(readFile(path), appended);
    KnownIDList again(KnownIDRules::cdosentry());
    again.vLoadKnownIDs(path);
    EXPECT_EQ(again.astrKnownIDs(), ids);

    // Identifiers without a quote are written as they always were.
    const QString plain = file("plain");
    ASSERT_TRUE(bAppendKnownIDs(plain, {"a,b", "1034.abc", " x "}));
    EXPECT_EQ(readFile(plain), "\"a,b\"\r\n\"1034.abc\"\r\n\" x \"\r\n");
    // A quote inside is doubled.
    const QString odd = file("odd");
    ASSERT_TRUE(bAppendKnownIDs(odd, {"<\"weird,id\"@example.com>", "\""}));
    // An identifier of one quote becomes four: the enclosing pair and the doubled quote between
    // them.
    EXPECT_EQ(readFile(odd), "\"<\"\"weird,id\"\"@example.com>\"\r\n\"\"\"\"\r\n");
}

} // namespace
