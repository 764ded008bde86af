// Messages, attachments and fields of the CDO-like object model.
#include "platform/mailstore/MailStoreCdo.h"

namespace pw::cdo {

namespace {

// Gives the members below the CDO numbering and source; it also wraps calls that return nothing,
// as Delete() needs.
template <typename F> auto guarded(F &&f) -> decltype(f())
{
    return mailstore::guarded(mailstore::Numbering::Cdo, progId, std::forward<F>(f));
}

// Has to throw: both callers go straight on to index their vector with the number rejected here.
[[noreturn]] void badIndex(long index, long count)
{
    throw mailstore::cdoError(
        {mailstore::Failure::NotFound, QStringLiteral("no item %1 in a collection of %2").arg(index).arg(count)},
        progId);
}

} // namespace

std::shared_ptr<Field> FieldCollection::Item(long index) const
{
    if (index < 1 || index > Count())
        badIndex(index, Count());
    return m_fields[static_cast<std::size_t>(index - 1)];
}

// The MIME type is field 1; the file name becomes field 2 just when there is one. Count() is thus
// 1 or 2, and a reader should check it or the field's ID before asking for item 2.
Attachment::Attachment(const mailstore::AttachmentData &data) : m_type(data.type)
{
    std::vector<std::shared_ptr<Field>> fields;
    fields.push_back(std::make_shared<Field>(vbString, CdoPR_ATTACH_MIME_TAG, data.mimeType));
    if (!data.fileName.isEmpty())
        fields.push_back(std::make_shared<Field>(vbString, CdoPR_ATTACH_LONG_FILENAME, data.fileName));
    m_fields = std::make_shared<FieldCollection>(std::move(fields));
}

std::shared_ptr<Attachment> AttachmentCollection::Item(long index) const
{
    if (index < 1 || index > Count())
        badIndex(index, Count());
    return m_items[static_cast<std::size_t>(index - 1)];
}

// The deletion check comes first, so that a removed message raises an error instead of still
// giving an answer.
bool Message::Unread()
{
    return guarded([&] {
        m_file.requireNotDeleted();
        return m_file.unread();
    });
}

int Message::Importance()
{
    return guarded([&] { return m_file.headers().importance; });
}

QString Message::Subject()
{
    return guarded([&] { return m_file.headers().subject; });
}

QString Message::Text()
{
    return guarded([&] { return m_file.body().text; });
}

QDateTime Message::TimeReceived()
{
    return guarded([&] {
        m_file.requireNotDeleted();
        return m_file.timeReceived();
    });
}

QDateTime Message::TimeSent()
{
    return guarded([&] {
        const auto &sent = m_file.headers().dateSent;
        // The test is for presence, not for the value: a Date header that stands for second 0 of
        // the epoch is still used. The result is in local time.
        return sent ? QDateTime::fromSecsSinceEpoch(*sent) : m_file.timeReceived();
    });
}

long Message::Size()
{
    return guarded([&] {
        m_file.requireNotDeleted();
        // Capped to fit a signed 32-bit number: a file of 3 GiB reports 2147483647.
        return static_cast<long>(std::min<std::int64_t>(m_file.size(), 0x7FFFFFFF));
    });
}

std::shared_ptr<AddressEntry> Message::Sender()
{
    return guarded([&] {
        const auto &headers = m_file.headers();
        return std::make_shared<AddressEntry>(headers.senderAddress, headers.senderName);
    });
}

// Copies type, MIME type and file name out of the parsed body, so the collection does not refer
// back to the message. Each call builds new objects.
std::shared_ptr<AttachmentCollection> Message::Attachments()
{
    return guarded([&] {
        std::vector<std::shared_ptr<Attachment>> items;
        for (const auto &data : m_file.body().attachments)
            items.push_back(std::make_shared<Attachment>(data));
        return std::make_shared<AttachmentCollection>(std::move(items));
    });
}

// A MessageCollection that lists this message keeps its entry, so its Count() stays the same.
void Message::Delete()
{
    guarded([&] { m_file.remove(); });
}

} // namespace pw::cdo
