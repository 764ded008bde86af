// Another program's long write on a hive, and a shorter busy wait for tests that meet one.
#pragma once

#include <QProcess>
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

// The same held by another process (tests/registry_stress.cpp "hold"), as a user meets it:
// a transaction of its own open on the current user's hive until release(). The tests
// that use it depend on registry_stress.
class HiveHeldByAnotherProcess {
public:
    // Its transaction sets Holder to "held" in Software\Stress, made here first.
    HiveHeldByAnotherProcess();
    // Its transaction sets name to data in Software\Stress, which must exist.
    HiveHeldByAnotherProcess(const char *name, const char *data);
    ~HiveHeldByAnotherProcess();
    HiveHeldByAnotherProcess(const HiveHeldByAnotherProcess &) = delete;
    HiveHeldByAnotherProcess &operator=(const HiveHeldByAnotherProcess &) = delete;

    bool held() const { return m_held; }
    // Its transaction is rolled back and the process ends; true once it has.
    bool release();
    // Tells it how to end its transaction ("commit", or anything else for a refusal),
    // without waiting for it.
    void release(const char *how);
    // The status its transaction ended with.
    QByteArray status();
    QByteArray end(const char *how);

private:
    void hold(const char *name, const char *data);

    QProcess m_process;
    bool m_held = false;
    bool m_told = false;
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
