// Option parsing, start-up and the signal-driven graceful stop.
#include "cli.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "admin.h"
#include "client_address.h"
#include "codes.h"
#include "pg_store.h"
#include "player_links.h"
#include "records_server.h"
#include "service_notify.h"
#include "sqlite_store.h"

namespace records {
namespace {

constexpr const char* kUsage = R"(usage: vomble-records --listen HOST:PORT --db FILE --codes FILE [options]
       vomble-records --make-codes FILE
       vomble-records admin --db FILE|URI COMMAND ...   (the commands below)
Serves the Vomble world rankings. Paths it answers:
  POST <base>setrec.php        a score: cod (write code), uid, val, txt = name;device, round (the
                               record of the round, base64url; replayed, and only a match is kept)
  POST <base>getrec.php        rankings: cod (read code), qty, typ (periods d, w, m, a)
  POST <base>getrank.php       a player's own place in each period
  GET  <base>ranking/<game>    a game's board as a web page (?p=d|w|m|a)
  GET  <base>round/<id>        a kept record: the player's shown name, the game, the record
  GET  /health                 200 when a score can be stored now, else 503
  GET  /metrics                Prometheus text format; loopback and trusted proxies only
  GET  /records-config.txt, /  the browser build and its codes, with --web only

  --listen HOST:PORT     address to serve; port 0 picks a free one. The chosen address is printed
                         on standard output as "listening HOST:PORT". IPv6: [::1]:PORT
  --db FILE|URI          SQLite database file (created when missing), or a PostgreSQL connection URI
                         postgresql://[user@]host[:port]/dbname?... shared by several servers; the
                         password belongs in ~/.pgpass or PGPASSFILE, never in the URI
  --db-connections N     PostgreSQL connections of this server (default 16)
  --db-writers N         ... of which at most N write scores at once (default 2); scores that
                         arrive meanwhile are written together, one commit for all of them
  --db-wait SECONDS      PostgreSQL only: at start, keep trying to reach the database this long
                         (default 0: once), pausing longer each time
  --db-migration-timeout SECONDS
                         PostgreSQL only: the deadline of the schema's creation or migration at
                         start (default 600)
  --codes FILE           access codes: "<game> <read code> <write code>" per line, # comments
  --tls-cert FILE        serve HTTPS with this certificate chain (PEM) ...
  --tls-key FILE         ... and this private key (PEM); without both, only loopback is served
  --base PATH            path in front of the script names (default /)
  --rate-addr N          setrec requests per minute per client address (default 600, 0 = no limit)
  --rate-uid N           setrec requests per minute per player and game (default 60, 0 = no limit)
  --fresh-burst N        players new to a game one address may add at once (default 30, 0 = no limit)
  --fresh-per-hour N     ... and how many more per hour after that (default 120)
  --trust-proxy ADDR     believe X-Forwarded-For from this reverse proxy (its IP); repeatable
  --max-connections N    open connections in all (default 10000); idle ones close first for room
  --max-connections-per-addr N
                         open connections per client address (default 256)
  --threads N            I/O threads (default one per core, at most 16)
  --web DIR              also serve the browser build in DIR (make web: build-web/) at /, and the
                         access codes the page reads at /records-config.txt
  --access-log           one JSON line per request on standard error (time, client address, method,
                         route, status, reason, ms); never a uid, a code or a query
  --link-secret FILE     a secret of at least 32 bytes (mode 0600) that seals the links to a player's
                         own row on the ranking page; servers sharing a database share the file
  --accept-unverified    also take scores sent without a record of their round, unchecked (the
                         protocol of older clients); a score with a record is checked either way
  --replay-worker FILE   the program that replays rounds (default: vomble-replay beside this one)
  --replay-workers N     replays at once, one process each (default one per core)
  --replay-queue N       rounds waiting for a worker at most (default 8 per worker); more: 503
  --replay-timeout-ms N  wall-clock time of one replay (default 10000)
  --replay-budget-ms N   replay CPU time per client address and minute (default 10000, 0 = none)
  --replay-memory-mib N  address space of a worker (default 2048, 0 = no limit)
  --copy-to URI          with --db FILE: copy every board of that SQLite file into the empty
                         PostgreSQL database URI, then exit; cut short, the same command goes on
                         where it stopped (--copy-batch N players a transaction, 5000;
                         --copy-batches K: stop after K of them, exit code 3)
  --make-codes FILE      write FILE with fresh random codes for games 1 to 10 (mode 0600) unless it
                         exists, then exit
  --help, --version
)";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int parse_int(const std::string& opt, const std::string& v, int lo, int hi) {
    int n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi)
        throw UsageError(opt + ": expected a number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got '" + v + "'");
    return n;
}

void parse_listen(const std::string& v, Settings& s) {
    const auto colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--listen: expected HOST:PORT, got '" + v + "'");
    std::string host = v.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']')
            throw UsageError("--listen: expected [IPv6]:PORT, got '" + v + "'");
        host = host.substr(1, host.size() - 2);
    }
    s.host = host;
    s.port = parse_int("--listen", v.substr(colon + 1), 0, 65535);
}

// Blocks SIGINT and SIGTERM in this thread and every thread made from here on (the server makes its
// threads as it is built); once the server exists, one thread waits for them and stops it. A signal that
// comes earlier stays pending until then.
class SignalStop {
  public:
    SignalStop() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    void watch(RecordServer& server) {
        waiter_ = std::thread([this, &server] {
            int sig = 0;
            sigwait(&set_, &sig);
            if (done_) return;
            notify_service_manager("STOPPING=1");
            server.stop();
        });
    }
    // Before the server is destroyed.
    void unwatch() {
        if (!waiter_.joinable()) return;
        // Wakes the waiter when the server ended for another reason; the signal is blocked, so this is
        // harmless.
        done_ = true;
        pthread_kill(waiter_.native_handle(), SIGTERM);
        waiter_.join();
    }
    ~SignalStop() {
        unwatch();
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

  private:
    sigset_t set_{}, old_{};
    std::atomic<bool> done_{false};
    std::thread waiter_;
};

// A first look before anything is opened, so that a limit far too small is named as the cause instead
// of whatever would fail first. The count that sizes the cap is made once everything is open.
void check_open_file_limit(const Settings& settings, int sqlite_readers) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return;
    // Standard streams, listener, and per loop its epoll, wake-up and timer; SQLite: the file, its WAL
    // and shared memory for the writer, each reader and the checkpointer.
    const long long needed = 3 + 4 + 3LL * (io_threads(settings.threads) + 1) +
                             (sqlite_readers > 0 ? 2LL * (sqlite_readers + 2) + 2 : 0) +
                             settings.http.reserved_descriptors + 16;
    if (static_cast<long long>(files.rlim_cur) < needed)
        throw std::runtime_error("the open-file limit of " + std::to_string(files.rlim_cur) +
                                 " is too small: the server needs about " + std::to_string(needed) +
                                 " descriptors for its loops, its store and the fewest connections; raise "
                                 "it (ulimit -n, LimitNOFILE=)");
}

// A program installed beside this one; the path comes from the system, never from a request.
std::string beside_this_program(const char* name) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::path(".") : self.parent_path()) / name).string();
}

}  // namespace

int records_main(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "admin") return admin_main({args.begin() + 1, args.end()});
    Settings settings;
    std::string db, codes_path, make_codes, link_secret_path, copy_to;
    int copy_batch = 5000, copy_batches = 0;
    PgOptions pg;
    bool listen_given = false, worker_given = false;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string opt = args[i], value;
            bool has_value = false;
            if (auto eq = opt.find('='); opt.rfind("--", 0) == 0 && eq != std::string::npos) {
                value = opt.substr(eq + 1);
                opt = opt.substr(0, eq);
                has_value = true;
            }
            if (opt == "--access-log") {
                if (has_value) throw UsageError(opt + " takes no value");
                settings.access_log = true;
                continue;
            }
            if (opt == "--help" || opt == "--version") {
                if (has_value) throw UsageError(opt + " takes no value");
                std::cout << (opt == "--help" ? std::string(kUsage) + kAdminUsage
                                              : "vomble-records " VOMBLE_VERSION "\n");
                return 0;
            }
            static const std::map<std::string, int> with_value = {{"--listen", 0},
                                                                  {"--db", 0},
                                                                  {"--codes", 0},
                                                                  {"--tls-cert", 0},
                                                                  {"--tls-key", 0},
                                                                  {"--base", 0},
                                                                  {"--rate-addr", 0},
                                                                  {"--rate-uid", 0},
                                                                  {"--threads", 0},
                                                                  {"--make-codes", 0},
                                                                  {"--db-connections", 0},
                                                                  {"--db-writers", 0},
                                                                  {"--db-wait", 0},
                                                                  {"--copy-to", 0},
                                                                  {"--copy-batch", 0},
                                                                  {"--copy-batches", 0},
                                                                  {"--db-migration-timeout", 0},
                                                                  {"--fresh-burst", 0},
                                                                  {"--fresh-per-hour", 0},
                                                                  {"--trust-proxy", 0},
                                                                  {"--max-connections", 0},
                                                                  {"--max-connections-per-addr", 0},
                                                                  {"--web", 0},
                                                                  {"--link-secret", 0},
                                                                  {"--replay-worker", 0},
                                                                  {"--replay-workers", 0},
                                                                  {"--replay-queue", 0},
                                                                  {"--replay-timeout-ms", 0},
                                                                  {"--replay-budget-ms", 0},
                                                                  {"--replay-memory-mib", 0}};
            if (opt == "--accept-unverified") {
                if (has_value) throw UsageError(opt + " takes no value");
                settings.accept_unverified = true;
                continue;
            }
            if (!with_value.count(opt)) throw UsageError("unknown option '" + opt + "' (see --help)");
            if (!has_value) {
                if (i + 1 >= args.size()) throw UsageError(opt + " needs a value");
                value = args[++i];
            }
            if (opt == "--listen") {
                parse_listen(value, settings);
                listen_given = true;
            } else if (opt == "--db") {
                db = value;
            } else if (opt == "--codes") {
                codes_path = value;
            } else if (opt == "--tls-cert") {
                settings.tls_cert = value;
            } else if (opt == "--tls-key") {
                settings.tls_key = value;
            } else if (opt == "--base") {
                if (!is_valid_base(value))
                    throw UsageError(
                        "--base: must start and end with '/' and hold only letters, digits and -_.~, got '" +
                        value + "'");
                settings.base = value;
            } else if (opt == "--rate-addr") {
                settings.rate_addr_per_minute = parse_int(opt, value, 0, 1000000);
            } else if (opt == "--rate-uid") {
                settings.rate_uid_per_minute = parse_int(opt, value, 0, 1000000);
            } else if (opt == "--fresh-burst") {
                settings.fresh_burst = parse_int(opt, value, 0, 1000000);
            } else if (opt == "--fresh-per-hour") {
                settings.fresh_per_hour = parse_int(opt, value, 0, 100000000);
            } else if (opt == "--trust-proxy") {
                if (!canonical_address(value))
                    throw UsageError("--trust-proxy: expected an IP address, got '" + value + "'");
                settings.trusted_proxies.push_back(value);
            } else if (opt == "--max-connections") {
                settings.http.max_connections = parse_int(opt, value, 16, 1000000);
            } else if (opt == "--max-connections-per-addr") {
                settings.http.max_connections_per_addr = parse_int(opt, value, 1, 1000000);
            } else if (opt == "--threads") {
                settings.threads = parse_int(opt, value, 1, 256);
            } else if (opt == "--db-connections") {
                pg.connections = parse_int(opt, value, 1, 1000);
            } else if (opt == "--db-writers") {
                pg.writers = parse_int(opt, value, 1, 1000);
            } else if (opt == "--copy-to") {
                if (!is_postgres_uri(value))
                    throw UsageError("--copy-to: expected a postgresql:// URI, got '" + value.substr(0, 40) +
                                     "'");
                copy_to = value;
            } else if (opt == "--copy-batch") {
                copy_batch = parse_int(opt, value, 1, 1000000);
            } else if (opt == "--copy-batches") {
                copy_batches = parse_int(opt, value, 1, 100000000);
            } else if (opt == "--db-wait") {
                pg.start_wait_ms = parse_int(opt, value, 0, 86400) * 1000;
            } else if (opt == "--db-migration-timeout") {
                pg.migration_timeout_ms = parse_int(opt, value, 1, 86400) * 1000;
            } else if (opt == "--make-codes") {
                make_codes = value;
            } else if (opt == "--link-secret") {
                link_secret_path = value;
            } else if (opt == "--replay-worker") {
                settings.replay.worker = value;
                worker_given = true;
            } else if (opt == "--replay-workers") {
                settings.replay.workers = parse_int(opt, value, 1, 256);
            } else if (opt == "--replay-queue") {
                settings.replay.queue = parse_int(opt, value, 1, 100000);
            } else if (opt == "--replay-timeout-ms") {
                settings.replay.timeout_ms = parse_int(opt, value, 10, 600000);
            } else if (opt == "--replay-budget-ms") {
                settings.replay.budget_ms_per_minute = parse_int(opt, value, 0, 100000000);
            } else if (opt == "--replay-memory-mib") {
                settings.replay.memory_mib = parse_int(opt, value, 0, 1 << 20);
            } else if (opt == "--web") {
                std::error_code ec;
                if (!std::filesystem::is_regular_file(std::filesystem::path(value) / "index.html", ec))
                    throw UsageError("--web: '" + value +
                                     "' holds no index.html (make web builds build-web/)");
                settings.web_dir = value;
            }
        }
        if (!make_codes.empty()) {
            if (make_codes_file(make_codes)) {
                std::cerr << "vomble-records: wrote " << make_codes << "\n";
            } else {
                std::cerr << "vomble-records: " << make_codes << " exists, kept as it is\n";
            }
            return 0;
        }
        if (!copy_to.empty()) {
            if (db.empty() || is_postgres_uri(db) || looks_like_connection_string(db))
                throw UsageError("--copy-to: --db names the SQLite file to copy");
            return copy_to_postgres(db, copy_to, copy_batch, copy_batches);
        }
        if (!listen_given) throw UsageError("--listen is required");
        if (db.empty()) throw UsageError("--db is required");
        // Or it would become a SQLite file named after the connection string.
        if (looks_like_connection_string(db))
            throw UsageError("--db: '" + db.substr(0, db.find_first_of(" =:")) +
                             "…' is no file name and no postgresql:// URI; write PostgreSQL as "
                             "postgresql://[user@]host[:port]/dbname?sslmode=…");
        // Arguments show in every process listing.
        if (is_postgres_uri(db) && uri_has_password(db))
            throw UsageError("--db: keep the password out of the URI; put it in ~/.pgpass or PGPASSFILE");
        if (codes_path.empty()) throw UsageError("--codes is required");
        if (settings.tls_cert.empty() != settings.tls_key.empty())
            throw UsageError("--tls-cert and --tls-key go together");
        if (settings.tls_cert.empty() && !is_loopback_host(settings.host))
            throw UsageError("--listen " + settings.host +
                             ": plain HTTP is only served on loopback; give --tls-cert and --tls-key");
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: " << e.what() << "\n";
        return 2;
    }

    AccessCodes codes;
    try {
        codes = AccessCodes::load(codes_path);
        if (!link_secret_path.empty()) settings.link_secret = read_link_secret(link_secret_path);
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: " << e.what() << "\n";
        return 2;
    }

    if (!worker_given) settings.replay.worker = beside_this_program("vomble-replay");
    if (access(settings.replay.worker.c_str(), X_OK) != 0) {
        const std::string why = settings.replay.worker + " cannot be run (" + std::strerror(errno) + ")";
        if (worker_given || !settings.accept_unverified) {
            std::cerr << "vomble-records: --replay-worker: " << why
                      << "; without it only --accept-unverified serves, taking every score unchecked\n";
            return 2;
        }
        std::cerr << "vomble-records: " << why << ": rounds sent with scores are not checked\n";
        settings.replay.worker.clear();
    }

    try {
        signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the server
        // Checked before the database is opened, so a bad certificate leaves no file behind.
        if (!settings.tls_cert.empty()) check_tls_files(settings.tls_cert, settings.tls_key);
        SignalStop signals;
        raise_open_file_limit();
        check_open_file_limit(settings, is_postgres_uri(db) ? 0 : SqliteOptions{}.readers);
        std::unique_ptr<Store> store;
        if (is_postgres_uri(db)) {
            // SIGINT and SIGTERM are blocked until the server exists; while the database is waited for,
            // one that is pending ends the wait and the process, as a clean stop.
            pg.stop_waiting = [] {
                // Taken, not only looked at: left pending it would end the process once unblocked.
                sigset_t stops;
                sigemptyset(&stops);
                sigaddset(&stops, SIGINT);
                sigaddset(&stops, SIGTERM);
                const timespec now{0, 0};
                return sigtimedwait(&stops, nullptr, &now) > 0;
            };
            try {
                store = std::make_unique<PgStore>(db, pg);
            } catch (const StartAbandoned& e) {
                std::cerr << "vomble-records: " << e.what() << "\n";
                return 0;
            }
            // Its connections open as they are needed: the pool, the listener and the publisher.
            settings.http.reserved_descriptors += pg.connections + 2;
        } else {
            const SqliteOptions options;
            store = std::make_unique<SqliteStore>(db, options);
            // Its commits hold no thread (submit_async): what is left are look-ups, one per reader at once.
            settings.store_threads = options.readers;
            // Each reader opens the WAL at its first read; the checkpointer too.
            settings.http.reserved_descriptors += options.readers + 1;
        }
        RecordServer server(settings, std::move(codes), std::move(store), system_clock());
        const int port = server.bind();
        const std::string host =
            settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host;
        std::cout << "listening " << host << ":" << port << std::endl;
        notify_service_manager("READY=1\nSTATUS=listening on " + host + ":" + std::to_string(port));
        signals.watch(server);
        server.run();
        signals.unwatch();
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace records
