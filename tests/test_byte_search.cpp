// The line-end search must answer as QByteArray::indexOf does, on random replies made of
// line-end pieces and every start offset.
#include "common/ByteSearch.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <random>

namespace {

TEST(ByteSearch, AgreesWithQByteArrayIndexOf)
{
    static const char *pieces[] = {"\r", "\n", ".", "\r\n", "a", "\r\n.\r\n", "+OK"};
    const QByteArray needles[] = {"\r\n", "\r\n.\r\n", ".", "+OK\r"};
    std::mt19937 random(5);
    for (int n = 0; n < 3000; ++n) {
        QByteArray text;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i)
            text += pieces[random() % std::size(pieces)];
        for (const QByteArray &needle : needles)
            for (qsizetype from = 0; from <= text.size(); ++from)
                ASSERT_EQ(ByteSearch::indexOf(text, needle, from), text.indexOf(needle, from))
                    << text.toHex().constData() << " " << needle.toHex().constData() << " " << from;
    }
}

} // namespace
