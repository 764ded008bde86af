// Rewrites that a crash, a kill or a full disk never leave half done, and the reads
// that go with them. At any instant a reader finds the former or the new content whole.
//
// A file that other programs lock in place (the shared black list, held by editors on
// other workstations, perhaps over NFS or SMB) is rewritten in place, so that every lock
// keeps meaning the one file: before the rewrite its lock holder puts a journal next to
// it (written under a temporary name, synced, renamed to "<file>-journal"; it holds the
// file's inode, the former content and the part of the new one that differs); the new
// content is then written over the former from the first byte that differs, the file
// cut to its length and synced, and the journal goes. So a rewrite cut off leaves the
// new content's first bytes over the former's rest, and nothing else: a file that holds
// anything else was changed since (by hand, a copy, a new file of that name), and the
// journal does not count for it.
//
// A journal counts only when its owner is the file's owner, the user or root, and
// nobody else may write it: anyone who may create files in a shared folder could
// otherwise plant one. A reader never writes: it reads the file, then the journal, and
// takes the former content from a journal that counts for the file unless the file is
// whole; otherwise it reads again until two reads agree. The next holder of the lock
// puts a torn file back from the journal, and sets aside (renames, never deletes) a
// journal that does not count for the file.
//
// A file whose folder the writer may not create files in gets no journal: it is written
// in place all the same (only its new end when the new content continues the former),
// synced, and the caller is told that this write was not crash-safe.
//
// A private file that nobody else locks for long (a known-ID list) is replaced by a
// synced new file renamed over it; whoever locks such a file makes sure, once the lock
// is held, that it holds the file now at the name (FileLock does).
#pragma once

#include "platform/files/FileLock.h"
#include "platform/files/NamedFile.h"

#include <QByteArray>
#include <QString>

namespace pw {

// The name of the journal of the file at path (next to the file a link points to).
QString journalPath(const QString &path);

// A journal holds the former content and the new one's differing part: at most two
// files of the readers' bound, and its header. Larger ones are not read.
inline constexpr qint64 kMaxJournalBytes = 2 * kMaxNamedFileBytes + 64 * 1024;

// What was found beside a file that its reader or lock holder did not use, for the
// program to say.
struct JournalReport {
    enum class Finding {
        None,
        Foreign, // owned by another user, or others may write it: ignored, left alone
        TooLarge, // beyond kMaxJournalBytes: ignored (set aside by the lock holder)
        SetAside, // the file was changed since that rewrite: the file counts as it is
        Damaged, // no readable journal beside a file that may be torn: set aside, and
                 // the file is not to be written until the user removes it
    };
    Finding finding = Finding::None;
    QString journal; // the journal's name
    QString aside; // where it was set aside ("" when it was left or could not be moved)
};

// The whole content of a file rewritten in place, as a reader without the lock may take
// it. Raises as readNamedFile does. A journal that was not used because it is foreign
// or too large is told in report.
QByteArray readSettled(
    const QString &path, FileOwner owner, qint64 maxBytes = kMaxNamedFileBytes, JournalReport *report = nullptr);

// For the lock holder, right after taking the lock: a file that a rewrite left torn gets
// its former content back from the journal, which is then removed (with unfinished
// ones). A journal that does not count for the file is set aside or left, and told.
// When the report is Damaged the file must not be written. Raises when the file cannot
// be restored; the journal then stays.
JournalReport recoverFromJournal(LockedFile &file);

// How a rewrite went: with a journal, or without one (no journal could be made in the
// folder, or another user's journal holds its name), so that an end during it would
// have left the file torn.
enum class RewriteSafety { CrashSafe, NotCrashSafe };

// Replaces the content in place under the lock held, as above: journal, rewrite (only
// the new end when the new content continues the former), sync, journal removed. When
// the rewrite fails the former content is put back and the failure raised (a full disk
// or a file-size limit: 61, "Disk full").
RewriteSafety rewriteInPlace(LockedFile &file, const QByteArray &bytes);

// Replaces the file at the name of the locked file by a new file with these bytes, made
// under a temporary name in the same folder, synced and renamed over it. The lock stays
// on the former file, which nobody reaches by the name any more. On failure the file is
// left as it was and the failure raised.
void replaceByRename(LockedFile &file, const QByteArray &bytes);

// A program that writes files gets EFBIG from a write beyond its file-size limit instead
// of being ended by SIGXFSZ. Call first thing in main().
void ignoreFileSizeSignal();

// Test hook: when the environment variable PW_FAULT_AT is "<step>" or "<step>:STOP",
// the program kills itself (SIGKILL) or stops (SIGSTOP) when it reaches that step of a
// rewrite: journal-temp, journal, rewrite-half, rewritten, replace-temp; or of a checker
// run: checker-message (before each message of a mail-store check), checker-report
// (before a profile's result is written).
void faultPoint(const char *step);

} // namespace pw
