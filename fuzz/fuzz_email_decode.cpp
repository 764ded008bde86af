// Header decoding on arbitrary bytes: encoded words, quoted-printable text and the
// conversion between any two charsets of the table.
#include "common/CharsetTable.h"
#include "common/modEMailEncoding.h"
#include "common/modQuotedPrintable.h"
#include "platform/boxes/MessageBox.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

// Panic boxes are expected for some inputs; nobody reads them here.
class SilentPresenter : public pw::MessageBoxPresenter {
public:
    int show(const QString &, int style, const QString &) override { return pw::defaultAnswer(style); }
};

QString charsetAt(std::uint8_t index)
{
    const auto &table = modEMailEncoding::CharsetTable;
    if (index >= table.size())
        return QStringLiteral("x-unknown");
    return QString::fromLatin1(table[index].name);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    pw::setMessageBoxPresenter(std::make_unique<SilentPresenter>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QString from = charsetAt(data[0]);
    const QString to = charsetAt(data[1]);
    const QByteArray text(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));

    modEMailEncoding::strEMailDecode(text, from, QStringLiteral("default"));
    modEMailEncoding::strEMailDecode(text, QStringLiteral("none"), to);
    modEMailEncoding::strConvertCharset(text, from, to);

    // Decoding never makes a text longer.
    if (modQuotedPrintable::strQPDecode(text).size() > text.size())
        __builtin_trap();
    return 0;
}
