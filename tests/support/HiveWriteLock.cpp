#include "support/HiveWriteLock.h"

#include "platform/registry/Registry.h"

#include <QFile>
#include <sqlite3.h>

namespace testing_support {

HiveWriteLock::HiveWriteLock(const QString &registryFolder)
{
    const QByteArray file = QFile::encodeName(registryFolder + QStringLiteral("/HKEY_CURRENT_USER.db"));
    if (sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
        m_held = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
}

HiveWriteLock::~HiveWriteLock()
{
    sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(m_db);
}

RegistryBusyTimeout::RegistryBusyTimeout(std::chrono::milliseconds wait)
{
    pw::reg::setBusyTimeout(wait);
}

RegistryBusyTimeout::~RegistryBusyTimeout()
{
    pw::reg::setBusyTimeout(pw::reg::kBusyTimeout);
}

} // namespace testing_support
