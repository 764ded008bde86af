/*
 * Builds the folder tree of a store from the flat directory names of a Maildir++ root and finds
 * folders in it by id. storeTree splits each name at its dots and lets childFor find or add the
 * node for each level; findFolder searches the finished tree with findIn. Nothing is cached, so
 * each call reflects the disk at that moment.
 */
#include "platform/mailstore/MailStoreFolders.h"

#include "platform/mailstore/MailStoreMaildir.h"

#include <QDir>
#include <algorithm>

namespace pw::mailstore {

namespace {

// The percent sign must be escaped first, or the one in "%3A" would be escaped again. ".a:b"
// becomes ".a%3Ab" and a directory really named ".a%3Ab" becomes ".a%253Ab", so the two ids stay
// different.
QString idForDirName(QString dirName)
{
    dirName.replace(QLatin1Char('%'), QLatin1String("%25"));
    dirName.replace(QLatin1Char(':'), QLatin1String("%3A"));
    return dirName;
}

// The reference points into parent.children and is lost when another child is added there.
// storeTree goes further down from it and starts again at the top for the next directory.
FolderNode &childFor(FolderNode &parent, const QString &dirName, const QString &component)
{
    for (FolderNode &child : parent.children) {
        if (child.id == idForDirName(dirName))
            return child;
    }
    parent.children.push_back({idForDirName(dirName), decodeMailboxName(component), {}, {}});
    return parent.children.back();
}

const FolderNode *findIn(const FolderNode &node, const QString &id)
{
    if (node.id == id)
        return &node;
    for (const FolderNode &child : node.children) {
        if (const FolderNode *found = findIn(child, id))
            return found;
    }
    return nullptr;
}

} // namespace

QString decodeMailboxName(const QString &encoded)
{
    QString out;
    qsizetype i = 0;
    while (i < encoded.size()) {
        const QChar c = encoded.at(i);
        // Without a closing "-" the "&" is copied as an ordinary character.
        const qsizetype end = c == QLatin1Char('&') ? encoded.indexOf(QLatin1Char('-'), i + 1) : -1;
        if (end < 0) {
            out += c;
            ++i;
            continue;
        }
        if (end == i + 1) {
            out += QLatin1Char('&');
        } else {
            // Modified UTF-7 writes "," where Base64 has "/". "&AOk-" decodes to the bytes 00 E9,
            // high byte first, which is "é".
            QByteArray b64 = encoded.mid(i + 1, end - i - 1).toLatin1();
            b64.replace(',', '/');
            const QByteArray utf16 = QByteArray::fromBase64(b64);
            // Takes whole pairs of bytes, so an odd byte at the end is dropped.
            for (qsizetype k = 0; k + 1 < utf16.size(); k += 2)
                out += QChar(
                    static_cast<char16_t>((static_cast<uchar>(utf16[k]) << 8) | static_cast<uchar>(utf16[k + 1])));
        }
        i = end + 1;
    }
    return out;
}

FolderNode storeTree(const StoreInfo &store)
{
    if (!isMaildir(store.root))
        throw StoreFailure{Failure::StoreMissing, QStringLiteral("the store folder %1 does not exist").arg(store.root)};
    FolderNode top{topFolderId, store.name, {}, {}};
    top.children.push_back({inboxFolderId, QStringLiteral("Inbox"), store.root, {}});

    // Maildir++ folders begin with a dot and count as hidden; without QDir::Hidden they would be
    // missing from the list.
    QStringList dirNames = QDir(store.root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &dirName : std::as_const(dirNames)) {
        if (!dirName.startsWith(QLatin1Char('.')) || dirName.size() < 2)
            continue;
        const QString path = store.root + QLatin1Char('/') + dirName;
        if (!isMaildir(path))
            continue;
        const QStringList parts = dirName.mid(1).split(QLatin1Char('.'));
        FolderNode *node = &top;
        QString prefix;
        // ".Work.Sub" goes through the ids ".Work" and ".Work.Sub". If ".Work" has no node yet it
        // is added without a path, and gets one if its own directory turns up. These ids begin
        // with a dot, so they cannot clash with INBOX or ROOT.
        for (const QString &part : parts) {
            prefix += QLatin1Char('.') + part;
            node = &childFor(*node, prefix, part);
        }
        node->path = path;
    }
    return top;
}

FolderNode findFolder(const StoreInfo &store, const QString &id)
{
    if (id.isEmpty() || id.contains(QLatin1Char(':')))
        throw StoreFailure{Failure::InvalidId, QStringLiteral("\"%1\" is not a folder id").arg(id)};
    // The Inbox is the store's root itself, so it is answered without reading the other folders.
    if (id == inboxFolderId) {
        if (!isMaildir(store.root))
            throw StoreFailure{
                Failure::StoreMissing, QStringLiteral("the store folder %1 does not exist").arg(store.root)};
        return {inboxFolderId, QStringLiteral("Inbox"), store.root, {}};
    }
    const FolderNode top = storeTree(store);
    // Returned as a copy with its sub-folders, because the found pointer leads into the local
    // tree.
    if (const FolderNode *found = findIn(top, id))
        return *found;
    throw StoreFailure{
        Failure::NotFound, QStringLiteral("no folder with the id %1 in the store %2").arg(id, store.name)};
}

} // namespace pw::mailstore
