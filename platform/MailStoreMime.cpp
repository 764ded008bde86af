/*
 * Turns the bytes of a message file into header values, plain text and a list of attachments.
 * Header parsing scans the bytes by hand for a few fields and leaves the decoding of their values
 * to GMime. Body parsing first drops the header fields that do not shape the structure, lets GMime
 * build the tree of parts and walks that tree once. GLib objects and strings sit in unique
 * pointers, and results are copied into Qt types before those let go. An unreadable file or an
 * unparseable message throws, while a missing header field leaves its member at the default.
 */
#include "platform/MailStoreMime.h"

#include "platform/Ending.h"
#include "platform/NamedFile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <gmime/gmime.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace pw::mailstore {

namespace {

// Called ahead of the GMime work in both parseHeaders and construct; call_once makes threads that
// arrive together wait until the one initialisation is complete.
void initGMime()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Drops one reference. unique_ptr skips the deleter for a null pointer, so a GMime call that
// returned nothing needs no special case.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GRef = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};

// An open message file. The constructor throws when the open fails, so an existing object has a
// valid descriptor and the destructor closes it unchecked.
class Fd {
public:
    explicit Fd(const QString &path)
        // A FIFO or device among the messages must not block the check.
        : m_path(path), m_fd(openNamedFile(path, O_RDONLY, FileOwner::Anyone))
    {
        if (m_fd < 0)
            throw fileFailure(errno, QStringLiteral("cannot open"), path);
    }
    ~Fd() { ::close(m_fd); }
    // A hint for reserving memory, not a limit: it is 0 when fstat fails, and the file may still
    // change size while it is read.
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
        // Grows the buffer first so that read can write straight into it; both ways out below
        // shrink it to the bytes that really arrived.
        buffer.resize(old + max);
        ssize_t n;
        // An interrupted read is repeated, unless a stop was requested: then EINTR is reported as
        // a failure and the caller gets out.
        do {
            n = ::read(m_fd, buffer.data() + old, static_cast<size_t>(max));
        } while (n < 0 && errno == EINTR && !stopRequested());
        if (n < 0) {
            // Saved first, because resizing the buffer may change errno.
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

// The message with only the header fields that shape its MIME structure (Content-*,
// MIME-Version): the others (Received, DKIM and the like) only cost GMime time.
QByteArray mimeStructureOf(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size());
    bool keep = false;
    qsizetype pos = 0;
    while (pos < message.size()) {
        qsizetype end = message.indexOf('\n', pos);
        // A last line without a line end still counts in full: with 10 bytes and pos 6, end
        // becomes 9 and the line below is 4 bytes long.
        if (end < 0)
            end = message.size() - 1;
        const QByteArrayView line(message.constData() + pos, end - pos + 1);
        if (line == "\n" || line == "\r\n") {
            // From the empty line on, everything is copied unchanged, so the body and the headers
            // of inner parts stay as they were.
            out += QByteArrayView(message).sliced(pos);
            return out;
        }
        // A folded line starts with a space or tab and shares the fate of the field it continues,
        // so keep changes only at the start of a new field.
        if (line.front() != ' ' && line.front() != '\t') {
            // The lengths are clamped because first() must not ask for more bytes than the line
            // has.
            keep = line.first(std::min<qsizetype>(8, line.size())).compare("Content-", Qt::CaseInsensitive) == 0
                || line.first(std::min<qsizetype>(13, line.size())).compare("MIME-Version:", Qt::CaseInsensitive) == 0;
        }
        if (keep)
            out += line;
        pos = end + 1;
    }
    return out;
}

// The MIME structure of a whole message: its top part.
GRef<GMimeObject> construct(const QByteArray &message)
{
    initGMime();
    const QByteArray bytes = mimeStructureOf(message);
    GRef<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), static_cast<size_t>(bytes.size())));
    GRef<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GRef<GMimeObject> top(g_mime_parser_construct_part(parser.get(), nullptr));
    if (!top)
        throw StoreFailure{Failure::IoError, QStringLiteral("the message cannot be parsed")};
    return top;
}

QString utf8(const char *text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Searches depth first, so "Team: a@x, b@x;, c@x" gives a@x, and a group without members is passed
// over. The result belongs to the list and is valid only while the list lives.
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
    // A null array means the field is absent; an empty but non-null one means it is there without
    // a value.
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
            // The fold is kept as a line feed plus the indented text, for unfolded() to join
            // later. Without a current field the line continues one that is not wanted, and is
            // dropped.
            if (current)
                current->append('\n').append(line);
            continue;
        }
        // Reset before the colon test, so the folds of a malformed line cannot end up in the field
        // before it.
        current = nullptr;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArrayView name = line.first(colon).trimmed();
        const QByteArrayView value = line.sliced(colon + 1);
        const auto take = [&](const char *wanted, QByteArray &field) {
            // The null test lets the first of repeated fields win. For a second Subject current
            // stays null, so its folded lines are skipped as well.
            if (!current && field.isNull() && name.compare(wanted, Qt::CaseInsensitive) == 0) {
                // Kept non-null even without a value, so an empty Subject is not replaced by a
                // later one.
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
    // The value is passed as a C string, so a zero byte in the header ends it here.
    std::unique_ptr<char, GFree> text(g_mime_utils_header_unfold(value.constData()));
    return QByteArray(text.get());
}

// The first mailbox of an address header, as (address, name).
std::optional<std::pair<QString, QString>> mailboxOf(const QByteArray &value)
{
    if (value.isNull())
        return std::nullopt;
    GRef<InternetAddressList> list(internet_address_list_parse(nullptr, unfolded(value).constData()));
    InternetAddressMailbox *mailbox = firstMailbox(list.get());
    if (!mailbox)
        return std::nullopt;
    // Both strings are copied into QStrings here, before the list that owns them is released.
    return std::make_pair(
        utf8(internet_address_mailbox_get_addr(mailbox)), utf8(internet_address_get_name(INTERNET_ADDRESS(mailbox))));
}

QByteArray decodedContent(GMimePart *part)
{
    GMimeDataWrapper *content = g_mime_part_get_content(part);
    if (!content)
        return {};
    GRef<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(content, stream.get());
    // The byte array belongs to the stream, so the return copies it before the stream is released.
    GByteArray *array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return QByteArray(reinterpret_cast<const char *>(array->data), static_cast<qsizetype>(array->len));
}

bool isUtf8(const QByteArray &bytes)
{
    return g_utf8_validate(bytes.constData(), bytes.size(), nullptr);
}

// The text as UTF-8 bytes.
QByteArray utf8OfBytes(const QByteArray &bytes, const char *charset)
{
    // UTF-8 and ASCII labels need no conversion, only the validity check below: the byte E9
    // labelled us-ascii is not valid UTF-8, is read as Latin-1 and becomes C3 A9. An unknown
    // charset or a failed conversion ends up at the same check.
    if (charset && g_ascii_strcasecmp(charset, "utf-8") != 0 && g_ascii_strcasecmp(charset, "us-ascii") != 0) {
        gsize written = 0;
        std::unique_ptr<char, GFree> converted(g_convert(
            bytes.constData(), bytes.size(), "UTF-8", g_mime_charset_iconv_name(charset), nullptr, &written, nullptr));
        if (converted)
            return QByteArray(converted.get(), static_cast<qsizetype>(written));
    }
    // Unlabelled or mislabelled 8-bit text is most often Latin-1.
    return isUtf8(bytes) ? bytes : QString::fromLatin1(bytes).toUtf8();
}

// Every line end (CR LF, LF or a lone CR) as CR LF, on UTF-8 text.
QByteArray withCrLf(const QByteArray &text)
{
    // Twice the size covers the worst case, a text of nothing but single CR or LF bytes. "a\rb\n"
    // has 4 bytes, gets room for 8 and uses 6. Bytes of multi-byte UTF-8 characters are never CR
    // or LF, so none is split.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char *o = out.data();
    const char *p = text.constData();
    const char *const end = p + text.size();
    for (; p != end; ++p) {
        if (*p == '\r' || *p == '\n') {
            if (*p == '\r' && p + 1 != end && p[1] == '\n')
                ++p;
            *o++ = '\r';
            *o++ = '\n';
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

QString mimeTypeOf(GMimeObject *object)
{
    GMimeContentType *type = g_mime_object_get_content_type(object);
    if (!type)
        return QStringLiteral("text/plain");
    std::unique_ptr<char, GFree> name(g_mime_content_type_get_mime_type(type));
    // Lower case, because walk compares the type case-sensitively.
    return utf8(name.get()).toLower();
}

constexpr int maxDepth = 64; // deeper nesting is hostile, not mail

// Visits the parts in message order. The haveText flag is shared by the whole recursion, so the
// first fitting text part wins at whatever depth it lies.
void walk(GMimeObject *object, BodyData &body, bool &haveText, int depth)
{
    if (GMIME_IS_MULTIPART(object)) {
        // The top object has depth 0, so multiparts at depths 0 to 63 are opened and one at depth
        // 64 is left out with all it holds. This bounds the recursion.
        if (depth >= maxDepth)
            return;
        GMimeMultipart *multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
            walk(g_mime_multipart_get_part(multipart, i), body, haveText, depth + 1);
        return;
    }
    // An attached message becomes one attachment and is not entered, so its own text and
    // attachments do not mix with those of the outer message.
    if (GMIME_IS_MESSAGE_PART(object)) {
        AttachmentData a;
        a.type = 4;
        a.mimeType = mimeTypeOf(object);
        a.fileName = utf8(g_mime_object_get_content_disposition_parameter(object, "filename"));
        if (a.fileName.isEmpty())
            a.fileName = utf8(g_mime_object_get_content_type_parameter(object, "name"));
        body.attachments.push_back(a);
        return;
    }
    if (!GMIME_IS_PART(object))
        return;
    GMimePart *part = GMIME_PART(object);
    const QString mimeType = mimeTypeOf(object);
    const QString fileName = utf8(g_mime_part_get_filename(part));
    const bool isText = mimeType == QLatin1String("text/plain");
    const bool isBodyType = isText || mimeType == QLatin1String("text/html");
    // A message that is one text part is its body, whatever name the part carries.
    const bool named = !fileName.isEmpty() && depth > 0;
    // Inside a multipart, a text/plain part named notes.txt is thus an attachment even when it is
    // marked inline.
    if (isDispositionAttachment(object) || named || !isBodyType) {
        body.attachments.push_back({1, fileName, mimeType});
        return;
    }
    // Further plain texts and unnamed HTML parts are neither body nor attachment, so a message
    // with HTML alone leaves the text empty. The flag is set even when the first text part is
    // empty.
    if (isText && !haveText) {
        haveText = true;
        body.text = QString::fromUtf8(
            withCrLf(utf8OfBytes(decodedContent(part), g_mime_object_get_content_type_parameter(object, "charset"))));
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
    // Returned at once, so an explicit "normal" outweighs an X-Priority of 1. An unknown word
    // falls through: "urgent" with "2 (High)" gives 2.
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

QByteArray readHeaderBlock(const QString &path)
{
    Fd file(path);
    QByteArray buffer;
    qsizetype searched = 0;
    constexpr qsizetype chunk = 8192;
    while (file.readMore(buffer, chunk) > 0) {
        // Look from just before the new bytes, so a blank line across chunks is found.
        const qsizetype from = std::max<qsizetype>(0, searched - 3);
        for (qsizetype i = buffer.indexOf('\n', from); i >= 0; i = buffer.indexOf('\n', i + 1)) {
            // The file starts with an empty line, so the header block is that single byte; this
            // also keeps i - 1 below in range.
            if (i == 0)
                return buffer.left(1);
            // Accepts LF LF and LF CR LF. In "A: b\r\n\r\n" the match is at i = 7, and all 8 bytes
            // are returned.
            const bool blank
                = buffer.at(i - 1) == '\n' || (buffer.at(i - 1) == '\r' && i >= 2 && buffer.at(i - 2) == '\n');
            if (blank || (i == 1 && buffer.at(0) == '\r'))
                return buffer.left(i + 1);
        }
        searched = buffer.size();
    }
    // No empty line was found, so the whole file counts as header.
    return buffer;
}

QByteArray readWholeFile(const QString &path)
{
    Fd file(path);
    QByteArray buffer;
    // The extra byte leaves room after a full read: a 1000-byte file reserves at least 1001, and
    // the next read returns 0 without growing the buffer.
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
    if (!raw.subject.isNull()) {
        std::unique_ptr<char, GFree> subject(
            g_mime_utils_header_decode_text(nullptr, unfolded(raw.subject).constData()));
        h.subject = utf8(subject.get()).trimmed();
    }
    auto sender = mailboxOf(raw.from);
    // Sender also steps in when From is present but yields no mailbox, such as a group without
    // members.
    if (!sender)
        sender = mailboxOf(raw.sender);
    if (sender) {
        h.senderAddress = sender->first;
        h.senderName = sender->second.trimmed();
        if (h.senderName.isEmpty())
            h.senderName = h.senderAddress;
    }
    if (!raw.date.isNull()) {
        // A date that cannot be decoded leaves dateSent unset. GDateTime is not a GObject, so it
        // is released with its own unref instead of through GRef.
        if (GDateTime *date = g_mime_utils_header_decode_date(unfolded(raw.date).constData())) {
            h.dateSent = g_date_time_to_unix(date);
            g_date_time_unref(date);
        }
    }
    h.importance = importanceOf(raw.importance, raw.xPriority);
    return h;
}

BodyData parseBody(const QByteArray &message)
{
    // Owns every part that walk visits, so it has to outlive the walk.
    const GRef<GMimeObject> top = construct(message);
    BodyData body;
    bool haveText = false;
    walk(top.get(), body, haveText, 0);
    return body;
}

} // namespace pw::mailstore
