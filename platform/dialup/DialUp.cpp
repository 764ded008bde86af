/*
 * Presents point-to-point network interfaces as dial-up connections whose handle is the interface
 * index. Enumeration reads the whole list, reduces it to one entry per interface and sorts it; a
 * status query goes from the index to the present flags. Both reach the system through one
 * replaceable source, built on first use and looked up under a mutex.
 */
#include "platform/dialup/DialUp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pw::dialup {

namespace {

// Frees the list of getifaddrs on every path.
class InterfaceList {
public:
    InterfaceList() = default;
    ~InterfaceList()
    {
        if (m_list)
            freeifaddrs(m_list);
    }
    InterfaceList(const InterfaceList &) = delete;
    InterfaceList &operator=(const InterfaceList &) = delete;

    bool read() { return getifaddrs(&m_list) == 0; }
    const ifaddrs *first() const { return m_list; }

private:
    ifaddrs *m_list = nullptr;
};

class Socket {
public:
    // The interface ioctl needs some socket to go through; nothing is sent on it.
    Socket() : m_fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) { }
    ~Socket()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// The system's interfaces.
class SystemInterfaces : public InterfaceSource {
public:
    bool list(std::vector<Interface> &interfaces) override
    {
        InterfaceList list;
        if (!list.read())
            return false;
        for (const ifaddrs *entry = list.first(); entry; entry = entry->ifa_next)
            if (entry->ifa_name)
                interfaces.push_back({entry->ifa_name, entry->ifa_flags});
        return true;
    }

    unsigned indexOf(const std::string &name) override { return if_nametoindex(name.c_str()); }

    bool flagsOf(unsigned index, unsigned &flags) override
    {
        char name[IF_NAMESIZE] = {};
        // The ioctl finds an interface by name, so the index is turned into its present name
        // first.
        if (!if_indextoname(index, name))
            return false;
        Socket s;
        if (s.fd() < 0)
            return false;
        ifreq request{};
        std::memcpy(request.ifr_name, name, sizeof name);
        if (ioctl(s.fd(), SIOCGIFFLAGS, &request) != 0)
            return false;
        // ifr_flags is a signed short: converted directly, 0x8000 would widen to 0xFFFF8000 and
        // set bits the interface does not have.
        flags = static_cast<unsigned short>(request.ifr_flags);
        return true;
    }
};

std::mutex sourceMutex;

std::unique_ptr<InterfaceSource> &sourceSlot()
{
    static std::unique_ptr<InterfaceSource> slot = std::make_unique<SystemInterfaces>();
    return slot;
}

// The mutex covers the lookup alone, so a source that was replaced must be kept until the calls
// already using it return.
InterfaceSource &source()
{
    std::lock_guard lock(sourceMutex);
    return *sourceSlot();
}

} // namespace

std::unique_ptr<InterfaceSource> setInterfaceSource(std::unique_ptr<InterfaceSource> next)
{
    std::lock_guard lock(sourceMutex);
    if (!next)
        next = std::make_unique<SystemInterfaces>();
    // After the swap next holds the former source, which the caller then owns.
    sourceSlot().swap(next);
    return next;
}

int enumerateConnections(std::vector<Connection> &connections)
{
    connections.clear();
    InterfaceSource &interfaces = source();
    std::vector<Interface> listed;
    if (!interfaces.list(listed))
        return ERROR_GEN_FAILURE;

    std::vector<Connection> found;
    std::set<std::string> seen;
    // An interface shows up once per address family, and a link without a hardware
    // address (tun, ppp) has no address at all in its link entry.
    for (const Interface &entry : listed) {
        if (!(entry.flags & IFF_POINTOPOINT))
            continue;
        // A ppp0 listed for two address families passes here once.
        if (!seen.insert(entry.name).second)
            continue;
        const unsigned index = interfaces.indexOf(entry.name);
        if (index == 0)
            continue; // gone since it was listed
        found.push_back({static_cast<int>(index), QString::fromLocal8Bit(entry.name.c_str())});
    }
    // 256 connections still fit, 257 fail as a whole; the caller's list was cleared above and
    // stays empty.
    if (found.size() > static_cast<size_t>(maxConnections))
        return ERROR_BUFFER_TOO_SMALL;
    std::sort(found.begin(), found.end(), [](const Connection &a, const Connection &b) { return a.handle < b.handle; });
    connections = std::move(found);
    return 0;
}

int getConnectStatus(int handle, int &state)
{
    if (handle <= 0)
        return ERROR_INVALID_HANDLE;
    unsigned flags = 0;
    if (!source().flagsOf(static_cast<unsigned>(handle), flags))
        return ERROR_INVALID_HANDLE;
    // Up alone, flags 0x1, is still connecting; up and running, 0x41, is connected; running
    // without up counts as disconnected.
    if ((flags & IFF_UP) && (flags & IFF_RUNNING))
        state = RASCS_Connected;
    else if (flags & IFF_UP)
        state = RASCS_ConnectDevice;
    else
        state = RASCS_Disconnected;
    return 0;
}

} // namespace pw::dialup
