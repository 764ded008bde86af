#include "common/modKnownIDs.h"

#include "common/SequentialInput.h"
#include "common/modTMPStore.h"
#include "platform/files/FileLock.h"
#include "platform/core/RuntimeError.h"
#include "platform/files/SafeRewrite.h"

#include <QFileInfo>

namespace modKnownIDs {

void KnownIDList::vLoadKnownIDs(const QString &strFile)
{
    // Every check starts from the file, never from the previous profile's list.
    m_astrKnownIDs.clear();
    m_abKnownIDSeen.clear();
    m_firstIndex.clear();
    m_loadedBytes.clear();
    if (strFile.isEmpty() || !QFileInfo::exists(strFile))
        return;
    m_loadedBytes = SequentialInput::readFile(strFile);
    const QList<QByteArray> items = SequentialInput::splitItems(m_loadedBytes);
    m_astrKnownIDs.reserve(items.size());
    m_firstIndex.reserve(items.size());
    for (const QByteArray &item : items) {
        const QString id = QString::fromUtf8(item);
        m_astrKnownIDs.append(m_rules.bLowerCase ? id.toLower() : id);
    }
    // From the end, so that an identifier listed twice ends up with its first place.
    for (qsizetype i = m_astrKnownIDs.size() - 1; i >= 0; --i)
        m_firstIndex.insert(m_astrKnownIDs[i], i);
    m_abKnownIDSeen.assign(static_cast<std::size_t>(m_astrKnownIDs.size()), false);
}

bool KnownIDList::vntIsKnownID(const QString &strID)
{
    // In the form the store gave the pop-up, which lists it back.
    const QString stored = modTMPStore::strField(strID);
    const QString id = m_rules.bLowerCase ? stored.toLower() : stored;
    const auto it = m_firstIndex.constFind(id);
    if (it == m_firstIndex.cend())
        return false;
    m_abKnownIDSeen[static_cast<std::size_t>(*it)] = true;
    return true;
}

QStringList KnownIDList::astrAddedSince(const QByteArray &now) const
{
    QStringList added;
    auto take = [&](const QByteArray &item) {
        const QString id = QString::fromUtf8(item);
        added.append(m_rules.bLowerCase ? id.toLower() : id);
    };
    if (now.startsWith(m_loadedBytes)) {
        // The pop-up appends: what follows the bytes loaded is new.
        for (const QByteArray &item : SequentialInput::splitItems(now.sliced(m_loadedBytes.size())))
            take(item);
        return added;
    }
    // Changed otherwise: every item beyond those loaded (as often as loaded) is new.
    QHash<QString, qsizetype> loaded;
    for (const QString &id : m_astrKnownIDs)
        ++loaded[id];
    for (const QByteArray &item : SequentialInput::splitItems(now)) {
        const QString id = QString::fromUtf8(item);
        qsizetype &left = loaded[m_rules.bLowerCase ? id.toLower() : id];
        if (left > 0)
            --left;
        else
            take(item);
    }
    return added;
}

void KnownIDList::vSaveKnownIDs(const QString &strFile) const
{
    if (strFile.isEmpty())
        return;
    if (m_astrKnownIDs.isEmpty() && !m_rules.bSaveWhenNothingLoaded)
        return;
    try {
        // Read again under the lock: the pop-up may have appended since the load.
        pw::LockedFile file = pw::openForRewrite(strFile, pw::lockWaitMs(), pw::kPrivateFileMode);
        const QByteArray now = file.readAll();
        QByteArray content;
        for (qsizetype i = 0; i < m_astrKnownIDs.size(); ++i) {
            if (m_abKnownIDSeen[static_cast<std::size_t>(i)])
                content += strKnownIDLine(m_astrKnownIDs[i]);
        }
        for (const QString &id : astrAddedSince(now))
            content += strKnownIDLine(id);
        // Whole or not at all: a new file renamed over the list.
        pw::replaceByRename(file, content);
        file.close();
    } catch (const pw::RuntimeError &) {
        // Not reported: the list keeps its former content, and the next check saves.
    }
}

QByteArray strKnownIDLine(const QString &strID)
{
    return SequentialInput::quotedLine(strID.toUtf8());
}

bool bAppendKnownIDs(const QString &strFile, const QStringList &astrIDs)
{
    if (strFile.isEmpty())
        return false;
    QByteArray content;
    for (const QString &id : astrIDs)
        content += strKnownIDLine(id);
    try {
        pw::appendUnderLock(strFile, content, pw::lockWaitMs(), pw::kPrivateFileMode);
        return true;
    } catch (const pw::RuntimeError &) {
        return false;
    }
}

} // namespace modKnownIDs
