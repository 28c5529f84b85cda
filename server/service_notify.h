// Telling the service manager how the server is doing (systemd's Type=notify), over the datagram socket
// it names in NOTIFY_SOCKET. Without that variable every call does nothing.
#pragma once

#include <string>

namespace records {

// Sends one state ("READY=1", "STOPPING=1", "STATUS=…"). Returns false when there is a socket and the
// message could not be sent.
bool notify_service_manager(const std::string& state);

}  // namespace records
