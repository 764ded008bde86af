// Dial-up connections. On this platform they are the point-to-point network
// interfaces (ppp, tun, wwan), listed by interface index; one is connected when it is
// up and running (a ppp link that is still negotiating, or a tun device nobody holds
// open, is up but not running).
#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace pw::dialup {

// What one enumeration can hold; more connections make it fail.
constexpr int maxConnections = 256;

// Error codes, as the dial-up calls report them.
constexpr int ERROR_INVALID_HANDLE = 6;
constexpr int ERROR_BUFFER_TOO_SMALL = 603;
constexpr int ERROR_GEN_FAILURE = 31;

// Connection states.
constexpr int RASCS_ConnectDevice = 2;
constexpr int RASCS_Connected = 0x2000;
constexpr int RASCS_Disconnected = 0x2001;

struct Connection {
    int handle = 0; // the interface index, never 0
    QString entryName; // the interface name
};

// One network interface as the system lists it: once per address family, so the same
// interface may come more than once.
struct Interface {
    std::string name;
    unsigned flags = 0; // IFF_UP, IFF_RUNNING, IFF_POINTOPOINT, ...
};

// Where the interfaces come from: the system (getifaddrs and the interface ioctls), or a
// stand-in list where no interfaces can be made (tests without root).
class InterfaceSource {
public:
    virtual ~InterfaceSource() = default;
    // False when the list cannot be read.
    virtual bool list(std::vector<Interface> &interfaces) = 0;
    // The interface's index, 0 when it is gone.
    virtual unsigned indexOf(const std::string &name) = 0;
    // The present flags of the interface with this index; false when it is gone.
    virtual bool flagsOf(unsigned index, unsigned &flags) = 0;
};

// Binds the program-wide source (null: the system's); returns the one bound before.
std::unique_ptr<InterfaceSource> setInterfaceSource(std::unique_ptr<InterfaceSource> source);

// Fills `connections` in interface-index order; returns 0 or an error code (then
// `connections` is empty).
int enumerateConnections(std::vector<Connection> &connections);

// Sets `state` to the connection's present state; returns 0 or an error code (then
// `state` is left as it was).
int getConnectStatus(int handle, int &state);

} // namespace pw::dialup
