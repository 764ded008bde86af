/*
 * Keeps a write transaction open on the current user's hive, an SQLite file, so that a test can
 * see what registry writes do meanwhile. The lock is held either by this process or by the
 * registry_stress program, which gets its orders on standard input and answers in lines. A
 * separate guard changes the registry's busy wait for its own lifetime. Check held() before
 * relying on either lock, as the constructors do not throw when it cannot be had.
 */
#include "support/HiveWriteLock.h"

#include "common/modRegistryAccess.h"
#include "platform/registry/Registry.h"
#include "support/TestSupport.h"

#include <QFile>
#include <sqlite3.h>

namespace testing_support {

HiveWriteLock::HiveWriteLock(const QString &registryFolder)
{
    const QByteArray file = QFile::encodeName(registryFolder + QStringLiteral("/HKEY_CURRENT_USER.db"));
    // IMMEDIATE takes the write lock at once; a plain BEGIN would put it off until the first
    // write. Without the create flag a missing hive fails to open and held() stays false.
    if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

HiveWriteLock::~HiveWriteLock()
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    // SQLite usually hands out a connection even when opening fails, so it is closed whether or
    // not the lock was held.
    sqlite3_close(m_db);
}

HiveHeldByAnotherProcess::HiveHeldByAnotherProcess()
{
    // The holder's value goes into a key of its own, which must exist.
    modRegistryAccess::vRegCreateKey(modRegistryAccess::HKEY_CURRENT_USER, QStringLiteral("Software\\Stress"));
    hold("Holder", "held");
}

HiveHeldByAnotherProcess::HiveHeldByAnotherProcess(const char *name, const char *data)
{
    hold(name, data);
}

void HiveHeldByAnotherProcess::hold(const char *name, const char *data)
{
    m_process.start(programPath(QStringLiteral("registry_stress")), {"hold", name, data});
    // Waits for the program's own word that it holds the lock, so a test does not start writing
    // too early.
    m_held = nextLine(m_process, 10000) == "held";
}

HiveHeldByAnotherProcess::~HiveHeldByAnotherProcess()
{
    // A holder that does not end within the wait is killed, which also ends its transaction.
    if (!release()) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool HiveHeldByAnotherProcess::release()
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    release("rollback");
    return m_process.waitForFinished(10000);
}

void HiveHeldByAnotherProcess::release(const char *how)
{
    // The holder reads one line only.
    if (m_told)
        return;
    // The first order stands: after end("commit") the destructor's "rollback" is not sent.
    m_told = true;
    m_process.write(QByteArray(how) + '\n');
    m_process.waitForBytesWritten(5000);
    m_process.closeWriteChannel();
}

QByteArray HiveHeldByAnotherProcess::status()
{
    return nextLine(m_process, 10000);
}

QByteArray HiveHeldByAnotherProcess::end(const char *how)
{
    release(how);
    return status();
}

RegistryBusyTimeout::RegistryBusyTimeout(std::chrono::milliseconds wait)
{
    pw::reg::setBusyTimeout(wait);
}

// Goes back to the fixed default, not to the wait set before, so an inner object also ends the
// effect of an outer one.
RegistryBusyTimeout::~RegistryBusyTimeout()
{
    pw::reg::setBusyTimeout(pw::reg::kBusyTimeout);
}

} // namespace testing_support
