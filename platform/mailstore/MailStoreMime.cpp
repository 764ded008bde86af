#include "platform/mailstore/MailStoreMime.h"

#include "platform/core/Ending.h"
#include "platform/mailstore/MailStoreHeaderWords.h"
#include "platform/files/NamedFile.h"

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

// Where the header block of a message ends, read from its start: the first empty line.
class HeaderEnd {
public:
    // Looks at the next bytes; gives the offset just after the empty line once found.
    std::optional<qint64> feed(QByteArrayView bytes)
    {
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\n') {
                if (m_lineLength == 0 || (m_lineLength == 1 && m_lineStartsWithCr))
                    return m_offset + i + 1;
                m_lineLength = 0;
                continue;
            }
            if (m_lineLength == 0)
                m_lineStartsWithCr = c == '\r';
            ++m_lineLength;
            // Skip the rest of a long line at once.
            if (m_lineLength > 1) {
                const void *nl
                    = std::memchr(bytes.constData() + i + 1, '\n', static_cast<size_t>(bytes.size() - i - 1));
                const qsizetype next = nl ? static_cast<const char *>(nl) - bytes.constData() : bytes.size();
                m_lineLength += next - i - 1;
                i = next - 1;
            }
        }
        m_offset += bytes.size();
        return std::nullopt;
    }

private:
    qint64 m_offset = 0;
    qsizetype m_lineLength = 0;
    bool m_lineStartsWithCr = false;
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

RawFields rawFields(const QByteArray &message)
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

// The first mailbox of an address header, as (address, name).
std::optional<std::pair<QString, QString>> mailboxOf(const QByteArray &value)
{
    if (value.isNull())
        return std::nullopt;
    const QByteArray text = unfolded(value);
    GRef<InternetAddressList> list(internet_address_list_parse(nullptr, text.constData()));
    InternetAddressMailbox *mailbox = firstMailbox(list.get());
    if (!mailbox)
        return std::nullopt;
    // GMime's own decoding of names loses words; the raw name goes to the store's decoder.
    const std::optional<QByteArray> raw = rawDisplayName(text);
    const QString name = raw ? decodeHeaderWords(*raw) : utf8(internet_address_get_name(INTERNET_ADDRESS(mailbox)));
    return std::make_pair(utf8(internet_address_mailbox_get_addr(mailbox)), name);
}

QByteArray decodedContent(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    if (g_mime_data_wrapper_write_to_stream(content, stream.get()) < 0)
        throw StoreFailure{Failure::IoError, QStringLiteral("the text of the message cannot be read")};
    GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char *>(array->data), static_cast<qsizetype>(array->len));
}

// Every line end (CR LF, LF or a lone CR) as CR LF, in one pass.
QString withCrLf(const QString &text)
{
    QString out(text.size() * 2, Qt::Uninitialized);
    QChar *o = out.data();
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    for (; p != end; ++p) {
        if (*p == u'\r' || *p == u'\n') {
            if (*p == u'\r' && p + 1 != end && p[1] == u'\n')
                ++p;
            *o++ = u'\r';
            *o++ = u'\n';
        } else {
            *o++ = *p;
        }
    }
    out.truncate(o - out.constData());
    return out;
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

void walk(GMimeObject *object, BodyData &body, bool &haveText, int depth)
{
    if (GMIME_IS_MULTIPART(object)) {
        if (depth >= maxDepth)
            return;
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            walk(g_mime_multipart_get_part(multipart, i), body, haveText, depth + 1);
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
        body.text = withCrLf(textOfCharset(decodedContent(part), type.charset));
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
    const RawFields raw = rawFields(message);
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
BodyData bodyOf(GMimeObject *top)
{
    BodyData data;
    if (top) {
        bool haveText = false;
        walk(top, data, haveText, 0);
    }
    return data;
}

} // namespace

BodyData parseBody(const QByteArray &message)
{
    HeaderEnd headerEnd;
    const std::optional<qint64> bodyOffset = headerEnd.feed(message);
    if (!bodyOffset)
        return {}; // header lines only
    const QByteArrayView rest = QByteArrayView(message).sliced(static_cast<qsizetype>(*bodyOffset));
    initGMime();
    GRef<GMimeStream> body(g_mime_stream_mem_new_with_buffer(rest.constData(), static_cast<size_t>(rest.size())));
    return bodyOf(construct(QByteArrayView(message).first(static_cast<qsizetype>(*bodyOffset)), body.get()).get());
}

MessageData parseMessageFile(const QString &path)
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
    data.body = bodyOf(top.get());
    return data;
}

} // namespace pw::mailstore
