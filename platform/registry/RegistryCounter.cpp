#include "platform/registry/RegistryCounter.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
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

// A counter file cut short while it is mapped takes its page away: the next access would
// end the program with SIGBUS. The handler puts a private page of zeros in its place, so
// the access is made again and succeeds, and marks the counter lost: its process then
// reads the database every time, as with a counter found short. Any other SIGBUS gets
// the disposition there was before.
struct MappedPage {
    std::atomic<std::uintptr_t> page{0};
    std::atomic<bool> lost{false};
};
constexpr std::size_t kMaxMapped = 64;
std::array<MappedPage, kMaxMapped> g_mapped;
struct sigaction g_previousBus { };
long g_pageSize = 4096;

void onBus(int, siginfo_t *info, void *)
{
    const auto page = reinterpret_cast<std::uintptr_t>(info->si_addr) & ~static_cast<std::uintptr_t>(g_pageSize - 1);
    if (info->si_code > 0 && page != 0) {
        for (MappedPage &mapped : g_mapped) {
            if (mapped.page.load(std::memory_order_acquire) != page)
                continue;
            mapped.lost.store(true, std::memory_order_release);
            ::mmap(reinterpret_cast<void *>(page), static_cast<size_t>(g_pageSize), PROT_READ | PROT_WRITE,
                MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            return;
        }
    }
    ::sigaction(SIGBUS, &g_previousBus, nullptr);
    ::raise(SIGBUS);
}

// The slot of a mapped counter page, -1 when none is free (the counter is then not used).
int watchPage(void *page)
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        g_pageSize = ::sysconf(_SC_PAGESIZE);
        struct sigaction action { };
        action.sa_sigaction = onBus;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previousBus);
    });
    for (std::size_t i = 0; i < kMaxMapped; ++i) {
        std::uintptr_t free = 0;
        if (g_mapped[i].page.compare_exchange_strong(free, reinterpret_cast<std::uintptr_t>(page))) {
            g_mapped[i].lost.store(false);
            return static_cast<int>(i);
        }
    }
    return -1;
}

void unwatchPage(int slot)
{
    if (slot >= 0)
        g_mapped[static_cast<std::size_t>(slot)].page.store(0, std::memory_order_release);
}

// Writes a whole counter under a name of its own and links it into place, so no
// process ever finds it short. Another process's counter made meanwhile stays.
void create(const QByteArray &name, const QByteArray &hiveName)
{
    static std::atomic<unsigned> serial{0};
    const QByteArray temporary = name + '.' + QByteArray::number(::getpid()) + '.' + QByteArray::number(serial++);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    // Made by root for another user's hive (as SQLite does with its side files): the
    // counter is the hive owner's, whose programs must be able to raise it.
    struct stat hive { };
    if (::geteuid() == 0 && ::stat(hiveName.constData(), &hive) == 0 && hive.st_uid != 0)
        (void)!::fchown(fd, hive.st_uid, hive.st_gid);
    const std::uint64_t start = 0;
    const bool written = ::write(fd, &start, sizeof start) == kCounterSize;
    ::close(fd);
    // Another program may have made it first: theirs stands.
    if (written)
        (void)!::link(temporary.constData(), name.constData());
    ::unlink(temporary.constData());
}

} // namespace

ChangeCounter::ChangeCounter(const QByteArray &hiveNative, bool mayCreate)
    : m_hiveName(hiveNative), m_name(hiveNative + "-gen"), m_mayCreate(mayCreate)
{
    map();
}

ChangeCounter::~ChangeCounter()
{
    unmap();
}

bool ChangeCounter::lost() const
{
    return m_slot >= 0 && g_mapped[static_cast<std::size_t>(m_slot)].lost.load(std::memory_order_acquire);
}

bool ChangeCounter::trusted() const
{
    return m_trusted && !lost();
}

std::optional<std::uint64_t> ChangeCounter::generation() const
{
    if (!m_trusted)
        return std::nullopt;
    const std::uint64_t generation = counterAt(m_map).load(std::memory_order_acquire);
    // Looked at after the load: a load that lost the page read the zeros put in its place.
    if (lost())
        return std::nullopt;
    return generation;
}

void ChangeCounter::raise()
{
    if (!m_map || lost() || !inPlace())
        map();
    if (m_map)
        counterAt(m_map).fetch_add(1, std::memory_order_seq_cst);
}

bool ChangeCounter::recheck()
{
    if (m_map && !lost() && inPlace())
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
        create(m_name, m_hiveName);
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
    m_slot = watchPage(p);
    if (m_slot < 0) {
        ::munmap(p, kCounterSize);
        return;
    }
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
    unwatchPage(m_slot);
    m_slot = -1;
    m_map = nullptr;
    m_trusted = false;
    m_dev = 0;
    m_ino = 0;
}

} // namespace pw::reg
