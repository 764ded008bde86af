#include "platform/RegistryCounter.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pw::reg {

namespace {

constexpr off_t kCounterSize = sizeof(std::uint64_t);

std::atomic_ref<std::uint64_t> counterAt(void *map)
{
    return std::atomic_ref<std::uint64_t>(*static_cast<std::uint64_t *>(map));
}

// Writes a whole counter under a name of its own and links it into place, so no
// process ever finds it short. Another process's counter made meanwhile stays.
void create(const QByteArray &name)
{
    static std::atomic<unsigned> serial{0};
    const QByteArray temporary = name + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(serial++);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const std::uint64_t start = 0;
    const bool written = ::write(fd, &start, sizeof start) == kCounterSize;
    ::close(fd);
    if (written)
        ::link(temporary.constData(), name.constData());
    ::unlink(temporary.constData());
}

} // namespace

ChangeCounter::ChangeCounter(const QByteArray &hiveNative, bool mayCreate)
    : m_name(hiveNative + "-gen"), m_mayCreate(mayCreate)
{
    map();
}

ChangeCounter::~ChangeCounter()
{
    unmap();
}

std::uint64_t ChangeCounter::generation() const
{
    return m_map ? counterAt(m_map).load(std::memory_order_acquire) : 0;
}

void ChangeCounter::raise()
{
    if (!m_map || !inPlace())
        map();
    if (m_map)
        counterAt(m_map).fetch_add(1, std::memory_order_seq_cst);
}

bool ChangeCounter::recheck()
{
    if (m_map && inPlace())
        return false;
    map();
    return true;
}

bool ChangeCounter::inPlace() const
{
    struct stat st { };
    if (::stat(m_name.constData(), &st) != 0)
        return false;
    return st.st_dev == m_dev && st.st_ino == m_ino && st.st_size >= kCounterSize;
}

void ChangeCounter::map()
{
    unmap();
    int fd = ::open(m_name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && m_mayCreate) {
        create(m_name);
        fd = ::open(m_name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0)
        return; // missing or not writable: plain reads
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < kCounterSize) {
        ::close(fd); // cut short: nobody can raise it
        return;
    }
    void *p = ::mmap(nullptr, kCounterSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (p == MAP_FAILED)
        return;
    m_map = p;
    m_dev = st.st_dev;
    m_ino = st.st_ino;
    // A counter another user owns, or one its owner may not write, may not be raised
    // by every writer of the hive.
    m_trusted = st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) != 0;
}

void ChangeCounter::unmap()
{
    if (m_map)
        ::munmap(m_map, kCounterSize);
    m_map = nullptr;
    m_trusted = false;
    m_dev = 0;
    m_ino = 0;
}

} // namespace pw::reg
