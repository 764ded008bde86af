// Rewrites that a crash, a kill or a full disk never leave half done, and the reads
// that go with them. At any instant a reader finds the former or the new content whole.
//
// A file that other programs lock in place (the shared black list, held by editors on
// other workstations, perhaps over NFS or SMB) is rewritten in place, so that every lock
// keeps meaning the one file: before the rewrite its lock holder puts a journal of the
// former content next to it (written under a temporary name, synced, renamed to
// "<file>-journal"; it holds the file's inode, the former and the new length and
// checksum); after the rewrite is synced the journal goes. A reader never writes: it
// reads the file, then the journal, and takes the former content from a journal that
// belongs to the file unless the file is whole; with no journal it reads again until
// two reads agree. The next holder of the lock puts a torn file back from the journal.
//
// A private file that nobody else locks for long (a known-ID list) is replaced by a
// synced new file renamed over it; whoever locks such a file makes sure, once the lock
// is held, that it holds the file now at the name (FileLock does).
#pragma once

#include "platform/files/FileLock.h"
#include "platform/files/NamedFile.h"

#include <QByteArray>
#include <QString>
#include <limits>

namespace pw {

// The name of the journal of the file at path (next to the file a link points to).
QString journalPath(const QString &path);

// The whole content of a file rewritten in place, as a reader without the lock may take
// it. Raises as readNamedFile does.
QByteArray readSettled(const QString &path, FileOwner owner, qint64 maxBytes = std::numeric_limits<qint64>::max());

// For the lock holder, right after taking the lock: a file that a rewrite left torn gets
// its former content back from the journal; journals of this file (also unfinished
// ones) are removed. Raises when the file cannot be restored; the journal then stays.
void recoverFromJournal(LockedFile &file);

// Replaces the content in place under the lock held, as above: journal, rewrite (only
// the new end when the new content continues the former), sync, journal removed. When
// the rewrite fails the former content is put back and the failure raised (a full disk
// or a file-size limit: 61, "Disk full").
void rewriteInPlace(LockedFile &file, const QByteArray &bytes);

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
