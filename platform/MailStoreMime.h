// Reading a message file with GMime: its headers alone (what most members need) or the
// whole MIME structure (the plain text and the attachments).
#pragma once

#include "platform/MailStoreErrors.h"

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
    QString text; // the first text/plain part that is not an attachment, lines ended by CR LF
    std::vector<AttachmentData> attachments;
};

// The header block of a file: the bytes up to and including the first empty line.
// Throws StoreFailure when the file cannot be read.
QByteArray readHeaderBlock(const QString &path);
QByteArray readWholeFile(const QString &path);

// The members' header fields of a message (or of its header block alone); GMime
// decodes the encoded words, the addresses and the date.
HeaderData parseHeaders(const QByteArray &message);
// The text and the attachments of a whole message, by its MIME structure.
BodyData parseBody(const QByteArray &message);

// The importance that the Importance header (low, normal, high) or, without it, the
// X-Priority header (1 and 2 high, 3 normal, 4 and 5 low) gives.
int importanceOf(const QByteArray &importance, const QByteArray &xPriority);

} // namespace pw::mailstore
