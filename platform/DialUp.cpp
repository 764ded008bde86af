/*
 * Presents point-to-point network interfaces (ppp, tun and the like) as dial-up connections, with
 * the interface index as the handle. Enumeration walks the system's interface list and returns
 * index and name; the status query turns a handle back into a name and reads that interface's
 * flags. Nothing is kept between calls, so a handle can outlive its interface, and the status
 * query then answers ERROR_INVALID_HANDLE.
 */
#include "platform/DialUp.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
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
    // Carries no traffic: the flags ioctl just needs a socket descriptor to be asked on.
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

} // namespace

int enumerateConnections(std::vector<Connection> &connections)
{
    connections.clear();
    InterfaceList list;
    if (!list.read())
        return ERROR_GEN_FAILURE;

    std::vector<Connection> found;
    std::set<std::string> seen;
    // An interface shows up once per address family, and a link without a hardware
    // address (tun, ppp) has no address at all in its link entry.
    for (const ifaddrs *entry = list.first(); entry; entry = entry->ifa_next) {
        if (!(entry->ifa_flags & IFF_POINTOPOINT) || !entry->ifa_name)
            continue;
        if (!seen.insert(entry->ifa_name).second)
            continue;
        const unsigned index = if_nametoindex(entry->ifa_name);
        if (index == 0)
            continue; // gone since it was listed
        found.push_back({static_cast<int>(index), QString::fromLocal8Bit(entry->ifa_name)});
    }
    // Checked while the result is still local, so on an error the caller sees an empty list, not a
    // shortened one.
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
    char name[IF_NAMESIZE] = {};
    if (!if_indextoname(static_cast<unsigned>(handle), name))
        return ERROR_INVALID_HANDLE;
    Socket s;
    if (s.fd() < 0)
        return ERROR_INVALID_HANDLE;
    ifreq request{};
    // Both arrays hold IF_NAMESIZE bytes, so the copy fits exactly and brings the terminating zero
    // along.
    std::memcpy(request.ifr_name, name, sizeof name);
    if (ioctl(s.fd(), SIOCGIFFLAGS, &request) != 0)
        return ERROR_INVALID_HANDLE;
    const int flags = request.ifr_flags;
    // Up without running means the link is not operational yet, which counts as connecting. An
    // interface that is not up is disconnected, whatever its running flag says.
    if ((flags & IFF_UP) && (flags & IFF_RUNNING))
        state = RASCS_Connected;
    else if (flags & IFF_UP)
        state = RASCS_ConnectDevice;
    else
        state = RASCS_Disconnected;
    return 0;
}

} // namespace pw::dialup
