// Request handling. Every refusal happens before the store is touched, so a 4xx never leaves a trace.
// Calls that may block on the disk run on the work pool; a cached ranking is answered on the I/O thread.
#include "records_server.h"

#include <arpa/inet.h>
#include <sched.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <thread>
#include <variant>

#include "forms.h"
#include "periods.h"
#include "ranking_page.h"
#include "rounds/round_record.h"

namespace records {
namespace {

HttpReply text(int status, std::string body) {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

HttpReply refusal(int status, const std::string& why, const char* reason = nullptr) {
    HttpReply r = text(status, "error: " + why + "\n");
    r.reason = reason;
    return r;
}

// Case is ignored, and only the start is compared, so a parameter such as "; charset=UTF-8" after
// the type is accepted. The lambda takes unsigned char because tolower is undefined for negative
// values.
bool is_form(const HttpRequest& req) {
    std::string type(req.header("Content-Type"));
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type.rfind("application/x-www-form-urlencoded", 0) == 0;
}

std::int64_t steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Any storage failure is a 503, so a proxy moves on to another server and a client may retry: a database
// out of reach, a full disk, a file that cannot be written. While storage fails every request fails alike,
// so that is logged once every 10 s with the count between.
HttpReply failure(const std::exception& e, const char* what) {
    static std::atomic<std::int64_t> next_log{0};
    static std::atomic<std::uint64_t> unlogged{0};
    const std::int64_t now = steady_ms();
    std::int64_t due = next_log.load();
    if (now >= due && next_log.compare_exchange_strong(due, now + 10000)) {
        const std::uint64_t more = unlogged.exchange(0);
        std::cerr << "vomble-records: " << e.what();
        if (more) std::cerr << " (and " << more << " more requests refused alike)";
        std::cerr << std::endl;
    } else {
        ++unlogged;
    }
    return refusal(503, dynamic_cast<const StoreUnavailable*>(&e) ? "database unavailable" : what);
}

}  // namespace

// As many loops as cores this process may run on: a server pinned to a few cores (taskset, a cpuset)
// loses throughput to loops that only take turns on them.
// 128 random bits: an id says nothing of its player and no id can be guessed from another.
std::string new_round_id() {
    unsigned char bytes[16];
    for (std::size_t got = 0; got < sizeof bytes;) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno != EINTR)
            throw std::runtime_error("getrandom: " + std::string(std::strerror(errno)));
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    return round_record::to_base64url(std::vector<std::uint8_t>(bytes, bytes + sizeof bytes));
}

// As many loops as cores this process may run on: a server pinned to a few cores (taskset, a cpuset)
// loses throughput to loops that only take turns on them.
int io_threads(int asked) {
    // A number given explicitly is used as it is; the clamp to 16 applies only to the automatic
    // choice.
    if (asked > 0) return asked;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                          ? CPU_COUNT(&allowed)
                          : static_cast<int>(std::thread::hardware_concurrency());
    // The lower bound matters because hardware_concurrency() may return 0 when the count is
    // unknown.
    return std::clamp(cores, 1, 16);
}

// Only the exact word "localhost" and literal addresses count; no name is looked up, so another
// name that resolves to this machine is refused.
bool is_loopback_host(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// "/" and "/play/" pass, while "/play" and an empty text do not. The emptiness test must stay
// first, because front() and back() need at least one character. The permitted characters can
// stand in a URL path without percent-encoding.
bool is_valid_base(const std::string& base) {
    if (base.empty() || base.front() != '/' || base.back() != '/' || base.size() > 200) return false;
    return std::all_of(base.begin(), base.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    });
}

namespace {

// Returns its argument so that the constructor can check the settings within its initialiser list;
// a bad combination throws there and no server comes into being.
const Settings& checked(const Settings& s) {
    const bool tls = !s.tls_cert.empty() || !s.tls_key.empty();
    if (tls && (s.tls_cert.empty() || s.tls_key.empty()))
        throw std::invalid_argument("--tls-cert and --tls-key go together");
    if (!tls && !is_loopback_host(s.host))
        throw std::invalid_argument(
            "plain HTTP is only served on loopback; give --tls-cert and --tls-key to listen on " + s.host);
    if (!is_valid_base(s.base))
        throw std::invalid_argument(
            "--base must start and end with '/' and hold only letters, digits and -_.~");
    // 0 passes and leaves the choice to io_threads.
    if (s.threads < 0) throw std::invalid_argument("--threads must be at least 1");
    return s;
}

// The body limit is always kMaxBody, whatever the settings' own limits say.
HttpLimits limits_of(const Settings& s) {
    HttpLimits l = s.http;
    l.max_body = kMaxBody;
    return l;
}

}  // namespace

RecordServer::RecordServer(Settings settings, AccessCodes codes, std::unique_ptr<Store> store, Clock clock)
    : settings_(checked(settings)),
      codes_(std::move(codes)),
      store_(std::move(store)),
      clock_(std::move(clock)),
      proxies_(settings_.trusted_proxies),
      by_addr_(settings_.rate_addr_per_minute),
      by_uid_(settings_.rate_uid_per_minute),
      fresh_by_addr_(RateLimiter::burst_per_hour(settings_.fresh_burst, settings_.fresh_per_hour)),
      pruned_day_(INT64_MIN),
      cache_([this](int game, Period p, std::int64_t key,
                    int limit) { return store_->top(game, p, key, limit); },
             CachePolicy{[this] { return store_->changes_visible(); }, store_->cache_lifetime_ms(), clock_}),
      http_(limits_of(settings_), settings_.tls_cert, settings_.tls_key),
      pool_(std::max(1, settings_.store_threads)) {
    http_.set_trusted_proxies(settings_.trusted_proxies);
    if (!settings_.replay.worker.empty()) replays_ = std::make_unique<ReplayPool>(settings_.replay, clock_);
    http_.route(
        "POST", settings_.base + "setrec.php",
        [this](const HttpRequest& req, HttpRespond respond) { setrec(req, std::move(respond)); },
        kMaxRoundBody);
    http_.route("POST", settings_.base + "getrec.php",
                [this](const HttpRequest& req, HttpRespond respond) { getrec(req, std::move(respond)); });
    http_.route("POST", settings_.base + "getrank.php",
                [this](const HttpRequest& req, HttpRespond respond) { getrank(req, std::move(respond)); });
    http_.route("GET", "/health",
                [this](const HttpRequest& req, HttpRespond respond) { health(req, std::move(respond)); });
    http_.route_prefix("GET", settings_.base + "round/", [this](const HttpRequest& req, HttpRespond respond) {
        round(req, std::move(respond));
    });
    http_.route_prefix(
        "GET", settings_.base + "ranking/",
        [this](const HttpRequest& req, HttpRespond respond) { page(req, std::move(respond)); });
    http_.route("GET", "/metrics", [this](const HttpRequest& req, HttpRespond respond) {
        metrics_page(req, std::move(respond));
    });
    if (!settings_.web_dir.empty()) {
        web_ = std::make_unique<StaticFiles>(settings_.web_dir);
        for (const auto& [game, c] : codes_.games())
            codes_text_ += std::to_string(game) + " " + c.read + " " + c.write + "\n";
        // The page is a client like the desktop game: it reads the same codes, from this server's file.
        http_.route("GET", "/records-config.txt", [this](const HttpRequest&, HttpRespond respond) {
            HttpReply r;
            r.body = codes_text_;
            r.headers.emplace_back("Cache-Control", "no-cache");
            respond(std::move(r));
        });
        // Last: every other GET is a file of the build.
        http_.route_prefix("GET", "/", [this](const HttpRequest& req, HttpRespond respond) {
            web_file(req, std::move(respond));
        });
    }
    if (!settings_.link_secret.empty()) links_.emplace(settings_.link_secret);
    settings_.link_secret.assign(settings_.link_secret.size(), '\0');
    settings_.link_secret.clear();
    load_bans();
    store_->subscribe([this](int game, PeriodMask periods) { invalidate_remote(game, periods); });

    metrics_ = std::make_unique<Metrics>(http_.route_names());
    metrics_->gauge("vomble_open_connections", "Connections open now.",
                    [this] { return static_cast<double>(http_.open_connections()); });
    metrics_->gauge("vomble_connection_cap", "Connections allowed in all, as the open-file limit holds it.",
                    [this] { return static_cast<double>(http_.connection_cap()); });
    metrics_->counter_from(
        "vomble_connections_refused_total",
        "New connections closed at once: no room under the caps even after closing spare ones.", {},
        [this] { return http_.connection_counts().refused; });
    for (const bool silent : {true, false}) {
        metrics_->counter_from(
            "vomble_connections_closed_for_room_total",
            "Connections closed to make room: those that never sent a byte first, then idle ones.",
            {{"kind", silent ? "silent" : "idle"}}, [this, silent] {
                const auto c = http_.connection_counts();
                return silent ? c.closed_silent : c.closed_idle;
            });
    }
    HttpObserver observer;
    observer.exchange = [this](const HttpExchange& e) {
        metrics_->request(e.route, e.status, e.seconds, e.reason);
        if (settings_.access_log) log_access(e);
    };
    http_.set_observer(std::move(observer));
}

// One JSON line per request on standard error. Never a uid, a code or a query: the path logged is the
// route's own (a ranking page's game number included), and a path that matched no route is not shown.
void RecordServer::log_access(const HttpExchange& e) const {
    const std::int64_t now = clock_();
    const std::time_t secs = static_cast<std::time_t>(now / 1000);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char when[96];
    std::snprintf(when, sizeof when, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(now % 1000));
    std::string line = "{\"time\":\"";
    line += when;
    line += "\",\"client\":\"";
    line += e.request ? client_of(*e.request) : std::string(e.peer);
    line += "\",\"method\":\"";
    if (e.request) {
        for (char c : e.request->method)
            if (std::isalpha(static_cast<unsigned char>(c))) line.push_back(c);
    }
    line += "\",\"route\":\"";
    if (e.route >= 0 && e.status != 404) {
        const std::string name = http_.route_names()[static_cast<std::size_t>(e.route)];
        line += name.substr(name.find(' ') + 1);
    }
    line += "\",\"status\":" + std::to_string(e.status);
    if (e.status >= 400)
        line += std::string(",\"reason\":\"") + (e.reason ? e.reason : Metrics::reason_of(e.status)) + "\"";
    if (e.seconds >= 0) {
        char ms[32];
        std::snprintf(ms, sizeof ms, ",\"ms\":%.3f", e.seconds * 1000);
        line += ms;
    }
    line += "}\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// For the machine's own monitoring: asked from loopback (through a trusted proxy: for a client on
// loopback), or by a trusted proxy itself. Anyone else gets the 404 of a path that is not there.
void RecordServer::metrics_page(const HttpRequest& req, HttpRespond respond) {
    const bool from_proxy = proxies_.contains(req.peer);
    const bool allowed =
        is_loopback_host(client_of(req)) || (from_proxy && !req.has_header("X-Forwarded-For"));
    if (!allowed) return respond(refusal(404, "not found"));
    HttpReply r;
    r.content_type = "text/plain; version=0.0.4; charset=utf-8";
    r.headers.emplace_back("Cache-Control", "no-store");
    r.body = metrics_->render();
    respond(std::move(r));
}

void RecordServer::web_file(const HttpRequest& req, HttpRespond respond) const {
    // The target is the path plus an optional query, and the extra 1 skips the question mark:
    // "/a.js?v=3" with path "/a.js" leaves "v=3". Without a query both have the same length and
    // the view is empty.
    const std::string_view query =
        req.target.size() > req.path.size() ? req.target.substr(req.path.size() + 1) : std::string_view();
    // The name v is looked for at the start or right after an ampersand, so "a=1&v=2" counts as
    // versioned and "rev=2" does not.
    const bool versioned = query.rfind("v=", 0) == 0 || query.find("&v=") != std::string_view::npos;
    StaticReply s = web_->get(std::string(req.path), versioned, std::string(req.header("Accept-Encoding")),
                              std::string(req.header("If-None-Match")));
    HttpReply r;
    r.status = s.status;
    if (s.status == 404) {
        r.body = "error: not found\n";
        return respond(std::move(r));
    }
    r.headers.emplace_back("Cache-Control", s.cache_control);
    r.headers.emplace_back("ETag", s.etag);
    r.headers.emplace_back("Last-Modified", s.last_modified);
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    // An isolated page: nothing of other sites is embedded in it (and its clock is precise again).
    r.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
    r.headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
    if (s.vary_accept_encoding) r.headers.emplace_back("Vary", "Accept-Encoding");
    if (!s.content_encoding.empty()) r.headers.emplace_back("Content-Encoding", s.content_encoding);
    r.content_type = s.content_type;
    // Any other status that gets this far, such as 304, goes out with its headers and no body.
    if (s.status == 200) r.body = std::move(s.body);
    respond(std::move(r));
}

// The jobs use the store, and the store's threads call back into the cache: both end before the rest.
RecordServer::~RecordServer() {
    replays_.reset();  // answers what is queued, through the pool
    pool_.shutdown();
    store_.reset();
}

// Ready once this returns: listening, the loops made, the connection cap counted.
int RecordServer::bind() {
    const int port = http_.bind(settings_.host, settings_.port);
    try {
        store_->preload(period_keys(clock_()));
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: " << e.what() << std::endl;  // the store asks as it goes instead
    }
    http_.prepare(io_threads(settings_.threads));
    return port;
}

void RecordServer::run() {
    http_.run(io_threads(settings_.threads));
}

void RecordServer::stop() {
    // First: the rounds being replayed are answered 503 within the grace the HTTP layer gives them.
    if (replays_) replays_->stop();
    http_.stop();
}

// Kept when the store cannot say just now: a ban stands until the store tells otherwise.
void RecordServer::load_bans() {
    try {
        const auto uids = store_->banned_players();
        std::atomic_store(
            &banned_, std::make_shared<const std::unordered_set<std::uint64_t>>(uids.begin(), uids.end()));
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: reading the banned players: " << e.what() << std::endl;
    }
}

std::string RecordServer::client_of(const HttpRequest& req) const {
    // With no proxy configured the forwarding header is ignored, since any client can write what
    // it likes there.
    if (proxies_.empty()) return req.peer;
    std::string forwarded;
    for (const auto& [name, value] : req.headers) {
        // The length is compared first, both as a quick test and because std::equal would
        // otherwise read past the end of the 15-character literal for a longer header name.
        if (name.size() != 15 || !std::equal(name.begin(), name.end(), "x-forwarded-for", [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == b;
            }))
            continue;
        // Repeated headers are joined in the order they came, which means the same as one header:
        // "a" and "b, c" become "a,b, c".
        if (!forwarded.empty()) forwarded.push_back(',');
        forwarded.append(value);
    }
    return proxies_.client(req.peer, forwarded);
}

void RecordServer::setrec(const HttpRequest& req, HttpRespond respond) {
    const std::int64_t now = clock_();
    // Counted before anything else, so guessing codes costs the same budget as playing.
    const std::string client = address_key(client_of(req));
    if (!by_addr_.allow(client, now))
        return respond(refusal(429, "too many scores from this address", "rate_address"));
    if (!is_form(req)) return respond(refusal(415, "expected a form body"));
    const FormFields fields = parse_form(req.body);
    // Only the record of a round makes a score's body larger than the protocol's.
    if (req.body.size() > kMaxBody && !fields.count("round"))
        return respond(refusal(413, "body over the limit"));
    auto checked_form = check_setrec(fields, codes_);
    if (const auto* no = std::get_if<Refusal>(&checked_form)) return respond(refusal(no->status, no->why));
    auto& f = std::get<ScoreForm>(checked_form);

    // Keyed by the number, not the text sent: "05" is the same player as "5".
    if (!by_uid_.allow(std::to_string(f.game) + ":" + std::to_string(f.uid), now))
        return respond(refusal(429, "too many scores from this player", "rate_player"));

    Submission s;
    s.game = f.game;
    s.uid = f.uid;
    s.val = f.val;
    s.name = std::move(f.name);
    s.device = f.device;
    s.at_ms = now;
    s.keys = period_keys(now);
    if (f.round.empty() || !replays_) {
        if (!settings_.accept_unverified)
            return respond(refusal(403,
                                   "a record of the round is required; this server ranks only "
                                   "scores it can replay"));
        return keep(std::move(s), client, std::move(respond));
    }
    const ReplayAdmit admit =
        replays_->submit(client, std::move(f.round),
                         [this, s, client, respond](const ReplayOutcome& o, std::string record) mutable {
                             s.round = std::move(record);
                             verified(std::move(s), o, client, std::move(respond));
                         });
    if (admit == ReplayAdmit::queued) return;
    count_replay(admit == ReplayAdmit::over_budget    ? "over-budget"
                 : admit == ReplayAdmit::address_busy ? "address-busy"
                                                      : "queue-full");
    HttpReply r;
    if (admit == ReplayAdmit::over_budget) {
        r = refusal(429, "too much replay time used by this address; send again later");
        r.headers.emplace_back("Retry-After", std::to_string(replays_->budget_retry_after_s(client)));
    } else if (admit == ReplayAdmit::address_busy) {
        r = refusal(429, "rounds of this address are being checked; send again shortly");
        r.headers.emplace_back("Retry-After", "1");
    } else {
        r = refusal(503, "too many rounds waiting to be checked; send again shortly");
        r.headers.emplace_back("Retry-After", "2");
    }
    respond(std::move(r));
}

// What the replay says of a round sent with a score. Only an exact match is kept.
void RecordServer::verified(Submission s, const ReplayOutcome& o, const std::string& client,
                            HttpRespond respond) {
    auto refuse = [&](int status, const std::string& reason, const std::string& why) {
        count_replay(reason);
        respond(refusal(status, "round refused (" + reason + "): " + why));
    };
    switch (o.kind) {
        case ReplayOutcome::Kind::refused:
            if (o.reason == "malformed") return refuse(400, o.reason, o.detail);
            return refuse(422, o.reason, o.detail);
        case ReplayOutcome::Kind::failed:
            if (o.reason == "timeout") return refuse(422, "too-long", "the replay ran past its time");
            count_replay(o.reason);
            if (o.reason == "stopping") return respond(refusal(503, "the server is stopping"));
            if (o.reason == "crashed" && o.detail == "the replay program could not be started")
                return respond(refusal(503, "rounds cannot be checked just now"));
            return refuse(422, "unplayable", "the round could not be replayed");
        case ReplayOutcome::Kind::replayed:
            break;
    }
    if (o.game != s.game)
        return refuse(422, "wrong-game",
                      "the record is of game " + std::to_string(o.game) + ", the code of game " +
                          std::to_string(s.game));
    if (o.score != s.val)
        return refuse(422, "score-differs",
                      "the replay scores " + std::to_string(o.score) + ", not " + std::to_string(s.val));
    count_replay("verified");
    s.round_id = new_round_id();
    keep(std::move(s), client, std::move(respond));
}

// Replays by outcome for /metrics: verified, a refusal's reason, a worker's fault, or a round not
// replayed (over-budget, address-busy, queue-full).
void RecordServer::count_replay(const std::string& outcome) {
    metrics_->counter("vomble_replays_total", "Replays checked, by outcome.", {{"outcome", outcome}})
        .fetch_add(1, std::memory_order_relaxed);
}

// The score goes to the store. Most scores change nothing, and the store can usually tell so at once
// (its known bests, or a read from memory): those are answered here on the I/O thread, with no hand-off.
// The rest go to the pool, since the store's look-ups may wait on the disk. A write is answered from the
// store's writer after its commit, so no thread waits for it.
void RecordServer::keep(Submission s, const std::string& client, HttpRespond respond) {
    // The first score of a new day prunes what the day before left behind.
    std::int64_t last = pruned_day_.load();
    if (last != s.keys[kDay] && pruned_day_.compare_exchange_strong(last, s.keys[kDay])) {
        pool_.post([this] {
            try {
                prune_now();
            } catch (const std::exception& e) {
                std::cerr << "vomble-records: pruning: " << e.what() << std::endl;
            }
        });
    }
    const bool limit_fresh = settings_.fresh_burst > 0;
    std::optional<bool> nothing;
    if (!bans_stale_.load()) {  // else the bans are read again first, on the pool
        if (is_banned(s.uid)) return respond(refusal(403, "this player's scores are not taken", "banned"));
        const auto asked = std::chrono::steady_clock::now();
        try {
            nothing = store_->changes_nothing_now(s);
        } catch (const std::exception&) {
            nothing.reset();  // the pool's way tells what fails
        }
        // A player with bests to keep is known to the game: no token for a new player is due.
        if (nothing == true) return stored(s, asked, {}, nullptr, respond);
        if (nothing == false && !limit_fresh) return write(s, std::move(respond));
    }
    pool_.post([this, s = std::move(s), respond = std::move(respond), limit_fresh, client,
                writes = nothing.has_value()]() mutable {
        if (bans_stale_.exchange(false)) load_bans();
        if (is_banned(s.uid)) return respond(refusal(403, "this player's scores are not taken", "banned"));
        try {
            // A player new to the game costs the address a token; players it already has cost nothing.
            if (limit_fresh && store_->known_player(s.game, s.uid) == false &&
                !fresh_by_addr_.allow(client, s.at_ms))
                return respond(refusal(429, "too many new players from this address", "new_players"));
        } catch (const std::exception& e) {
            return respond(failure(e, "the score could not be stored"));
        }
        if (writes) return write(s, std::move(respond));
        const auto handed = std::chrono::steady_clock::now();
        store_->submit_async(s, [this, s, handed, respond = std::move(respond)](
                                    const SubmitResult& r, std::exception_ptr error) mutable {
            stored(s, handed, r, error, respond);
        });
    });
}

bool RecordServer::is_banned(std::uint64_t uid) const {
    const auto banned = std::atomic_load(&banned_);
    return banned && banned->count(uid);
}

// A score the store said changes something: queued for its writer at once.
void RecordServer::write(const Submission& s, HttpRespond respond) {
    const auto handed = std::chrono::steady_clock::now();
    store_->write_async(s, [this, s, handed, respond = std::move(respond)](const SubmitResult& r,
                                                                           std::exception_ptr error) mutable {
        stored(s, handed, r, error, respond);
    });
}

// What the store did with a score: "ok" only once it is durable (or changed nothing).
void RecordServer::stored(const Submission& s, std::chrono::steady_clock::time_point handed,
                          const SubmitResult& r, std::exception_ptr error, HttpRespond& respond) {
    metrics_->store_commit(std::chrono::duration<double>(std::chrono::steady_clock::now() - handed).count());
    try {
        if (error) std::rethrow_exception(error);
        commit_failed_at_ = -1;
        if (const PeriodMask changed = cache_.note_score(s, r)) store_->publish(s.game, changed);
        static const auto ok = std::make_shared<const std::string>(render_http_reply(text(200, "ok\n")));
        HttpReply reply;
        reply.rendered = ok;
        respond(std::move(reply));
    } catch (const std::exception& e) {
        commit_failed_at_ = steady_ms();
        respond(failure(e, "the score could not be stored"));
    }
}

// Takes the keys of the moment it runs, not those of the score that triggered it. What the store
// throws is passed on; the job in setrec catches it.
std::int64_t RecordServer::prune_now() {
    return store_->prune(period_keys(clock_()));
}

void RecordServer::getrec(const HttpRequest& req, HttpRespond respond) {
    if (!is_form(req)) return respond(refusal(415, "expected a form body"));
    const auto checked_form = check_getrec(parse_form(req.body), codes_);
    if (const auto* no = std::get_if<Refusal>(&checked_form)) return respond(refusal(no->status, no->why));
    const auto& f = std::get<RankingForm>(checked_form);

    const PeriodKeys keys = period_keys(clock_());
    std::string name = "getrec " + std::to_string(f.qty) + " ";
    for (Period p : f.periods) name.push_back(period_letter(p));
    auto cached = cache_.find_reply(f.game, name, keys[kDay]);
    metrics_->cache(cached != nullptr);
    if (cached) {
        HttpReply r;
        r.rendered = std::move(cached);
        return respond(std::move(r));
    }
    // Built from the lists, loading the missing ones; the finished bytes are kept for the next request.
    auto build = [this, f, keys, name](bool may_load) -> std::shared_ptr<const std::string> {
        const std::uint64_t generation = cache_.generation(f.game);
        std::int64_t made = INT64_MAX;
        std::string body = "ok\n";
        for (Period p : f.periods) {
            const RankingPtr list =
                may_load ? cache_.get(f.game, p, keys[p]) : cache_.peek(f.game, p, keys[p]);
            if (!list) return nullptr;
            made = std::min(made, list->loaded_ms);
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(f.qty), list->lines.size());
            body.push_back(period_letter(p));
            body.push_back(',');
            body.append(std::to_string(n));
            body.push_back('\n');
            for (std::size_t i = 0; i < n; ++i) body.append(list->lines[i]);
        }
        HttpReply r = text(200, std::move(body));
        auto bytes = std::make_shared<const std::string>(render_http_reply(r));
        cache_.store_reply(f.game, name, keys[kDay], generation, bytes, made);
        return bytes;
    };
    if (auto bytes = build(false)) {
        HttpReply r;
        r.rendered = std::move(bytes);
        return respond(std::move(r));
    }
    pool_.post([build = std::move(build), respond = std::move(respond)] {
        try {
            HttpReply r;
            r.rendered = build(true);
            respond(std::move(r));
        } catch (const std::exception& e) {
            respond(failure(e, "the ranking could not be read"));
        }
    });
}

// The player's place in each period asked: "ok", then "<letter>,<place>,<ranked>,<score>" per period
// (place and score 0 where the player has no score), then "t,<link token>" when links are sealed here.
// Only the asking player's own numbers: nothing in it names another player.
void RecordServer::getrank(const HttpRequest& req, HttpRespond respond) {
    if (!is_form(req)) return respond(refusal(415, "expected a form body"));
    auto checked_form = check_getrank(parse_form(req.body), codes_);
    if (const auto* no = std::get_if<Refusal>(&checked_form)) return respond(refusal(no->status, no->why));
    const StandingForm f = std::get<StandingForm>(std::move(checked_form));
    const std::int64_t now = clock_();
    pool_.post([this, f, now, respond = std::move(respond)] {
        try {
            const PeriodKeys keys = period_keys(now);
            std::string body = "ok\n";
            const std::vector<Standing> all = store_->standings(f.game, f.periods, keys, f.uid);
            for (std::size_t i = 0; i < f.periods.size(); ++i)
                body += std::string(1, period_letter(f.periods[i])) + "," + std::to_string(all[i].rank) +
                        "," + std::to_string(all[i].ranked) + "," + std::to_string(all[i].val) + "\n";
            if (links_) body += "t," + links_->seal(f.game, f.uid, now) + "\n";
            HttpReply r = text(200, std::move(body));
            r.headers.emplace_back("Cache-Control", "no-store");
            respond(std::move(r));
        } catch (const std::exception& e) {
            respond(failure(e, "the ranking could not be read"));
        }
    });
}

// GET <base>ranking/<game>[?p=d|w|m|a]: the page players share, made from the same cached lists as getrec
// and kept as finished bytes beside its replies.
void RecordServer::page(const HttpRequest& req, HttpRespond respond) {
    const std::string_view number = req.path.substr(settings_.base.size() + 8);  // after "ranking/"
    int game = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), game);
    // One spelling per board: digits only, no leading zero.
    if (number.empty() || number.size() > 3 || ec != std::errc() || end != number.data() + number.size() ||
        number[0] == '0' || !codes_.games().count(game))
        return respond(refusal(404, "no such game"));
    std::optional<Period> period;
    const auto q = req.target.find('?');
    const FormFields query =
        parse_form(q == std::string_view::npos ? std::string_view() : req.target.substr(q + 1));
    // Each field at most once.
    auto one = [&](const char* name) -> std::optional<std::string> {
        if (query.count(name) != 1) return std::nullopt;
        return query.find(name)->second;
    };
    for (const char* name : {"p", "page", "on", "me"})
        if (query.count(name) > 1) return respond(refusal(400, std::string(name) + " given twice"));
    if (const auto p = one("p")) {
        if (p->size() == 1) period = period_from_letter((*p)[0]);
        if (!period) return respond(refusal(400, "p must be d, w, m or a"));
    }
    std::int64_t page_number = 1;
    if (const auto n = one("page")) {
        const auto [end, ec] = std::from_chars(n->data(), n->data() + n->size(), page_number);
        if (n->empty() || ec != std::errc() || end != n->data() + n->size() || page_number < 1 ||
            page_number > 100000000)
            return respond(refusal(400, "page must be a number from 1"));
    }
    const PeriodKeys keys = period_keys(clock_());
    std::optional<std::int64_t> on;
    if (const auto day = one("on")) {
        on = day_from_text(*day);
        if (!on) return respond(refusal(400, "on must be a day, YYYY-MM-DD"));
        if (!period) period = kDay;
        if (*period == kAll) return respond(refusal(400, "on names a day, week or month, not all time"));
    }
    // The instance asked: the running one, or the one holding the day named.
    std::int64_t key = 0;
    if (period) key = on ? period_keys(*on * 86400000)[*period] : keys[*period];
    if (period && key > keys[*period]) return respond(refusal(404, "that board has not begun yet"));
    const std::optional<std::string> me = one("me");
    const bool plain = page_number == 1 && !me && (!period || key == keys[*period]);
    const std::string name =
        std::string("page ") + (period ? period_letter(*period) : '-') + (on ? " on" : "");
    if (plain) {
        auto cached = cache_.find_reply(game, name, keys[kDay]);
        metrics_->cache(cached != nullptr);
        if (cached) {
            HttpReply r;
            r.rendered = std::move(cached);
            return respond(std::move(r));
        }
    }
    pool_.post([this, game, period, keys, key, on, page_number, me, plain, name,
                respond = std::move(respond)]() mutable {
        try {
            const std::uint64_t generation = cache_.generation(game);
            std::int64_t made = INT64_MAX;
            auto list_of = [&](Period p) {
                RankingPtr list = cache_.get(game, p, keys[p]);
                made = std::min(made, list->loaded_ms);
                return list;
            };
            RankingPage out;
            out.game = game;
            out.look = game_look(game);
            out.base = settings_.base;
            out.number = page_number;
            if (!period) {
                std::array<std::vector<RankEntry>, kPeriodCount> tops;
                for (Period p : {kDay, kWeek, kMonth}) {
                    const RankingPtr list = list_of(p);
                    if (!list->entries.empty()) tops[p].push_back(list->entries.front());
                }
                period = first_period(tops);
                key = keys[*period];
            }
            out.period = *period;
            out.first_day = first_day(*period, key);
            out.running = key == keys[*period];
            out.named = on.has_value();
            out.pruned = !out.running;  // past instances are pruned from the first score of a new day on
            if (me && !out.pruned) {
                // The visitor's own row: the page that holds it, marked. A stale link shows the board.
                const std::optional<LinkHolder> holder =
                    links_ ? links_->open(*me, game, clock_()) : std::nullopt;
                const std::optional<Standing> s =
                    holder ? store_->standing(game, *period, key, holder->uid) : std::nullopt;
                if (s) {
                    out.number = (s->rank - 1) / kPageRows + 1;
                    out.mine = holder->uid;
                } else {
                    out.note = holder ? "You have no score on this board yet."
                                      : "This link to your place has expired; here is the board.";
                }
            }
            if (out.pruned) {
                // nothing to read
            } else if (out.number == 1) {
                const RankingPtr list = list_of(*period);
                out.entries = list->entries;
                out.has_next = out.entries.size() > static_cast<std::size_t>(kPageRows);
            } else {
                out.entries = store_->page(game, *period, key, first_place(out.number) - 1, kPageRows + 1);
                out.has_next = out.entries.size() > static_cast<std::size_t>(kPageRows);
            }
            if (!out.entries.empty()) {
                const std::vector<RankEntry> shown(
                    out.entries.begin(),
                    out.entries.begin() +
                        static_cast<std::ptrdiff_t>(std::min<std::size_t>(out.entries.size(), kPageRows)));
                out.rounds = store_->round_ids(game, *period, key, shown);
            }
            HttpReply r;
            r.status = out.pruned ? 410 : 200;
            r.content_type = "text/html; charset=utf-8";
            r.headers = {
                {"Content-Security-Policy",
                 "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
                 "frame-ancestors 'none'"},
                {"X-Content-Type-Options", "nosniff"},
                {"Referrer-Policy", "no-referrer"},
                {"Cache-Control", me ? "private, no-store" : "public, max-age=5"}};
            r.body = render_ranking_page(out);
            auto bytes = std::make_shared<const std::string>(render_http_reply(r));
            if (plain) cache_.store_reply(game, name, keys[kDay], generation, bytes, made);
            HttpReply done;
            done.rendered = std::move(bytes);
            respond(std::move(done));
        } catch (const std::exception& e) {
            respond(failure(e, "the ranking could not be read"));
        }
    });
}

// GET <base>round/<id>: a kept record, for the browser build to play: the player's shown name, the game,
// the record in base64url, one line each.
void RecordServer::round(const HttpRequest& req, HttpRespond respond) {
    const std::string id(req.path.substr(settings_.base.size() + 6));  // after "round/"
    const bool well_formed = id.size() == 22 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
                                 return std::isalnum(c) || c == '-' || c == '_';
                             });
    if (!well_formed) return respond(refusal(404, "no such round"));
    pool_.post([this, id, respond = std::move(respond)] {
        try {
            const std::optional<StoredRound> r = store_->find_round(id);
            if (!r) return respond(refusal(404, "no such round"));
            HttpReply out = text(200, r->name + "\n" + std::to_string(r->game) + "\n" +
                                          round_record::to_base64url(
                                              std::vector<std::uint8_t>(r->record.begin(), r->record.end())) +
                                          "\n");
            out.headers = {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "public, max-age=60"}};
            respond(std::move(out));
        } catch (const std::exception& e) {
            respond(failure(e, "the round could not be read"));
        }
    });
}

void RecordServer::invalidate_remote(int game, PeriodMask periods) {
    if (game == 0) {
        cache_.invalidate_all();
        // Read again by the next score, on the pool: this runs on the store's own thread, which may be
        // ending with the store.
        bans_stale_ = true;
        return;
    }
    for (int p = 0; p < kPeriodCount; ++p)
        if (periods & (1u << p)) cache_.invalidate(game, static_cast<Period>(p));
}

// A score that failed to commit makes health fail at once, whatever a probe said before: the probe is
// one kind of write, and a score another. Once a second has passed the probe decides again; the next
// score that commits clears it too.
void RecordServer::health(const HttpRequest&, HttpRespond respond) {
    const std::int64_t failed = commit_failed_at_.load();
    if (failed >= 0 && steady_ms() - failed < kCommitFailureHoldMs)
        return respond(refusal(503, "the last score could not be stored", "health"));
    pool_.post([this, failed, respond = std::move(respond)] {
        bool ok = false;
        try {
            ok = store_->healthy();
        } catch (const std::exception& e) {
            std::cerr << "vomble-records: " << e.what() << std::endl;
        }
        std::int64_t seen = failed;
        if (ok && failed >= 0) commit_failed_at_.compare_exchange_strong(seen, -1);
        respond(ok ? text(200, "ok\n") : refusal(503, "database unavailable", "health"));
    });
}

}  // namespace records
