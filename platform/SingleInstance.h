// One instance per user: the first instance of a program holds a lock on a file of
// the user's for its whole life; a later instance finds the lock taken. The kernel
// drops the lock when the holder ends, also after a crash, so no lock goes stale.
#pragma once

#include <QString>

namespace pw {

class SingleInstance {
public:
    // Takes the program's lock when it is free.
    explicit SingleInstance(const QString &programName);
    ~SingleInstance();
    SingleInstance(const SingleInstance &) = delete;
    SingleInstance &operator=(const SingleInstance &) = delete;

    // True when another instance held the lock at construction.
    bool isAnotherInstanceRunning() const { return m_another; }
    // True when this object holds the lock.
    bool holdsLock() const { return m_fd >= 0; }
    // Why no lock could be taken or tested (empty when it could): the lock folder or
    // file is unusable. The program then runs as if it were the only instance.
    const QString &error() const { return m_error; }

    // The lock file of a program: in $XDG_RUNTIME_DIR, else in a 0700 folder
    // "postwarden-<uid>" of the temporary folder.
    static QString lockFilePath(const QString &programName, QString *error = nullptr);

private:
    int m_fd = -1;
    bool m_another = false;
    QString m_error;
};

// Whether another instance of this program runs. The first call takes the lock and
// holds it until the program ends; later calls give the same answer.
bool isAnotherInstanceRunning(const QString &programName);

} // namespace pw
