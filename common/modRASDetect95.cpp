#include "common/modRASDetect95.h"

#include "platform/dialup/DialUp.h"
#include "platform/boxes/MessageBox.h"

#include <vector>

namespace modRASDetect95 {

bool bIsRASConnected()
{
    std::vector<pw::dialup::Connection> connections;
    if (pw::dialup::enumerateConnections(connections) != 0) {
        pw::MsgBox(QStringLiteral("ERROR"), pw::vbOKOnly);
        return false;
    }
    // Only the first connection counts. With none, the handle is 0, the status call
    // fails and the state stays 0: not connected.
    const int handle = connections.empty() ? 0 : connections.front().handle;
    int state = 0;
    pw::dialup::getConnectStatus(handle, state);
    return state == pw::dialup::RASCS_Connected;
}

} // namespace modRASDetect95
