/*
 * Gives one message's headers, body and attachments, parsing on first demand and keeping the
 * result until forget() or remove(). File reads go through onFile, which also updates the entry
 * after a renaming. For a small file headers() leaves the bytes in m_raw, and body() uses them up.
 */
#include "platform/mailstore/MailStoreMessage.h"

#include <utility>

namespace pw::mailstore {

MessageFile::MessageFile(QString storeId, QString folder, MessageEntry entry)
    : m_storeId(std::move(storeId)), m_folder(std::move(folder)), m_entry(std::move(entry))
{
}

QDateTime MessageFile::timeReceived() const
{
    return QDateTime::fromSecsSinceEpoch(m_entry.mtime);
}

void MessageFile::requireNotDeleted() const
{
    if (m_deleted)
        throw StoreFailure{Failure::Vanished, QStringLiteral("the message %1 has been deleted").arg(m_entry.id)};
}

// read may run twice, so it must bear repeating. Only Vanished starts the search; a failure of the
// second run reaches the caller.
template <typename Read> auto MessageFile::onFile(Read &&read)
{
    requireNotDeleted();
    try {
        return read(m_entry.path);
    } catch (const StoreFailure &failure) {
        if (failure.failure != Failure::Vanished)
            throw;
    }
    const auto moved = findMovedMessage(m_folder, m_entry);
    if (!moved)
        throw StoreFailure{Failure::Vanished, QStringLiteral("the message %1 no longer exists").arg(m_entry.id)};
    m_entry = *moved; // the new name may carry new flags
    return read(m_entry.path);
}

namespace {

// Up to this size a file is read whole in one go: its body then needs no second read.
// A larger one is parsed from the file.
constexpr std::int64_t smallMessage = 32 * 1024;

} // namespace

const HeaderData &MessageFile::headers()
{
    requireNotDeleted();
    if (!m_headers) {
        if (m_entry.size <= smallMessage && !m_body) {
            m_raw = onFile(readWholeFile);
            m_headers = parseHeaders(m_raw);
        } else {
            m_headers = parseHeaders(onFile(readHeaderBlock));
        }
    }
    return *m_headers;
}

namespace {

BodyData bodyFromFile(const QString &path, bool wantText, std::optional<HeaderData> &headers)
{
    MessageData parsed = parseMessageFile(path, wantText);
    // Headers already held stay in place, so references from headers() remain valid.
    if (!headers)
        headers = std::move(parsed.headers);
    return std::move(parsed.body);
}

} // namespace

const BodyData &MessageFile::body()
{
    requireNotDeleted();
    // A body left by attachments() may lack its text; it is then parsed again and replaced, the
    // contents of earlier references included.
    if (!m_body || !m_bodyHasText) {
        if (m_raw.isNull() && m_entry.size > smallMessage) {
            m_body = onFile([&](const QString &path) { return bodyFromFile(path, true, m_headers); });
        } else {
            // The exchange leaves m_raw null, so the raw bytes are not kept beside the parsed
            // body.
            const QByteArray message = m_raw.isNull() ? onFile(readWholeFile) : std::exchange(m_raw, QByteArray());
            m_body = parseBody(message);
            if (!m_headers)
                m_headers = parseHeaders(message);
        }
        m_bodyHasText = true;
    }
    return *m_body;
}

const std::vector<AttachmentData> &MessageFile::attachments()
{
    requireNotDeleted();
    if (!m_body) {
        if (m_raw.isNull() && m_entry.size > smallMessage) {
            m_body = onFile([&](const QString &path) { return bodyFromFile(path, false, m_headers); });
        } else {
            // A small message is cheap to read whole; its text comes with it.
            return body().attachments;
        }
    }
    return m_body->attachments;
}

void MessageFile::remove()
{
    requireNotDeleted();
    removeMessage(m_folder, m_entry);
    // Set only after the removal succeeded: if it throws, the message stays usable.
    m_deleted = true;
    forget();
}

// m_entry and m_deleted are kept, so later reads still find the file and a removed message stays
// removed.
void MessageFile::forget()
{
    m_raw.clear();
    m_body.reset();
    m_bodyHasText = false;
    m_headers.reset();
}

} // namespace pw::mailstore
