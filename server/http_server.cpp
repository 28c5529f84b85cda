// HTTP/1.1 on Boost.Beast and Asio. A few I/O threads serve every connection asynchronously, so an idle or
// slow client costs a socket and a small buffer, never a thread. Each connection moves through phases
// (TLS handshake, waiting, head, body, handling, writing); each phase has a deadline fixed when it starts,
// so dripping bytes never extends it. The head is scanned line by line before Beast parses it, so an
// endless line is refused once it passes its limit and never buffered beyond it.
#include "http_server.h"

#include <openssl/ssl.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <list>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "client_address.h"
#include "socket_received.h"

namespace records {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using boost::system::error_code;

constexpr std::size_t kDrainBytes = 1 << 20;  // read and dropped after a refusal, so the reply is not reset
constexpr std::chrono::milliseconds kDrainTime{1000};
constexpr std::chrono::milliseconds kTimeoutReplyTime{1000};  // to send a 408 once a deadline passed
constexpr int kFewestConnections = 16;                        // below this the server does not start

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

template <typename S>
std::string_view view(const S& s) {
    return {s.data(), s.size()};
}

// A rendered reply with a Connection header added, or its body cut for HEAD.
std::shared_ptr<const std::string> adapt(std::shared_ptr<const std::string> rendered, const char* connection,
                                         bool head_only) {
    if (!connection && !head_only) return rendered;
    const std::size_t end = rendered->find("\r\n\r\n");
    if (end == std::string::npos) return rendered;
    std::string out;
    out.reserve(rendered->size() + 32);
    out.append(*rendered, 0, end + 2);
    if (connection) {
        out.append("Connection: ");
        out.append(connection);
        out.append("\r\n");
    }
    out.append("\r\n");
    if (!head_only) out.append(*rendered, end + 4, std::string::npos);
    return std::make_shared<const std::string>(std::move(out));
}

HttpReply error_reply(int status, const std::string& why) {
    HttpReply r;
    r.status = status;
    r.body = "error: " + why + "\n";
    return r;
}

// ---- connection registry: counts per address and in total, and the idle ones that may be closed ----

class Closable {
  public:
    virtual ~Closable() = default;
    // From any thread. stopping: the server is going down; otherwise the connection is evicted for room.
    virtual void close_from_registry(bool stopping) = 0;
};

class ConnectionRegistry {
  public:
    // What may be closed to make room, in this order: connections that never sent a byte (a TLS one that
    // has not begun its handshake included), then kept-alive ones waiting for their next request.
    enum Spare { kSilent = 0, kIdle = 1, kBusy = 2 };

    struct Slot {
        std::string key;
        int fd = -1;
        bool counted = true;  // held to the per-address cap
        std::weak_ptr<Closable> owner;
        Spare spare = kBusy;
        bool evicting = false;
        std::list<Slot>::iterator self;
        std::list<Slot*>::iterator spare_it, addr_spare_it;
    };

    ConnectionRegistry(int max_total, int max_per_addr)
        : max_total_(max_total), max_per_addr_(max_per_addr) {}
    void set_max_total(int n) {
        std::lock_guard lock(mu_);
        max_total_ = n;
    }

    // A slot for a new connection, or null when there is no room even after closing spare ones. The
    // connections to close for room are added to `evict`; the caller closes them outside the lock. The new
    // slot starts out silent.
    Slot* admit(const std::string& key, int fd, bool counted, std::vector<std::shared_ptr<Closable>>& evict) {
        std::lock_guard lock(mu_);
        // Connections already told to close for room do not count: they are going.
        Addr& addr = addrs_[key];
        const bool addr_full = counted && addr.count - addr.evicting >= max_per_addr_;
        if (addr_full) drop_unread(addr.spare[kSilent]);
        if (addr_full && addr.spare_empty()) {
            if (addr.count == 0) addrs_.erase(key);
            ++counts_.refused;
            return nullptr;
        }
        const bool total_full = static_cast<int>(all_.size()) - evicting_ >= max_total_;
        if (total_full && !addr_full) drop_unread(spare_[kSilent]);
        if (total_full && !addr_full && spare_[kSilent].empty() && spare_[kIdle].empty()) {
            if (addr.count == 0 && addr.spare_empty()) addrs_.erase(key);
            ++counts_.refused;
            return nullptr;
        }
        if (addr_full) evict_one(addr.spare, evict);
        if (total_full && !addr_full) evict_one(spare_, evict);
        if (counted) ++addr.count;
        all_.emplace_back();
        Slot& s = all_.back();
        s.self = std::prev(all_.end());
        s.key = key;
        s.fd = fd;
        s.counted = counted;
        link_spare(&s, kSilent);
        return &s;
    }
    void attach(Slot* s, std::weak_ptr<Closable> owner) {
        std::lock_guard lock(mu_);
        s->owner = std::move(owner);
    }
    void set_spare(Slot* s, Spare spare) {
        std::lock_guard lock(mu_);
        if (s->spare == spare || s->evicting) return;
        unlink_spare(s);
        if (spare != kBusy) link_spare(s, spare);
    }
    // Returns true when this was the last connection.
    bool release(Slot* s) {
        std::lock_guard lock(mu_);
        unlink_spare(s);
        if (s->evicting) --evicting_;
        auto it = addrs_.find(s->key);
        if (it != addrs_.end()) {
            if (s->counted) {
                if (s->evicting) --it->second.evicting;
                --it->second.count;
            }
            if (it->second.count <= 0 && it->second.spare_empty()) addrs_.erase(it);
        }
        all_.erase(s->self);
        return all_.empty();
    }
    std::vector<std::shared_ptr<Closable>> owners() {
        std::lock_guard lock(mu_);
        std::vector<std::shared_ptr<Closable>> out;
        for (Slot& s : all_)
            if (auto o = s.owner.lock()) out.push_back(std::move(o));
        return out;
    }
    bool empty() {
        std::lock_guard lock(mu_);
        return all_.empty();
    }
    int size() {
        std::lock_guard lock(mu_);
        return static_cast<int>(all_.size());
    }
    HttpConnectionCounts counts() {
        std::lock_guard lock(mu_);
        return counts_;
    }

  private:
    using Lists = std::array<std::list<Slot*>, 2>;  // oldest first, per kind
    struct Addr {
        int count = 0;
        int evicting = 0;
        Lists spare;
        bool spare_empty() const { return spare[kSilent].empty() && spare[kIdle].empty(); }
    };
    // A silent connection whose first bytes have reached the kernel, though its loop has not yet seen
    // them, is no longer silent: those at the front of the list are taken out of it until one is really
    // silent. The kernel's count is asked, not the bytes waiting: a loop may have read them already and
    // not yet run its handler, and such a connection is busy.
    void drop_unread(std::list<Slot*>& silent) {
        while (!silent.empty()) {
            if (!socket_has_received(silent.front()->fd)) return;
            unlink_spare(silent.front());
        }
    }
    // One of the lists is not empty.
    void evict_one(Lists& from, std::vector<std::shared_ptr<Closable>>& evict) {
        const bool silent = !from[kSilent].empty();
        Slot* s = silent ? from[kSilent].front() : from[kIdle].front();
        ++(silent ? counts_.closed_silent : counts_.closed_idle);
        unlink_spare(s);
        s->evicting = true;
        ++evicting_;
        if (s->counted) ++addrs_[s->key].evicting;
        if (auto o = s->owner.lock()) evict.push_back(std::move(o));
    }
    void link_spare(Slot* s, Spare spare) {
        s->spare = spare;
        s->spare_it = spare_[spare].insert(spare_[spare].end(), s);
        auto& lists = addrs_[s->key].spare;
        s->addr_spare_it = lists[spare].insert(lists[spare].end(), s);
    }
    void unlink_spare(Slot* s) {
        if (s->spare == kBusy) return;
        spare_[s->spare].erase(s->spare_it);
        auto it = addrs_.find(s->key);
        it->second.spare[s->spare].erase(s->addr_spare_it);
        s->spare = kBusy;
        if (it->second.count <= 0 && it->second.spare_empty()) addrs_.erase(it);
    }

    std::mutex mu_;
    int max_total_, max_per_addr_;
    std::list<Slot> all_;
    Lists spare_;
    int evicting_ = 0;
    HttpConnectionCounts counts_;
    std::unordered_map<std::string, Addr> addrs_;
};

}  // namespace

// ---- the server's shared state ----

struct HttpServer::Impl {
    struct Route {
        std::string method, path;
        bool prefix;
        HttpHandler handler;
        std::size_t max_body;  // 0: limits.max_body
    };

    explicit Impl(HttpLimits l)
        : limits(l),
          registry(l.max_connections, l.max_connections_per_addr),
          ioc(1),
          acceptor(ioc),
          accept_retry(ioc),
          stop_timer(ioc) {}

    void do_accept();
    void on_accept(tcp::socket socket);
    void size_connection_cap();
    void do_stop();
    ~Impl() { tearing_down = true; }
    void connection_gone(ConnectionRegistry::Slot* slot) {
        // Connections still queued in the context die with it; nothing may be posted to it then.
        if (registry.release(slot) && stopping && !tearing_down)
            net::post(ioc, [this] { stop_timer.cancel(); });
    }
    const Route* find_route(std::string_view method, std::string_view path, bool& path_known,
                            int& index) const {
        path_known = false;
        index = -1;
        for (const Route& r : routes) {
            const bool match =
                r.prefix ? path.substr(0, r.path.size()) == r.path : path == std::string_view(r.path);
            if (!match) continue;
            path_known = true;
            if (index < 0) index = static_cast<int>(&r - routes.data());
            if (r.method == method || (r.method == "GET" && method == "HEAD")) {
                index = static_cast<int>(&r - routes.data());
                return &r;
            }
        }
        return nullptr;
    }

    // The largest body any route takes: the parser's limit until the route is known.
    std::size_t largest_body() const {
        std::size_t most = limits.max_body;
        for (const Route& r : routes) most = std::max(most, r.max_body);
        return most;
    }
    std::size_t body_limit(std::string_view method, std::string_view path) const {
        bool known = false;
        int index = -1;
        const Route* r = find_route(method, path, known, index);
        return r && r->max_body ? r->max_body : limits.max_body;
    }

    // First: the last members to go, read by connections that the context destroys.
    std::atomic<bool> tearing_down{false};
    std::atomic<bool> stop_requested{false};
    std::atomic<bool> stopping{false};
    HttpLimits limits;
    std::unique_ptr<ssl::context> tls;
    std::vector<Route> routes;
    HttpObserver observer;
    TrustedProxies proxies;
    ConnectionRegistry registry;  // before the contexts: connections they destroy still release here
    // Accepting and stopping, on the thread that calls run(); the acceptor and timers live here alone.
    net::io_context ioc;
    tcp::acceptor acceptor;
    net::steady_timer accept_retry;
    net::steady_timer stop_timer;
    // One event loop per I/O thread, as nginx has one per worker: a connection lives on one loop and its
    // handlers never run at once, so it needs no strand and its timers no shared lock.
    std::vector<std::unique_ptr<net::io_context>> loops;
    std::vector<net::executor_work_guard<net::io_context::executor_type>> keep_running;
    std::size_t next_loop = 0;
};

namespace {

// ---- one connection ----

template <bool Tls>
class Connection final : public Closable, public std::enable_shared_from_this<Connection<Tls>> {
    using Stream = std::conditional_t<Tls, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;
    enum class Phase { handshake, waiting, head, body, handling, writing, closing, closed };
    static constexpr int kNeedMore = 0, kHeadDone = 1, kObsFold = 2;

  public:
    Connection(HttpServer::Impl& srv, tcp::socket socket, ConnectionRegistry::Slot* slot, std::string peer)
        : srv_(srv),
          stream_(make_stream(srv, std::move(socket))),
          slot_(slot),
          peer_(std::move(peer)),
          buffer_(srv.limits.max_head + srv.largest_body() + 16384),
          timer_(stream_.get_executor()),
          accepted_(std::chrono::steady_clock::now()) {}
    ~Connection() override { srv_.connection_gone(slot_); }

    void start() {
        net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->begin(); });
    }

    void close_from_registry(bool stopping) override {
        net::post(stream_.get_executor(), [self = this->shared_from_this(), stopping] {
            // Requests being answered finish (the reply then closes the connection); the rest go now.
            if (!stopping || (self->phase_ != Phase::handling && self->phase_ != Phase::writing))
                self->close_now();
        });
    }

  private:
    static Stream make_stream(HttpServer::Impl& srv, tcp::socket socket) {
        if constexpr (Tls) {
            return Stream(std::move(socket), *srv.tls);
        } else {
            return Stream(std::move(socket));
        }
    }
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }
    const HttpLimits& limits() const { return srv_.limits; }

    void begin() {
        if (srv_.stopping) return close_now();
        if constexpr (Tls) {
            // Silent until the first byte of the handshake, so it can be closed for room until then.
            phase_ = Phase::handshake;
            timer_.expires_at(accepted_ + limits().handshake_timeout);
            timer_.async_wait([self = this->shared_from_this()](error_code ec) {
                if (!ec && self->phase_ == Phase::handshake) self->close_now();
            });
            lowest().socket().async_wait(
                tcp::socket::wait_read, [self = this->shared_from_this()](error_code ec) {
                    if (ec || self->phase_ != Phase::handshake) return self->close_now();
                    self->now_busy();
                    self->lowest().expires_at(self->accepted_ + self->limits().handshake_timeout);
                    self->stream_.async_handshake(ssl::stream_base::server, [self](error_code e) {
                        self->timer_.cancel();
                        if (e) return self->close_now();
                        self->lowest().expires_at(self->accepted_ + self->limits().header_timeout);
                        self->next_request();
                    });
                });
        } else {
            lowest().expires_at(accepted_ + limits().header_timeout);
            next_request();
        }
    }

    void now_busy() {
        if (spare_ == ConnectionRegistry::kBusy) return;
        spare_ = ConnectionRegistry::kBusy;
        srv_.registry.set_spare(slot_, spare_);
    }

    // A deadline that answers 408 when it passes: the read under way is cancelled and the refusal sent.
    // The stream's own deadline stays a little later, for a peer that does not take the refusal.
    void request_deadline(std::chrono::steady_clock::time_point at) {
        lowest().expires_at(at + kTimeoutReplyTime);
        timer_.expires_at(at);
        timer_.async_wait([self = this->shared_from_this()](error_code ec) {
            if (ec || (self->phase_ != Phase::head && self->phase_ != Phase::body)) return;
            self->timed_out_ = true;
            self->lowest().cancel();
        });
    }

    // The first request's head is due within header_timeout of the connection; later ones get
    // idle_timeout to begin and then header_timeout to finish their head.
    void next_request() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits().max_head + 4));
        parser_->body_limit(srv_.largest_body());
        scan_ = line_start_ = line_checked_ = line_part_len_ = 0;
        line_no_ = 0;
        line_part_ = 0;
        skipped_empty_line_ = false;
        request_.headers.clear();  // keeps its room for the next request
        request_.method = request_.target = request_.path = request_.body = {};
        if (served_ > 0) {
            if (buffer_.size() > 0) {
                phase_ = Phase::head;
                request_deadline(std::chrono::steady_clock::now() + limits().header_timeout);
                return on_input();
            }
            lowest().expires_after(limits().idle_timeout);
            // Drop a large buffer before waiting; idle connections should cost little.
            if (buffer_.capacity() > 4096) buffer_.shrink_to_fit();
        }
        phase_ = Phase::waiting;
        // A kept-alive connection waiting for its next request may be closed for room (after the silent
        // ones).
        if (served_ > 0) {
            spare_ = ConnectionRegistry::kIdle;
            srv_.registry.set_spare(slot_, spare_);
        }
        read_more();
    }

    void read_more() {
        const std::size_t room = buffer_.max_size() - buffer_.size();
        if (room == 0) return refuse(400, "request too large");
        const std::size_t want = std::min(room, std::max<std::size_t>(1024, buffer_.size()));
        stream_.async_read_some(
            buffer_.prepare(want),
            [self = this->shared_from_this()](error_code ec, std::size_t n) { self->on_read(ec, n); });
    }

    void on_read(error_code ec, std::size_t n) {
        if (phase_ == Phase::closed) return;
        if (timed_out_) return refuse(408, "request timeout");
        if (phase_ == Phase::waiting) now_busy();
        if (ec) return close_now();
        buffer_.commit(n);
        if (phase_ == Phase::waiting) {
            phase_ = Phase::head;
            // The first request's head is due from the connection, later ones' from their first byte.
            request_deadline(served_ > 0 ? std::chrono::steady_clock::now() + limits().header_timeout
                                         : accepted_ + limits().header_timeout);
        }
        on_input();
    }

    void on_input() {
        if (!parser_->is_header_done()) {
            const int verdict = scan_head();
            if (verdict == 414) return refuse(414, "request line too long");
            if (verdict == 431) return refuse(431, "request header too large");
            if (verdict == 400) return refuse(400, "malformed request", "malformed");
            if (verdict == kObsFold) return refuse(400, "folded header lines are not accepted", "obs_fold");
            if (verdict == kNeedMore) return read_more();
            error_code ec;
            const std::size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == bhttp::error::body_limit) return refuse(413, "body over the limit");
            if (ec || !parser_->is_header_done()) return refuse(400, "malformed request");
            if (const int status = check_head()) {
                return refuse(status, status == 411   ? "a body needs a Content-Length"
                                      : status == 415 ? "compressed bodies are not accepted"
                                      : status == 413 ? "body over the limit"
                                                      : "unsupported request");
            }
            if (!parser_->is_done()) {
                phase_ = Phase::body;
                request_deadline(std::chrono::steady_clock::now() + limits().body_timeout);
                if (iequals(view(parser_->get()[bhttp::field::expect]), "100-continue"))
                    return send_continue();
            }
        }
        read_body();
    }

    void read_body() {
        while (!parser_->is_done()) {
            if (buffer_.size() == 0) return read_more();
            error_code ec;
            const std::size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == bhttp::error::need_more) continue;
            if (ec == bhttp::error::body_limit) return refuse(413, "body over the limit");
            if (ec) return refuse(400, "malformed body");
        }
        dispatch();
    }

    // Finds the end of the head, holding each line and the whole head to its limit as bytes arrive.
    int scan_head() {
        const char* data = static_cast<const char*>(buffer_.data().data());
        std::size_t size = buffer_.size();
        if (size == 0) return kNeedMore;
        if (line_no_ == 0 && line_start_ == 0 && !skipped_empty_line_) {
            // One empty line before a request line is allowed (a client may send one after a body).
            const std::size_t skip = size >= 2 && data[0] == '\r' && data[1] == '\n' ? 2
                                     : data[0] == '\n'                               ? 1
                                                                                     : 0;
            if (size == 1 && data[0] == '\r') return kNeedMore;
            if (skip > 0) {
                skipped_empty_line_ = true;
                buffer_.consume(skip);
                data = static_cast<const char*>(buffer_.data().data());
                size = buffer_.size();
                scan_ = 0;
                if (size == 0) return kNeedMore;
            }
        }
        // What cannot begin a request line (binary, a TLS hello on the plain port) is refused at once.
        if (line_no_ == 0 && !request_line_so_far(data, size)) return 400;
        while (scan_ < size) {
            const void* nl = std::memchr(data + scan_, '\n', size - scan_);
            if (!nl) {
                scan_ = size;
                break;
            }
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(nl) - data);
            std::size_t len = at - line_start_;
            if (len > 0 && data[at - 1] == '\r') --len;
            if (line_no_ == 0 && len > limits().max_request_line) return 414;
            if (line_no_ > 0 && len > limits().max_header_line) return 431;
            if (at + 1 > limits().max_head) return 431;
            if (len == 0 && line_no_ == 0) return 400;
            if (line_no_ > 0 && len > 0 && (data[line_start_] == ' ' || data[line_start_] == '\t'))
                return kObsFold;  // RFC 9112 5.2: a server may refuse it, and a proxy may read it otherwise
            scan_ = line_start_ = at + 1;
            ++line_no_;
            if (len == 0) return kHeadDone;
        }
        const std::size_t partial = size - line_start_;  // a '\r' may still end it
        if (line_no_ == 0 && partial > limits().max_request_line + 1) return 414;
        if (line_no_ > 0 && partial > limits().max_header_line + 1) return 431;
        if (size > limits().max_head) return 431;
        return kNeedMore;
    }

    // Method, space, target, space, "HTTP/": checked on the bytes of the first line that came since last
    // time, so a drip costs nothing more.
    bool request_line_so_far(const char* data, std::size_t size) {
        static constexpr std::string_view kTokenExtra = "!#$%&'*+-.^_`|~";
        static constexpr std::string_view kVersion = "HTTP/";
        for (; line_checked_ < size; ++line_checked_) {
            const unsigned char c = static_cast<unsigned char>(data[line_checked_]);
            if (c == '\n') return true;  // the rest is Beast's
            switch (line_part_) {
                case 0:  // method
                    if (c == ' ' && line_part_len_ > 0) {
                        line_part_ = 1;
                        line_part_len_ = 0;
                        continue;
                    }
                    if (!std::isalnum(c) && kTokenExtra.find(static_cast<char>(c)) == std::string_view::npos)
                        return false;
                    if (++line_part_len_ > 32) return false;
                    break;
                case 1:  // target
                    if (c == ' ' && line_part_len_ > 0) {
                        line_part_ = 2;
                        line_part_len_ = 0;
                        continue;
                    }
                    if (c <= 0x20 || c == 0x7F) return false;
                    ++line_part_len_;
                    break;
                default:  // version
                    if (line_part_len_ < kVersion.size()) {
                        if (c != static_cast<unsigned char>(kVersion[line_part_len_])) return false;
                    } else if (!std::isdigit(c) && c != '.' && c != '\r') {
                        return false;
                    }
                    ++line_part_len_;
                    break;
            }
        }
        return true;
    }

    // A body of unstated size is refused from the head, before it is read.
    int check_head() {
        const auto& m = parser_->get();
        if (m.version() != 10 && m.version() != 11) return 400;
        // RFC 9112 3.2: exactly one Host in HTTP/1.1, at most one before it.
        const auto hosts = m.count(bhttp::field::host);
        if (hosts > 1 || (hosts == 0 && m.version() == 11)) return 400;
        if (m.count(bhttp::field::transfer_encoding) > 0) return 411;
        const std::string_view method = view(m.method_string());
        if (method != "GET" && method != "HEAD" && method != "OPTIONS" && !parser_->content_length())
            return 411;
        const std::string_view encoding = view(m[bhttp::field::content_encoding]);
        if (!encoding.empty() && !iequals(encoding, "identity")) return 415;
        const std::string_view target = view(m.target());
        if (parser_->content_length() &&
            *parser_->content_length() > srv_.body_limit(method, target.substr(0, target.find('?'))))
            return 413;
        return 0;
    }

    void send_continue() {
        static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
        net::async_write(stream_, net::buffer(kContinue),
                         [self = this->shared_from_this()](error_code ec, std::size_t) {
                             if (ec) return self->close_now();
                             self->read_body();
                         });
    }

    void dispatch() {
        phase_ = Phase::handling;
        timer_.cancel();
        const auto& m = parser_->get();
        request_.method = view(m.method_string());
        request_.target = view(m.target());
        request_.path = request_.target.substr(0, request_.target.find('?'));
        request_.body = m.body();
        request_.peer = peer_;
        request_.tls = Tls;
        for (const auto& f : m) request_.headers.emplace_back(view(f.name_string()), view(f.value()));

        bool path_known = false;
        dispatched_at_ = std::chrono::steady_clock::now();
        const auto* route = srv_.find_route(request_.method, request_.path, path_known, route_);
        if (!route) {
            return send(path_known ? error_reply(405, "method not allowed") : error_reply(404, "not found"));
        }
        auto self = this->shared_from_this();
        try {
            route->handler(request_, [self](HttpReply reply) {
                net::dispatch(self->stream_.get_executor(),
                              [self, reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
            });
        } catch (const std::exception& e) {
            std::cerr << "vomble-records: " << e.what() << std::endl;
            send(error_reply(500, "internal error"));
        }
    }

    void send(HttpReply reply) {
        if (phase_ == Phase::closed) return;
        ++served_;
        if (srv_.observer.exchange) {
            HttpExchange e;
            e.route = route_;
            e.status = reply.status;
            e.reason = reply.reason;
            e.body_bytes = reply.rendered ? 0 : reply.body.size();
            if (phase_ == Phase::handling) {
                e.seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - dispatched_at_).count();
                e.request = &request_;
            }
            e.peer = peer_;
            srv_.observer.exchange(e);
        }
        route_ = -1;
        const bool wants_keep_alive = parser_ && parser_->is_header_done() && parser_->keep_alive();
        keep_alive_ = wants_keep_alive && phase_ == Phase::handling && !srv_.stopping &&
                      served_ < limits().max_requests_per_connection;
        const bool http10 = parser_ && parser_->is_header_done() && parser_->get().version() == 10;
        const char* connection = !keep_alive_ ? "close" : http10 ? "keep-alive" : nullptr;
        const bool head_only = request_.method == "HEAD";
        out_ = adapt(reply.rendered ? std::move(reply.rendered)
                                    : std::make_shared<const std::string>(render_http_reply(reply)),
                     connection, head_only);
        phase_ = Phase::writing;
        lowest().expires_after(limits().write_timeout);
        net::async_write(stream_, net::buffer(*out_),
                         [self = this->shared_from_this()](error_code ec, std::size_t) {
                             self->out_.reset();
                             if (ec) return self->close_now();
                             if (self->keep_alive_) return self->next_request();
                             self->graceful_close();
                         });
    }

    void refuse(int status, const char* why, const char* reason = nullptr) {
        timer_.cancel();
        timed_out_ = false;
        parser_.reset();
        phase_ = Phase::closing;  // send() sees no keep-alive
        HttpReply r = error_reply(status, why);
        r.reason = reason;
        send(std::move(r));
    }

    // After the last reply: stop sending, then read and drop what the client still sends for a moment,
    // so closing with unread bytes does not reset the connection before the reply is read.
    void graceful_close() {
        phase_ = Phase::closing;
        lowest().expires_after(kDrainTime);
        if constexpr (Tls) {
            stream_.async_shutdown([self = this->shared_from_this()](error_code) { self->close_now(); });
        } else {
            error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            buffer_.clear();
            drain();
        }
    }
    void drain() {
        stream_.async_read_some(buffer_.prepare(std::min<std::size_t>(4096, buffer_.max_size())),
                                [self = this->shared_from_this()](error_code ec, std::size_t n) {
                                    self->drained_ += n;
                                    if (ec || self->drained_ > kDrainBytes) return self->close_now();
                                    self->drain();
                                });
    }

    void close_now() {
        if (phase_ == Phase::closed) return;
        timer_.cancel();
        phase_ = Phase::closed;
        lowest().close();
    }

    HttpServer::Impl& srv_;
    Stream stream_;
    ConnectionRegistry::Slot* slot_;
    std::string peer_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    HttpRequest request_;
    std::shared_ptr<const std::string> out_;
    Phase phase_ = Phase::handshake;
    std::size_t scan_ = 0, line_start_ = 0, line_no_ = 0, drained_ = 0;
    std::size_t line_checked_ = 0, line_part_len_ = 0;
    int line_part_ = 0;  // of the request line: method, target, version
    int served_ = 0;
    bool keep_alive_ = false;
    bool skipped_empty_line_ = false;
    bool timed_out_ = false;
    ConnectionRegistry::Spare spare_ = ConnectionRegistry::kSilent;
    int route_ = -1;
    std::chrono::steady_clock::time_point dispatched_at_{};
    net::steady_timer timer_;  // the deadline that answers 408; the handshake's before its first byte
    const std::chrono::steady_clock::time_point accepted_;
};

std::string peer_text(const tcp::endpoint& ep) {
    net::ip::address a = ep.address();
    if (a.is_v6() && a.to_v6().is_v4_mapped()) a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

std::unique_ptr<ssl::context> make_tls_context(const std::string& cert, const std::string& key) {
    auto ctx = std::make_unique<ssl::context>(ssl::context::tls_server);
    try {
        ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                         ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::no_compression |
                         ssl::context::single_dh_use);
        ctx->use_certificate_chain_file(cert);
        ctx->use_private_key_file(key, ssl::context::pem);
        if (SSL_CTX_check_private_key(ctx->native_handle()) != 1)
            throw std::runtime_error("the key does not belong to the certificate");
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot load the TLS certificate " + cert + " or key " + key + ": " +
                                 e.what());
    }
    // An idle TLS connection gives its read and write buffers back.
    SSL_CTX_set_mode(ctx->native_handle(), SSL_MODE_RELEASE_BUFFERS);
    return ctx;
}

}  // namespace

// ---- accepting and stopping ----

void HttpServer::Impl::do_accept() {
    net::io_context& loop = *loops[next_loop++ % loops.size()];
    acceptor.async_accept(loop, [this](error_code ec, tcp::socket socket) {
        if (stopping || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors or memory: accepting again at once would only spin.
            accept_retry.expires_after(std::chrono::milliseconds(50));
            accept_retry.async_wait([this](error_code e) {
                if (!e) do_accept();
            });
            return;
        }
        on_accept(std::move(socket));
        do_accept();
    });
}

void HttpServer::Impl::on_accept(tcp::socket socket) {
    error_code ec;
    const tcp::endpoint ep = socket.remote_endpoint(ec);
    if (ec) return;
    socket.set_option(tcp::no_delay(true), ec);  // or every reply waits out the peer's delayed ACK
    std::string peer = peer_text(ep);
    const bool proxy = proxies.contains(peer);
    std::vector<std::shared_ptr<Closable>> evict;
    ConnectionRegistry::Slot* slot = registry.admit(address_key(peer), socket.native_handle(), !proxy, evict);
    for (auto& e : evict) e->close_from_registry(false);
    if (!slot) return;  // the socket closes here: no room
    try {
        if (tls) {
            auto c = std::make_shared<Connection<true>>(*this, std::move(socket), slot, std::move(peer));
            registry.attach(slot, c);
            c->start();
        } else {
            auto c = std::make_shared<Connection<false>>(*this, std::move(socket), slot, std::move(peer));
            registry.attach(slot, c);
            c->start();
        }
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: " << e.what() << std::endl;
    }
}

// Every connection takes a descriptor. What the process holds now (store, loops, listener) and what it
// opens later (limits.reserved_descriptors) come first; the cap is what is left.
void HttpServer::Impl::size_connection_cap() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return;
    std::error_code ec;
    long long open_now = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++open_now;
    const long long limit = static_cast<long long>(files.rlim_cur);
    const long long room = limit - open_now - limits.reserved_descriptors;
    if (room < kFewestConnections)
        throw std::runtime_error("the open-file limit of " + std::to_string(limit) + " leaves room for " +
                                 std::to_string(std::max(0LL, room)) + " connections beside the " +
                                 std::to_string(open_now + limits.reserved_descriptors) +
                                 " descriptors the server needs; raise it (ulimit -n, LimitNOFILE=)");
    if (room < limits.max_connections) {
        limits.max_connections = static_cast<int>(room);
        registry.set_max_total(limits.max_connections);
        std::cerr << "vomble-records: the open-file limit of " << limit << " allows "
                  << limits.max_connections << " connections" << std::endl;
    }
}

void raise_open_file_limit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == files.rlim_max) return;
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}

void HttpServer::Impl::do_stop() {
    if (stopping.exchange(true)) return;
    error_code ec;
    acceptor.close(ec);
    accept_retry.cancel();
    for (auto& c : registry.owners()) c->close_from_registry(true);
    if (registry.empty()) return;
    // Replies in progress get a moment; then everything ends, stuck or not.
    stop_timer.expires_after(limits.stop_grace);
    stop_timer.async_wait([this](error_code e) {
        if (!e) ioc.stop();  // the loops stop when run() returns
    });
    if (registry.empty()) stop_timer.cancel();
}

// ---- HttpServer ----

std::string_view HttpRequest::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return {};
}

bool HttpRequest::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return iequals(h.first, name); });
}

const char* http_reason(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return status < 300 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

std::string render_http_reply(const HttpReply& reply) {
    std::string out;
    out.reserve(160 + reply.body.size());
    out.append("HTTP/1.1 ");
    out.append(std::to_string(reply.status));
    out.push_back(' ');
    out.append(http_reason(reply.status));
    out.append("\r\n");
    if (!reply.content_type.empty()) {
        out.append("Content-Type: ");
        out.append(reply.content_type);
        out.append("\r\n");
    }
    for (const auto& [name, value] : reply.headers) {
        out.append(name);
        out.append(": ");
        out.append(value);
        out.append("\r\n");
    }
    out.append("Content-Length: ");
    out.append(std::to_string(reply.body.size()));
    out.append("\r\n\r\n");
    out.append(reply.body);
    return out;
}

void check_tls_files(const std::string& cert, const std::string& key) {
    make_tls_context(cert, key);
}

HttpServer::HttpServer(HttpLimits limits, const std::string& tls_cert, const std::string& tls_key)
    : impl_(std::make_unique<Impl>(limits)) {
    if (!tls_cert.empty() || !tls_key.empty()) impl_->tls = make_tls_context(tls_cert, tls_key);
}

HttpServer::~HttpServer() = default;

void HttpServer::route(std::string method, std::string path, HttpHandler handler, std::size_t max_body) {
    impl_->routes.push_back({std::move(method), std::move(path), false, std::move(handler), max_body});
}

void HttpServer::route_prefix(std::string method, std::string prefix, HttpHandler handler) {
    impl_->routes.push_back({std::move(method), std::move(prefix), true, std::move(handler), 0});
}

void HttpServer::set_trusted_proxies(std::vector<std::string> addresses) {
    impl_->proxies = TrustedProxies(addresses);
}

void HttpServer::set_observer(HttpObserver observer) {
    impl_->observer = std::move(observer);
}

std::vector<std::string> HttpServer::route_names() const {
    std::vector<std::string> names;
    for (const auto& r : impl_->routes) names.push_back(r.method + " " + r.path);
    return names;
}

HttpConnectionCounts HttpServer::connection_counts() const {
    return impl_->registry.counts();
}

bool HttpServer::is_trusted_proxy(const std::string& peer) const {
    return impl_->proxies.contains(peer);
}

int HttpServer::bind(const std::string& host, int port) {
    const std::string where = host + ":" + std::to_string(port);
    error_code ec;
    net::ip::address address = net::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) throw std::runtime_error("cannot listen on " + where + ": not an IP address");
    const tcp::endpoint ep(address, static_cast<unsigned short>(port));
    auto& a = impl_->acceptor;
    a.open(ep.protocol(), ec);
    // SO_REUSEADDR lets a restart bind over connections in TIME_WAIT; on Linux it never lets a second
    // listener share the port (that would be SO_REUSEPORT, never set here).
    if (!ec) a.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(impl_->limits.backlog, ec);
    if (ec) {
        a.close();
        throw std::runtime_error("cannot listen on " + where + ": " + ec.message());
    }
    raise_open_file_limit();
    return a.local_endpoint().port();
}

void HttpServer::prepare(int threads) {
    if (!impl_->loops.empty()) return;
    try {
        for (int i = 0; i < std::max(1, threads); ++i) {
            impl_->loops.push_back(std::make_unique<net::io_context>(1));
            impl_->keep_running.push_back(net::make_work_guard(*impl_->loops.back()));
            // A loop opens its descriptors (epoll, its wake-up and its timer) at its first timer or socket:
            // now, before they are counted, not at its first connection.
            net::steady_timer opens_now(*impl_->loops.back());
        }
    } catch (const std::exception& e) {
        throw std::runtime_error("cannot make " + std::to_string(threads) + " event loops: " + e.what() +
                                 "; raise the open-file limit (ulimit -n, LimitNOFILE=) or lower --threads");
    }
    impl_->size_connection_cap();
}

void HttpServer::run(int threads) {
    if (impl_->stop_requested) return;
    prepare(threads);
    // An exception out of a loop is a fault nothing can mend: the server stops and run() reports it, so
    // the process ends with an error (and systemd restarts it) instead of serving on half its loops.
    std::mutex fatal_mu;
    std::string fatal;
    auto serve = [this, &fatal_mu, &fatal](net::io_context& ctx) {
        try {
            ctx.run();
        } catch (const std::exception& e) {
            {
                std::lock_guard lock(fatal_mu);
                if (fatal.empty()) fatal = e.what();
            }
            std::cerr << "vomble-records: " << e.what() << std::endl;
            impl_->stop_requested = true;
            impl_->ioc.stop();
        }
    };
    std::vector<std::thread> pool;
    for (auto& loop : impl_->loops) pool.emplace_back([&serve, ctx = loop.get()] { serve(*ctx); });
    impl_->do_accept();
    // Ends once stopping is done: every connection gone, or the grace period over.
    serve(impl_->ioc);
    impl_->keep_running.clear();
    for (auto& loop : impl_->loops) loop->stop();
    for (auto& t : pool) t.join();
    if (!fatal.empty()) throw std::runtime_error("stopped: " + fatal);
}

int HttpServer::connection_cap() const {
    return impl_->limits.max_connections;
}

int HttpServer::open_connections() const {
    return impl_->registry.size();
}

void HttpServer::stop() {
    impl_->stop_requested = true;
    net::post(impl_->ioc, [impl = impl_.get()] { impl->do_stop(); });
}

}  // namespace records
