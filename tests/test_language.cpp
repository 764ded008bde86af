// Language files: the line rules, the look-up, the panic boxes, and a program's
// message table loaded from real files named by the registry.
#include "common/MessageTable.h"
#include "common/Settings.h"
#include "common/modMessages.h"
#include "common/modReadLang.h"
#include "common/modRegistryAccess.h"
#include "platform/boxes/MessageBox.h"
#include "support/RecordedBoxes.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace modReadLang;
using testing_support::writeFile;

namespace {

// Builds the full prompt of a panic box. The breaks are LF before CR, in that order, and the
// comparison is exact. The description is filled in last, so a percent sign with a digit in it
// would not be taken for a place to fill.
QString panicText(const QString &procedure, long number, const QString &description)
{
    return QStringLiteral("Function %1() panic!\n\r\n\rError number: #%2\n\rError description: \"%3\"")
        .arg(procedure)
        .arg(number)
        .arg(description);
}

// Works on real files in a temporary directory and collects the message boxes raised meanwhile,
// since a box is how most reading errors show themselves.
class LanguageTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so nothing is written to an invalid
    // directory.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Writes the file and returns its path; a second call with the same name replaces the content.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }
    // Uses the same file name each time, so a test that calls this twice reads new content from
    // the same path.
    bool read(const QByteArray &bytes) { return ReadInterface(file(QStringLiteral("t.Lng"), bytes)); }

    // Expects the box at this index to be one particular panic. A failed bound check leaves only
    // this helper, not the calling test, which is why callers check the number of boxes first.
    void expectPanic(size_t index, const QString &procedure, long number, const QString &description)
    {
        ASSERT_LT(index, boxes.size());
        EXPECT_EQ(boxes[index].prompt, panicText(procedure, number, description));
        EXPECT_EQ(boxes[index].style, pw::vbCritical | pw::vbOKOnly);
        // An empty title argument: the program's default title.
        EXPECT_EQ(boxes[index].title, QCoreApplication::applicationName());
    }

    QTemporaryDir dir;
    testing_support::RecordedBoxes recorded;
    // A reference into recorded, so it must be declared after it. It shows boxes added later and
    // is emptied by recorded.clear().
    const std::vector<testing_support::RecordedBoxes::Box> &boxes = recorded.boxes();
};

using Entries = std::vector<std::pair<QString, QString>>;

// Copies the table in its own order, so a comparison covers the order and the number of entries as
// well as their texts.
Entries tableEntries()
{
    Entries out;
    for (const LangEntry &e : LangTable())
        out.emplace_back(e.strName, e.strValue);
    return out;
}

struct LineCase {
    const char *what;
    QByteArray file;
    Entries expected;
    // Number of strClearString panics expected from one read of the file.
    int clearStringBoxes;
};

TEST_F(LanguageTest, LineRules)
{
    // The name ends at the first =, and blanks are removed from all of it: "  Config Win_A  "
    // gives ConfigWin_A. The value is what stands between the first two quotes after that. So in
    // A=B'="x" the apostrophe lies behind the name and does no harm, and A="1", LF, B="2" is one
    // line whose value is 1, with B lost.
    const LineCase cases[] = {
        {"blanks around and inside the name", "  Config Win_A  =  \"Hello world\"  \r\n",
            {{"ConfigWin_A", "Hello world"}}, 0},
        {"tab stays in the name", "\tKey\t=\"v\"\r\n", {{"\tKey\t", "v"}}, 0},
        {"line without = is ignored", "just a heading\r\n\r\nA=\"1\"\r\n", {{"A", "1"}}, 0},
        {"apostrophe at the start of the name", "'A=\"1\"\r\nB=\"2\"\r\n", {{"B", "2"}}, 0},
        {"apostrophe inside the name", "Na'me=\"1\"\r\n", {}, 0},
        {"apostrophe in the value", "A=\"it's ' here\"\r\n", {{"A", "it's ' here"}}, 0},
        {"apostrophe after the first =", "A=B'=\"x\"\r\n", {{"A", "x"}}, 0},
        {"two quoted texts give the first", "A=\"first\" \"second\"\r\n", {{"A", "first"}}, 0},
        {"= inside the value", "A=\"x=y\"\r\n", {{"A", "x=y"}}, 0},
        {"empty value", "A=\"\"\r\n", {{"A", ""}}, 0},
        {"written backslash-n kept", "A=\"one\\ntwo\"\r\n", {{"A", "one\\ntwo"}}, 0},
        {"no quotes at all", "A=plain\r\nB=\"2\"\r\n", {{"A", ""}, {"B", "2"}}, 1},
        {"opening quote only", "A=\"open\r\nB=\"2\"\r\n", {{"A", ""}, {"B", "2"}}, 1},
        {"LF alone is part of the line", "A=\"1\"\nB=\"2\"\n", {{"A", "1"}}, 0},
        {"LF alone inside a value", "A=\"1\n2\"\r\n", {{"A", "1\n2"}}, 0},
        {"CR alone ends a line", "A=\"1\"\rB=\"2\"", {{"A", "1"}, {"B", "2"}}, 0},
        {"last line without line end", "A=\"1\"\r\nB=\"2\"", {{"A", "1"}, {"B", "2"}}, 0},
        {"byte-order mark before the first name",
            "\xEF\xBB\xBF"
            "First=\"x\"\r\n",
            {{"First", "x"}}, 0},
        {"UTF-8 text",
            "Gr\xC3\xBC\xC3\x9F"
            "e = \"\xCE\xA9 \xE6\x97\xA5\"\r\n",
            {{QString::fromUtf8("Grüße"), QString::fromUtf8("Ω 日")}}, 0},
    };
    for (const LineCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes add up over the cases, so the count below needs a fresh start.
        recorded.clear();
        // A line without two quotes does not fail the read: it leaves an entry with an empty
        // value, and the lines after it are still read.
        EXPECT_TRUE(read(c.file));
        EXPECT_EQ(tableEntries(), c.expected);
        ASSERT_EQ(boxes.size(), static_cast<size_t>(c.clearStringBoxes));
        for (size_t i = 0; i < boxes.size(); ++i)
            expectPanic(i, "strClearString", 5, "Invalid procedure call or argument");
    }
}

TEST_F(LanguageTest, LookUpIgnoresCaseAndLaterEntryWins)
{
    // Title stands here three times in different letter case, and the last one counts. The same
    // holds for Empty, where the later "" replaces a.
    ASSERT_TRUE(read("Title=\"one\"\r\nTITLE = \"two\"\r\nOther=\"x\"\r\ntitle=\"three\"\r\nEmpty=\"a\"\r\n"
                     "EMPTY=\"\"\r\n"));
    // Blanks are removed from names in the file but not from the key asked for, so "Ti tle" does
    // not find Title.
    struct {
        const char *key;
        const char *value;
    } const cases[] = {
        {"Title", "three"}, {"tItLe", "three"}, {"other", "x"}, {"Empty", ""}, {"Missing", ""},
        {"Ti tle", ""}, // the key is used as given
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(strGetIntVarVal(c.key), c.value);
    }
    // A key that is not there gives "" without a box as long as the table has entries; compare the
    // empty table in the next test.
    EXPECT_TRUE(boxes.empty());

    // A value "" keeps the built-in default.
    QString target = "Default";
    // The look-up gives "" both for an empty value and for a missing key, so both leave the target
    // as it is.
    modMessages::strSetFromLanguage(target, "Empty");
    EXPECT_EQ(target, "Default");
    modMessages::strSetFromLanguage(target, "Missing");
    EXPECT_EQ(target, "Default");
    modMessages::strSetFromLanguage(target, "TITLE");
    EXPECT_EQ(target, "three");
}

TEST_F(LanguageTest, FileWithoutEntriesReadsButEveryLookUpPanics)
{
    // The second text has lines but no entry: one is blank, one has no =, and one starts with an
    // apostrophe. Reading it succeeds like the empty file.
    for (const QByteArray &bytes : {QByteArray(), QByteArray("\r\n; nothing here\r\n'A=\"1\"\r\n")}) {
        recorded.clear();
        EXPECT_TRUE(read(bytes));
        EXPECT_TRUE(LangTable().empty());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(strGetIntVarVal("A"), "");
        EXPECT_EQ(strGetIntVarVal("B"), "");
        // Each look-up in an empty table shows its own box, unlike the broken lines of a file,
        // which share one.
        ASSERT_EQ(boxes.size(), 2u);
        expectPanic(0, "strGetIntVarVal", 9, "Subscript out of range");
        expectPanic(1, "strGetIntVarVal", 9, "Subscript out of range");
    }
}

TEST_F(LanguageTest, ReReadReplacesTheWholeTable)
{
    ASSERT_TRUE(read("A=\"1\"\r\nB=\"2\"\r\nC=\"3\"\r\n"));
    ASSERT_TRUE(read("C=\"new\"\r\n"));
    EXPECT_EQ(tableEntries(), (Entries{{"C", "new"}}));
    // B came from the first file alone. Were the tables merged, it would still give 2.
    EXPECT_EQ(strGetIntVarVal("B"), "");
    EXPECT_EQ(strGetIntVarVal("C"), "new");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LanguageTest, UnreadableFilePanicsAndKeepsTheTable)
{
    ASSERT_TRUE(read("A=\"1\"\r\n"));
    // A missing file and a path that is no file are told apart by their error numbers, 53 and 75.
    struct {
        const char *what;
        QString path;
        long number;
        const char *description;
    } const cases[] = {
        {"missing file", dir.path() + "/none.Lng", 53, "File not found"},
        {"a folder", dir.path(), 75, "Path/File access error"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        EXPECT_FALSE(ReadInterface(c.path));
        ASSERT_EQ(boxes.size(), 1u);
        expectPanic(0, "ReadInterface", c.number, c.description);
        // A failed read must not clear the table first: the program goes on with the texts it had.
        EXPECT_EQ(tableEntries(), (Entries{{"A", "1"}}));
    }
}

TEST_F(LanguageTest, FileOfBrokenLinesGivesOneBox)
{
    QByteArray text = "Good=\"1\"\r\n";
    // Each of these lines has one quote only and would panic by itself. With 20000 of them, a box
    // for each would make the program unusable.
    for (int i = 0; i < 20000; ++i)
        text += "Broken" + QByteArray::number(i) + "=\"no closing quote\r\n";
    text += "Last=\"2\"\r\n";
    EXPECT_TRUE(read(text));
    ASSERT_EQ(boxes.size(), 1u);
    expectPanic(0, "strClearString", 5, "Invalid procedure call or argument");
    // The broken lines are entries too: 20000 of them plus Good and Last make 20002.
    EXPECT_EQ(LangTable().size(), 20002u);
    EXPECT_EQ(strGetIntVarVal("Broken19999"), "");
    EXPECT_EQ(strGetIntVarVal("Last"), "2");
    // Each file read may show it once.
    recorded.clear();
    // Two broken lines again, yet one box: the limit starts anew with each file read.
    EXPECT_TRUE(read("A=\"x\r\nB=y\r\n"));
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(LanguageTest, OnlyRegularFilesOfSaneSizeAreRead)
{
    ASSERT_TRUE(read("A=\"1\"\r\n"));
    const QString fifo = dir.path() + "/fifo.Lng";
    // Nothing writes to this FIFO, so an ordinary open for reading would block and the test would
    // hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString big = file("big.Lng", "");
    // Extends the empty file to one byte beyond the bound without writing that much data.
    ASSERT_EQ(::truncate(QFile::encodeName(big).constData(), kMaxLanguageFileBytes + 1), 0);
    const QString link = dir.path() + "/link.Lng";
    ASSERT_EQ(
        ::symlink(QFile::encodeName(file("real.Lng", "B=\"2\"\r\n")).constData(), QFile::encodeName(link).constData()),
        0);
    // The FIFO and the device must be refused for what they are: /dev/zero never comes to an end,
    // so reading it up to its end would not return.
    struct {
        const char *what;
        QString path;
        long number;
        const char *description;
    } const cases[] = {
        {"a FIFO", fifo, 75, "Path/File access error"},
        {"a device", "/dev/zero", 75, "Path/File access error"},
        {"beyond the size bound", big, 7, "Out of memory"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        recorded.clear();
        EXPECT_FALSE(ReadInterface(c.path)); // returns at once: no writer is waited for
        ASSERT_EQ(boxes.size(), 1u);
        expectPanic(0, "ReadInterface", c.number, c.description);
        EXPECT_EQ(tableEntries(), (Entries{{"A", "1"}}));
    }
    // An installed language file may be a link.
    EXPECT_TRUE(ReadInterface(link));
    EXPECT_EQ(tableEntries(), (Entries{{"B", "2"}}));
}

TEST_F(LanguageTest, ClearHelpers)
{
    // Blanks and CR are removed wherever they stand, while LF and tab stay. This is also why a tab
    // remains part of a name in the line rules.
    EXPECT_EQ(strClearSpace(" a b\r c \r\n\t"), "abc\n\t");
    EXPECT_EQ(strClearString(" \"abc\" x"), "abc");
    EXPECT_EQ(strClearString("\"\""), "");
    EXPECT_TRUE(boxes.empty());
    // Fewer than two quotes: no closing quote.
    for (const char *text : {"", "abc", "abc\"", "\"abc"}) {
        SCOPED_TRACE(text);
        recorded.clear();
        // Called directly, the function shows its box on each call; the limit of one box belongs
        // to reading a file.
        EXPECT_EQ(strClearString(text), "");
        ASSERT_EQ(boxes.size(), 1u);
        expectPanic(0, "strClearString", 5, "Invalid procedure call or argument");
    }
}

// A program's message table loaded the way the programs do it: HomeDir from the local
// machine, ExternLang from the current user.
class MessageTableTest : public LanguageTest {
protected:
    // The base runs first because the path of the temporary directory goes into HomeDir. The keys
    // are created before a value is set in them.
    void SetUp() override
    {
        LanguageTest::SetUp();
        using namespace modRegistryAccess;
        vRegCreateKey(HKEY_LOCAL_MACHINE, Settings::strProductKey);
        vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        // The value ends with a slash: HomeDir, the language name and .Lng put together give the
        // path of the file.
        vRegSetKeyValue(HKEY_LOCAL_MACHINE, Settings::strProductKey, Settings::HomeDir, dir.path() + "/", REG_SZ);
    }
    // Can be called again within a test; the new name replaces the old one, as when the user
    // changes the language.
    void setLanguage(const QString &name)
    {
        modRegistryAccess::vRegSetKeyValue(modRegistryAccess::HKEY_CURRENT_USER, Settings::strProductKey,
            Settings::ExternLang, name, modRegistryAccess::REG_SZ);
    }

    // A member, so it exists before SetUp writes the first key.
    testing_support::TempRegistry registry;
    // The targets of the table below: loading the messages writes its results here.
    struct Texts {
        QString caption;
        QString close;
        QString note;
    } texts;
    // Each row holds the key in the language file, the built-in text and the variable to fill. The
    // text of Note has UTF-8 bytes and a written backslash-n, which has to arrive as two
    // characters.
    const MessageTable::Entry table[3] = {
        {"TMPview_WinCaption", "New mail", &texts.caption},
        {"TMPview_KeyClose", "Close", &texts.close},
        {"Note",
            "Gr\xC3\xBC\xC3\x9F"
            "e\\n",
            &texts.note},
    };
};

TEST_F(MessageTableTest, LanguageFileReplacesTextsAndSettings)
{
    // tmpview_keyclose is in small letters to show that the key is found in any case. HelpFile and
    // strDefaultEMailEncoding are not in the table; the load sets them in modMessages by itself.
    file("Deutsch.Lng",
        "' Deutsch\r\nTMPview_WinCaption = \"Neue Post\"\r\ntmpview_keyclose=\"\"\r\n"
        "HelpFile=\"Deutsch.chm\"\r\nstrDefaultEMailEncoding=\"iso-8859-1\"\r\n");
    setLanguage("Deutsch");
    EXPECT_EQ(MessageTable::strLanguageFileName("Deutsch"), dir.path() + "/Deutsch.Lng");
    MessageTable::vLoadMessages(table);
    EXPECT_EQ(texts.caption, "Neue Post");
    EXPECT_EQ(texts.close, "Close"); // "" keeps the default
    EXPECT_EQ(texts.note, QString::fromUtf8("Grüße\\n")); // missing key keeps the default
    EXPECT_EQ(modMessages::strHelpFile, "Deutsch.chm");
    EXPECT_EQ(modMessages::strDefaultEMailEncoding, "iso-8859-1");
    EXPECT_TRUE(boxes.empty());

    // The user picks another language: defaults first, then the new file alone.
    file("Other.Lng", "TMPview_KeyClose=\"Fermer\"\r\n");
    setLanguage("Other");
    MessageTable::vLoadMessages(table);
    // Other.Lng has no caption, so the built-in text must come back. Without setting the defaults
    // first, Neue Post would remain beside Fermer.
    EXPECT_EQ(texts.caption, "New mail");
    EXPECT_EQ(texts.close, "Fermer");
    // The two common settings return to their defaults in the same way.
    EXPECT_EQ(modMessages::strHelpFile, "English.chm");
    EXPECT_EQ(modMessages::strDefaultEMailEncoding, "none");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MessageTableTest, NoLanguageOrMissingFileKeepsDefaults)
{
    for (const char *language : {"", "Missing"}) {
        SCOPED_TRACE(language);
        // Starts from wrong values, so that finding the defaults proves they were written and not
        // merely left from before.
        texts = {"stale", "stale", "stale"};
        modMessages::strHelpFile = "stale.chm";
        setLanguage(language);
        MessageTable::vLoadMessages(table);
        EXPECT_EQ(texts.caption, "New mail");
        EXPECT_EQ(texts.close, "Close");
        EXPECT_EQ(texts.note, QString::fromUtf8("Grüße\\n"));
        EXPECT_EQ(modMessages::strHelpFile, "English.chm");
        EXPECT_TRUE(boxes.empty());
    }
    // Called directly, this reports a missing file by false and no box, whereas ReadInterface
    // shows a panic with number 53 for one.
    EXPECT_FALSE(MessageTable::vLoadLanguageFile(table, dir.path() + "/Missing.Lng"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MessageTableTest, EmptyLanguageFileKeepsDefaultsAfterABoxPerLookUp)
{
    // The file exists and reads without error but gives an empty table, so it is the look-ups that
    // panic, not the reading. Each of them returns "", which keeps the default.
    file("Empty.Lng", "");
    setLanguage("Empty");
    MessageTable::vLoadMessages(table);
    EXPECT_EQ(texts.caption, "New mail");
    EXPECT_EQ(texts.close, "Close");
    EXPECT_EQ(modMessages::strDefaultEMailEncoding, "none");
    // Two common settings and three texts.
    ASSERT_EQ(boxes.size(), 5u);
    for (size_t i = 0; i < boxes.size(); ++i)
        expectPanic(i, "strGetIntVarVal", 9, "Subscript out of range");
}

} // namespace
