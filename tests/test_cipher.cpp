// The stored-text cipher.
#include "common/Misc.h"
#include "common/RC4_Calc.h"
#include "platform/boxes/MessageBox.h"
#include "platform/core/RuntimeError.h"
#include "support/RecordedBoxes.h"

#include <gtest/gtest.h>

using namespace RC4_Calc;

namespace {

// Records the boxes instead of showing them. The known values use the default key
// itself, so that a build with another fixed key passes too.
class CipherTest : public ::testing::Test {
protected:
    testing_support::RecordedBoxes recorded;
    const std::vector<testing_support::RecordedBoxes::Box> &boxes = recorded.boxes();
    const QString key = QStringLiteral("Tq8wLm5Nz7Xc0Rb9Yv6Hd1E");
};

// Whatever key the build was given: 23 letters and digits, used by the password
// wrappers byte for byte.
TEST_F(CipherTest, TheBuildsFixedKeyEnciphersThePasswords)
{
    const QString fixed = Misc::strFixedKey();
    ASSERT_EQ(fixed.size(), 23);
    for (QChar c : fixed)
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            << static_cast<int>(c.unicode());
    const QString plain = QString(30, QLatin1Char('\0'));
    const QString stored = Misc::strEncryptPassword(plain);
    ASSERT_TRUE(stored.startsWith("1834E3A"));
    // XOR with NUL bytes shows the key, repeated after 23 bytes.
    const QByteArray bytes = QByteArray::fromHex(stored.mid(7).toLatin1());
    EXPECT_EQ(bytes, (fixed + fixed.left(7)).toLatin1());
    EXPECT_EQ(Misc::strDecryptPassword(stored), plain);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CipherTest, KnownValues)
{
    EXPECT_EQ(strEncrypt("", key), "1834E3A");
    // 'A' ^ 'T' = 0x15, 'b' ^ 'q' = 0x13, '\n' ^ '8' = 0x32
    EXPECT_EQ(strEncrypt("Ab\n", key), "1834E3A151332");
    EXPECT_EQ(strBytesToHex(QByteArray("\x00\x0a\xff", 3)), "1834E3A000AFF");
    EXPECT_EQ(strDecrypt("", key), "");
    EXPECT_EQ(strDecrypt("1834E3A", key), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CipherTest, RoundTrips)
{
    const QString texts[] = {
        QStringLiteral("a"),
        QStringLiteral("secret"),
        QString(100, QLatin1Char('x')) + QStringLiteral("longer than the key, which repeats"),
        QStringLiteral(
            "id<$:$>1<$:$>True<$:$>Bob <bob@example.org><$:$>Hi<$:$>body\r\nline<$:$>x<$:$>12<$:$>False<$:$>False"),
        QStringLiteral("Grüße, Ωμέγα, 日本語, 🙂"),
    };
    for (const QString &t : texts) {
        const QString stored = strEncrypt(t, key);
        EXPECT_TRUE(stored.startsWith("1834E3A"));
        EXPECT_EQ(stored.mid(7).size(), 2 * t.toUtf8().size());
        EXPECT_EQ(stored.mid(7), stored.mid(7).toUpper());
        EXPECT_EQ(strDecrypt(stored, key), t);
        EXPECT_EQ(Misc::strDecryptPassword(Misc::strEncryptPassword(t)), t);
    }
}

TEST_F(CipherTest, LowerCaseTagAndDigits)
{
    const QString stored = strEncrypt("Hello", key);
    EXPECT_EQ(strDecrypt(stored.toLower(), key), "Hello");
}

TEST_F(CipherTest, TextEncipheredWithItself)
{
    EXPECT_EQ(strEncrypt("password", "password"), "1834E3A0000000000000000");
    // One character apart: only that byte's digits differ.
    const QString a = strEncrypt("abcdef", key), b = strEncrypt("abXdef", key);
    int differing = 0;
    for (int i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    EXPECT_LE(differing, 2);
    EXPECT_EQ(a.left(11), b.left(11));
    EXPECT_EQ(a.mid(13), b.mid(13));
}

TEST_F(CipherTest, KeyLongerThanText)
{
    EXPECT_EQ(strEncrypt("ab", "ab-and-much-more"), "1834E3A0000");
}

TEST_F(CipherTest, MissingTagGivesBoxAndEmpty)
{
    EXPECT_EQ(strDecrypt("plainpassword", key), "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, "Undeclared password type!");
    EXPECT_EQ(boxes[0].title, "Enctiption error ...");
    EXPECT_EQ(boxes[0].style, pw::vbSystemModal | pw::vbCritical | pw::vbOKOnly);
}

TEST_F(CipherTest, TextBeforeTagShiftsTheRead)
{
    const QString stored = strEncrypt("Hello", key);
    // The tag is found, but reading starts at the 8th character all the same: the
    // tag's "3A" becomes a first byte, 0x3A ^ 'T' = 'n', and each byte of "Hello" is
    // deciphered with the next key letter ('H' ^ 'T' ^ 'q' = 'm', ...).
    EXPECT_EQ(stored, "1834E3A1C14541B23");
    EXPECT_EQ(strDecrypt("XY" + stored, key), "nm,#WN");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CipherTest, EmptyKeyShowsBoxAndPassesDataThrough)
{
    EXPECT_EQ(strEncrypt("AB", ""), "1834E3A4142");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].prompt, "Zero password length!");
    EXPECT_EQ(boxes[0].title, "Enctiption error ...");
}

TEST_F(CipherTest, MalformedHexNeverReadsOutside)
{
    // An odd count: the last digit is a byte of its own (0x05 ^ '8' = '=', 0x00 ^ 'T').
    EXPECT_EQ(strDecrypt("1834E3A" + strEncrypt("AB", key).mid(7) + "5", key), "AB=");
    EXPECT_EQ(strDecrypt("1834E3A0", key), "T");
    // A character that is no hexadecimal digit raises type mismatch.
    try {
        strDecrypt("1834E3A4G", key);
        FAIL() << "no error raised";
    } catch (const pw::RuntimeError &e) {
        EXPECT_EQ(e.number(), 13);
    }
    EXPECT_THROW(strDecrypt("1834E3A4\n", key), pw::RuntimeError);
}

TEST_F(CipherTest, XorCryptForms)
{
    const auto bytes = std::get<QByteArray>(vntXorCrypt(QStringLiteral("ab"), "ab", true));
    EXPECT_EQ(bytes, QByteArray("\0\0", 2));
    const auto text = std::get<QString>(vntXorCrypt(QByteArray("\0\0", 2), "ab", false));
    EXPECT_EQ(text, "ab");
    EXPECT_TRUE(std::get<QByteArray>(vntXorCrypt(QByteArray(), "ab", true)).isEmpty());
}

} // namespace
