// Reading a message file: its headers alone (what most members need) or its MIME
// structure (the plain text and the attachments) through GMime. A large message is
// parsed from the file itself: only the header block, the part headers and the first
// text part are ever held in memory.
#pragma once

#include "platform/mailstore/MailStoreErrors.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace pw::mailstore {

struct HeaderData {
    QString subject; // RFC 2047 words decoded
    QString senderName; // the first From mailbox (Sender when there is no From); the address when it has no name
    QString senderAddress;
    std::optional<std::int64_t> dateSent; // the Date header, seconds since the epoch
    int importance = 1; // 0 low, 1 normal, 2 high
};

struct AttachmentData {
    int type = 1; // 1 file data, 4 an attached message
    QString fileName; // empty when the part names none
    QString mimeType;
};

struct BodyData {
    // The beginning (TextBeginning) of the first text/plain part that is not an
    // attachment, lines ended by CR LF; empty when it was not asked for.
    QString text;
    std::vector<AttachmentData> attachments;
};

// Sets GMime up, once per process.
void initGMime();

// How much of a message's header block is read: header fields past it are not seen.
inline constexpr qsizetype maxHeaderBlock = 256 * 1024;

// The header block of a file: the bytes up to where its body begins (see parseBody), or
// the whole lines within the first maxHeaderBlock bytes. Throws StoreFailure when the
// file cannot be opened or read.
QByteArray readHeaderBlock(const QString &path);
QByteArray readWholeFile(const QString &path);

// The members' header fields of a message (or of its header block alone). The subject
// and the sender's name are decoded by decodeHeaderWords; GMime reads the addresses
// and the date. A file without any header field gives empty fields.
HeaderData parseHeaders(const QByteArray &message);
// The text and the attachments of a whole message in memory, by its MIME structure; the
// attachments alone, no text decoded, without wantText. The body begins after the
// header's empty line or at the first line after a header field that is no header
// field; a message of header lines alone has no text and no attachments.
BodyData parseBody(const QByteArray &message, bool wantText = true);

struct MessageData {
    HeaderData headers;
    BodyData body;
};
// Both from the file, which is read once and not kept. Throws StoreFailure when the
// file cannot be opened or read.
MessageData parseMessageFile(const QString &path, bool wantText = true);

// The importance that the Importance header (low, normal, high) or, without it, the
// X-Priority header (1 and 2 high, 3 normal, 4 and 5 low) gives.
int importanceOf(const QByteArray &importance, const QByteArray &xPriority);

} // namespace pw::mailstore
