// Another program's long write on a hive, and a shorter busy wait for tests that meet one.
#pragma once

#include <QString>
#include <chrono>

struct sqlite3;

namespace testing_support {

// Holds the write lock of the current user's hive in the registry folder, as a writer
// stuck in a long transaction would: every registry write of ours fails once its busy
// wait is over.
class HiveWriteLock {
public:
    explicit HiveWriteLock(const QString &registryFolder);
    ~HiveWriteLock();
    HiveWriteLock(const HiveWriteLock &) = delete;
    HiveWriteLock &operator=(const HiveWriteLock &) = delete;

    bool held() const { return m_held; }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};

// The registry's busy wait for the object's life; the usual wait afterwards.
class RegistryBusyTimeout {
public:
    explicit RegistryBusyTimeout(std::chrono::milliseconds wait);
    ~RegistryBusyTimeout();
    RegistryBusyTimeout(const RegistryBusyTimeout &) = delete;
    RegistryBusyTimeout &operator=(const RegistryBusyTimeout &) = delete;
};

} // namespace testing_support
