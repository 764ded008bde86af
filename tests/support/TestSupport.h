// Shared pieces of the tests: a throwaway registry folder, temporary folders, and
// running the project's own programs, readable Qt values in failure messages.
#pragma once

#include "support/QtPrinting.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

// Skips a test for a trait of this machine that no script of the project can give (not
// root, no IPv6 loopback, no tun devices). scripts/test.sh lists such skips by the mark
// at the start of the reason and fails on every other skip, which stands for something
// scripts/install-deps.sh installs. Use: PW_SKIP_FOR_MACHINE() << "no IPv6 loopback";
#define PW_SKIP_FOR_MACHINE() GTEST_SKIP() << "machine trait: "

namespace testing_support {

// Points POSTWARDEN_REGISTRY at a fresh folder for the object's life.
class TempRegistry {
public:
    TempRegistry();
    ~TempRegistry();
    TempRegistry(const TempRegistry &) = delete;
    TempRegistry &operator=(const TempRegistry &) = delete;

    QString folder() const { return m_dir.path() + QStringLiteral("/registry"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious;
};

// The full name of one of the project's programs in the build.
QString programPath(const QString &name);

// A registry folder "registry" in base that every user may write into (mode 0777, base
// 0755), as a second user meets it; empty when it cannot be made.
QString registryFolderOthersMayWrite(const QString &base);

struct RunResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program with arguments (no shell), waits at most timeoutMs.
RunResult runProgram(const QString &program, const QStringList &arguments, int timeoutMs = 30000);

// The programs' wait for another writer's file lock, for the object's life.
class LockWaitFor {
public:
    explicit LockWaitFor(int waitMs);
    ~LockWaitFor();
    LockWaitFor(const LockWaitFor &) = delete;
    LockWaitFor &operator=(const LockWaitFor &) = delete;

private:
    int m_previous;
};

// Writes bytes to a file, creating its folder.
void writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);

// Asks done() about every 20 ms: true once it says yes, false when boundMs passed first.
bool waitFor(const std::function<bool()> &done, int boundMs);

// The program's next line of output without its line end; "" when none came within
// boundMs or the program ended first.
QByteArray nextLine(QProcess &program, int boundMs = 30000);

// Asks done() about every 50 ms while the program runs: true once it says yes, false
// when the program ended first or boundMs passed.
bool pollWhileRunning(QProcess &program, const std::function<bool()> &done, int boundMs = 20000);

// Sends the signal to the program; false when it is not running. A program that has
// ended has process id 0, and kill(0, ...) would reach the whole process group: the
// test runner and every other test's programs and X servers.
bool signalProgram(const QProcess &program, int signalNumber);

// Whether the program is stopped (SIGSTOP) now.
bool isStopped(const QProcess &program);
// True once the program has stopped itself (SIGSTOP), false when it ended or boundMs
// passed first.
bool waitUntilStopped(const QProcess &program, int boundMs = 20000);

// True once the program has a handler for the signal (it will not die of it but answer
// it), false when boundMs passed first.
bool waitUntilCatching(const QProcess &program, int signalNumber, int boundMs = 20000);

// The program, once started, may write no file beyond maxBytes (RLIMIT_FSIZE).
void limitFileSize(QProcess &program, qint64 maxBytes);

// Adds one option ("name=value") to the AddressSanitizer options the environment passes
// on; harmless where the program is not built with the sanitizer.
void addSanitizerOption(QProcessEnvironment &env, const QString &option);

// The environment for a program the test kills at a moment of its own choosing, which may
// fall while the program ends: there the leak check's tracer finds the program gone and
// reports that, not a leak. Such a program is not checked for leaks.
QProcessEnvironment killedAtAnyMoment(QProcessEnvironment env = QProcessEnvironment::systemEnvironment());

// True once some program holds a write lock on the file (a try for it fails), false
// when boundMs passed first.
bool waitUntilLocked(const QString &path, int boundMs = 20000);

// Reads the notifier's log from a program that runs it (its standard output) until the
// log names the pid of profile n's pop-up; adds what it read to log. Gives that pid, or
// 0 when the program ended or timeoutMs passed first.
qint64 waitForPopupStart(QProcess &program, int profile, QByteArray &log, int timeoutMs);

} // namespace testing_support
