// Header text decoding: charset names, code-page conversion, encoded words and
// quoted-printable text.
#include "common/CharsetTable.h"
#include "common/modEMailEncoding.h"
#include "common/modQuotedPrintable.h"
#include "platform/boxes/MessageBox.h"
#include "support/RecordedBoxes.h"

#include <QRandomGenerator>
#include <QStringList>
#include <gtest/gtest.h>
#include <set>

using namespace modEMailEncoding;

namespace {

// Fixture for the header tests. decode() runs strEMailDecode while the member below records the
// message boxes that come up, so a test can check both the decoded text and whether a box was
// shown. GoogleTest builds a new fixture for each test, so no test sees prompts left by another.
class HeaderDecoding : public ::testing::Test {
protected:
    // With the default charset "none", text outside encoded words is read as UTF-8: the bytes C3
    // A9 give "é", while a lone E9 gives U+FFFD.
    QString decode(const QByteArray &header, const QString &defaultCharset = QStringLiteral("none"))
    {
        return strEMailDecode(header, defaultCharset, QStringLiteral("default"));
    }

    testing_support::RecordedBoxes recorded;
};

// Builds a B-encoded word from bytes that must already be in the named charset, since nothing is
// converted here. For koi8-r and the six bytes of kPrivet it gives "=?koi8-r?B?8NLJ18XU?=".
QByteArray bWord(const char *charset, const QByteArray &bytes)
{
    return QByteArray("=?") + charset + "?B?" + bytes.toBase64() + "?=";
}

// Six letters, one byte each in the Cyrillic pages used here and two each in UTF-8. That is why a
// target without Cyrillic gives exactly six "0" characters below.
const QString kPrivet = QString::fromUtf8("Привет");

// The quoted-printable decoding as a plain sequence of whole-text replacements.
QByteArray referenceQPDecode(QByteArray t)
{
    // Upper-case hex padded to two digits, so 10 becomes "=0A". Lower-case escapes therefore match
    // nothing: "=e9" just loses its "=" at the end and leaves "e9".
    auto escape = [](int c) { return "=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0'); };
    // Must come before the escapes are decoded, or the underscore made from "=5F" would turn into
    // a blank as well.
    t.replace("_", " ");
    // The descending order is part of the result, because a replacement can form a new escape. In
    // "=3=46" the "=46" becomes "F", and the "=3F" so formed is still to come, giving "?".
    for (int c = 255; c >= 62; --c)
        t.replace(escape(c), QByteArray(1, static_cast<char>(c)));
    // 61, the "=" itself, is left out of both loops and parked as two placeholder bytes. Otherwise
    // the removal of stray "=" signs below would delete it, and "=3D41" could be decoded a second
    // time into "A".
    t.replace("=3D", "\xFF\xFE");
    for (int c = 60; c >= 0; --c)
        t.replace(escape(c), QByteArray(1, static_cast<char>(c)));
    // Whatever "=" is left belongs to no escape. For a soft line break this drops the sign but
    // keeps the CR LF after it.
    t.replace("=", "");
    // Real FF FE bytes in the text cannot be told from the placeholder and become "=" too; the
    // cases below hold strQPDecode to the same result.
    t.replace("\xFF\xFE", "=");
    return t;
}

} // namespace

TEST(CharsetNames, KnownNames)
{
    // Apart from ASCII case the match is exact: blanks are neither trimmed nor ignored, so
    // "iso-ir- 126" is known and "iso-ir-126" is not. Page 0 stands for the names that mean no
    // conversion page, -1 for an unknown name.
    const struct {
        const char *name;
        std::int32_t page;
    } cases[] = {
        {"ISO-8859-1", 28591},
        {"iso-8859-1", 28591},
        {"Latin1", 28591},
        {"US-ASCII", 1252},
        {"us-acii", 20127},
        {"ascii", 20127},
        {"iso-8859-8", 28598},
        {"iso-8859-8-i", 38598},
        {"euc-kr", 949},
        {"cseuckr", 51949},
        {"CSShiftJIS", 932},
        {"utf-8", 65001},
        {"koi8-r", 20866},
        {"local", 0},
        {"none", 0},
        {"default", 0},
        {"iso-ir- 126", 28597},
        {"iso-ir-126", -1},
        {"_iso-2022-jp$ESC", 50221},
        {" utf-8", -1},
        {"", -1},
        {"x-unknown", -1},
    };
    for (const auto &c : cases) {
        // The QString and QByteArray overloads have to agree on each name.
        EXPECT_EQ(lCharsetToCodePage(QString::fromLatin1(c.name)), c.page) << c.name;
        EXPECT_EQ(lCharsetToCodePage(QByteArray(c.name)), c.page) << c.name;
    }
    // Letters outside ASCII never match, even where their lower case would.
    EXPECT_EQ(lCharsetToCodePage(QString::fromUtf8("\u212Aoi8-r")), -1);
}

TEST(CharsetNames, WholeTable)
{
    // Sets count distinct values, so a repeated name would lower the first total, while names
    // sharing a page are expected: 255 names for 117 pages. A change to the table has to be
    // matched in these totals.
    std::set<std::string> names;
    std::set<std::int32_t> pages;
    for (const CharsetName &entry : CharsetTable) {
        names.insert(entry.name);
        pages.insert(entry.codePage);
        const QString upper = QString::fromLatin1(entry.name).toUpper();
        EXPECT_EQ(lCharsetToCodePage(upper), entry.codePage) << entry.name;
    }
    EXPECT_EQ(names.size(), 255u);
    EXPECT_EQ(pages.size(), 117u);
}

// Every page with a converter opens in both directions; the others give "".
TEST(CodePageConversion, EveryPageOfTheTable)
{
    // Checked by name and apart from strIconvName, so that a converter gained by one of these
    // shows up as a failure instead of moving the entry to the other branch of the loop.
    const QStringList neverConverted = {"unicode", "utf-16", "unicodefffe"};
    int converted = 0;
    for (const CharsetName &entry : CharsetTable) {
        const QString name = QString::fromLatin1(entry.name);
        const QByteArray there = strConvertCharset("AZ09", QStringLiteral("utf-8"), name);
        // The round trip is compared, not the bytes in between, because a page need not keep ASCII
        // values: in ebcdic-cp-us a "0" is F0.
        const QByteArray back = strConvertCharset(there, name, QStringLiteral("utf-8"));
        if (strIconvName(entry.codePage)) {
            ++converted;
            EXPECT_EQ(back, "AZ09") << entry.name;
        } else {
            EXPECT_EQ(there, "") << entry.name;
            EXPECT_EQ(strConvertCharset("Az09", name, QStringLiteral("default")), "") << entry.name;
        }
    }
    // A floor for the first branch. Without it the loop would also pass if strIconvName found no
    // converter at all.
    EXPECT_GT(converted, 200);
    for (const QString &name : neverConverted)
        EXPECT_EQ(strConvertCharset("abc", name, QStringLiteral("default")), "") << name.toStdString();
}

TEST(CodePageConversion, Texts)
{
    // The "d" of "Łódź" is written \x64 because a plain d after \xf3 would be read as a further
    // hex digit of that escape. In the case "a", E2, 82 the cut-off sequence counts as one bad
    // character, so Latin-1 gets a single "0".
    const struct {
        QByteArray text;
        const char *from;
        const char *to;
        QByteArray expected;
    } cases[] = {
        {"abc", "none", "default", "abc"},
        {"", "iso-8859-1", "default", ""},
        {"\xbf\xe0\xd8\xd2\xd5\xe2", "iso-8859-5", "default", kPrivet.toUtf8()},
        {"\xf0\xd2\xc9\xd7\xc5\xd4", "KOI8-R", "default", kPrivet.toUtf8()},
        {"\xcf\xf0\xe8\xe2\xe5\xf2", "windows-1251", "koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4"},
        {"\xa3\xf3\x64\xbc", "iso-8859-2", "utf-8", QString::fromUtf8("Łódź").toUtf8()},
        {"\x80", "windows-1252", "default", QString::fromUtf8("€").toUtf8()},
        // Characters the target lacks become "0", in the target's own bytes.
        {kPrivet.toUtf8(), "utf-8", "iso-8859-1", "000000"},
        {QString::fromUtf8("a€b").toUtf8(), "default", "latin1", "a0b"},
        {QString::fromUtf8("é€").toUtf8(), "utf-8", "ebcdic-cp-us", "\x51\xf0"},
        // Bytes that are no text of the source page.
        {"a\xff", "utf-8", "default", QString::fromUtf8("a\uFFFD").toUtf8()},
        {"a\xe2\x82", "utf-8", "iso-8859-1", "a0"},
        {"abc", "x-unknown", "default", ""},
        {"abc", "none", "x-unknown", ""},
        {"abc", "x-mac-japanese", "default", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(strConvertCharset(c.text, QString::fromLatin1(c.from), QString::fromLatin1(c.to)), c.expected)
            << c.from << " -> " << c.to << ": " << c.text.toStdString();
}

// A text is converted as a whole: no sequence is cut at any position.
TEST(CodePageConversion, LongTextsStayWhole)
{
    // 1100 bytes that grow to 2200 in UTF-8, all in two-byte pairs, so a conversion in pieces that
    // split a pair would show in one direction or the other.
    const QByteArray e9(1100, '\xe9');
    QByteArray eAcute;
    for (int i = 0; i < 1100; ++i)
        eAcute += "\xc3\xa9";
    EXPECT_EQ(strConvertCharset(e9, QStringLiteral("iso-8859-1"), QStringLiteral("default")), eAcute);
    EXPECT_EQ(strConvertCharset(eAcute, QStringLiteral("utf-8"), QStringLiteral("iso-8859-1")), e9);

    // The euro sign takes three bytes in UTF-8 and "é" two. Starting at 510 or 511 the euro sign
    // lies across offset 512; starting at 512 it begins right there.
    for (const int start : {510, 511, 512}) {
        const QByteArray text = QByteArray(start, 'a') + QString::fromUtf8("€é").toUtf8() + QByteArray(600, 'b');
        const QByteArray expected = QByteArray(start, 'a') + "\x80\xe9" + QByteArray(600, 'b');
        EXPECT_EQ(strConvertCharset(text, QStringLiteral("utf-8"), QStringLiteral("windows-1252")), expected) << start;
        // "none" as the target gives UTF-8, just as "default" does.
        EXPECT_EQ(strConvertCharset(expected, QStringLiteral("windows-1252"), QStringLiteral("none")), text) << start;
    }
}

TEST_F(HeaderDecoding, EncodedWords)
{
    // Transfer decoding comes first and charset conversion second: "=C3=BC" becomes two bytes and
    // then one "ü". An expected QString() equals any empty string, so those rows ask for no text,
    // not for a null string.
    const struct {
        QByteArray header;
        QString expected;
    } cases[] = {
        {"Hello", QStringLiteral("Hello")},
        {"=?iso-8859-1?Q?Caf=E9?=", QString::fromUtf8("Café")},
        {"Re: =?iso-8859-1?Q?Caf=E9?=", QString::fromUtf8("Re: Café")},
        {"=?UTF-8?B?" + QString::fromUtf8("Grüße").toUtf8().toBase64() + "?=", QString::fromUtf8("Grüße")},
        {"=?utf-8?Q?Gr=C3=BC=C3=9Fe_aus_Bern?=", QString::fromUtf8("Grüße aus Bern")},
        {"=?ISO-8859-2?Q?=A3=F3d=BC?=", QString::fromUtf8("Łódź")},
        {bWord("iso-8859-5", "\xbf\xe0\xd8\xd2\xd5\xe2"), kPrivet},
        {bWord("koi8-r", "\xf0\xd2\xc9\xd7\xc5\xd4"), kPrivet},
        {"=?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", kPrivet},
        {bWord("windows-1251", "\xcf\xf0\xe8\xe2\xe5\xf2"), kPrivet},
        {"=?windows-1251?Q?=CF=F0=E8=E2=E5=F2?=", kPrivet},
        {"=?windows-1252?Q?=80_and_na=EFve?=", QString::fromUtf8("€ and naïve")},
        {bWord("windows-1252", "\x93quoted\x94"), QString::fromUtf8("“quoted”")},
        // A blank-only text between two words disappears; other text stays.
        {"=?iso-8859-1?Q?a?= =?iso-8859-1?Q?b?=", QStringLiteral("ab")},
        {"=?iso-8859-1?Q?a?= - =?iso-8859-1?Q?b?= tail", QStringLiteral("a - b tail")},
        // Q data beginning with "=".
        {"=?iso-8859-1?Q?=41BC?=", QStringLiteral("ABC")},
        {"x =?iso-8859-1?Q?=E9?= y", QString::fromUtf8("x é y")},
        // Lower-case encoding letter: alone the text stays as it is; next to a word it
        // is dropped together with its lead text.
        {"=?iso-8859-1?q?abc?=", QStringLiteral("=?iso-8859-1?q?abc?=")},
        {"x =?iso-8859-1?q?abc?= =?iso-8859-1?Q?d?=", QStringLiteral("d")},
        {"=?x-unknown?Q?abc?=", QString()},
        {"Re: =?x-unknown?Q?abc?= =?iso-8859-1?Q?d?=", QStringLiteral("d")},
        // Charsets that are not converted give nothing for their word.
        {"a =?utf-16?B?AEEAQg==?=", QStringLiteral("a ")},
        {"=?x-mac-japanese?Q?abc?= =?utf-8?Q?z?=", QStringLiteral("z")},
        // Undeclared text between words is kept as received.
        {"=?utf-8?Q?a?= " + QString::fromUtf8("ü").toUtf8(), QString::fromUtf8("a ü")},
        {"=?utf-8?B?" + QByteArray("!!") + "?=", QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode(c.header), c.expected) << c.header.toStdString();
    // An unknown or unconverted charset also yields empty text, so the lack of a box is what sets
    // these results apart from a failure. One check after the loop is enough, as no row may show a
    // box.
    EXPECT_TRUE(recorded.prompts().isEmpty()) << recorded.prompts().join('|').toStdString();
}

TEST_F(HeaderDecoding, UndeclaredTextUsesTheDefaultCharset)
{
    // The same bytes with different defaults: E9 is "é" under iso-8859-1, U+FFFD under "none", and
    // the whole text is lost when the default charset is unknown or has no converter.
    const struct {
        QByteArray header;
        const char *charset;
        QString expected;
    } cases[] = {
        {"Caf\xc3\xa9", "none", QString::fromUtf8("Café")},
        {"Caf\xe9", "none", QString::fromUtf8("Caf\uFFFD")},
        {"Caf\xe9", "iso-8859-1", QString::fromUtf8("Café")},
        {"\xcf\xf0\xe8\xe2\xe5\xf2", "Windows-1251", kPrivet},
        {"\xf0\xd2\xc9\xd7\xc5\xd4", "koi8-r", kPrivet},
        {"Caf\xe9", "x-unknown", QString()},
        {"Caf\xe9", "unicode", QString()},
        // Encoded words without an upper-case B or Q: the whole text is undeclared.
        {"=?iso-8859-1?q?Caf=E9?= \xe9", "iso-8859-1", QString::fromUtf8("=?iso-8859-1?q?Caf=E9?= é")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(decode(c.header, QString::fromLatin1(c.charset)), c.expected) << c.header.toStdString();
    EXPECT_TRUE(recorded.prompts().isEmpty());
}

TEST_F(HeaderDecoding, FailuresShowThePanicBox)
{
    // Both headers begin with a valid word, yet the result must be empty: a failure later in the
    // text discards what was already decoded.
    const QByteArray cases[] = {
        // A "?Q" word cut off at the very end.
        "=?iso-8859-1?Q?a?= =?iso-8859-1?Q",
        // A charset name without the "?" after it.
        "=?iso-8859-1?Q?a?= =?broken?= b",
    };
    for (const QByteArray &header : cases) {
        // Without this the second header would find two prompts and the count below would fail.
        recorded.clear();
        EXPECT_EQ(decode(header), "") << header.toStdString();
        // Fatal on purpose, since the next checks index into the recorded lists.
        ASSERT_EQ(recorded.prompts().size(), 1) << header.toStdString();
        EXPECT_TRUE(recorded.prompts()[0].startsWith("Function strEMailDecode() panic!\n\r\n\rError number: #"))
            << header.toStdString();
        EXPECT_EQ(recorded.styles().back(), pw::vbCritical);
    }
    // Because of the clear() in the loop, this is the box of the last header, the one with the
    // broken charset name. For the cut-off word only the start of the prompt is checked.
    EXPECT_EQ(recorded.prompts()[0],
        "Function strEMailDecode() panic!\n\r\n\rError number: #5\n\r"
        "Error description: \"Invalid procedure call or argument\"");
}

TEST(QuotedPrintable, Cases)
{
    const struct {
        QByteArray text;
        QByteArray expected;
    } cases[] = {
        {"a_b", "a b"},
        {"x=3Dy", "x=y"},
        {"=0A", "\n"},
        {"soft=\r\nbreak", "soft\r\nbreak"},
        {"=41=42", "AB"},
        {"Caf=E9", "Caf\xe9"},
        {"=e9", "e9"},
        {"=5F", "_"},
        {"==", ""},
        {"=3D41", "=41"},
        {"=3=46", "?"}, // =46 gives "F", and the "=3F" so formed is decoded later
        {"=4=31", "41"}, // the "=41" formed by =31 comes after its turn
        {"=FF=FE", "="}, // bytes that look like the placeholder
        {"\xff\xfe", "="},
        {"=00", QByteArray(1, '\0')},
        {"", ""},
    };
    for (const auto &c : cases) {
        // Both the decoder and the reference are held to the written results, which gives the
        // random comparison below a reference that has itself been checked.
        EXPECT_EQ(modQuotedPrintable::strQPDecode(c.text), c.expected) << c.text.toStdString();
        EXPECT_EQ(referenceQPDecode(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(QuotedPrintable, MatchesThePlainReplacementsOnRandomTexts)
{
    // The fixed seed makes the texts the same on each run, so a failure can be repeated.
    QRandomGenerator random(20261217);
    // Ten of the 39 characters are "=", which makes whole, broken and nested escapes frequent.
    // Lower-case digits and the two placeholder bytes are there for the special cases above.
    const QByteArray alphabet = "==========0123456789ABCDEFabcdef_x \xff\xfe\r\n";
    for (int n = 0; n < 10000; ++n) {
        QByteArray text;
        // Lengths run from 0 to 39, so empty texts occur as well.
        const int length = static_cast<int>(random.bounded(40));
        for (int i = 0; i < length; ++i)
            text += alphabet[static_cast<qsizetype>(random.bounded(static_cast<int>(alphabet.size())))];
        // Stops at the first difference and prints the text in hex, as it may hold control and
        // non-ASCII bytes.
        ASSERT_EQ(modQuotedPrintable::strQPDecode(text), referenceQPDecode(text)) << text.toHex().toStdString();
    }
}
