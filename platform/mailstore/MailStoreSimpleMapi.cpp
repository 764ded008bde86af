/*
 * Signs on to a mail profile and gives indexed access to the Inbox messages of its first store.
 * The two controls share only a process-wide table: SignOn enters the store there under a number,
 * and the messages control looks that number up when it fetches or deletes. Fetch has to come
 * first, since the other members work on the list it built and on the current index. Store
 * failures are turned into simple-MAPI errors before they leave.
 */
#include "platform/mailstore/MailStoreSimpleMapi.h"

#include "platform/mailstore/MailStoreProfiles.h"

#include <map>
#include <mutex>

namespace pw::smapi {

using mailstore::Failure;
using mailstore::StoreFailure;

namespace {

const QString sessionSource = QStringLiteral("MAPISession");
const QString messagesSource = QStringLiteral("MAPIMessages");

// The signed-on sessions of the process, by SessionID: the handle that the messages
// control receives is only a number, as with the platform's own controls.
class SessionTable {
public:
    long add(const mailstore::StoreInfo &inbox)
    {
        std::lock_guard lock(m_mutex);
        const long id = m_nextId++;
        m_sessions.emplace(id, inbox);
        return id;
    }
    void remove(long id)
    {
        std::lock_guard lock(m_mutex);
        m_sessions.erase(id);
    }
    // Returns a copy, so the caller can go on using the store after the lock is released, even if
    // another thread signs the session off meanwhile.
    std::optional<mailstore::StoreInfo> find(long id) const
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_sessions.find(id);
        return it == m_sessions.end() ? std::nullopt : std::optional(it->second);
    }

private:
    mutable std::mutex m_mutex;
    std::map<long, mailstore::StoreInfo> m_sessions;
    // Counts up from 1 and is not set back by a sign-off, so 0 can stand for no session and the
    // number of an ended session does not come to mean a later one.
    long m_nextId = 1;
};

SessionTable &sessions()
{
    static SessionTable table;
    return table;
}

RuntimeError error(long number, const QString &detail, const QString &source)
{
    return {number, mailstore::standardErrorText(number) + QStringLiteral(": ") + detail, source};
}

mailstore::StoreInfo sessionStore(long sessionId)
{
    if (auto store = sessions().find(sessionId))
        return *store;
    throw error(
        mailstore::mapInvalidSession, QStringLiteral("no session %1 is signed on").arg(sessionId), messagesSource);
}

} // namespace

MAPISession::~MAPISession()
{
    SignOff();
}

// The old session ends first, so a failed sign-on leaves the control signed off with SessionID 0.
void MAPISession::SignOn()
{
    SignOff();
    try {
        // front() needs no check: profileStores throws rather than return an empty list.
        const mailstore::StoreInfo inbox = mailstore::profileStores(m_userName).front();
        if (!mailstore::isMaildir(inbox.root))
            throw StoreFailure{
                Failure::LogonFailed, QStringLiteral("the store folder %1 does not exist").arg(inbox.root)};
        if (m_downloadMail)
            mailstore::moveNewToCur(inbox.root);
        // Entered last, once nothing before it has failed, so that a failed sign-on leaves no
        // entry in the table.
        m_sessionId = sessions().add(inbox);
    } catch (const StoreFailure &failure) {
        throw mailstore::mapiError(failure, sessionSource);
    }
}

void MAPISession::SignOff()
{
    if (m_sessionId != 0)
        sessions().remove(m_sessionId);
    m_sessionId = 0;
}

void MAPIMessages::Fetch()
{
    // Outside the try block because sessionStore already throws the finished RuntimeError.
    const mailstore::StoreInfo store = sessionStore(m_sessionId);
    try {
        // Filled aside and moved in at the end: when listing fails, the earlier messages and the
        // index stay as they were.
        std::vector<mailstore::MessageFile> messages;
        for (auto &entry : mailstore::listMessages(store.root)) {
            if (!m_fetchUnreadOnly || entry.unread)
                messages.emplace_back(store.id, store.root, std::move(entry));
        }
        m_messages = std::move(messages);
        m_index = m_messages.empty() ? -1 : 0;
    } catch (const StoreFailure &failure) {
        throw mailstore::mapiError(failure, messagesSource);
    }
}

void MAPIMessages::setMsgIndex(long index)
{
    if (index < -1 || index >= MsgCount())
        throw error(mailstore::invalidPropertyValue,
            QStringLiteral("MsgIndex %1 outside 0 to %2").arg(index).arg(MsgCount() - 1), messagesSource);
    // Must run before m_index changes, while current() still gives the message being left.
    // Selecting the same index again keeps what was parsed.
    if (auto *m = current(); m && index != m_index)
        m->forget(); // only the current message is kept parsed
    m_index = index;
}

// Null when nothing is selected; the members below test for that before they use the message.
mailstore::MessageFile *MAPIMessages::current()
{
    return m_index < 0 || m_index >= MsgCount() ? nullptr : &m_messages[static_cast<std::size_t>(m_index)];
}

const mailstore::MessageFile *MAPIMessages::current() const
{
    return m_index < 0 || m_index >= MsgCount() ? nullptr : &m_messages[static_cast<std::size_t>(m_index)];
}

namespace {

// Runs a step that may read or change the message file and gives its failures the simple-MAPI
// numbering and this control's name. The lambdas passed in return by value, so the results do not
// refer to the message's own data.
template <typename F> auto guarded(F &&f) -> decltype(f())
{
    return mailstore::guarded(mailstore::Numbering::SimpleMapi, messagesSource, std::forward<F>(f));
}

} // namespace

QString MAPIMessages::MsgID() const
{
    const auto *m = current();
    return m ? m->id() : QString();
}

bool MAPIMessages::MsgRead() const
{
    const auto *m = current();
    return m && !m->unread();
}

QString MAPIMessages::MsgOrigAddress()
{
    auto *m = current();
    if (!m)
        return {};
    return guarded([&] {
        const QString &address = m->headers().senderAddress;
        // Without an address the result is empty, not a bare "SMTP:".
        return address.isEmpty() ? QString() : QStringLiteral("SMTP:") + address;
    });
}

QString MAPIMessages::MsgOrigDisplayName()
{
    auto *m = current();
    return m ? guarded([&] { return m->headers().senderName; }) : QString();
}

QString MAPIMessages::MsgSubject()
{
    auto *m = current();
    return m ? guarded([&] { return m->headers().subject; }) : QString();
}

QString MAPIMessages::MsgDateReceived() const
{
    const auto *m = current();
    return m ? m->timeReceived().toString(QStringLiteral("yyyy/MM/dd HH:mm")) : QString();
}

long MAPIMessages::AttachmentCount()
{
    auto *m = current();
    return m ? guarded([&] { return static_cast<long>(m->attachments().size()); }) : 0;
}

mailstore::MessageEntry MAPIMessages::MsgFile() const
{
    const auto *m = current();
    return m ? m->entry() : mailstore::MessageEntry();
}

void MAPIMessages::Delete(int action)
{
    if (action != 0)
        throw error(
            mailstore::mapNotSupported, QStringLiteral("Delete with the action %1").arg(action), messagesSource);
    // Called only for its check: deleting needs a session that is still signed on, although the
    // message knows its own store.
    sessionStore(m_sessionId);
    auto *m = current();
    if (!m)
        throw error(mailstore::mapInvalidMessage, QStringLiteral("no message is selected"), messagesSource);
    // The file goes first; if that throws, the message stays in the list and the index is
    // unchanged.
    guarded([&] { m->remove(); });
    m_messages.erase(m_messages.begin() + m_index);
    // Of three messages, deleting index 1 keeps 1, now the former third; deleting index 2 gives 1;
    // deleting a sole message gives -1.
    if (m_index >= MsgCount())
        m_index = MsgCount() - 1;
}

} // namespace pw::smapi
