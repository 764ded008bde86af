// The editor's one handle on the shared list file: closed, held under the edit lock (a
// whole-file write lock taken without waiting, so only one editor changes the list), or
// read-only when the lock cannot be had. Other programs may read the file at any time.
#pragma once

#include "platform/files/FileLock.h"
#include "platform/files/SafeRewrite.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace shunbook {

class SharedListFile {
public:
    enum class State { Closed, EditLock, ReadOnly };

    State state() const { return m_state; }
    // The name of the file held, "" while closed.
    const QString &name() const { return m_name; }
    bool holdsLockOn(const QString &strFile) const { return m_state == State::EditLock && m_name == strFile; }

    void close();
    // Opens the file for appending (creating it empty when missing) under the lock,
    // without waiting, and puts back a rewrite a crash cut off. False when another
    // program holds it, or it cannot be opened for writing or restored, or a damaged
    // journal waits for the user; nothing is open then.
    bool bTakeEditLock(const QString &strFile);
    // What the last lock taken found beside the file and did not use.
    const pw::JournalReport &journalReport() const { return m_journal; }
    // Read-only when a file of that name exists; false (and closed) otherwise.
    bool bOpenReadOnly(const QString &strFile);
    // Replaces the content through the lock held, crash-safe where a journal can be
    // made (false when none could); raises on failure, the former content kept.
    bool replaceContent(const QByteArray &bytes);

    // Where the file held under the lock is now: still at its name, replaced there by
    // another file (a save by rename, a sync tool), or its name gone. A file not held
    // under the lock, or a name that cannot be looked at, counts as held.
    enum class Place { Held, Replaced, Gone };
    Place placeAtName() const;

    // The whole file, or nothing when it cannot be read; never a rewrite's half. A
    // journal not used is told in report.
    static std::optional<QByteArray> readAll(const QString &strFile, pw::JournalReport *report = nullptr);
    // Larger than the readers' bound: such a file is not read at all.
    static bool bTooLarge(const QString &strFile);
    // A file of that name exists but may not be read.
    static bool bExistsUnreadable(const QString &strFile);

private:
    bool bRecoverUnderLock();

    State m_state = State::Closed;
    QString m_name;
    std::optional<pw::LockedFile> m_lock;
    pw::JournalReport m_journal;
};

} // namespace shunbook
