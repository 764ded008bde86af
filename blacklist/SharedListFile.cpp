/*
 * Moves one handle between closed, locked for editing and read-only, and answers questions about a
 * file by name without touching that handle. Taking the lock first settles any interrupted
 * rewrite, and only then do state and name change. Writing goes through the held lock alone, while
 * placeAtName() tells whether the locked file is still the one its name leads to.
 */
#include "blacklist/SharedListFile.h"

#include "platform/core/RuntimeError.h"
#include "platform/files/NamedFile.h"
#include "platform/files/SafeRewrite.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace shunbook {

void SharedListFile::close()
{
    m_lock.reset();
    m_state = State::Closed;
    m_name.clear();
}

bool SharedListFile::bTakeEditLock(const QString &strFile)
{
    // The former file is let go first, so a failed attempt leaves nothing open.
    close();
    m_journal = {};
    try {
        m_lock.emplace(strFile, pw::LockedFile::Mode::Append, 0, pw::kSharedFileMode);
    } catch (const pw::RuntimeError &) {
        return false;
    }
    if (!bRecoverUnderLock())
        return false;
    m_state = State::EditLock;
    m_name = strFile;
    return true;
}

bool SharedListFile::bRecoverUnderLock()
{
    // A rewrite cut off by a crash is undone before anything reads or writes the file.
    m_journal = {};
    try {
        m_journal = pw::recoverFromJournal(*m_lock);
    } catch (const pw::RuntimeError &) {
        m_lock.reset();
        return false;
    }
    // Beside a damaged journal the file may be torn: the user decides first.
    if (m_journal.finding == pw::JournalReport::Finding::Damaged) {
        // Only the lock is dropped; m_journal keeps the finding, so the caller can still read
        // journalReport() after the false.
        m_lock.reset();
        return false;
    }
    return true;
}

bool SharedListFile::bOpenReadOnly(const QString &strFile)
{
    close();
    if (!QFileInfo(strFile).isFile())
        return false;
    m_state = State::ReadOnly;
    m_name = strFile;
    return true;
}

bool SharedListFile::replaceContent(const QByteArray &bytes)
{
    // Raised rather than returned, because false already means written without a journal.
    if (m_state != State::EditLock || !m_lock)
        throw pw::RuntimeError::badFileNameOrNumber();
    return m_lock->replaceContent(bytes);
}

std::optional<QByteArray> SharedListFile::readAll(const QString &strFile, pw::JournalReport *report)
{
    try {
        return pw::readSettled(strFile, pw::FileOwner::Anyone, pw::kMaxNamedFileBytes, report);
    } catch (const pw::RuntimeError &) {
        return std::nullopt;
    }
}

bool SharedListFile::bExistsUnreadable(const QString &strFile)
{
    const QFileInfo info(strFile);
    if (!info.exists())
        return false;
    // A folder or other non-file of that name counts as unreadable; a missing name does not.
    if (!info.isFile())
        return true;
    QFile file(strFile);
    return !file.open(QIODevice::ReadOnly);
}

SharedListFile::Place SharedListFile::placeAtName() const
{
    if (m_state != State::EditLock || !m_lock)
        return Place::Held;
    try {
        if (m_lock->isFileAt(m_name))
            return Place::Held;
    } catch (const pw::RuntimeError &) {
        // In doubt the file counts as held, so a failed look is not taken for a replacement.
        return Place::Held;
    }
    struct stat named { };
    // Only ENOENT proves the name gone; another error, such as a folder that may not be searched,
    // counts as held.
    if (::stat(QFile::encodeName(m_name).constData(), &named) != 0)
        return errno == ENOENT ? Place::Gone : Place::Held;
    return Place::Replaced;
}

bool SharedListFile::bTooLarge(const QString &strFile)
{
    return QFileInfo(strFile).size() > pw::kMaxNamedFileBytes;
}

} // namespace shunbook
