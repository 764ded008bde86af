/*
 * Reads and writes registry files as text. readRegFile() fetches the bytes within a size bound,
 * and RegFileParser decodes them, checks the header and sends each line to parseSection() or
 * parseValue(), which fill the list of sections or set an error. RegFileWriter goes the other way:
 * its constructor writes the header, and beginKey() must come before the addValue() calls of that
 * key. Text is stored as UTF-8 but stands as UTF-16LE in the hex lists of 5.00 files, so both
 * directions convert it.
 */
#include "tools/RegFile.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pwreg {

using namespace pw::reg;

namespace {

const QString kHeader4 = QStringLiteral("REGEDIT4");
const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
constexpr qsizetype kLineWidth = 80; // hex lists wrap before this column, as regedit does

// The types whose hex lists hold text in a 5.00 file. Other types keep their bytes unchanged in
// both directions.
bool isStringType(long type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::optional<QString> decodeFile(const QByteArray &bytes)
{
    // The decoders drop a leading byte order mark.
    const bool utf16 = bytes.startsWith("\xFF\xFE");
    // Without the UTF-16LE mark the file is taken as UTF-8, which covers plain ASCII too. One bad
    // sequence refuses the whole file, since replacement characters could otherwise end up in
    // names or data.
    QStringDecoder decoder(utf16 ? QStringConverter::Utf16LE : QStringConverter::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Text data of a 5.00 file is UTF-16LE; stored text is UTF-8. Data that is not
// UTF-16LE (odd size, broken surrogates) is kept as it is.
QByteArray utf16ToStored(const QByteArray &data)
{
    // A UTF-16 unit takes two bytes, so an odd count cannot be such text.
    if (data.size() % 2 != 0)
        return data;
    // Unlike in decodeFile(), a leading byte order mark is part of the value here; the flag keeps
    // it as a character instead of dropping it.
    QStringDecoder decoder(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(data);
    // For example 41 00 00 00, an A and its closing NUL, becomes 41 00.
    return decoder.hasError() ? data : text.toUtf8();
}

// The reverse; false when the stored data is not UTF-8.
bool storedToUtf16(const QByteArray &data, QByteArray &out)
{
    // Fills `out` even when it returns false: invalid bytes have then become replacement
    // characters, and the caller decides whether to warn.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(data);
    out.clear();
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        // Low byte first: U+20AC becomes AC 20. A character outside the basic plane is already two
        // QChars, so it needs no special case.
        out.append(static_cast<char>(c.unicode() & 0xff));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return !decoder.hasError();
}

// Reads a quoted text starting at text[pos] == '"'. \\ and \" are escapes; any other
// backslash stands for itself. Leaves pos after the closing quote.
bool readQuoted(const QString &text, qsizetype &pos, QString &out)
{
    out.clear();
    // Steps over the opening quote, which the caller has already seen.
    ++pos;
    while (pos < text.size()) {
        const QChar c = text[pos++];
        if (c == QLatin1Char('"'))
            return true;
        // Both "C:\\a" and "C:\a" in the file give C:\a, because a backslash before another
        // character is kept. A backslash as the last character of the line is also plain text, and
        // the missing quote is then reported.
        if (c == QLatin1Char('\\') && pos < text.size()
            && (text[pos] == QLatin1Char('\\') || text[pos] == QLatin1Char('"'))) {
            out += text[pos++];
            continue;
        }
        out += c;
    }
    return false;
}

QString quoted(const QString &text)
{
    QString q = text;
    // Backslashes must be doubled first: a"b becomes a\"b. In the other order the backslash added
    // for the quote would be doubled too, and the quote would end the text early.
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    q.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Cuts at the first semicolon without regard to quotes, so it may only be given text outside them.
// parseValue() reads quoted parts with readQuoted() before using it on the rest.
QString stripComment(const QString &text)
{
    const qsizetype semicolon = text.indexOf(QLatin1Char(';'));
    return (semicolon < 0 ? text : text.left(semicolon)).trimmed();
}

bool onlyComment(const QString &rest)
{
    return stripComment(rest).isEmpty();
}

std::optional<std::uint32_t> hexNumber(const QString &digits, int maxDigits)
{
    if (digits.isEmpty() || digits.size() > maxDigits)
        return std::nullopt;
    // Each character is tested here because toUInt() alone would also take forms such as a 0x
    // prefix. Callers allow at most 8 digits, which fits 32 bits.
    for (QChar c : digits) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return std::nullopt;
    }
    return digits.toUInt(nullptr, 16);
}

// A REG_SZ that a quoted text carries exactly: one NUL, at the end, valid UTF-8, and
// no line break that would split the line.
std::optional<QString> plainText(const QByteArray &data)
{
    // The first NUL must be the last byte: 61 62 00 is the text ab, while 61 00 62 00 is refused
    // and has to be written as hex.
    if (data.isEmpty() || data.indexOf('\0') != data.size() - 1 || data.contains('\n') || data.contains('\r'))
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(QByteArrayView(data).chopped(1));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

QString readRegFile(const QString &fileName, QByteArray &out)
{
    out.clear();
    // Not blocking: a pipe or a device at that name must not hold the tool.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    // Closes the descriptor on each way out of the function, including the error returns below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // Asks about the open descriptor, not the name, so the file that is checked is the one that is
    // read.
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("not a regular file");
    if (st.st_size > kMaxRegFileSize)
        return QStringLiteral("larger than %1 bytes").arg(kMaxRegFileSize);
    // The file may grow while it is read: never past the bound.
    out.resize(static_cast<qsizetype>(st.st_size) + 1);
    qsizetype got = 0;
    for (;;) {
        // The buffer starts one byte larger than the file: for 100 bytes a second read finds the
        // end without growing it. A full buffer means that the file has grown; it then doubles up
        // to one byte past the limit, and filling that byte proves the file too large.
        if (got == out.size()) {
            if (out.size() > kMaxRegFileSize)
                return QStringLiteral("larger than %1 bytes").arg(kMaxRegFileSize);
            out.resize(std::min<qsizetype>(out.size() * 2, kMaxRegFileSize + 1));
        }
        const ssize_t n = ::read(fd, out.data() + got, static_cast<size_t>(out.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return QString::fromLocal8Bit(std::strerror(errno));
        if (n == 0)
            break;
        got += n;
    }
    // Drops the spare bytes, and also covers a file that became shorter after its size was taken.
    out.truncate(got);
    return {};
}

bool RegFileParser::fail(int line, const QString &what)
{
    m_error = line > 0 ? QStringLiteral("line %1: %2").arg(line).arg(what) : what;
    return false;
}

// Clears the results of an earlier run, so a parser can be used again. After a failure the
// sections read up to that point remain in the list, so callers must look at the result before
// using them.
bool RegFileParser::parse(const QByteArray &bytes)
{
    m_sections.clear();
    m_error.clear();
    m_skipValues = false;
    m_version = 0;

    const std::optional<QString> text = decodeFile(bytes);
    if (!text)
        return fail(0, QStringLiteral("the file is neither UTF-8 nor UTF-16LE text"));
    // Splitting at LF and then dropping one CR accepts both kinds of line ending. The lines are a
    // member because joinContinuation() reads ahead in them.
    m_lines = text->split(QLatin1Char('\n'));
    for (QString &line : m_lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);

    // Blank lines may come before the header, but a comment there is taken for a wrong header.
    int index = 0;
    while (index < m_lines.size() && m_lines[index].trimmed().isEmpty())
        ++index;
    const QString header = index < m_lines.size() ? m_lines[index].trimmed() : QString();
    if (header == kHeader4)
        m_version = 4;
    else if (header == kHeader5)
        m_version = 5;
    else
        return fail(index + 1,
            QStringLiteral("not a registry file (the first line must be \"%1\" or \"%2\")").arg(kHeader5, kHeader4));

    // parseValue() gets `index` by reference and moves it over continuation lines, so the loop
    // resumes after them. Messages count lines from 1, hence the index + 1.
    for (++index; index < m_lines.size(); ++index) {
        const QString t = m_lines[index].trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';')))
            continue;
        bool ok = false;
        if (t.startsWith(QLatin1Char('[')))
            ok = parseSection(index + 1, t);
        else if (t.startsWith(QLatin1Char('"')) || t.startsWith(QLatin1Char('@')))
            ok = parseValue(index, t);
        else
            ok = fail(index + 1, QStringLiteral("neither a [key] nor a value"));
        if (!ok)
            return false;
    }
    return true;
}

bool RegFileParser::parseSection(int line, const QString &text)
{
    // The last bracket closes the section, because a key name may contain one itself: in
    // [ROOT\a]b] the name is ROOT\a]b.
    const qsizetype close = text.lastIndexOf(QLatin1Char(']'));
    if (close < 0)
        return fail(line, QStringLiteral("missing ]"));
    if (!onlyComment(text.mid(close + 1)))
        return fail(line, QStringLiteral("text after ]"));
    // For "[abc]" `close` is 4, and 3 characters are taken from position 1.
    QString inner = text.mid(1, close - 1);
    const bool remove = inner.startsWith(QLatin1Char('-'));
    if (remove)
        inner.remove(0, 1);
    const std::optional<KeyName> key = parseKeyName(inner);
    if (!key)
        return fail(line, QStringLiteral("invalid key name \"%1\"").arg(inner));
    // Limits are checked while parsing, so that a name that is too long or too deep stops the
    // import before a hive is written.
    if (checkKeyPath(key->path) != ERROR_SUCCESS)
        return fail(line,
            QStringLiteral("The parameter is incorrect: a key name holds at most %1 characters and lies at most %2 "
                           "levels deep.")
                .arg(kMaxKeyNameLength)
                .arg(kMaxKeyDepth));
    if (remove && key->path.isEmpty())
        return fail(line, QStringLiteral("a root key cannot be deleted"));
    m_sections.push_back({*key, remove, {}, line});
    // Values below a [-KEY] section are still parsed, so their errors are reported, but they are
    // not stored.
    m_skipValues = remove;
    return true;
}

bool RegFileParser::parseValue(int &index, const QString &text)
{
    // Kept for messages and for value.line, since a continued hex list moves `index` on.
    const int line = index + 1;
    if (m_sections.empty())
        return fail(line, QStringLiteral("a value before the first [key]"));

    RegFileValue value;
    value.line = line;
    qsizetype pos = 0;
    // An @ leaves the name empty, which stands for the key's default value.
    if (text[0] == QLatin1Char('@'))
        pos = 1;
    else if (!readQuoted(text, pos, value.name))
        return fail(line, QStringLiteral("the value name has no closing quote"));
    while (pos < text.size() && text[pos].isSpace())
        ++pos;
    if (pos >= text.size() || text[pos] != QLatin1Char('='))
        return fail(line, QStringLiteral("missing = after the value name"));
    const QString rest = text.mid(pos + 1).trimmed();

    if (rest.startsWith(QLatin1Char('"'))) {
        qsizetype p = 0;
        QString data;
        if (!readQuoted(rest, p, data))
            return fail(line, QStringLiteral("the text has no closing quote"));
        if (!onlyComment(rest.mid(p)))
            return fail(line, QStringLiteral("text after the closing quote"));
        value.type = REG_SZ;
        value.data = szData(data);
    } else if (stripComment(rest) == QLatin1String("-")) {
        value.remove = true;
    } else if (rest.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        // Digits after the 6 characters of "dword:", with leading zeros optional: dword:a and
        // dword:0000000a both give 10.
        const auto v = hexNumber(stripComment(rest.mid(6)), 8);
        if (!v)
            return fail(line, QStringLiteral("dword: needs 1 to 8 hex digits"));
        value.type = REG_DWORD;
        value.data = dwordData(static_cast<std::int32_t>(*v));
    } else if (rest.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        // Without a colon the kind is empty and matches neither form below, so the function
        // returns with an error before colon + 1 is used.
        const QString kind = rest.left(colon < 0 ? 0 : colon).trimmed();
        if (kind.compare(QLatin1String("hex"), Qt::CaseInsensitive) == 0) {
            value.type = REG_BINARY;
        } else {
            std::optional<std::uint32_t> type;
            // "hex(2)" has 6 characters; mid(4, 1) takes the "2". The size test makes sure that at
            // least one digit stands between the brackets.
            if (kind.size() > 5 && kind.endsWith(QLatin1Char(')'))
                && kind.startsWith(QLatin1String("hex("), Qt::CaseInsensitive))
                type = hexNumber(kind.mid(4, kind.size() - 5), 8);
            if (!type)
                return fail(line, QStringLiteral("unknown data kind \"%1\"").arg(rest.left(colon)));
            value.type = static_cast<long>(*type);
        }
        QString list;
        if (!joinContinuation(index, rest.mid(colon + 1), list) || !parseHexList(line, list, value.data))
            return false;
        // A REGEDIT4 file already has its text as single bytes, so only the lists of a 5.00 file
        // are converted.
        if (m_version == 5 && isStringType(value.type))
            value.data = utf16ToStored(value.data);
    } else {
        return fail(line, QStringLiteral("unrecognised value data"));
    }

    if (!m_skipValues)
        m_sections.back().values.push_back(std::move(value));
    return true;
}

bool RegFileParser::joinContinuation(int &index, const QString &first, QString &out)
{
    // The comment goes first, so a backslash followed by a comment still continues the line. Each
    // joined line is stripped the same way.
    out = stripComment(first);
    while (out.endsWith(QLatin1Char('\\'))) {
        out.chop(1);
        // A truncated file must not pass for shorter data.
        if (index + 1 >= m_lines.size() || stripComment(m_lines[index + 1]).isEmpty())
            return fail(index + 1, QStringLiteral("the continued line has no continuation"));
        // Moves the caller's position too; otherwise parse() would read the joined line again as a
        // line of its own.
        ++index;
        out += stripComment(m_lines[index]);
    }
    return true;
}

bool RegFileParser::parseHexList(int line, const QString &text, QByteArray &out)
{
    out.clear();
    // An empty list is valid and means data of length zero.
    if (text.trimmed().isEmpty())
        return true;
    QStringList bytes = text.split(QLatin1Char(','));
    // "01,02," splits into "01", "02" and an empty part, and only that last part is forgiven:
    // "01,,02" fails below because an empty part is not a byte.
    if (bytes.size() > 1 && bytes.last().trimmed().isEmpty())
        bytes.removeLast(); // a trailing comma
    for (const QString &b : bytes) {
        const auto v = hexNumber(b.trimmed(), 2);
        if (!v)
            return fail(line, QStringLiteral("\"%1\" is not a hex byte").arg(b.trimmed()));
        out.append(static_cast<char>(*v));
    }
    return true;
}

// Everything is written as UTF-8 without a byte order mark, which decodeFile() reads as its
// default.
RegFileWriter::RegFileWriter()
{
    m_out = kHeader5.toUtf8() + "\r\n";
}

void RegFileWriter::beginKey(const QString &fullName)
{
    m_out += "\r\n[" + fullName.toUtf8() + "]\r\n";
}

// Picks the most readable form that keeps the data exact: quoted text, dword, then hex. Returns
// false only for text types whose bytes are not UTF-8; the value is written even so, with
// replacement characters.
bool RegFileWriter::addValue(const ValueInfo &value)
{
    const QString prefix = (value.name.isEmpty() ? QStringLiteral("@") : quoted(value.name)) + QLatin1Char('=');
    // Text that quotes cannot carry falls through to the hex form, as hex(1).
    if (value.type == REG_SZ) {
        if (const std::optional<QString> text = plainText(value.data)) {
            m_out += (prefix + quoted(*text)).toUtf8() + "\r\n";
            return true;
        }
    }
    // Data of another length would not survive as a number and goes out as a hex list. The bytes
    // are stored lowest first, so the loop starts at the last: 0a 00 00 00 is written as 0000000a.
    if (value.type == REG_DWORD && value.data.size() == 4) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(value.data[i]);
        m_out += (prefix + QStringLiteral("dword:%1").arg(v, 8, 16, QLatin1Char('0'))).toUtf8() + "\r\n";
        return true;
    }
    if (value.type == REG_BINARY) {
        addHex(prefix + QStringLiteral("hex:"), value.data);
        return true;
    }
    // The type number is written in hex, as parseValue() reads it back: REG_MULTI_SZ, 7, gives
    // hex(7).
    const QString kind = prefix + QStringLiteral("hex(%1):").arg(value.type, 0, 16);
    if (isStringType(value.type)) {
        QByteArray utf16;
        const bool ok = storedToUtf16(value.data, utf16);
        addHex(kind, utf16);
        return ok;
    }
    addHex(kind, value.data);
    return true;
}

void RegFileWriter::addHex(const QString &prefix, const QByteArray &data)
{
    QString line = prefix;
    for (qsizetype i = 0; i < data.size(); ++i) {
        // The justification keeps two digits for each byte: 10 becomes "0a", not "a".
        QString item = QString::number(static_cast<unsigned char>(data[i]), 16).rightJustified(2, QLatin1Char('0'));
        if (i + 1 < data.size())
            item += QLatin1Char(',');
        // Keep room for the continuation backslash.
        if (line.size() + item.size() + 1 > kLineWidth - 1) {
            // A continuation line starts with two blanks and takes 25 bytes of three characters,
            // 77 in all, before its backslash. A prefix that is already too long is ended at once,
            // and all bytes then go on the lines below it.
            m_out += line.toUtf8() + "\\\r\n";
            line = QStringLiteral("  ");
        }
        line += item;
    }
    m_out += line.toUtf8() + "\r\n";
}

} // namespace pwreg
