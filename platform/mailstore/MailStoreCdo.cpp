// The session, stores and folders of the CDO-like object model.
#include "platform/mailstore/MailStoreCdo.h"

namespace pw::cdo {

using mailstore::Failure;
using mailstore::StoreFailure;

namespace {

// Fixes the numbering and the source for the objects below. Just a StoreFailure is converted; a
// RuntimeError raised inside f passes through unchanged.
template <typename F> auto guarded(F &&f) -> decltype(f())
{
    return mailstore::guarded(mailstore::Numbering::Cdo, progId, std::forward<F>(f));
}

// Every file with this id, in any folder of the tree (a copied or hard-linked file keeps
// its name, and one folder may hold the id in new/ and in cur/), with its folder.
void locate(const mailstore::FolderNode &node, const QString &messageId,
    std::vector<std::pair<QString, mailstore::MessageEntry>> &found)
{
    // The top of the store and a parent known just from its sub-folders have no path. There is
    // nothing to list for them, but their children must still be searched.
    if (!node.path.isEmpty()) {
        for (auto &entry : mailstore::messagesWithId(node.path, messageId))
            found.emplace_back(node.path, std::move(entry));
    }
    for (const auto &child : node.children)
        locate(child, messageId, found);
}

} // namespace

// The entries are a listing taken once, so Count() does not change when files come or go. m_next
// starts at 0, so GetNext without an earlier GetFirst begins with the first message.
MessageCollection::MessageCollection(QString storeId, QString folder, std::vector<mailstore::MessageEntry> entries)
    : m_storeId(std::move(storeId)), m_folder(std::move(folder)), m_entries(std::move(entries))
{
}

// Returns the first message still present from index on and moves the cursor behind it. With
// entries 0, 1 and 2 and the file of entry 1 gone, at(1) returns entry 2 and sets m_next to 3.
std::shared_ptr<Message> MessageCollection::at(std::size_t index)
{
    // Messages that another program removed since the listing are passed over. Every
    // caller reads the headers, so reading them here costs nothing extra.
    for (; index < m_entries.size(); ++index) {
        mailstore::MessageFile file(m_storeId, m_folder, m_entries[index]);
        try {
            file.headers();
        } catch (const StoreFailure &failure) {
            if (failure.failure == Failure::Vanished)
                continue;
            // Any other failure is raised by the member that needs the file.
        }
        m_next = index + 1;
        return std::make_shared<Message>(std::move(file));
    }
    // Parks the cursor at the end, so further GetNext calls keep giving nothing.
    m_next = m_entries.size();
    return nullptr;
}

std::shared_ptr<Message> MessageCollection::GetFirst()
{
    return at(0);
}

std::shared_ptr<Message> MessageCollection::GetNext()
{
    return at(m_next);
}

// Rewinds the one cursor that the collection has. Two nested loops over the same collection object
// would disturb each other; Folder::Folders() gives a new collection, with its own cursor, for
// each call.
std::shared_ptr<Folder> FolderCollection::GetFirst()
{
    m_next = 0;
    return GetNext();
}

std::shared_ptr<Folder> FolderCollection::GetNext()
{
    if (m_next >= m_folders.size())
        return nullptr;
    return m_folders[m_next++];
}

// Lists the folder anew at each call, so a caller that loops should keep the collection rather
// than call Messages() for each step.
std::shared_ptr<MessageCollection> Folder::Messages() const
{
    return guarded([&] {
        // A parent that exists only through its sub-folders holds no messages.
        auto entries
            = m_node.path.isEmpty() ? std::vector<mailstore::MessageEntry>() : mailstore::listMessages(m_node.path);
        return std::make_shared<MessageCollection>(m_store.id, m_node.path, std::move(entries));
    });
}

// Built from the children stored in this node, without reading the disk: folders made since the
// tree was read do not show up. The Inbox node has no children.
std::shared_ptr<FolderCollection> Folder::Folders() const
{
    std::vector<std::shared_ptr<Folder>> folders;
    for (const auto &child : m_node.children)
        folders.push_back(std::make_shared<Folder>(m_store, child));
    return std::make_shared<FolderCollection>(std::move(folders));
}

// Reads the whole tree again at each call; the folders below it then work on that snapshot.
std::shared_ptr<Folder> InfoStore::RootFolder() const
{
    return guarded([&] { return std::make_shared<Folder>(m_store, mailstore::storeTree(m_store)); });
}

std::shared_ptr<InfoStore> InfoStoreCollection::Item(long index) const
{
    // Checked while the index is still signed, since 0 or a negative number would turn into a huge
    // position after the cast. Index 1 is m_stores[0].
    if (index < 1 || index > Count())
        throw mailstore::cdoError(
            {Failure::NotFound, QStringLiteral("no store %1 in a collection of %2").arg(index).arg(Count())}, progId);
    return std::make_shared<InfoStore>(m_stores[static_cast<std::size_t>(index - 1)]);
}

void Session::Logon(const QString &profileName, const QString &password, bool showDialog, bool newSession,
    long parentWindow, bool noMail)
{
    Q_UNUSED(password);
    Q_UNUSED(showDialog);
    Q_UNUSED(newSession);
    Q_UNUSED(parentWindow);
    Q_UNUSED(noMail);
    // Assigned after profileStores has returned, so a Logon that fails leaves the stores of an
    // earlier Logon in place.
    m_stores = guarded([&] { return mailstore::profileStores(profileName); });
}

// An empty list is the mark of a session that is not logged on. Folders and store collections
// handed out before hold their own copies of the store data and do not depend on this list.
void Session::Logoff()
{
    m_stores.clear();
}

// Finds a store by id, ignoring case. The reference points into m_stores and ends with the next
// Logon or Logoff, so callers copy what they keep. It raises StoreFailure and therefore has to run
// inside guarded.
const mailstore::StoreInfo &Session::store(const QString &storeId) const
{
    if (m_stores.empty())
        throw StoreFailure{Failure::LogonFailed, QStringLiteral("the session is not logged on")};
    if (storeId.isEmpty())
        return m_stores.front();
    if (storeId.contains(QLatin1Char(':')))
        throw StoreFailure{Failure::InvalidId, QStringLiteral("\"%1\" is not a store id").arg(storeId)};
    for (const auto &s : m_stores) {
        if (s.id.compare(storeId, Qt::CaseInsensitive) == 0)
            return s;
    }
    throw StoreFailure{Failure::NotFound, QStringLiteral("no store with the id %1 in this profile").arg(storeId)};
}

namespace {

// Raises RuntimeError itself because no Failure value maps to cdoNotInitialized; left to store(),
// the same state would be reported as cdoLogonFailed.
void requireLoggedOn(const std::vector<mailstore::StoreInfo> &stores)
{
    if (stores.empty())
        throw RuntimeError(mailstore::cdoNotInitialized,
            mailstore::standardErrorText(mailstore::cdoNotInitialized) + QStringLiteral(": call Logon first"), progId);
}

} // namespace

std::shared_ptr<Folder> Session::Inbox() const
{
    requireLoggedOn(m_stores);
    return GetFolder(mailstore::inboxFolderId);
}

std::shared_ptr<Folder> Session::GetFolder(const QString &folderId, const QString &storeId) const
{
    requireLoggedOn(m_stores);
    return guarded([&] {
        const auto &s = store(storeId);
        return std::make_shared<Folder>(s, mailstore::findFolder(s, folderId));
    });
}

// Checks the id before the tree is read, then searches the whole store even after a first match,
// because a second match must be noticed. The cost grows with the number of folders.
std::shared_ptr<Message> Session::GetMessage(const QString &messageId, const QString &storeId) const
{
    requireLoggedOn(m_stores);
    return guarded([&] {
        const auto &s = store(storeId);
        if (!mailstore::isValidMessageId(messageId))
            throw StoreFailure{Failure::InvalidId, QStringLiteral("\"%1\" is not a message id").arg(messageId)};
        std::vector<std::pair<QString, mailstore::MessageEntry>> found;
        locate(mailstore::storeTree(s), messageId, found);
        if (found.empty())
            throw StoreFailure{
                Failure::NotFound, QStringLiteral("no message with the id %1 in the store %2").arg(messageId, s.name)};
        // Picking one could hand over a message the caller did not mean.
        if (found.size() > 1)
            throw StoreFailure{Failure::Ambiguous,
                QStringLiteral("the id %1 names %2 messages of the store %3")
                    .arg(messageId)
                    .arg(found.size())
                    .arg(s.name)};
        return std::make_shared<Message>(mailstore::MessageFile(s.id, found.front().first, found.front().second));
    });
}

std::shared_ptr<InfoStoreCollection> Session::InfoStores() const
{
    requireLoggedOn(m_stores);
    return std::make_shared<InfoStoreCollection>(m_stores);
}

std::shared_ptr<Session> CreateObject(const QString &name)
{
    // Case does not matter, so "mapi.session" works too. For another name the error carries that
    // name as its source, not progId.
    if (name.compare(progId, Qt::CaseInsensitive) != 0)
        throw RuntimeError(429, QStringLiteral("ActiveX component can't create object"), name);
    return Session::create();
}

} // namespace pw::cdo
