// The change counter of a hive: a 64-bit generation in a small file beside the hive's
// database ("<hive>-gen"), mapped into every process that uses the hive. Every write of
// the registry layer raises it after its commit, so a process may keep the values it
// has read for as long as the generation it read them at stays. Reading it is a load
// from memory, no system call.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace pw::reg {

class ChangeCounter {
public:
    // Maps the counter of the hive file hiveNative; with mayCreate a missing counter is
    // made first (whole, never seen short by another process).
    ChangeCounter(const QByteArray &hiveNative, bool mayCreate);
    ~ChangeCounter();
    ChangeCounter(const ChangeCounter &) = delete;
    ChangeCounter &operator=(const ChangeCounter &) = delete;

    // Whether reads may be kept against it: mapped, full size, a regular file of this
    // user's that its owner may write. Otherwise every read goes to the database.
    bool trusted() const;

    // The generation now; none when the counter is not trusted (or was cut short under
    // this very load).
    std::optional<std::uint64_t> generation() const;

    // After a committed write: raises the counter that the name holds now (mapping it
    // again when the file was replaced, made when it is missing). Untrusted counters
    // are raised too where they can be written, for processes that read them.
    void raise();

    // Checks that the name still holds the mapped file, whole; maps it again otherwise
    // (and says so). One stat when nothing changed.
    bool recheck();

    QByteArray fileName() const { return m_name; }

private:
    void map();
    void unmap();
    bool inPlace() const;
    bool lost() const;

    QByteArray m_hiveName;
    QByteArray m_name;
    bool m_mayCreate;
    void *m_map = nullptr;
    int m_slot = -1; // its page among those a SIGBUS may take away
    bool m_trusted = false;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
};

} // namespace pw::reg
