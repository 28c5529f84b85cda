// The HTTP/1.1 front of the record server: listening, TLS, request framing with hard limits, a deadline
// for every phase of a connection, caps on connections, and a small route table. Built on Boost.Beast and
// Asio; nothing of them shows in this header, so handlers and their tests stay free of the library.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace records {

struct HttpLimits {
    std::size_t max_request_line = 8192;                 // longer: 414
    std::size_t max_header_line = 8192;                  // longer: 431
    std::size_t max_head = 32768;                        // request line and all headers together; longer: 431
    std::size_t max_body = 4096;                         // longer: 413
    std::chrono::milliseconds handshake_timeout{10000};  // accept to the end of the TLS handshake
    std::chrono::milliseconds header_timeout{10000};     // first byte (or accept) to the end of the head
    std::chrono::milliseconds body_timeout{10000};       // end of the head to the end of the body
    std::chrono::milliseconds idle_timeout{5000};        // keep-alive: end of a reply to the next first byte
    std::chrono::milliseconds write_timeout{10000};      // one reply
    std::chrono::milliseconds stop_grace{3000};          // after stop(), replies in progress get this long
    int max_connections = 10000;
    int max_connections_per_addr = 256;  // trusted proxies are not counted
    int max_requests_per_connection = 10000;
    int backlog = 4096;  // the kernel caps it at net.core.somaxconn
    // Descriptors the process opens after start-up besides connections (the store's lazy ones, files
    // served, name look-ups): kept out of the connection cap.
    int reserved_descriptors = 64;
};

struct HttpRequest {
    std::string_view method;
    std::string_view target;  // as sent: path and query
    std::string_view path;    // target up to '?'
    std::string_view body;
    std::vector<std::pair<std::string_view, std::string_view>> headers;  // as sent, in order
    std::string peer;  // the TCP peer's address, without port
    bool tls = false;

    // The value of the first header of that name (any case), or "".
    std::string_view header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

struct HttpReply {
    int status = 200;
    std::string content_type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // beyond Content-Type and Content-Length
    // When set, the whole reply as rendered by render_http_reply(), sent as it is (a cached reply).
    std::shared_ptr<const std::string> rendered;
    // Why it refuses, for counting (a fixed text; null: by its status).
    const char* reason = nullptr;
};

// One request answered, as an observer of the server sees it. `request` is null when the request was
// refused before it could be read whole; `route` is an index into route_names(), -1 for none.
struct HttpExchange {
    int route = -1;
    int status = 0;
    double seconds = -1;  // from the end of the head to the reply; negative when not timed
    const char* reason = nullptr;
    std::size_t body_bytes = 0;
    const HttpRequest* request = nullptr;
    std::string_view peer;
};

struct HttpObserver {
    std::function<void(const HttpExchange&)> exchange;  // from the connection's loop, before the write
};

// Connections the caps dealt with, counted since the server was made.
struct HttpConnectionCounts {
    std::uint64_t refused = 0;        // closed at once: no room even after closing spare ones
    std::uint64_t closed_silent = 0;  // closed for room: never sent a byte
    std::uint64_t closed_idle = 0;    // closed for room: idle between requests
};

// Status line, headers and body in one buffer, so a reply goes out in one write.
std::string render_http_reply(const HttpReply& reply);
const char* http_reason(int status);

// Calls the handler's continuation exactly once, from any thread. The request stays valid until then.
using HttpRespond = std::function<void(HttpReply)>;
using HttpHandler = std::function<void(const HttpRequest&, HttpRespond)>;

class HttpServer {
  public:
    // Empty cert and key: plain HTTP. Throws std::runtime_error when the certificate or key cannot be used.
    HttpServer(HttpLimits limits, const std::string& tls_cert, const std::string& tls_key);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routes are tried in the order added; a prefix route matches every path that starts with it.
    // A path that matches no route is answered 404, a known path with another method 405.
    // max_body: a larger body limit for this route alone (0: HttpLimits::max_body).
    void route(std::string method, std::string path, HttpHandler handler, std::size_t max_body = 0);
    void route_prefix(std::string method, std::string prefix, HttpHandler handler);
    // Before run(): told of every request answered.
    void set_observer(HttpObserver observer);
    // "METHOD path" of each route, in the order added (a prefix route's path ends in its prefix).
    std::vector<std::string> route_names() const;
    HttpConnectionCounts connection_counts() const;
    // Peers whose X-Forwarded-For is believed and who are not held to the per-address cap.
    void set_trusted_proxies(std::vector<std::string> addresses);
    bool is_trusted_proxy(const std::string& peer) const;

    // Returns the port. Throws std::runtime_error when the address cannot be had (in use, not local).
    int bind(const std::string& host, int port);
    // Makes the event loops and sizes the connection cap from the descriptors left. Throws
    // std::runtime_error when the loops cannot be made or the open-file limit leaves too little room.
    void prepare(int threads);
    // Serves until stop() (prepares first if that was not done). Throws std::runtime_error after a stop
    // caused by an error in a loop.
    void run(int threads);
    void stop();                 // safe from any thread, also before run(); stops listening at once
    int connection_cap() const;  // after run() began: max_connections as the open-file limit holds it
    int open_connections() const;

    struct Impl;  // defined with the connections that use it

  private:
    std::unique_ptr<Impl> impl_;
};

// Raises the soft open-file limit to the hard one.
void raise_open_file_limit();

// Throws std::runtime_error naming both files when they do not make a usable certificate and key.
void check_tls_files(const std::string& cert, const std::string& key);

}  // namespace records
