// Form POSTs over libcurl's multi interface, polled once per frame; never blocks a frame.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct HttpResult {
    bool success = false;  // transfer done and status 2xx
    long status = 0;       // HTTP status, 0 when no reply
    std::string error;     // why it failed (never shown to the player)
    std::string body;
};

struct HttpSettings {
    std::string extraCaFile;  // an extra CA bundle (a self-signed local server)
    long connectTimeoutMs = 10000;
    long timeoutMs = 30000;
};
void setHttpSettings(const HttpSettings& s);

using FormFields = std::vector<std::pair<std::string, std::string>>;

// What of a reply is kept. A reply longer than maxBytes ends the transfer as a failure, so a server that
// never stops sending cannot grow the game; without keepBody the reply is read and dropped.
struct ReplyLimit {
    size_t maxBytes = 64 * 1024;
    bool keepBody = true;
};

// Fields are URL-encoded by libcurl in their order. done() runs on the main thread in a later frame.
void postForm(const std::string& url, const FormFields& fields, std::function<void(const HttpResult&)> done,
              ReplyLimit limit = {});
void pollHttp();  // frame driver

// handler() runs on the main thread, in the frame driver's HTTP pass, when the platform says that the
// network is back (the browser's "online" event; a desktop has no such signal).
void setNetworkBackHandler(void (*handler)());
int httpInFlight();

}  // namespace engine
