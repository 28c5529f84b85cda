// Request handling. Every refusal happens before the store is touched, so a 4xx never leaves a trace.
#include "records_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <variant>

#include "forms.h"
#include "games.h"
#include "periods.h"
#include "ranking_page.h"

namespace records {
namespace {

constexpr const char* kText = "text/plain; charset=utf-8";

void refuse(httplib::Response& res, int status, const std::string& why) {
    res.status = status;
    res.set_content("error: " + why + "\n", kText);
}

bool is_form(const httplib::Request& req) {
    std::string type = req.get_header_value("Content-Type");
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

std::string route(const std::string& base, const std::string& script) {
    std::string pattern;
    for (char c : base + script) {
        if (c == '.') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

}  // namespace

bool is_loopback_host(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool is_valid_base(const std::string& base) {
    if (base.empty() || base.front() != '/' || base.back() != '/' || base.size() > 200) return false;
    return std::all_of(base.begin(), base.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    });
}

RecordServer::RecordServer(Settings settings, AccessCodes codes, std::unique_ptr<Store> store, Clock clock)
    : settings_(std::move(settings)),
      codes_(std::move(codes)),
      store_(std::move(store)),
      clock_(std::move(clock)),
      by_addr_(settings_.rate_addr_per_minute),
      by_uid_(settings_.rate_uid_per_minute) {
    const bool tls = !settings_.tls_cert.empty() || !settings_.tls_key.empty();
    if (tls && (settings_.tls_cert.empty() || settings_.tls_key.empty()))
        throw std::invalid_argument("--tls-cert and --tls-key go together");
    if (!tls && !is_loopback_host(settings_.host))
        throw std::invalid_argument(
            "plain HTTP is only served on loopback; give --tls-cert and --tls-key to listen on " +
            settings_.host);
    if (!is_valid_base(settings_.base))
        throw std::invalid_argument(
            "--base must start and end with '/' and hold only letters, digits and -_.~");
    if (settings_.threads < 1) throw std::invalid_argument("--threads must be at least 1");

    if (tls) {
        auto s = std::make_unique<httplib::SSLServer>(settings_.tls_cert.c_str(), settings_.tls_key.c_str());
        if (!s->is_valid()) throw std::runtime_error("cannot load the TLS certificate or key");
        http_ = std::move(s);
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    const int threads = settings_.threads;
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    // Without it every reply sits out the peer's 40 ms delayed ACK.
    http_->set_tcp_nodelay(true);
    http_->set_payload_max_length(kMaxBody);
    // A connection holds a worker while it lives; idle keep-alive clients must let go soon.
    http_->set_keep_alive_timeout(2);
    // httplib closes a connection after 5 requests by default; under load the reconnects overflow its
    // listen backlog of 5 and a dropped SYN costs the client a second.
    http_->set_keep_alive_max_count(1000);
    http_->set_read_timeout(5);
    http_->set_write_timeout(5);
    http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const StoreUnavailable& e) {
            std::cerr << "vomble-records: " << e.what() << std::endl;
            return refuse(res, 503, "database unavailable");
        } catch (const std::exception& e) {
            std::cerr << "vomble-records: " << e.what() << std::endl;
        } catch (...) {
        }
        refuse(res, 500, "internal error");
    });
    // httplib 0.11 holds only a Content-Length body to the payload limit: a chunked, length-less or
    // compressed one is read whole into memory before any handler runs. Such bodies are refused first.
    http_->set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        const std::string encoding = req.get_header_value("Content-Encoding");
        if (req.has_header("Transfer-Encoding") ||
            (req.method != "GET" && req.method != "HEAD" && req.method != "OPTIONS" &&
             !req.has_header("Content-Length"))) {
            refuse(res, 411, "a body needs a Content-Length");
        } else if (!encoding.empty() && encoding != "identity") {
            refuse(res, 415, "compressed bodies are not accepted");
        } else {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        return httplib::Server::HandlerResponse::Handled;
    });
    http_->Post(route(settings_.base, "setrec.php"),
                [this](const httplib::Request& req, httplib::Response& res) { setrec(req, res); });
    http_->Post(route(settings_.base, "getrec.php"),
                [this](const httplib::Request& req, httplib::Response& res) { getrec(req, res); });
    http_->Get("/health", [this](const httplib::Request& req, httplib::Response& res) { health(req, res); });
    http_->Get(route(settings_.base, "ranking/") + "([0-9]{1,3})",
               [this](const httplib::Request& req, httplib::Response& res) { page(req, res); });
    store_->subscribe([this](int game, PeriodMask periods) { invalidate_remote(game, periods); });
}

// The store's threads call back into the cache, so they end before it does.
RecordServer::~RecordServer() {
    store_.reset();
}

int RecordServer::bind() {
    int port = settings_.port;
    if (port == 0) {
        port = http_->bind_to_any_port(settings_.host);
    } else if (!http_->bind_to_port(settings_.host, port)) {
        port = -1;
    }
    if (port <= 0)
        throw std::runtime_error("cannot listen on " + settings_.host + ":" + std::to_string(settings_.port));
    return port;
}

// httplib's stop() does nothing until its accept loop is running, so a stop that comes early (a signal
// during start-up, a test that stops at once) is remembered here and waits for the loop.
void RecordServer::run() {
    running_ = true;
    if (!stop_requested_) http_->listen_after_bind();
    running_ = false;
}

void RecordServer::stop() {
    stop_requested_ = true;
    while (running_ && !http_->is_running()) std::this_thread::yield();
    http_->stop();
}

void RecordServer::setrec(const httplib::Request& req, httplib::Response& res) {
    const std::int64_t now = clock_();
    // Counted before anything else, so guessing codes costs the same budget as playing.
    if (!by_addr_.allow(req.remote_addr, now)) return refuse(res, 429, "too many scores from this address");
    if (!is_form(req)) return refuse(res, 415, "expected a form body");
    auto checked = check_setrec(req.params, codes_);
    if (const auto* no = std::get_if<Refusal>(&checked)) return refuse(res, no->status, no->why);
    auto& f = std::get<ScoreForm>(checked);

    // Keyed by the number, not the text sent: "05" is the same player as "5".
    if (!by_uid_.allow(std::to_string(f.game) + ":" + std::to_string(f.uid), now))
        return refuse(res, 429, "too many scores from this player");

    Submission s;
    s.game = f.game;
    s.uid = f.uid;
    s.val = f.val;
    s.name = std::move(f.name);
    s.device = f.device;
    s.at_ms = now;
    s.keys = period_keys(now);
    const SubmitResult r = store_->submit(s);
    PeriodMask changed = 0;
    for (int p = 0; p < kPeriodCount; ++p) {
        if (r.new_best[p] || r.profile_changed) {
            invalidate(f.game, static_cast<Period>(p));
            changed |= 1u << p;
        }
    }
    store_->publish(f.game, changed);
    res.set_content("ok\n", kText);
}

void RecordServer::getrec(const httplib::Request& req, httplib::Response& res) {
    if (!is_form(req)) return refuse(res, 415, "expected a form body");
    const auto checked = check_getrec(req.params, codes_);
    if (const auto* no = std::get_if<Refusal>(&checked)) return refuse(res, no->status, no->why);
    const auto& f = std::get<RankingForm>(checked);

    const std::int64_t now = clock_();
    const PeriodKeys keys = period_keys(now);
    std::string body = "ok\n";
    for (Period p : f.periods) {
        const Lines list = ranking(f.game, p, keys[p], now);
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(f.qty), list->lines.size());
        body += period_letter(p);
        body += "," + std::to_string(n) + "\n";
        for (std::size_t i = 0; i < n; ++i) body += list->lines[i];
    }
    res.set_content(body, kText);
}

// GET <base>ranking/<game>[?p=d|w|m|a]: the page players share. Built from the same cached lists as getrec.
void RecordServer::page(const httplib::Request& req, httplib::Response& res) {
    int game = 0;
    const std::string number = req.matches[1];
    std::from_chars(number.data(), number.data() + number.size(), game);
    if (number.size() > 1 && number[0] == '0') game = 0;  // one spelling per board
    if (!codes_.games().count(game)) return refuse(res, 404, "no such game");
    std::optional<Period> period;
    if (req.has_param("p")) {
        const std::string p = req.get_param_value("p");
        if (p.size() == 1) period = period_from_letter(p[0]);
        if (!period) return refuse(res, 400, "p must be d, w, m or a");
    }
    const std::int64_t now = clock_();
    const PeriodKeys keys = period_keys(now);
    RankingPage out;
    out.game = game;
    out.look = game_look(game);
    out.base = settings_.base;
    if (!period) {
        std::array<std::vector<RankEntry>, kPeriodCount> tops;
        for (Period p : {kDay, kWeek, kMonth}) {
            const auto& entries = ranking(game, p, keys[p], now)->entries;
            if (!entries.empty()) tops[p].push_back(entries.front());
        }
        period = first_period(tops);
    }
    out.period = *period;
    out.entries = ranking(game, *period, keys[*period], now)->entries;
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
                   "frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "public, max-age=5");
    res.set_content(render_ranking_page(out), "text/html; charset=utf-8");
}

void RecordServer::health(const httplib::Request&, httplib::Response& res) {
    if (!store_->healthy()) return refuse(res, 503, "database unavailable");
    res.set_content("ok\n", kText);
}

RecordServer::Lines RecordServer::ranking(int game, Period period, std::int64_t key, std::int64_t now) {
    // While other servers' changes could go unseen, every ranking comes from the database.
    const bool trusted = store_->changes_visible();
    const std::int64_t ttl = store_->cache_lifetime_ms();
    std::uint64_t version = 0;
    {
        std::shared_lock lock(cache_mu_);
        if (auto it = cache_.find({game, period}); it != cache_.end()) {
            const Slot& slot = it->second;
            if (trusted && slot.lines && slot.key == key && (ttl == 0 || now - slot.loaded_ms < ttl))
                return slot.lines;
            version = it->second.version;
        }
    }
    auto lines = std::make_shared<Ranking>();
    lines->entries = store_->top(game, period, key, kMaxQty);
    for (const RankEntry& e : lines->entries) {
        lines->lines.push_back(std::to_string(e.val) + "," + e.name + ";" + std::to_string(e.device) + "\n");
    }
    std::unique_lock lock(cache_mu_);
    Slot& slot = cache_[{game, period}];
    if (trusted && slot.version == version) {
        slot.key = key;
        slot.lines = lines;
        slot.loaded_ms = now;
    }
    return lines;
}

void RecordServer::invalidate(int game, Period period) {
    std::unique_lock lock(cache_mu_);
    Slot& slot = cache_[{game, period}];
    ++slot.version;
    slot.lines.reset();
}

void RecordServer::invalidate_remote(int game, PeriodMask periods) {
    if (game != 0) {
        for (int p = 0; p < kPeriodCount; ++p)
            if (periods & (1u << p)) invalidate(game, static_cast<Period>(p));
        return;
    }
    std::unique_lock lock(cache_mu_);
    for (auto& [where, slot] : cache_) {
        ++slot.version;
        slot.lines.reset();
    }
}

}  // namespace records
