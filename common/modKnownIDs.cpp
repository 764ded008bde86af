#include "common/modKnownIDs.h"

#include "common/SequentialInput.h"
#include "common/modTMPStore.h"
#include "platform/FileLock.h"
#include "platform/RuntimeError.h"

#include <QFileInfo>

namespace modKnownIDs {

void KnownIDList::vLoadKnownIDs(const QString &strFile)
{
    // Every check starts from the file, never from the previous profile's list.
    m_astrKnownIDs.clear();
    m_abKnownIDSeen.clear();
    m_firstIndex.clear();
    if (strFile.isEmpty() || !QFileInfo::exists(strFile))
        return;
    const QList<QByteArray> items = SequentialInput::readItems(strFile);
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

void KnownIDList::vSaveKnownIDs(const QString &strFile) const
{
    if (strFile.isEmpty())
        return;
    if (m_astrKnownIDs.isEmpty() && !m_rules.bSaveWhenNothingLoaded)
        return;
    try {
        pw::LockedFile file(strFile, pw::LockedFile::Mode::Truncate, pw::lockWaitMs(), pw::kPrivateFileMode);
        for (qsizetype i = 0; i < m_astrKnownIDs.size(); ++i) {
            if (m_abKnownIDSeen[static_cast<std::size_t>(i)])
                file.write(strKnownIDLine(m_astrKnownIDs[i]));
        }
        file.close();
    } catch (const pw::RuntimeError &) {
        // Not reported: the list is rebuilt by the next check.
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
