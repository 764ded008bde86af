#include "common/CodePageConversion.h"

#include "common/CharsetTable.h"

#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <string>
#include <unordered_map>

namespace modEMailEncoding {

namespace {

const char *const kUtf32 = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-32LE" : "UTF-32BE";
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);
constexpr char32_t kReplacement = 0xFFFD;

bool isUtf8Page(std::int32_t page)
{
    return page == 0 || page == 65001;
}

// Pages whose bytes below 0x80 are plain ASCII, so that ASCII text passes unchanged.
bool isAsciiCompatible(std::int32_t page)
{
    return isUtf8Page(page) || (page >= 1250 && page <= 1258) || (page >= 28591 && page <= 28605) || page == 38598
        || page == 20866 || page == 21866 || page == 20127;
}

bool isAscii(const QByteArray &text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

class Descriptor {
public:
    explicit Descriptor(iconv_t cd) : m_cd(cd) { }
    Descriptor(Descriptor &&other) noexcept : m_cd(other.m_cd) { other.m_cd = kNoDescriptor; }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor()
    {
        if (m_cd != kNoDescriptor)
            iconv_close(m_cd);
    }
    iconv_t get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Per-thread descriptors: page -> UTF-32 and UTF-32 -> page. A page that cannot be
// opened is remembered as such.
struct DescriptorCache {
    std::unordered_map<std::int32_t, Descriptor> decoders;
    std::unordered_map<std::int32_t, Descriptor> encoders;

    iconv_t get(std::unordered_map<std::int32_t, Descriptor> &map, std::int32_t page, bool decoding)
    {
        auto it = map.find(page);
        if (it == map.end()) {
            const char *name = strIconvName(page);
            iconv_t cd = kNoDescriptor;
            if (name)
                cd = decoding ? iconv_open(kUtf32, name) : iconv_open(name, kUtf32);
            it = map.emplace(page, Descriptor(cd)).first;
        }
        return it->second.get();
    }
};

DescriptorCache &cache()
{
    thread_local DescriptorCache c;
    return c;
}

// Runs iconv until the input is used up (or, without input, until the state is
// flushed), growing the output as needed. Returns 0, or the errno that stopped it.
int runIconv(iconv_t cd, char **in, std::size_t *inLeft, QByteArray &out, qsizetype &used)
{
    for (;;) {
        if (out.size() - used < 64)
            out.resize(out.size() * 2 + 64);
        char *outPtr = out.data() + used;
        std::size_t outLeft = static_cast<std::size_t>(out.size() - used);
        const std::size_t r = iconv(cd, in, inLeft, &outPtr, &outLeft);
        const int error = r == static_cast<std::size_t>(-1) ? errno : 0;
        used = out.size() - static_cast<qsizetype>(outLeft);
        if (error != E2BIG)
            return error;
    }
}

void appendUnit(QByteArray &out, qsizetype &used, char32_t c)
{
    if (out.size() - used < static_cast<qsizetype>(sizeof c))
        out.resize(out.size() * 2 + 64);
    std::memcpy(out.data() + used, &c, sizeof c);
    used += sizeof c;
}

// The bytes of the source page as UTF-32 units of this machine's byte order.
bool decode(iconv_t cd, const QByteArray &text, std::u32string &wide)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    QByteArray out(text.size() * 4 + 64, Qt::Uninitialized);
    qsizetype used = 0;
    char *in = const_cast<char *>(text.constData());
    std::size_t inLeft = static_cast<std::size_t>(text.size());
    while (inLeft > 0) {
        const int error = runIconv(cd, &in, &inLeft, out, used);
        if (error == 0)
            break;
        if (error != EILSEQ && error != EINVAL)
            return false;
        appendUnit(out, used, kReplacement);
        if (error == EINVAL) // a sequence cut off at the end
            break;
        ++in;
        --inLeft;
    }
    // Flush what a converter still holds (some compose a character with the next).
    if (runIconv(cd, nullptr, nullptr, out, used) != 0)
        return false;
    wide.resize(static_cast<std::size_t>(used) / sizeof(char32_t));
    std::memcpy(wide.data(), out.constData(), wide.size() * sizeof(char32_t));
    return true;
}

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(static_cast<char>(c));
    } else if (c < 0x800) {
        out.append(static_cast<char>(0xC0 | (c >> 6)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(static_cast<char>(0xE0 | (c >> 12)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (c >> 18)));
        out.append(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool encode(iconv_t cd, const std::u32string &wide, QByteArray &out)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(static_cast<qsizetype>(wide.size()) * 2 + 64);
    qsizetype used = 0;
    char *in = reinterpret_cast<char *>(const_cast<char32_t *>(wide.data()));
    std::size_t inLeft = wide.size() * sizeof(char32_t);
    while (inLeft > 0) {
        const int error = runIconv(cd, &in, &inLeft, out, used);
        if (error == 0)
            break;
        if (error != EILSEQ)
            return false;
        // The target lacks this character: its default character stands for it.
        char32_t zero = U'0';
        char *zeroIn = reinterpret_cast<char *>(&zero);
        std::size_t zeroLeft = sizeof zero;
        if (runIconv(cd, &zeroIn, &zeroLeft, out, used) != 0)
            return false;
        in += sizeof(char32_t);
        inLeft -= sizeof(char32_t);
    }
    if (runIconv(cd, nullptr, nullptr, out, used) != 0) // the shift back to the initial state
        return false;
    out.resize(used);
    return true;
}

} // namespace

bool bIsValidUtf8(const char *data, qsizetype size)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    const auto *end = p + size;
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

QByteArray baConvertCodePage(const QByteArray &text, std::int32_t lFromPage, std::int32_t lToPage)
{
    if (!strIconvName(lFromPage) || !strIconvName(lToPage))
        return {};
    if (isUtf8Page(lToPage)) {
        if (isAsciiCompatible(lFromPage) && isAscii(text))
            return text;
        if (isUtf8Page(lFromPage) && bIsValidUtf8(text.constData(), text.size()))
            return text;
    }
    DescriptorCache &c = cache();
    const iconv_t decoder = c.get(c.decoders, lFromPage, true);
    if (decoder == kNoDescriptor)
        return {};
    std::u32string wide;
    if (!decode(decoder, text, wide))
        return {};
    QByteArray out;
    if (isUtf8Page(lToPage)) {
        out.reserve(static_cast<qsizetype>(wide.size()) + 16);
        for (const char32_t ch : wide)
            appendUtf8(out, ch);
        return out;
    }
    const iconv_t encoder = c.get(c.encoders, lToPage, false);
    if (encoder == kNoDescriptor || !encode(encoder, wide, out))
        return {};
    return out;
}

} // namespace modEMailEncoding
