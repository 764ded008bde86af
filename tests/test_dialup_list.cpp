// The dial-up gate over a stand-in list of interfaces, so that it runs without root:
// making ppp or tun interfaces needs a network namespace (test_dialup does that as
// root). The list and the flags are what getifaddrs and SIOCGIFFLAGS would give.
#include "common/modRASDetect95.h"
#include "platform/dialup/DialUp.h"
#include "support/RecordedBoxes.h"

#include <gtest/gtest.h>
#include <map>
#include <net/if.h>

namespace {

// A link counts as connected only with all three flags; the tests drop them one at a time to get a
// dialling link, a link that is down, or a LAN card.
constexpr unsigned kPtp = IFF_POINTOPOINT;
constexpr unsigned kUp = IFF_UP;
constexpr unsigned kRunning = IFF_RUNNING;

struct Listed {
    std::string name;
    unsigned index; // 0: gone before its index was asked
    unsigned flags;
};

// Answers from a fixed list in place of the system. It neither sorts nor removes repeats, so
// putting links in index order and counting each one once is left to the code under test.
class StandInInterfaces : public pw::dialup::InterfaceSource {
public:
    StandInInterfaces(std::vector<Listed> listed, bool readable) : m_listed(std::move(listed)), m_readable(readable) { }

    bool list(std::vector<pw::dialup::Interface> &interfaces) override
    {
        // Nothing is added to the list here, so the caller has only the return value to tell
        // failure from a machine without interfaces.
        if (!m_readable)
            return false;
        for (const Listed &l : m_listed)
            interfaces.push_back({l.name, l.flags});
        return true;
    }
    unsigned indexOf(const std::string &name) override
    {
        for (const Listed &l : m_listed)
            if (l.name == name)
                return l.index;
        // 0 is never a real interface index, so an unknown name looks the same as an interface
        // that went away after it was listed.
        return 0;
    }
    bool flagsOf(unsigned index, unsigned &flags) override
    {
        // Index 0 is refused even if an entry carries it, since that marks a link already gone. On
        // failure flags stays untouched.
        for (const Listed &l : m_listed)
            if (l.index == index && index != 0) {
                flags = l.flags;
                return true;
            }
        return false;
    }

private:
    std::vector<Listed> m_listed;
    bool m_readable;
};

// Each link gets its own name and index, so none can be taken for a repeat: 257 links run from
// ppp0 with index 10 to ppp256 with index 266.
std::vector<Listed> manyLinks(int count, unsigned flags)
{
    std::vector<Listed> links;
    for (int i = 0; i < count; ++i)
        links.push_back({"ppp" + std::to_string(i), static_cast<unsigned>(10 + i), flags});
    return links;
}

struct Case {
    const char *name;
    std::vector<Listed> listed;
    bool readable;
    bool connected;
    bool errorBox;
};

TEST(DialUpStandIn, FirstPointToPointInterfaceDecides)
{
    const unsigned connected = kPtp | kUp | kRunning;
    // The lowest index decides, not the place in the list: tun0 with index 4 is down, so the
    // connected ppp1 with index 7 does not count. A link with index 0 is passed over, and the next
    // one decides.
    const Case cases[] = {
        {"no interfaces", {}, true, false, false},
        {"only a LAN and the loopback", {{"lo", 1, kUp | kRunning | IFF_LOOPBACK}, {"eth0", 2, kUp | kRunning}}, true,
            false, false},
        {"one link connected", {{"eth0", 2, kUp | kRunning}, {"ppp0", 5, connected}}, true, true, false},
        {"one link still dialling", {{"ppp0", 5, kPtp | kUp}}, true, false, false},
        {"one link down", {{"tun0", 5, kPtp}}, true, false, false},
        // Listed once per address family, and out of index order: index 4 is first.
        {"the first by index is down", {{"ppp1", 7, connected}, {"tun0", 4, kPtp}, {"ppp1", 7, connected}}, true, false,
            false},
        {"the first by index is up", {{"tun0", 9, kPtp}, {"wwan0", 3, connected}, {"wwan0", 3, connected}}, true, true,
            false},
        {"a link gone before its index was read", {{"ppp0", 0, connected}, {"ppp1", 8, kPtp | kUp}}, true, false,
            false},
        {"256 links", manyLinks(256, connected), true, true, false},
        {"257 links", manyLinks(257, connected), true, false, true},
        {"the list cannot be read", {{"ppp0", 5, connected}}, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::RecordedBoxes boxes;
        auto previous = pw::dialup::setInterfaceSource(std::make_unique<StandInInterfaces>(c.listed, c.readable));
        EXPECT_EQ(modRASDetect95::bIsRASConnected(), c.connected);
        pw::dialup::setInterfaceSource(std::move(previous));
        if (c.errorBox) {
            // Must be an ASSERT: the next lines read element 0, which does not exist if no box was
            // recorded.
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].prompt, "ERROR");
            EXPECT_EQ(boxes.boxes()[0].style, 0);
        } else {
            EXPECT_TRUE(boxes.boxes().empty());
        }
    }
}

// The connections themselves: names, handles in index order, and the states.
TEST(DialUpStandIn, ConnectionsAndStates)
{
    // Given in the index order 12, 2, 6, 9. eth0 is not point-to-point and drops out, so the
    // connections must come back as 6, 9, 12.
    auto previous = pw::dialup::setInterfaceSource(std::make_unique<StandInInterfaces>(
        std::vector<Listed>{{"wwan0", 12, kPtp | kUp | kRunning}, {"eth0", 2, kUp | kRunning}, {"ppp0", 6, kPtp | kUp},
            {"tun3", 9, kPtp}},
        true));
    std::vector<pw::dialup::Connection> connections;
    ASSERT_EQ(pw::dialup::enumerateConnections(connections), 0);
    ASSERT_EQ(connections.size(), 3u);
    EXPECT_EQ(connections[0].handle, 6);
    EXPECT_EQ(connections[0].entryName, "ppp0");
    EXPECT_EQ(connections[1].handle, 9);
    EXPECT_EQ(connections[1].entryName, "tun3");
    EXPECT_EQ(connections[2].handle, 12);
    EXPECT_EQ(connections[2].entryName, "wwan0");

    // Up without running is still connecting (6), not up is disconnected (9), and up and running
    // is connected (12).
    const std::map<int, int> states = {
        {6, pw::dialup::RASCS_ConnectDevice}, {9, pw::dialup::RASCS_Disconnected}, {12, pw::dialup::RASCS_Connected}};
    for (const auto &[handle, expected] : states) {
        // Starts at a value that none of the expected states should equal, so a call that reports
        // success without writing a state is noticed.
        int state = -1;
        EXPECT_EQ(pw::dialup::getConnectStatus(handle, state), 0);
        EXPECT_EQ(state, expected) << handle;
    }
    // Neither 0 nor 40 is the index of a listed link. Both must be refused, and the 77 shows that
    // the caller's variable is left alone on failure.
    int state = 77;
    EXPECT_EQ(pw::dialup::getConnectStatus(0, state), pw::dialup::ERROR_INVALID_HANDLE);
    EXPECT_EQ(pw::dialup::getConnectStatus(40, state), pw::dialup::ERROR_INVALID_HANDLE);
    EXPECT_EQ(state, 77);
    pw::dialup::setInterfaceSource(std::move(previous));
}

} // namespace
