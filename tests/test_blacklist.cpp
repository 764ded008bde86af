// Black lists: loading the local list from the registry and the shared file, and
// testing messages against them.
#include "common/Settings.h"
#include "common/modCheckBlackList.h"
#include "common/modRegistryAccess.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/FileLock.h"
#include "platform/files/NamedFile.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>

using namespace modCheckBlackList;
using modRegistryAccess::HKEY_CURRENT_USER;
using modRegistryAccess::REG_SZ;

namespace {

// Gives that many lines, each ended by CR LF. The default of 8 is the number of lines the shared
// list's reader passes over before the first record, so banner() + records puts the records where
// they are read, while banner(5) leaves a file without any.
QByteArray banner(int lines = 8)
{
    QByteArray b;
    for (int i = 0; i < lines; ++i)
        b += "'--- banner line " + QByteArray::number(i + 1) + " = '\r\n";
    return b;
}

// Fixture for the tests that go through the settings. The loaded list is state inside
// modCheckBlackList, not in this object: lstLoadedEntries() and bIsBlackListed() take no list. So
// a test first sets up switches and lists, then calls vLoadBlackLists(), and only then asks.
class BlackLists : public ::testing::Test {
protected:
    // The registry member exists before this runs, so the keys land in the throwaway folder. They
    // are made empty: a test that sets nothing has no RecordsCount and no switches.
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps GoogleTest from running the test body, so no test works
        // with a folder that could not be made.
        ASSERT_TRUE(m_dir.isValid());
        modRegistryAccess::vRegCreateKey(HKEY_CURRENT_USER, Settings::strCompanyKey);
        modRegistryAccess::vRegCreateKey(HKEY_CURRENT_USER, Settings::strProductKey);
        modRegistryAccess::vRegCreateKey(HKEY_CURRENT_USER, Settings::strBlackListKey);
    }

    void setSetting(const char *name, const QString &value)
    {
        modRegistryAccess::vRegSetKeyValue(
            HKEY_CURRENT_USER, Settings::strProductKey, QString::fromLatin1(name), value, REG_SZ);
    }

    // The values are passed as text, not as bool, so that tests can also try spellings such as
    // "-1" and "True". What is already loaded is not touched here; the tests call
    // vLoadBlackLists() afterwards.
    void setSwitches(const char *useBlackList, const char *useSharedList)
    {
        setSetting(Settings::UseBlackList, QString::fromLatin1(useBlackList));
        setSetting(Settings::UseSharedList, QString::fromLatin1(useSharedList));
    }

    // Writes a count that agrees with the records. Values left from a longer list are not deleted;
    // the smaller count merely keeps the reader from reaching them. Tests that need a wrong count
    // or a gap write the values themselves.
    void setLocal(const std::vector<BlackListRecord> &records)
    {
        const QString key = Settings::strBlackListKey;
        modRegistryAccess::vRegSetKeyValue(HKEY_CURRENT_USER, key, QString::fromLatin1(Settings::RecordsCount),
            QString::number(records.size()), REG_SZ);
        // Raised before its first use, so the numbering starts at 1 as the reader expects: two
        // records give RecordsCount "2" and the value pairs 1 and 2.
        long k = 0;
        for (const BlackListRecord &r : records) {
            ++k;
            modRegistryAccess::vRegSetKeyValue(
                HKEY_CURRENT_USER, key, Settings::numbered(Settings::EMail, k), r.strEMail, REG_SZ);
            modRegistryAccess::vRegSetKeyValue(
                HKEY_CURRENT_USER, key, Settings::numbered(Settings::Subject, k), r.strSubject, REG_SZ);
        }
    }

    // Writes the shared file and names it in the settings.
    void setSharedFile(const QByteArray &bytes)
    {
        testing_support::writeFile(sharedPath(), bytes);
        setSetting(Settings::SharedFile, sharedPath());
    }

    // Loads these records as the shared list: its rules, the records with both patterns
    // empty left out.
    void loadShared(const std::vector<BlackListRecord> &records)
    {
        // Both switches are needed, since the shared list is not loaded while UseBlackList is off.
        // The local list stays empty unless the test set one, so the loaded entries can be
        // compared with the shared rules alone.
        setSwitches("1", "1");
        setSharedFile(strSharedListText({}, records));
        vLoadBlackLists();
        std::vector<BlackListRecord> rules;
        std::copy_if(records.begin(), records.end(), std::back_inserter(rules),
            [](const BlackListRecord &r) { return !r.strEMail.isEmpty() || !r.strSubject.isEmpty(); });
        // A failed ASSERT leaves this helper, not the test that called it: the failure is
        // recorded, but the caller goes on with whatever was loaded.
        ASSERT_EQ(lstLoadedEntries(), rules);
    }

    // The same path on every call within a test. The file is not there until setSharedFile()
    // writes it.
    QString sharedPath() const { return m_dir.path() + QStringLiteral("/shared.lst"); }

private:
    // GoogleTest makes a new fixture object for each test, so settings and lists written by one
    // test do not reach the next.
    testing_support::TempRegistry m_registry;
    QTemporaryDir m_dir;
};

// The subject rule written out plainly, character by character: blanks part the
// alternatives, "&" joins the words on both sides into one; the empty pattern matches
// everything. Gives nothing for a pattern of blanks and "&" alone.
std::optional<bool> plainSubjectMatches(const QString &pattern, const QString &subject)
{
    // Needs its own answer: without it the empty pattern would end below with no alternatives and
    // be taken for a pattern without words.
    if (pattern.isEmpty())
        return true;
    // One inner list per alternative, holding the words that must all occur. "a b&c d" becomes
    // {a}, {b, c}, {d}.
    std::vector<QStringList> alternatives;
    QString word;
    // Set by "&" and kept until the next word is stored, so blanks around the sign do not matter.
    bool join = false;
    auto endWord = [&] {
        // Returns without clearing join. In "x & y" the blank after "&" comes here with no word
        // collected; were join cleared, y would become an alternative of its own and "y" alone
        // would match.
        if (word.isEmpty())
            return;
        // A leading "&" has no word before it to join to, so "&x" is simply the alternative {x}.
        if (join && !alternatives.empty())
            alternatives.back().append(word);
        else
            alternatives.push_back({word});
        word.clear();
        join = false;
    };
    for (const QChar c : pattern.toLower()) {
        if (c == u' ') {
            endWord();
        } else if (c == u'&') {
            // The word before the sign must be stored before join is set. The other way round, "a
            // b&c" would join b to a and leave c alone.
            endWord();
            join = true;
        } else {
            word += c;
        }
    }
    // The last word has no separator behind it and would otherwise be lost.
    endWord();
    // Only blanks and "&" were found. This is neither a match nor a miss, so the caller has to
    // decide what it means.
    if (alternatives.empty())
        return std::nullopt;
    const QString lower = subject.toLower();
    for (const QStringList &words : alternatives) {
        // Words are looked for as parts of the text, in any order: "sale" is found in "Wholesale",
        // and "b&c" matches "c b".
        bool all = true;
        for (const QString &w : words)
            all = all && lower.contains(w);
        if (all)
            return true;
    }
    return false;
}

// The matching rules written out plainly, entry by entry.
bool referenceIsBlackListed(const std::vector<BlackListRecord> &entries, const QString &address, const QString &subject)
{
    const QString a = address.toLower();
    // Carried through the whole list: entries that do not match the address leave it as it is, so
    // a message that no entry fits ends with false.
    bool result = false;
    for (const BlackListRecord &e : entries) {
        // Without this skip, an entry of two empty patterns would equal the sender "" and the
        // empty domain of "x@", and its empty subject pattern would then black-list all such mail.
        if (e.strEMail.isEmpty() && e.strSubject.isEmpty())
            continue; // no rule
        bool matches;
        if (!e.strEMail.contains('@')) {
            const qsizetype at = a.indexOf('@');
            matches = e.strEMail.toLower() == (at < 0 ? a : a.mid(at + 1));
        } else {
            matches = e.strEMail.toLower() == a;
        }
        if (matches) {
            const std::optional<bool> subjectMatches = plainSubjectMatches(e.strSubject, subject);
            if (!subjectMatches)
                return result; // a pattern without words ends the test
            result = *subjectMatches;
        }
    }
    return result;
}

// One message and the verdict written by hand for it, which both the real test and the plain rules
// have to give.
struct Query {
    const char *address;
    const char *subject;
    bool expected;
};

} // namespace

// Each case loads its own list, replacing the one before, then asks about several messages. The
// order of the entries is part of a case, because the last entry that matches the address decides.
TEST_F(BlackLists, Matching)
{
    const struct {
        const char *what;
        std::vector<BlackListRecord> entries;
        std::vector<Query> queries;
    } cases[] = {
        {"a domain with an empty pattern", {{"example.com", ""}},
            {{"bob@example.com", "anything", true}, {"BOB@Example.COM", "", true},
                {"bob@sub.example.com", "anything", false}, {"bob@example.com.org", "x", false},
                {"bob@other.com", "x", false}}},
        {"a full address in capitals", {{"Boss@Example.COM", ""}},
            {{"boss@example.com", "x", true}, {"BOSS@EXAMPLE.COM", "x", true}, {"other@example.com", "x", false}}},
        {"the last matching entry decides", {{"spam.org", ""}, {"other.net", "lottery"}, {"spam.org", "lottery"}},
            {{"x@spam.org", "Hello", false}, {"x@spam.org", "Big LOTTERY win", true}}},
        {"an address entry after a domain entry", {{"a.com", ""}, {"x@a.com", "zzz"}},
            {{"x@a.com", "hi", false}, {"y@a.com", "hi", true}, {"x@a.com", "zzz!", true}}},
        {"a domain entry after an address entry", {{"x@a.com", "zzz"}, {"a.com", ""}}, {{"x@a.com", "hi", true}}},
        {"alternatives and words joined by &", {{"a.com", "free money&now"}},
            {{"x@a.com", "FREE stuff", true}, {"x@a.com", "money later", false}, {"x@a.com", "Money now", true},
                {"x@a.com", "nowhere money", true}}},
        {"a word inside another", {{"a.com", "sale"}},
            {{"x@a.com", "Wholesale offer", true}, {"x@a.com", "sal e", false}}},
        {"a pattern without words ends the test with the result so far",
            {{"a.com", ""}, {"a.com", " & "}, {"a.com", "zzz"}}, {{"x@a.com", "hi", true}, {"x@b.com", "hi", false}}},
        {"a pattern without words first", {{"a.com", "&"}, {"a.com", ""}}, {{"x@a.com", "hi", false}}},
        {"an empty address pattern", {{"", "s"}}, {{"", "s", true}, {"x@", "spam", true}, {"x@a.com", "s", false}}},
        {"a record with both patterns empty is no rule", {{"", ""}},
            {{"", "x", false}, {"", "", false}, {"x@", "x", false}, {"x@a.com", "x", false}}},
        {"a record with both patterns empty decides nothing", {{"a.com", "win"}, {"", ""}},
            {{"x@a.com", "win", true}, {"x@a.com", "lose", false}, {"", "win", false}}},
    };
    for (const auto &c : cases) {
        loadShared(c.entries);
        for (const Query &q : c.queries) {
            const QString address = QString::fromUtf8(q.address);
            const QString subject = QString::fromUtf8(q.subject);
            EXPECT_EQ(bIsBlackListed(address, subject), q.expected)
                << c.what << ": " << q.address << " / " << q.subject;
            // The plain rules are held to the same table, so that the random comparison in
            // IndexedTestAgreesWithThePlainRules has a yardstick that was itself checked.
            EXPECT_EQ(referenceIsBlackListed(c.entries, address, subject), q.expected) << c.what;
        }
    }
}

// Checks bSubjectMatches() and the plain form side by side, first on patterns with a clear answer,
// then on patterns without words, where the two report differently: one throws, the other gives
// nothing.
TEST(SubjectPatterns, Groups)
{
    const struct {
        const char *pattern;
        const char *subject;
        bool expected;
    } cases[] = {
        {"", "anything", true},
        {"", "", true},
        {"a b&c d", "a", true},
        {"a b&c d", "d", true},
        {"a b&c d", "b", false},
        {"a b&c d", "c b", true},
        {"x & y", "y then x", true},
        {"x & y", "x", false},
        {"  Free   MONEY  ", "money", true},
        {"win=prize", "You WIN=PRIZE now", true},
        {"win=prize", "win a prize", false},
        {"a&&b", "ab", true},
        {"a&&b", "a", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(bSubjectMatches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.subject)), c.expected)
            << c.pattern << " / " << c.subject;
        EXPECT_EQ(plainSubjectMatches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.subject)), c.expected)
            << "plain form: " << c.pattern << " / " << c.subject;
    }

    // bSubjectMatches() answers these with error 9. In bIsBlackListed() the same patterns raise
    // nothing to the caller; they end the test with the result so far, as the cases in Matching
    // show.
    for (const char *noWords : {"&", " & ", "   ", "&&& &"}) {
        try {
            EXPECT_EQ(plainSubjectMatches(QString::fromLatin1(noWords), QStringLiteral("x")), std::nullopt);
            bSubjectMatches(QString::fromLatin1(noWords), QStringLiteral("x"));
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // patterns are still tried.
            ADD_FAILURE() << "no error for '" << noWords << "'";
        } catch (const pw::RuntimeError &e) {
            EXPECT_EQ(e.number(), 9);
        }
    }
}

TEST(SubjectPatterns, SplitPatternGroups)
{
    // Pieces that are empty or consist of blanks are dropped. What stays is not trimmed, so " b "
    // keeps its blanks, and a tab does not count as a blank.
    EXPECT_EQ(vSplitPatternGroups({"a", "", "  ", " b ", "\t"}), QStringList({"a", " b ", "\t"}));
    EXPECT_EQ(vSplitPatternGroups({}), QStringList());
}

// With several bracketed parts the last one is taken, and a missing ">" does no harm. Text without
// brackets comes back whole. The function exists for QString and for QByteArray, and both forms
// must give the same answer.
TEST(Addresses, ExtractAddress)
{
    const struct {
        const char *from;
        const char *address;
    } cases[] = {
        {"", ""},
        {"john@example.com", "john@example.com"},
        {"John Smith <john@example.com>", "john@example.com"},
        {"\"Smith, John\" <john@example.com>", "john@example.com"},
        {"<a@b.c> (comment)", "a@b.c"},
        {"x <a@b.c> y <d@e.f>", "d@e.f"},
        {"Name <a@b.c", "a@b.c"},
        {"a>b>c", "b"},
        {">", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(strExtractAddress(QString::fromUtf8(c.from)), QString::fromUtf8(c.address)) << c.from;
        EXPECT_EQ(strExtractAddress(QByteArray(c.from)), QByteArray(c.address)) << c.from;
    }
}

// After eight lines of any content, the lines are taken two by two: address, then subject. Only
// the position counts, not the name before "=". The value is what follows the first "=", less one
// pair of quotes around it; a line without "=" gives an empty value. CR LF, CR and LF each end a
// line. So in "LF then CR" an empty line falls between the two: it becomes the subject of a.com,
// and the Subject1 line is left without a partner and dropped.
TEST(SharedFile, Reading)
{
    const struct {
        const char *what;
        QByteArray bytes;
        std::vector<BlackListRecord> expected;
    } cases[] = {
        {"banner only", banner(), {}},
        {"shorter than the banner", banner(5), {}},
        {"empty", "", {}},
        {"CR LF lines", banner() + "EMail1=\"a.com\"\r\nSubject1=\"free\"\r\n", {{"a.com", "free"}}},
        {"CR-only lines", banner() + "EMail1=\"a.com\"\rSubject1=\"free\"\rEMail2=\"b.com\"\rSubject2=\"\"",
            {{"a.com", "free"}, {"b.com", ""}}},
        {"LF-only lines",
            QByteArray("banner\n").repeated(8)
                + "EMail1=\"a.com\"\nSubject1=\"x\"\nEMail2=\"b.com\"\n"
                  "Subject2=\"\"\n",
            {{"a.com", "x"}, {"b.com", ""}}},
        {"LF-only banner, no last line end", QByteArray("banner\n").repeated(8) + "E=\"a.com\"\nS=\"x\"",
            {{"a.com", "x"}}},
        {"mixed line ends", banner() + "EMail1=\"a.com\"\nSubject1=\"x\"\r\nEMail2=\"b.com\"\rSubject2=\"y\"\r\n",
            {{"a.com", "x"}, {"b.com", "y"}}},
        {"LF then CR ends two lines", banner() + "EMail1=\"a.com\"\n\rSubject1=\"x\"\r\n", {{"a.com", ""}}},
        {"pairs with both values empty are skipped, the rest read on",
            banner()
                + "EMail1=\"\"\r\nSubject1=\"\"\r\nEMail2=\"a.com\"\r\nSubject2=\"\"\r\nno "
                  "equals\r\n\r\nEMail4=\"\"\r\n"
                  "Subject4=\"b\"\r\n",
            {{"a.com", ""}, {"", "b"}}},
        {"banner lines that hold anything", QByteArray("EMail1=\"x\"\r\n").repeated(8) + "E=\"a\"\r\nS=\"b\"\r\n",
            {{"a", "b"}}},
        {"a value holding =", banner() + "EMail1=\"a.com\"\r\nSubject1=\"win=prize\"\r\n", {{"a.com", "win=prize"}}},
        {"a value holding quotes", banner() + "EMail1=\"a.com\"\r\nSubject1=\"\"big\" deal\"\r\n",
            {{"a.com", "\"big\" deal"}}},
        {"the last record without its subject line is dropped",
            banner() + "EMail1=\"a.com\"\r\nSubject1=\"x\"\r\nEMail2=\"b.com\"\r\n", {{"a.com", "x"}}},
        {"names and numbers are not looked at", banner() + "Foo7=\"a.com\"\r\nBar=\"x y\"\r\n", {{"a.com", "x y"}}},
        {"lines without = or quotes", banner() + "no equals\r\nSubject1=bare\r\nEMail2=\"\r\nSubject2=\"\"\r\n",
            {{"", "bare"}, {"\"", ""}}},
        {"UTF-8 text", banner() + "EMail1=\"a.com\"\r\nSubject1=\"Grüße\"\r\n",
            {{"a.com", QString::fromUtf8("Grüße")}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(lstParseSharedList(c.bytes), c.expected) << c.what;
}

// The text as a Windows editor saves it "as Unicode": a byte-order mark, then UTF-16.
static QByteArray utf16(const QByteArray &text, bool bigEndian)
{
    // The mark's two bytes tell the byte order: FE FF for big-endian, FF FE for little-endian.
    QByteArray out = bigEndian ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
    // Puts a zero byte before or after each byte, which gives correct UTF-16 for ASCII text only;
    // the callers pass nothing else. The zero is built as QByteArray(1, '\0') because a "\0"
    // literal would be taken as an empty string.
    for (const char ch : text)
        out += bigEndian ? QByteArray(1, '\0') + ch : QByteArray(1, ch) + '\0';
    return out;
}

// Whether a program that rewrites the file from the records it read would give back
// every record's two values, and why not.
TEST(SharedFile, RewriteVerdict)
{
    using F = SharedListFault;
    // Two rules, the second with an empty subject, so a correct reading has to keep a record of
    // which just one value is filled.
    const QByteArray records = "EMail1=\"a.com\"\r\nSubject1=\"x\"\r\nEMail2=\"b.com\"\r\nSubject2=\"\"\r\n";
    const struct {
        const char *what;
        QByteArray bytes;
        // The most records the reading may return. The rules in the file are still counted beyond
        // it: three rules with a limit of 2 give rules 3 and read 2, while two rules with the same
        // limit are no fault.
        qsizetype limit;
        F fault;
        qsizetype rules, read;
    } cases[] = {
        {"a file as the editor writes it", banner() + records, kMaxEntries, F::None, 2, 2},
        {"LF-only lines", QByteArray(banner() + records).replace("\r\n", "\n"), kMaxEntries, F::None, 2, 2},
        {"an empty line at the end", banner() + records + "\r\n", kMaxEntries, F::None, 2, 2},
        {"pairs with both values empty", banner() + "E=\"\"\r\nS=\"\"\r\n" + records, kMaxEntries, F::None, 2, 2},
        {"more rules than the limit", banner() + records + "E=\"c.com\"\r\nS=\"\"\r\n", 2, F::TooManyRecords, 3, 2},
        {"as many rules as the limit", banner() + records, 2, F::None, 2, 2},
        {"bytes that are no UTF-8", banner() + records + "E=\"caf\xe9.com\"\r\nS=\"\"\r\n", kMaxEntries,
            F::ValueNotKept, 3, 3},
        {"an address line without its subject line", banner() + records + "EMail3=\"c.com\"\r\n", kMaxEntries,
            F::LineWithoutPartner, 2, 2},
        {"an empty last line without a partner", banner() + records + "EMail3=\"\"\r\n", kMaxEntries, F::None, 2, 2},
        {"larger than the readers' bound", banner() + records + QByteArray(pw::kMaxNamedFileBytes, ' '), kMaxEntries,
            F::TooLarge, 0, 0},
        {"UTF-16 text, little-endian", utf16(banner() + records, false), kMaxEntries, F::Utf16, 0, 0},
        {"UTF-16 text, big-endian", utf16(banner() + records, true), kMaxEntries, F::Utf16, 0, 0},
    };
    // A fault does not always mean that nothing was read. The file with the stray byte still gives
    // three records, but writing them out would not restore that byte. A last address line without
    // a partner is a fault only if it holds a value that a rewrite would lose. Files that are too
    // large or in UTF-16 give no records.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SharedListReading reading = readSharedList(c.bytes, c.limit);
        EXPECT_EQ(reading.fault, c.fault);
        EXPECT_EQ(reading.bRewritable(), c.fault == F::None);
        EXPECT_EQ(reading.lRules, c.rules);
        EXPECT_EQ(static_cast<qsizetype>(reading.records.size()), c.read);
        // What can be rewritten reads back the same from what the writer makes of it.
        if (reading.bRewritable()) {
            EXPECT_EQ(lstParseSharedList(strSharedListText({}, reading.records)), reading.records);
        }
    }
}

TEST(SharedFile, WrittenFilesReadBack)
{
    // The values include "&", "=", quotes and letters outside ASCII, which must come through
    // writing and reading unchanged.
    const std::vector<BlackListRecord> records
        = {{"a.com", ""}, {"Boss@B.com", "free money&now"}, {"c.org", "win=prize \"quoted\""}, {"d.de", "Grüße"}};
    // Two banner lines are given where the reader skips eight, so the writer has to fill up with
    // six empty lines. Without them the first records would be taken for banner.
    const QStringList lines = {"'---'", "' Title '"};
    const QByteArray text = strSharedListText(lines, records);
    EXPECT_TRUE(text.startsWith("'---'\r\n' Title '\r\n\r\n\r\n\r\n\r\n\r\n\r\nEMail1=\"a.com\"\r\nSubject1=\"\"\r\n"));
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: "\x9fe" would be read as one character, not as the last byte of "ß" and a letter.
    EXPECT_TRUE(text.endsWith("EMail4=\"d.de\"\r\nSubject4=\"Gr\xc3\xbc\xc3\x9f"
                              "e\"\r\n"));
    EXPECT_EQ(lstParseSharedList(text), records);
}

// Local entries come first and shared ones behind them, which matters because the last matching
// entry decides. UseBlackList governs both lists: with "0" nothing is loaded even if UseSharedList
// is "1".
TEST_F(BlackLists, LoadingFollowsTheSwitches)
{
    const std::vector<BlackListRecord> local = {{"local.com", ""}, {"x@local.com", "hi"}};
    const std::vector<BlackListRecord> shared = {{"shared.org", "offer"}};
    // Both lists are in place from the start and stay unchanged through the table, so the switches
    // alone account for the differences.
    setLocal(local);
    setSharedFile(strSharedListText({}, shared));

    const struct {
        const char *useBlackList;
        const char *useSharedList;
        std::vector<BlackListRecord> expected;
    } cases[] = {
        {"0", "1", {}},
        {"1", "0", local},
        {"-1", "True", {local[0], local[1], shared[0]}},
        {"0", "0", {}},
    };
    for (const auto &c : cases) {
        setSwitches(c.useBlackList, c.useSharedList);
        vLoadBlackLists();
        EXPECT_EQ(lstLoadedEntries(), c.expected) << c.useBlackList << "/" << c.useSharedList;
    }

    // The same two messages are asked with the lists off and then on. The switches take effect at
    // the next vLoadBlackLists(), with no need to write the lists again.
    setSwitches("0", "1");
    vLoadBlackLists();
    EXPECT_FALSE(bIsBlackListed("a@local.com", "x"));
    EXPECT_FALSE(bIsBlackListed("a@shared.org", "offer"));
    setSwitches("1", "1");
    vLoadBlackLists();
    EXPECT_TRUE(bIsBlackListed("a@local.com", "x"));
    EXPECT_TRUE(bIsBlackListed("a@shared.org", "Special OFFER"));

    // A missing shared file, or none named, leaves the local list.
    for (const QString &name : {sharedPath() + "-gone", QString()}) {
        // The switches are still "1" and "1" here, so the shared list is asked for but cannot be
        // had. Loading must neither throw nor drop the local entries.
        setSetting(Settings::SharedFile, name);
        vLoadBlackLists();
        EXPECT_EQ(lstLoadedEntries(), local);
    }
}

// An editor holds the shared file's write lock in another process, as it does for its
// whole run: the checkers' reader takes no lock, so it still reads the list.
TEST_F(BlackLists, SharedFileReadsWhileAnEditorHoldsItsLock)
{
    const std::vector<BlackListRecord> shared = {{"shared.org", "offer"}, {"x@spam.net", ""}};
    setSwitches("1", "1");
    setSharedFile(strSharedListText({}, shared));

    // Should an ASSERT leave the test early, the destructor of QProcess kills the helper, so it
    // does not stay behind with the lock.
    QProcess editor;
    editor.start(testing_support::programPath("lock_holder"), {sharedPath()});
    ASSERT_TRUE(editor.waitForStarted(10000));
    QByteArray said;
    // Output may arrive in pieces, so it is collected until a line end is seen, in at most 100
    // waits of up to 100 ms, about 10 seconds.
    for (int i = 0; i < 100 && !said.contains('\n'); ++i) {
        editor.waitForReadyRead(100);
        said += editor.readAllStandardOutput();
    }
    // Loading before the helper has reported its lock would prove nothing, since the file might
    // still be unlocked.
    ASSERT_EQ(said, "locked\n");
    // The lock is really held: a second writer is refused ("Permission denied").
    try {
        // With a wait of 0 ms the second writer is refused at once instead of waiting for the
        // helper to let go.
        pw::LockedFile second(sharedPath(), pw::LockedFile::Mode::Append, 0);
        ADD_FAILURE() << "the editor's lock is not held";
    } catch (const pw::RuntimeError &e) {
        EXPECT_EQ(e.number(), 70);
    }

    vLoadBlackLists();
    EXPECT_EQ(lstLoadedEntries(), shared);
    EXPECT_TRUE(bIsBlackListed("a@shared.org", "Special offer"));

    // The end of its standard input is the helper's sign to finish. This comes after the checks,
    // so the lock was held throughout the load.
    editor.closeWriteChannel();
    ASSERT_TRUE(editor.waitForFinished(10000));
    EXPECT_EQ(editor.exitCode(), 0);
    // Neither the helper nor the refused second writer may have changed the file's bytes.
    EXPECT_EQ(testing_support::readFile(sharedPath()), strSharedListText({}, shared));
}

// Takes the local list through three states in turn: no count at all, a count with one value
// missing, and a count that is not a number. The first two load without an error.
TEST_F(BlackLists, LocalListFromTheRegistry)
{
    setSwitches("1", "0");
    vLoadBlackLists();
    EXPECT_TRUE(lstLoadedEntries().empty()); // no RecordsCount at all

    setLocal({{"a.com", "x"}, {"b.com", "y"}, {"c.com", "z"}});
    // A missing value reads as an empty one. Record 2 keeps its subject "y", so it stays a rule
    // and keeps its place between the other two.
    modRegistryAccess::vRegDeleteValue(
        HKEY_CURRENT_USER, Settings::strBlackListKey, Settings::numbered(Settings::EMail, 2));
    vLoadBlackLists();
    const std::vector<BlackListRecord> expected = {{"a.com", "x"}, {"", "y"}, {"c.com", "z"}};
    EXPECT_EQ(lstLoadedEntries(), expected);

    // A count that does not read as a number is the reader's error.
    modRegistryAccess::vRegSetKeyValue(HKEY_CURRENT_USER, Settings::strBlackListKey,
        QString::fromLatin1(Settings::RecordsCount), QStringLiteral("many"), REG_SZ);
    // The error leaves vLoadBlackLists() itself, so whoever loads the lists has to be ready for
    // it.
    try {
        vLoadBlackLists();
        ADD_FAILURE() << "no error";
    } catch (const pw::RuntimeError &e) {
        EXPECT_EQ(e.number(), 13);
    }
}

// RecordsCount may say anything (an editor once wrote 32767 with one real record, and
// counts are edited by hand): records 1 to min(count, 32767) are read, and pairs with
// both values empty or missing are skipped without ending the list.
TEST_F(BlackLists, LocalListCountsAndGaps)
{
    const QString key = Settings::strBlackListKey;
    // Writes single values, unlike setLocal(), so that the count and the records may disagree.
    auto set = [&](const QString &name, const QString &value) {
        modRegistryAccess::vRegSetKeyValue(HKEY_CURRENT_USER, key, name, value, REG_SZ);
    };
    const struct {
        const char *what;
        const char *count;
        // Record numbers with their values. Numbers not listed are missing from the registry
        // altogether: in the first case record 4 does not exist, and the reader must still get to
        // record 5.
        std::vector<std::pair<int, BlackListRecord>> values;
        std::vector<BlackListRecord> expected;
    } cases[] = {
        {"the largest count, one real record and empty ones", "2147483647",
            {{1, {"one.example", ""}}, {2, {"", ""}}, {3, {"", ""}}, {5, {"five.example", "x"}}},
            {{"one.example", ""}, {"five.example", "x"}}},
        {"a gap is no end", "4", {{1, {"", ""}}, {4, {"four.example", ""}}}, {{"four.example", ""}}},
        {"one value of a pair is enough", "2", {{1, {"", "subject only"}}, {2, {"b.example", ""}}},
            {{"", "subject only"}, {"b.example", ""}}},
        {"nothing beyond record 32767", "40000", {{32767, {"last.example", ""}}, {32768, {"beyond.example", ""}}},
            {{"last.example", ""}}},
        {"a negative count", "-5", {{1, {"a.example", ""}}}, {}},
        // The browser's add behind the largest count writes one more.
        {"a count beyond a 32-bit number", "2147483648", {{1, {"one.example", ""}}, {3, {"", "x"}}},
            {{"one.example", ""}, {"", "x"}}},
        {"a negative count beyond a 32-bit number", "-2147483649", {{1, {"a.example", ""}}}, {}},
    };
    setSwitches("1", "0");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        modRegistryAccess::vRegCreateKey(HKEY_CURRENT_USER, key);
        set(QString::fromLatin1(Settings::RecordsCount), QString::fromLatin1(c.count));
        for (const auto &[k, r] : c.values) {
            set(Settings::numbered(Settings::EMail, k), r.strEMail);
            set(Settings::numbered(Settings::Subject, k), r.strSubject);
        }
        vLoadBlackLists();
        EXPECT_EQ(lstLoadedEntries(), c.expected);
        // An empty sender (From: <>, or no From at all) is never black-listed by a gap.
        EXPECT_FALSE(bIsBlackListed("", "anything"));
        // The next case sets a new count but would find these values again: four.example, left at
        // record 4, would turn up under the later count of 40000.
        for (const auto &[k, r] : c.values) {
            modRegistryAccess::vRegDeleteValue(HKEY_CURRENT_USER, key, Settings::numbered(Settings::EMail, k));
            modRegistryAccess::vRegDeleteValue(HKEY_CURRENT_USER, key, Settings::numbered(Settings::Subject, k));
        }
    }
}

TEST_F(BlackLists, AtMost32767Entries)
{
    // The limit holds for both lists together and the local one is served first. Its two entries
    // leave 32767 - 2 = 32765 places, which the shared records d0.com to d32764.com fill.
    setLocal({{"local.com", ""}, {"local2.com", ""}});
    std::vector<BlackListRecord> many;
    for (int i = 0; i < 32800; ++i)
        many.push_back({QStringLiteral("d%1.com").arg(i), QString()});
    setSwitches("1", "1");
    setSharedFile(strSharedListText({}, many));
    vLoadBlackLists();
    ASSERT_EQ(lstLoadedEntries().size(), 32767u);
    EXPECT_EQ(lstLoadedEntries().back().strEMail, "d32764.com");
    // Asks about both sides of the cut: the last record that found a place and the first that did
    // not.
    EXPECT_TRUE(bIsBlackListed("x@d32764.com", "s"));
    EXPECT_FALSE(bIsBlackListed("x@d32765.com", "s"));
}

// Agreement check: the indexed test gives what the plain entry-by-entry rules give.
TEST_F(BlackLists, IndexedTestAgreesWithThePlainRules)
{
    // The fixed seed gives the same lists on every run, so a disagreement can be repeated.
    QRandomGenerator random(1712);
    // Mixes domains, full addresses, capitals and the empty pattern, so that several entries of
    // one list often match the same sender and their order comes into play.
    const QStringList addresses = {"a.com", "A.Com", "b.com", "x@a.com", "X@A.COM", "y@b.com", "", "sub.a.com", "x@"};
    // "&" stands here twice to be drawn more often, which yields joined words as well as patterns
    // without any word.
    const QStringList words = {"free", "money", "now", "sale", "&", " ", "&", "Win"};
    const QStringList senders = {"x@a.com", "y@a.com", "Y@B.COM", "x@sub.a.com", "a.com", "", "x@", "q@c.org"};
    const QStringList subjects = {"free money now", "FREE", "Wholesale", "money", "win now", "", "nothing"};
    auto pick = [&](const QStringList &list) { return list[static_cast<qsizetype>(random.bounded(list.size()))]; };
    for (int n = 0; n < 150; ++n) {
        std::vector<BlackListRecord> entries;
        const int count = 1 + static_cast<int>(random.bounded(8));
        for (int i = 0; i < count; ++i) {
            QString pattern;
            // Gives 0 to 3 pieces; 0 leaves the empty pattern, which matches every subject.
            const int length = static_cast<int>(random.bounded(4));
            // The blank after a piece is left to chance, so pieces can also run together: "free"
            // and "money" may become the one word "freemoney".
            for (int w = 0; w < length; ++w)
                pattern += pick(words) + (random.bounded(2) ? " " : "");
            entries.push_back({pick(addresses), pattern});
        }
        loadShared(entries);
        // Each of the 150 lists is asked about 8 senders with 7 subjects, 56 messages. The first
        // disagreement ends the test and prints the list in the form of the shared file.
        for (const QString &sender : senders)
            for (const QString &subject : subjects)
                ASSERT_EQ(bIsBlackListed(sender, subject), referenceIsBlackListed(entries, sender, subject))
                    << sender.toStdString() << " / " << subject.toStdString() << " list "
                    << strSharedListText({}, entries).toStdString();
    }
}

namespace {

// A line end inside a value would add a line to the file and shift every address and subject
// behind it. Each CR and each LF becomes a blank of its own, so "a\r\nb.com" turns into "a  b.com"
// with two blanks.
TEST(SharedFile, LineBreaksInValuesBecomeBlanks)
{
    struct Case {
        QString email, subject;
        QByteArray lines;
    };
    const Case cases[] = {
        {"a\r\nb.com", "x", "EMail1=\"a  b.com\"\r\nSubject1=\"x\"\r\n"},
        {"c.com", "one\ntwo\rthree", "EMail1=\"c.com\"\r\nSubject1=\"one two three\"\r\n"},
        {"\r", "\n", "EMail1=\" \"\r\nSubject1=\" \"\r\n"},
    };
    for (const Case &c : cases) {
        // The second banner line holds a break as well. Were it kept, the banner would be nine
        // lines long, its last line would be read as an address and the pairs would be off by one.
        const QByteArray text
            = strSharedListText({"b1", "b2\nstill b2", "b3", "b4", "b5", "b6", "b7", ""}, {{c.email, c.subject}});
        EXPECT_EQ(text, "b1\r\nb2 still b2\r\nb3\r\nb4\r\nb5\r\nb6\r\nb7\r\n\r\n" + c.lines);
        // Also holds for the case of "\r" and "\n": both values are then a single blank, not
        // empty, so the record is not skipped.
        EXPECT_EQ(lstParseSharedList(text).size(), 1u);
    }
}

TEST(SharedFile, BannerDefaults)
{
    const QStringList banner = astrSharedNoteDefaults();
    // Eight lines, as many as the reader skips. This check is fatal because the lines are then
    // reached by index.
    ASSERT_EQ(banner.size(), 8);
    const QString rule = "'------------------------------------------------------------------------------'";
    EXPECT_EQ(banner[0], rule);
    EXPECT_EQ(banner[1], "' Shared 'BlackList' file for Postwarden: Amber Tide!                          '");
    EXPECT_EQ(banner[2], rule);
    EXPECT_EQ(banner[6], rule);
    // The last of the eight is empty and parts the box from the first record.
    EXPECT_EQ(banner[7], "");
    for (int i = 0; i < 7; ++i) {
        // The seven lines of the box must have the same width, with an apostrophe at both ends, or
        // its right edge would not line up.
        EXPECT_EQ(banner[i].size(), 80) << i;
        EXPECT_TRUE(banner[i].startsWith('\'') && banner[i].endsWith('\'')) << i;
    }
    EXPECT_TRUE(banner[4].startsWith("' E-Mail: "));
    EXPECT_TRUE(banner[5].startsWith("' Internet site: "));
}

} // namespace
