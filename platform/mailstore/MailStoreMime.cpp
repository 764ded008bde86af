#include "platform/mailstore/MailStoreMime.h"

#include "platform/core/Ending.h"
#include "platform/files/NamedFile.h"
#include "platform/mailstore/MailStoreHeaderWords.h"
#include "platform/mailstore/MailStoreTextDecoding.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gmime/gmime.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace pw::mailstore {

namespace {

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

class Fd {
public:
    explicit Fd(const QString &path)
        // A FIFO or device among the messages must not block the check.
        : m_path(path), m_fd(openNamedFile(path, O_RDONLY, FileOwner::Anyone))
    {
        if (m_fd < 0)
            throw fileFailure(errno, QStringLiteral("cannot open"), path);
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Hands the descriptor over to its new owner.
    int release() { return std::exchange(m_fd, -1); }
    qsizetype size() const
    {
        struct stat st { };
        return ::fstat(m_fd, &st) == 0 ? static_cast<qsizetype>(st.st_size) : 0;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    // Appends up to max bytes; returns how many were read (0 at the end).
    qsizetype readMore(QByteArray &buffer, qsizetype max)
    {
        const qsizetype old = buffer.size();
        buffer.resize(old + max);
        ssize_t n;
        do {
            n = ::read(m_fd, buffer.data() + old, static_cast<size_t>(max));
        } while (n < 0 && errno == EINTR && !stopRequested());
        if (n < 0) {
            const int error = errno;
            buffer.resize(old);
            throw fileFailure(error, QStringLiteral("cannot read"), m_path);
        }
        buffer.resize(old + n);
        return n;
    }

private:
    QString m_path;
    int m_fd;
};

// Where the header block of a message ends, read from its start: after the first empty
// line, or, as mail readers take it, at the first line after a header field that is no
// header field (no name and colon, no continuation): that line begins the body.
class HeaderEnd {
public:
    // Looks at the next bytes; gives the offset where the body begins once found.
    std::optional<qint64> feed(QByteArrayView bytes)
    {
        const char *const p = bytes.constData();
        const qsizetype size = bytes.size();
        for (qsizetype i = 0; i < size; ++i) {
            if (m_inValue) {
                // The rest of a field line: skip to its end at once.
                const void *nl = std::memchr(p + i, '\n', static_cast<size_t>(size - i));
                if (!nl)
                    break;
                i = static_cast<const char *>(nl) - p;
                newLine(m_offset + i + 1);
                continue;
            }
            const char c = p[i];
            if (c == '\n') {
                if (m_length == 0 || (m_length == 1 && m_startsWithCr))
                    return m_offset + i + 1;
                if (m_fields > 0)
                    return m_lineStart; // a line without a colon
                newLine(m_offset + i + 1);
                continue;
            }
            if (m_length == 0 && (c == ' ' || c == '\t')) {
                m_inValue = true; // a continuation line
            } else if (m_length == 0 && c == '\r') {
                m_startsWithCr = true;
            } else if (c == ':' && !m_startsWithCr) {
                m_inValue = true;
                ++m_fields;
            } else if (m_length < 5 && m_length == m_fromMatched && c == "From "[m_length]) {
                if (++m_fromMatched == 5)
                    m_inValue = true; // an mbox "From " line
            } else if (m_startsWithCr || c < '\x21' || c > '\x7e') {
                if (m_fields > 0)
                    return m_lineStart;
                m_inValue = true; // before any field: the empty line alone ends the header
            }
            ++m_length;
        }
        m_offset += size;
        return std::nullopt;
    }

private:
    void newLine(qint64 start)
    {
        m_lineStart = start;
        m_length = 0;
        m_fromMatched = 0;
        m_startsWithCr = false;
        m_inValue = false;
    }

    qint64 m_offset = 0;
    qint64 m_lineStart = 0;
    qsizetype m_length = 0;
    qsizetype m_fromMatched = 0;
    int m_fields = 0;
    bool m_startsWithCr = false;
    bool m_inValue = false;
};

struct HeaderScan {
    QByteArray block; // at most maxHeaderBlock bytes, whole lines
    std::optional<qint64> bodyOffset; // none: the file ends inside its header
};

// Reads the header block from the file's start. With findBody, reading goes on past the
// bound, keeping nothing, to where the body begins.
HeaderScan scanHeader(Fd &file, bool findBody)
{
    HeaderScan scan;
    HeaderEnd headerEnd;
    QByteArray chunk;
    constexpr qsizetype chunkSize = 64 * 1024;
    bool full = false;
    for (;;) {
        chunk.clear();
        const qsizetype n = file.readMore(chunk, full ? chunkSize : std::min(chunkSize, maxHeaderBlock));
        if (n == 0)
            break;
        const std::optional<qint64> end = headerEnd.feed(chunk);
        if (!full) {
            const qsizetype wanted = end ? static_cast<qsizetype>(*end) - scan.block.size() : n;
            scan.block += QByteArrayView(chunk).first(std::min(wanted, n));
            if (scan.block.size() >= maxHeaderBlock) {
                scan.block.truncate(maxHeaderBlock);
                full = true;
            }
        }
        if (end) {
            scan.bodyOffset = *end;
            break;
        }
        if (full && !findBody)
            break;
    }
    if (full && (!scan.bodyOffset || *scan.bodyOffset > scan.block.size())) {
        // Only whole lines of a header cut at the bound.
        const qsizetype lastLine = scan.block.lastIndexOf('\n');
        scan.block.truncate(lastLine + 1);
    }
    return scan;
}

// The header fields of a block that shape the MIME structure (Content-*, MIME-Version),
// then the empty line: the others (Received, DKIM and the like) only cost GMime time.
QByteArray structureFields(QByteArrayView headerBlock)
{
    QByteArray out;
    bool keep = false;
    qsizetype pos = 0;
    while (pos < headerBlock.size()) {
        qsizetype end = headerBlock.indexOf('\n', pos);
        if (end < 0)
            end = headerBlock.size() - 1;
        const QByteArrayView line = headerBlock.sliced(pos, end - pos + 1);
        pos = end + 1;
        if (line == "\n" || line == "\r\n")
            break;
        if (line.front() != ' ' && line.front() != '\t') {
            keep = line.first(std::min<qsizetype>(8, line.size())).compare("Content-", Qt::CaseInsensitive) == 0
                || line.first(std::min<qsizetype>(13, line.size())).compare("MIME-Version:", Qt::CaseInsensitive) == 0;
        }
        if (keep) {
            out += line;
            if (!line.endsWith('\n'))
                out += '\n';
        }
    }
    out += '\n';
    return out;
}

// The MIME structure of a message: the structure fields of its header block, then its
// body as a stream. GMime keeps offsets into a seekable body, not its content.
GRef<GMimeObject> construct(QByteArrayView headerBlock, GMimeStream *body)
{
    initGMime();
    const QByteArray head = structureFields(headerBlock);
    GRef<GMimeStream> headStream(g_mime_stream_mem_new_with_buffer(head.constData(), static_cast<size_t>(head.size())));
    GRef<GMimeStream> stream(g_mime_stream_cat_new());
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(stream.get()), headStream.get());
    g_mime_stream_cat_add_source(GMIME_STREAM_CAT(stream.get()), body);
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    return GRef<GMimeObject>(g_mime_parser_construct_part(parser.get(), nullptr));
}

QString utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

InternetAddressMailbox *firstMailbox(InternetAddressList *list)
{
    if (!list)
        return nullptr;
    for (int i = 0; i < internet_address_list_length(list); ++i) {
        InternetAddress *address = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(address))
            return INTERNET_ADDRESS_MAILBOX(address);
        if (INTERNET_ADDRESS_IS_GROUP(address)) {
            if (InternetAddressMailbox *inner
                = firstMailbox(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address))))
                return inner;
        }
    }
    return nullptr;
}

// The raw values of the header fields a message's members need (the first of each
// name), folds kept; the MIME structure is left to GMime.
struct RawFields {
    QByteArray subject, from, sender, date, importance, xPriority;
};

RawFields rawFields(QByteArrayView message)
{
    RawFields raw;
    QByteArray *current = nullptr;
    qsizetype pos = 0;
    while (pos < message.size()) {
        qsizetype end = message.indexOf('\n', pos);
        if (end < 0)
            end = message.size();
        QByteArrayView line(message.constData() + pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = end + 1;
        if (line.isEmpty())
            break; // the end of the header
        if (line.front() == ' ' || line.front() == '\t') {
            if (current)
                current->append('\n').append(line);
            continue;
        }
        current = nullptr;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1);
        const auto take = [&](const char *wanted, QByteArray &field) {
            if (!current && field.isNull() && name.compare(wanted, Qt::CaseInsensitive) == 0) {
                field = value.isEmpty() ? QByteArray("") : value.toByteArray();
                current = &field;
            }
        };
        take("Subject", raw.subject);
        take("From", raw.from);
        take("Sender", raw.sender);
        take("Date", raw.date);
        take("Importance", raw.importance);
        take("X-Priority", raw.xPriority);
    }
    return raw;
}

QByteArray unfolded(const QByteArray &value)
{
    std::unique_ptr<char, GFree> text(g_mime_utils_header_unfold(value.constData()));
    return QByteArray(text.get());
}

// The display name of the first mailbox of an address header as written, for the
// store's own decoder: the phrase before its angle address with quotes taken off, or
// for a bare address the text of its last comment; nothing when there is no mailbox.
std::optional<QByteArray> rawDisplayName(QByteArrayView value)
{
    QByteArray phrase;
    QByteArray comment;
    bool seen = false; // the mailbox has begun
    bool quoted = false;
    int depth = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (quoted) {
            if (c == '\\' && i + 1 < value.size())
                phrase += value[++i];
            else if (c == '"')
                quoted = false;
            else
                phrase += c;
            continue;
        }
        if (depth > 0) {
            // A comment stays in the phrase as written, as GMime keeps it.
            phrase += c;
            if (c == '\\' && i + 1 < value.size()) {
                phrase += value[++i];
                comment += value[i];
            } else if (c == '(') {
                ++depth;
                comment += c;
            } else if (c == ')') {
                if (--depth > 0)
                    comment += c;
            } else {
                comment += c;
            }
            continue;
        }
        switch (c) {
        case '"':
            quoted = seen = true;
            break;
        case '(':
            depth = 1;
            comment.clear();
            phrase += c;
            seen = true;
            break;
        case '<':
            return phrase;
        case ':': // a group's name; its first member follows
            phrase.clear();
            comment.clear();
            seen = false;
            break;
        case ',':
        case ';':
            if (seen)
                return comment;
            phrase.clear();
            comment.clear();
            break;
        default:
            phrase += c;
            if (c != ' ' && c != '\t')
                seen = true;
        }
    }
    if (seen)
        return comment;
    return std::nullopt;
}

// Whether a value is one encoded word and nothing else ("=?charset?B?...?=").
bool isOneEncodedWord(QByteArrayView value)
{
    return value.startsWith("=?") && value.endsWith("?=") && value.count('?') == 4 && !value.contains(' ')
        && !value.contains('\t');
}

// The address of a mailbox GMime cannot read: within its last angle brackets (which may
// be empty, as for a bounce), else the value without its comments.
QString addressOfUnreadable(QByteArrayView value)
{
    const qsizetype open = value.lastIndexOf('<');
    if (open >= 0) {
        const qsizetype close = value.indexOf('>', open);
        return QString::fromUtf8(value.sliced(open + 1, (close < 0 ? value.size() : close) - open - 1)).trimmed();
    }
    QByteArray bare;
    int depth = 0;
    for (const char c : value) {
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (depth == 0 && c != '"')
            bare += c;
    }
    return QString::fromUtf8(bare).simplified();
}

// The first mailbox of an address header, as (address, name).
std::optional<std::pair<QString, QString>> mailboxOf(const QByteArray &value)
{
    if (value.isNull())
        return std::nullopt;
    QByteArray text = unfolded(value);
    // A whole mailbox hidden in one encoded word is read as what it encodes.
    if (const QByteArray trimmed = text.trimmed(); isOneEncodedWord(trimmed))
        text = decodeHeaderWords(trimmed).toUtf8();
    // GMime's own decoding of names loses words; the raw name goes to the store's decoder.
    const std::optional<QByteArray> raw = rawDisplayName(text);
    GRef<InternetAddressList> list(internet_address_list_parse(nullptr, text.constData()));
    InternetAddressMailbox *mailbox = firstMailbox(list.get());
    if (!mailbox || !internet_address_mailbox_get_addr(mailbox) || !*internet_address_mailbox_get_addr(mailbox)) {
        // A sender GMime cannot read still has the name and the address it shows.
        if (!raw)
            return std::nullopt;
        return std::make_pair(addressOfUnreadable(text), decodeHeaderWords(*raw));
    }
    const QString name = raw ? decodeHeaderWords(*raw) : utf8(internet_address_get_name(INTERNET_ADDRESS(mailbox)));
    return std::make_pair(utf8(internet_address_mailbox_get_addr(mailbox)), name);
}

// The beginning of a text part's text (TextBeginning), decoded from the part's stream
// piece by piece: reading stops as soon as the rest can change nothing.
QString textOf(GMimePart *part, const QByteArray &charset)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    GMimeStream *stream = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
    if (!stream)
        return {};
    const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
    std::optional<Base64Decoder> base64;
    std::optional<GMimeEncoding> steps;
    if (encoding == GMIME_CONTENT_ENCODING_BASE64) {
        base64.emplace();
    } else if (encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE || encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
        steps.emplace();
        g_mime_encoding_init_decode(&*steps, encoding);
    }
    TextDecoder decoder(charset);
    TextBeginning text;
    const auto take = [&](QByteArrayView bytes) { text.feed(decoder.feed(bytes)); };
    if (g_mime_stream_reset(stream) < 0)
        throw StoreFailure{Failure::IoError, QStringLiteral("the text of the message cannot be read")};
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    QByteArray decoded;
    for (;;) {
        const ssize_t n = g_mime_stream_read(stream, chunk.data(), static_cast<size_t>(chunk.size()));
        if (n == 0 || (n < 0 && g_mime_stream_eos(stream)))
            break; // GMime's bounded streams end with -1
        if (n < 0)
            throw StoreFailure{Failure::IoError, QStringLiteral("the text of the message cannot be read")};
        const QByteArrayView in(chunk.constData(), static_cast<qsizetype>(n));
        if (base64) {
            take(base64->feed(in));
        } else if (steps) {
            decoded.resize(static_cast<qsizetype>(g_mime_encoding_outlen(&*steps, static_cast<size_t>(n))));
            decoded.resize(static_cast<qsizetype>(
                g_mime_encoding_step(&*steps, in.constData(), static_cast<size_t>(n), decoded.data())));
            take(decoded);
        } else {
            take(in);
        }
        if (text.full())
            return text.finish();
    }
    if (base64) {
        take(base64->finish());
    } else if (steps) {
        decoded.resize(static_cast<qsizetype>(g_mime_encoding_outlen(&*steps, 0)) + 16);
        decoded.resize(static_cast<qsizetype>(g_mime_encoding_flush(&*steps, chunk.constData(), 0, decoded.data())));
        take(decoded);
    }
    text.feed(decoder.finish());
    return text.finish();
}

bool isDispositionAttachment(GMimeObject *object)
{
    GMimeContentDisposition *disposition = g_mime_object_get_content_disposition(object);
    return disposition && g_mime_content_disposition_is_attachment(disposition);
}

struct PartType {
    QString mimeType; // lower case
    QByteArray charset;
};

PartType partTypeOf(GMimeObject *object)
{
    // A type without a subtype ("text; charset=us-ascii") is one GMime cannot read and
    // makes application/octet-stream; RFC 2045 reads it as text/plain.
    if (const char *raw = g_mime_object_get_header(object, "Content-Type")) {
        const QByteArrayView value(raw);
        const qsizetype semicolon = value.indexOf(';');
        const QByteArrayView type = (semicolon < 0 ? value : value.first(semicolon)).trimmed();
        const qsizetype slash = type.indexOf('/');
        if (slash <= 0 || slash == type.size() - 1) {
            const QByteArray plain
                = "text/plain" + (semicolon < 0 ? QByteArray() : value.sliced(semicolon).toByteArray());
            GRef<GMimeContentType> parsed(g_mime_content_type_parse(nullptr, plain.constData()));
            return {
                QStringLiteral("text/plain"), QByteArray(g_mime_content_type_get_parameter(parsed.get(), "charset"))};
        }
    }
    PartType result{QStringLiteral("text/plain"), {}};
    if (GMimeContentType *type = g_mime_object_get_content_type(object)) {
        std::unique_ptr<char, GFree> name(g_mime_content_type_get_mime_type(type));
        result.mimeType = utf8(name.get()).toLower();
        result.charset = g_mime_content_type_get_parameter(type, "charset");
    }
    return result;
}

constexpr int maxDepth = 64; // deeper nesting is hostile, not mail

void walk(GMimeObject *object, BodyData &body, bool &haveText, bool wantText, int depth)
{
    if (GMIME_IS_MULTIPART(object)) {
        if (depth >= maxDepth)
            return;
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            walk(g_mime_multipart_get_part(multipart, i), body, haveText, wantText, depth + 1);
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        AttachmentData a;
        a.type = 4;
        a.mimeType = partTypeOf(object).mimeType;
        a.fileName = utf8(g_mime_object_get_content_disposition_parameter(object, "filename"));
        if (a.fileName.isEmpty())
            a.fileName = utf8(g_mime_object_get_content_type_parameter(object, "name"));
        body.attachments.push_back(a);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart *part = GMIME_PART(object);
    const PartType type = partTypeOf(object);
    const QString &mimeType = type.mimeType;
    const QString fileName = utf8(g_mime_part_get_filename(part));
    const bool isText = mimeType == QLatin1String("text/plain");
    const bool isBodyType = isText || mimeType == QLatin1String("text/html");
    // A message that is one text part is its body, whatever name the part carries.
    const bool named = !fileName.isEmpty() && depth > 0;
    if (isDispositionAttachment(object) || named || !isBodyType) {
        body.attachments.push_back({1, fileName, mimeType});
        return;
    }
    if (isText && !haveText) {
        haveText = true;
        if (wantText)
            body.text = textOf(part, type.charset);
    }
}

} // namespace

int importanceOf(const QByteArray &importance, const QByteArray &xPriority)
{
    const QByteArray word = importance.trimmed().toLower();
    if (word == "high")
        return 2;
    if (word == "low")
        return 0;
    if (word == "normal")
        return 1;
    // "1 (Highest)", "2 (High)", "3 (Normal)", "4 (Low)", "5 (Lowest)"
    const QByteArray priority = xPriority.trimmed();
    if (!priority.isEmpty()) {
        switch (priority.at(0)) {
        case '1':
        case '2':
            return 2;
        case '4':
        case '5':
            return 0;
        default:
            break;
        }
    }
    return 1;
}

void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

QByteArray readHeaderBlock(const QString &path)
{
    Fd file(path);
    return scanHeader(file, false).block;
}

QByteArray readWholeFile(const QString &path)
{
    Fd file(path);
    QByteArray buffer;
    buffer.reserve(file.size() + 1); // one allocation; the last read finds the end
    qsizetype room;
    do {
        room = buffer.capacity() - buffer.size();
    } while (file.readMore(buffer, room > 0 ? room : 65536) > 0);
    return buffer;
}

HeaderData parseHeaders(const QByteArray &message)
{
    initGMime();
    HeaderEnd headerEnd;
    const std::optional<qint64> end = headerEnd.feed(message);
    const RawFields raw = rawFields(QByteArrayView(message).first(end ? static_cast<qsizetype>(*end) : message.size()));
    HeaderData h;
    if (!raw.subject.isNull())
        h.subject = decodeHeaderWords(raw.subject).trimmed();
    auto sender = mailboxOf(raw.from);
    if (!sender)
        sender = mailboxOf(raw.sender);
    if (sender) {
        h.senderAddress = sender->first;
        h.senderName = sender->second.trimmed();
        if (h.senderName.isEmpty())
            h.senderName = h.senderAddress;
    }
    if (!raw.date.isNull()) {
        if (GDateTime *date = g_mime_utils_header_decode_date(unfolded(raw.date).constData())) {
            h.dateSent = g_date_time_to_unix(date);
            g_date_time_unref(date);
        }
    }
    h.importance = importanceOf(raw.importance, raw.xPriority);
    return h;
}

namespace {

// Nothing GMime can structure is a message without text or attachments.
BodyData bodyOf(GMimeObject *top, bool wantText)
{
    BodyData data;
    if (top) {
        bool haveText = false;
        walk(top, data, haveText, wantText, 0);
    }
    return data;
}

} // namespace

BodyData parseBody(const QByteArray &message, bool wantText)
{
    HeaderEnd headerEnd;
    const std::optional<qint64> bodyOffset = headerEnd.feed(message);
    if (!bodyOffset)
        return {}; // header lines only
    const QByteArrayView rest = QByteArrayView(message).sliced(static_cast<qsizetype>(*bodyOffset));
    initGMime();
    GRef<GMimeStream> body(g_mime_stream_mem_new_with_buffer(rest.constData(), static_cast<size_t>(rest.size())));
    return bodyOf(
        construct(QByteArrayView(message).first(static_cast<qsizetype>(*bodyOffset)), body.get()).get(), wantText);
}

MessageData parseMessageFile(const QString &path, bool wantText)
{
    Fd file(path);
    const HeaderScan scan = scanHeader(file, true);
    MessageData data;
    data.headers = parseHeaders(scan.block);
    if (!scan.bodyOffset)
        return data; // header lines only
    initGMime();
    const int fd = file.release();
    ::lseek(fd, 0, SEEK_SET);
    GRef<GMimeStream> whole(g_mime_stream_fs_new(fd));
    GRef<GMimeStream> body(g_mime_stream_substream(whole.get(), *scan.bodyOffset, -1));
    const GRef<GMimeObject> top = construct(scan.block, body.get());
    // GMime reads to the end of the file; a read that failed on the way ends it early.
    if (!g_mime_stream_eos(body.get()))
        throw StoreFailure{Failure::IoError, QStringLiteral("cannot read %1").arg(path)};
    data.body = bodyOf(top.get(), wantText);
    return data;
}

} // namespace pw::mailstore
