// The CDO-like object model of the mail store: a session created by the name
// "MAPI.Session" that logs on to a mail profile, its information stores, folders,
// messages, attachments and their fields. Objects are shared and stay usable while a
// caller holds them; "Nothing" is an empty pointer. Every failure raises
// pw::RuntimeError with a CDO number (see MailStoreErrors.h) and the source "MAPI.Session".
#pragma once

#include "platform/core/RuntimeError.h"
#include "platform/mailstore/MailStoreFolders.h"
#include "platform/mailstore/MailStoreMessage.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

namespace pw::cdo {

inline const QString progId = QStringLiteral("MAPI.Session");

inline constexpr int CdoFolder = 2; // Folder::Class
inline constexpr int CdoLow = 0;
inline constexpr int CdoNormal = 1;
inline constexpr int CdoHigh = 2;
inline constexpr int CdoFileData = 1; // Attachment::Type
inline constexpr int CdoEmbeddedMessage = 4;
inline constexpr int vbString = 8; // Field::Type of a text
inline constexpr long CdoPR_ATTACH_LONG_FILENAME = 0x3707001E;
inline constexpr long CdoPR_ATTACH_MIME_TAG = 0x370E001E;

class Folder;
class Message;

class Field {
public:
    Field(int type, long id, QVariant value) : m_type(type), m_id(id), m_value(std::move(value)) { }
    int Type() const { return m_type; }
    long ID() const { return m_id; }
    QVariant Value() const { return m_value; }

private:
    int m_type;
    long m_id;
    QVariant m_value;
};

class FieldCollection {
public:
    explicit FieldCollection(std::vector<std::shared_ptr<Field>> fields) : m_fields(std::move(fields)) { }
    long Count() const { return static_cast<long>(m_fields.size()); }
    // index from 1
    std::shared_ptr<Field> Item(long index) const;

private:
    std::vector<std::shared_ptr<Field>> m_fields;
};

class Attachment {
public:
    explicit Attachment(const mailstore::AttachmentData &data);
    int Type() const { return m_type; }
    std::shared_ptr<FieldCollection> Fields() const { return m_fields; }

private:
    int m_type;
    std::shared_ptr<FieldCollection> m_fields;
};

class AttachmentCollection {
public:
    explicit AttachmentCollection(std::vector<std::shared_ptr<Attachment>> items) : m_items(std::move(items)) { }
    long Count() const { return static_cast<long>(m_items.size()); }
    std::shared_ptr<Attachment> Item(long index) const;

private:
    std::vector<std::shared_ptr<Attachment>> m_items;
};

class AddressEntry {
public:
    AddressEntry(QString address, QString name) : m_address(std::move(address)), m_name(std::move(name)) { }
    QString Address() const { return m_address; }
    QString Name() const { return m_name; }

private:
    QString m_address;
    QString m_name;
};

class Message {
public:
    explicit Message(mailstore::MessageFile file) : m_file(std::move(file)) { }

    QString ID() const { return m_file.id(); }
    QString StoreID() const { return m_file.storeId(); }
    // Not CDO's: the file the message is read from, so that a caller can later delete
    // exactly that file and no other of the same ID.
    const mailstore::MessageEntry &File() const { return m_file.entry(); }
    bool Unread();
    int Importance();
    QString Subject();
    // The plain text: the first text/plain part, decoded, lines ended by CR LF.
    QString Text();
    QDateTime TimeReceived();
    // The Date header; the delivery time when there is none.
    QDateTime TimeSent();
    long Size();
    std::shared_ptr<AddressEntry> Sender();
    std::shared_ptr<AttachmentCollection> Attachments();
    // Removes the message file at once; afterwards only ID and StoreID can be read.
    void Delete();

private:
    mailstore::MessageFile m_file;
};

class MessageCollection {
public:
    MessageCollection(QString storeId, QString folder, std::vector<mailstore::MessageEntry> entries);
    long Count() const { return static_cast<long>(m_entries.size()); }
    std::shared_ptr<Message> GetFirst();
    // Nothing after the last message. Deleting the current message does not disturb it;
    // messages that another program removed meanwhile are passed over.
    std::shared_ptr<Message> GetNext();

private:
    std::shared_ptr<Message> at(std::size_t index);

    QString m_storeId;
    QString m_folder;
    std::vector<mailstore::MessageEntry> m_entries;
    std::size_t m_next = 0;
};

class FolderCollection {
public:
    explicit FolderCollection(std::vector<std::shared_ptr<Folder>> folders) : m_folders(std::move(folders)) { }
    long Count() const { return static_cast<long>(m_folders.size()); }
    std::shared_ptr<Folder> GetFirst();
    std::shared_ptr<Folder> GetNext();

private:
    std::vector<std::shared_ptr<Folder>> m_folders;
    std::size_t m_next = 0;
};

class Folder {
public:
    Folder(mailstore::StoreInfo store, mailstore::FolderNode node) : m_store(std::move(store)), m_node(std::move(node))
    {
    }
    QString ID() const { return m_node.id; }
    QString Name() const { return m_node.name; }
    int Class() const { return CdoFolder; }
    // The folder's messages as they are now, oldest delivery first.
    std::shared_ptr<MessageCollection> Messages() const;
    std::shared_ptr<FolderCollection> Folders() const;

private:
    mailstore::StoreInfo m_store;
    mailstore::FolderNode m_node;
};

class InfoStore {
public:
    explicit InfoStore(mailstore::StoreInfo store) : m_store(std::move(store)) { }
    QString Name() const { return m_store.name; }
    QString ID() const { return m_store.id; }
    // The top of the store: the Inbox and the folders beside it.
    std::shared_ptr<Folder> RootFolder() const;

private:
    mailstore::StoreInfo m_store;
};

class InfoStoreCollection {
public:
    explicit InfoStoreCollection(std::vector<mailstore::StoreInfo> stores) : m_stores(std::move(stores)) { }
    long Count() const { return static_cast<long>(m_stores.size()); }
    std::shared_ptr<InfoStore> Item(long index) const;

private:
    std::vector<mailstore::StoreInfo> m_stores;
};

class Session {
public:
    static std::shared_ptr<Session> create() { return std::make_shared<Session>(); }

    // Logs on to the mail profile. There is never a dialog and no password is
    // checked: a profile is its user's own folders.
    void Logon(const QString &profileName = {}, const QString &password = {}, bool showDialog = true,
        bool newSession = true, long parentWindow = 0, bool noMail = false);
    void Logoff();
    // The Inbox of the profile's first store.
    std::shared_ptr<Folder> Inbox() const;
    // An empty store id means the first store.
    std::shared_ptr<Folder> GetFolder(const QString &folderId, const QString &storeId = {}) const;
    // The message with this id in any folder of the store; raises an error when no file
    // or more than one has it.
    std::shared_ptr<Message> GetMessage(const QString &messageId, const QString &storeId = {}) const;
    std::shared_ptr<InfoStoreCollection> InfoStores() const;

private:
    const mailstore::StoreInfo &store(const QString &storeId) const;

    std::vector<mailstore::StoreInfo> m_stores; // empty while not logged on
};

// Creates an object by its programmatic name; only "MAPI.Session" is known (error 429
// for any other).
std::shared_ptr<Session> CreateObject(const QString &name);

} // namespace pw::cdo
