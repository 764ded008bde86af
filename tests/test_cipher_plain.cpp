// The cipher writes its hex text in one pass; here it is compared with the plain form
// (XOR through the general procedure, then QByteArray::toHex) over random texts and keys,
// non-ASCII characters included.
#include "common/RC4_Calc.h"

#include <gtest/gtest.h>
#include <random>

using namespace RC4_Calc;

namespace {

QString randomText(std::mt19937 &random, int maxLength)
{
    static const char16_t chars[]
        = {u'a', u'Z', u'0', u'|', u' ', u'\r', u'\n', u'\t', u'\u00e4', u'\u20ac', u'\u00ff', u'\u0001', u'\u7f16'};
    QString t;
    const int length = static_cast<int>(random() % (static_cast<std::mt19937::result_type>(maxLength) + 1));
    for (int i = 0; i < length; ++i)
        t += QChar(chars[random() % std::size(chars)]);
    return t;
}

TEST(CipherPlain, EncryptAgreesWithThePlainForm)
{
    std::mt19937 random(1834);
    for (int n = 0; n < 2000; ++n) {
        const QString text = randomText(random, 60);
        QString key = randomText(random, 30);
        if (key.isEmpty())
            key = QStringLiteral("k");
        const QByteArray xored = std::get<QByteArray>(vntXorCrypt(text, key, true));
        const QString plain = QString::fromLatin1(strCipherTag) + QString::fromLatin1(xored.toHex().toUpper());
        const QString stored = strEncrypt(text, key);
        ASSERT_EQ(stored, plain) << n;
        ASSERT_EQ(strBytesToHex(xored), plain) << n;
        ASSERT_EQ(strDecrypt(stored, key), text) << n;
    }
}

} // namespace
