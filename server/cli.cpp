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

// Printed by --help, with kAdminUsage after it. Defaults and limits are typed out by hand, so a
// change to Options, to the option table or to the settings' defaults has to be repeated here.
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
  --replay-memory-mib N  address space of a worker (default 512, 0 = no limit)
  --copy-to URI          with --db FILE: copy every board of that SQLite file into the empty
                         PostgreSQL database URI, then exit; cut short, the same command goes on
                         where it stopped (--copy-batch N players a transaction, 5000;
                         --copy-batches K: stop after K of them, exit code 3)
  --make-codes FILE      write FILE with fresh random codes for games 1 to 10 (mode 0600) unless it
                         exists, then exit
  --help, --version
)";

// The message goes to the user as it stands, so it names the option at fault. records_main catches
// it as a std::exception and turns it into exit code 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Both bounds are allowed values. opt is used for the error message alone.
int parse_int(const std::string& opt, const std::string& v, int lo, int hi) {
    int n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    // from_chars takes no leading space or plus sign and reports overflow through ec. It stops
    // quietly at the first character that is no digit, so the comparison with the end is what
    // refuses "80x".
    if (v.empty() || ec != std::errc() || end != v.data() + v.size() || n < lo || n > hi)
        throw UsageError(opt + ": expected a number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got '" + v + "'");
    return n;
}

void parse_listen(const std::string& v, Settings& s) {
    // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8080"
    // splits at index 5 into "[::1]" and "8080". An empty port is left for parse_int to refuse.
    const auto colon = v.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--listen: expected HOST:PORT, got '" + v + "'");
    std::string host = v.substr(0, colon);
    if (host.front() == '[') {
        // Three characters at least, so that "[]" is refused instead of leaving an empty host.
        if (host.size() < 3 || host.back() != ']')
            throw UsageError("--listen: expected [IPv6]:PORT, got '" + v + "'");
        host = host.substr(1, host.size() - 2);
    }
    // Stored without the brackets; announce_listening puts them back for printing.
    s.host = host;
    s.port = parse_int("--listen", v.substr(colon + 1), 0, 65535);
}

// Blocks SIGINT and SIGTERM in this thread and every thread made from here on (the server makes its
// threads as it is built); once the server exists, one thread waits for them and stops it. A signal that
// comes earlier stays pending until then.
class SignalStop {
  public:
    // Has to run in the thread that goes on to build the store and the server, because a new
    // thread inherits the mask of the one that creates it. The former mask is kept for the
    // destructor.
    SignalStop() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
    }
    // The waiter holds a reference to the server, not a share in it, so the server has to outlive
    // the thread until unwatch has joined it.
    void watch(RecordServer& server) {
        waiter_ = std::thread([this, &server] {
            int sig = 0;
            // sigwait needs the signals blocked, and takes one that became pending before this
            // thread existed. The thread handles a single signal and ends.
            sigwait(&set_, &sig);
            // Woken by unwatch and not by a stop request: the server has already ended, so there
            // is nothing to announce or stop.
            if (done_) return;
            notify_service_manager("STOPPING=1");
            server.stop();
        });
    }
    // Before the server is destroyed.
    void unwatch() {
        // Not joinable means watch was not reached, as when start-up failed, or that unwatch has
        // already run. This lets the destructor call it again after serve has.
        if (!waiter_.joinable()) return;
        // Wakes the waiter when the server ended for another reason; the signal is blocked, so this is
        // harmless.
        done_ = true;
        // Sent to the waiter itself and not to the process, and after done_ is set, so that the
        // waiter finds the flag true when sigwait returns.
        pthread_kill(waiter_.native_handle(), SIGTERM);
        waiter_.join();
    }
    ~SignalStop() {
        unwatch();
        // The mask comes back after the waiter is joined; from here on the two signals act on this
        // thread as they did before the constructor.
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

  private:
    sigset_t set_{}, old_{};
    // Written by the thread that calls unwatch and read by the waiter, hence atomic.
    std::atomic<bool> done_{false};
    std::thread waiter_;
};

// A first look before anything is opened, so that a limit far too small is named as the cause instead
// of whatever would fail first. The count that sizes the cap is made once everything is open.
void check_open_file_limit(const Settings& settings, int sqlite_readers) {
    rlimit files{};
    // With no limit set, or none that can be read, there is nothing to compare and start-up goes
    // on.
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return;
    // Standard streams, listener, and per loop its epoll, wake-up and timer; SQLite: the file, its WAL
    // and shared memory for the writer, each reader and the checkpointer.
    const long long needed = 3 + 4 + 3LL * (io_threads(settings.threads) + 1) +
                             (sqlite_readers > 0 ? 2LL * (sqlite_readers + 2) + 2 : 0) +
                             settings.http.reserved_descriptors + 16;
    // For example, with four I/O threads and four SQLite readers: 3 + 4 + 3 × 5 = 22 for streams
    // and loops, 2 × 6 + 2 = 14 for SQLite, and 16 to spare make 52, plus the descriptors already
    // reserved in the settings. For PostgreSQL the caller passes 0 readers and the SQLite part
    // drops out.
    if (static_cast<long long>(files.rlim_cur) < needed)
        throw std::runtime_error("the open-file limit of " + std::to_string(files.rlim_cur) +
                                 " is too small: the server needs about " + std::to_string(needed) +
                                 " descriptors for its loops, its store and the fewest connections; raise "
                                 "it (ulimit -n, LimitNOFILE=)");
}

// A program installed beside this one; the path comes from the system, never from a request.
std::string beside_this_program(const char* name) {
    // /proc/self/exe is Linux's link to the running program, so the result depends on neither PATH
    // nor the working directory. If the link cannot be read, the name is looked for in the current
    // directory; whether the file exists is left to the caller.
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ((ec ? std::filesystem::path(".") : self.parent_path()) / name).string();
}

// Everything the command line says, before anything is opened.
struct Options {
    // serve is what remains when parse_options finds no reason for another action. Each of the
    // others is carried out by run_command.
    enum class Action { serve, help, version, make_codes, copy_to };
    Action action = Action::serve;
    Settings settings;
    std::string db, codes_path, make_codes, link_secret_path, copy_to;
    // 0 batches means no stopping point. The option itself accepts 1 and up, so 0 comes from
    // leaving it out.
    int copy_batch = 5000, copy_batches = 0;
    PgOptions pg;
    // Port 0 is a valid choice, so the settings cannot show whether --listen was given.
    // worker_given matters because a worker asked for by name must be runnable, while a missing
    // default one can be tolerated.
    bool listen_given = false, worker_given = false;
};

using ValueOption = void (*)(const std::string& opt, const std::string& value, Options& o);

// Every option that takes a value, given as "--opt value" or "--opt=value".
const std::map<std::string, ValueOption>& value_options() {
    // Built once, at the first call. The lambdas capture nothing, which is what lets them convert
    // to plain function pointers; everything they change is reached through o. Given twice, an
    // option keeps its last value, except --trust-proxy, which collects them.
    static const std::map<std::string, ValueOption> table = {
        {"--listen",
         [](const std::string&, const std::string& v, Options& o) {
             parse_listen(v, o.settings);
             o.listen_given = true;
         }},
        {"--db", [](const std::string&, const std::string& v, Options& o) { o.db = v; }},
        {"--codes", [](const std::string&, const std::string& v, Options& o) { o.codes_path = v; }},
        {"--tls-cert", [](const std::string&, const std::string& v, Options& o) { o.settings.tls_cert = v; }},
        {"--tls-key", [](const std::string&, const std::string& v, Options& o) { o.settings.tls_key = v; }},
        {"--base",
         [](const std::string&, const std::string& v, Options& o) {
             if (!is_valid_base(v))
                 throw UsageError(
                     "--base: must start and end with '/' and hold only letters, digits and -_.~, got '" + v +
                     "'");
             o.settings.base = v;
         }},
        {"--rate-addr", [](const std::string& opt, const std::string& v,
                           Options& o) { o.settings.rate_addr_per_minute = parse_int(opt, v, 0, 1000000); }},
        {"--rate-uid", [](const std::string& opt, const std::string& v,
                          Options& o) { o.settings.rate_uid_per_minute = parse_int(opt, v, 0, 1000000); }},
        {"--fresh-burst", [](const std::string& opt, const std::string& v,
                             Options& o) { o.settings.fresh_burst = parse_int(opt, v, 0, 1000000); }},
        {"--fresh-per-hour", [](const std::string& opt, const std::string& v,
                                Options& o) { o.settings.fresh_per_hour = parse_int(opt, v, 0, 100000000); }},
        {"--trust-proxy",
         [](const std::string&, const std::string& v, Options& o) {
             // The parsed form is used for the check alone; the list receives the text as it was
             // typed.
             if (!canonical_address(v))
                 throw UsageError("--trust-proxy: expected an IP address, got '" + v + "'");
             o.settings.trusted_proxies.push_back(v);
         }},
        {"--max-connections",
         [](const std::string& opt, const std::string& v, Options& o) {
             o.settings.http.max_connections = parse_int(opt, v, 16, 1000000);
         }},
        {"--max-connections-per-addr",
         [](const std::string& opt, const std::string& v, Options& o) {
             o.settings.http.max_connections_per_addr = parse_int(opt, v, 1, 1000000);
         }},
        {"--threads", [](const std::string& opt, const std::string& v,
                         Options& o) { o.settings.threads = parse_int(opt, v, 1, 256); }},
        {"--db-connections", [](const std::string& opt, const std::string& v,
                                Options& o) { o.pg.connections = parse_int(opt, v, 1, 1000); }},
        {"--db-writers", [](const std::string& opt, const std::string& v,
                            Options& o) { o.pg.writers = parse_int(opt, v, 1, 1000); }},
        {"--db-wait", [](const std::string& opt, const std::string& v,
                         Options& o) { o.pg.start_wait_ms = parse_int(opt, v, 0, 86400) * 1000; }},
        {"--db-migration-timeout",
         [](const std::string& opt, const std::string& v, Options& o) {
             // The upper bound is a day: 86400 × 1000 = 86,400,000 still fits an int. --db-wait
             // has the same bound and the same conversion.
             o.pg.migration_timeout_ms = parse_int(opt, v, 1, 86400) * 1000;
         }},
        {"--copy-to",
         [](const std::string&, const std::string& v, Options& o) {
             if (!is_postgres_uri(v))
                 throw UsageError("--copy-to: expected a postgresql:// URI, got '" + v.substr(0, 40) + "'");
             o.copy_to = v;
         }},
        {"--copy-batch", [](const std::string& opt, const std::string& v,
                            Options& o) { o.copy_batch = parse_int(opt, v, 1, 1000000); }},
        {"--copy-batches", [](const std::string& opt, const std::string& v,
                              Options& o) { o.copy_batches = parse_int(opt, v, 1, 100000000); }},
        {"--make-codes", [](const std::string&, const std::string& v, Options& o) { o.make_codes = v; }},
        {"--link-secret",
         [](const std::string&, const std::string& v, Options& o) { o.link_secret_path = v; }},
        {"--web",
         [](const std::string&, const std::string& v, Options& o) {
             // With an error code given, is_regular_file does not throw: a missing or unreadable
             // directory just counts as holding no index.html and gets the same message.
             std::error_code ec;
             if (!std::filesystem::is_regular_file(std::filesystem::path(v) / "index.html", ec))
                 throw UsageError("--web: '" + v + "' holds no index.html (make web builds build-web/)");
             o.settings.web_dir = v;
         }},
        {"--replay-worker",
         [](const std::string&, const std::string& v, Options& o) {
             o.settings.replay.worker = v;
             // Remembered so that find_replay_worker neither replaces this path with the default
             // nor carries on without it.
             o.worker_given = true;
         }},
        {"--replay-workers", [](const std::string& opt, const std::string& v,
                                Options& o) { o.settings.replay.workers = parse_int(opt, v, 1, 256); }},
        {"--replay-queue", [](const std::string& opt, const std::string& v,
                              Options& o) { o.settings.replay.queue = parse_int(opt, v, 1, 100000); }},
        {"--replay-timeout-ms",
         [](const std::string& opt, const std::string& v, Options& o) {
             o.settings.replay.timeout_ms = parse_int(opt, v, 10, 600000);
         }},
        {"--replay-budget-ms",
         [](const std::string& opt, const std::string& v, Options& o) {
             o.settings.replay.budget_ms_per_minute = parse_int(opt, v, 0, 100000000);
         }},
        {"--replay-memory-mib",
         [](const std::string& opt, const std::string& v,
            Options& o) { o.settings.replay.memory_mib = parse_int(opt, v, 0, 1 << 20); }},
    };
    return table;
}

// Reads the arguments in order; --help and --version end the reading where they stand.
Options parse_options(const std::vector<std::string>& args) {
    // Throws UsageError at the first argument it cannot use. An error ahead of --help is therefore
    // reported, while one behind it is not reached.
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string opt = args[i], value;
        bool has_value = false;
        if (auto eq = opt.find('='); opt.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = opt.substr(eq + 1);
            opt = opt.substr(0, eq);
            has_value = true;
        }
        // A new option without a value needs an entry here as well as a branch of its own below;
        // without this entry "--name=x" would be accepted and x dropped.
        const bool flag =
            opt == "--access-log" || opt == "--accept-unverified" || opt == "--help" || opt == "--version";
        if (flag && has_value) throw UsageError(opt + " takes no value");
        if (opt == "--help" || opt == "--version") {
            o.action = opt == "--help" ? Options::Action::help : Options::Action::version;
            return o;
        }
        if (opt == "--access-log") {
            o.settings.access_log = true;
            continue;
        }
        if (opt == "--accept-unverified") {
            o.settings.accept_unverified = true;
            continue;
        }
        const auto found = value_options().find(opt);
        if (found == value_options().end()) throw UsageError("unknown option '" + opt + "' (see --help)");
        // In the two-argument form the next argument is the value whatever it looks like: "--db
        // --codes" names a database "--codes". In the other form "--db=" gives an empty value,
        // which check_serving_options later treats as a missing option.
        if (!has_value) {
            if (i + 1 >= args.size()) throw UsageError(opt + " needs a value");
            value = args[++i];
        }
        found->second(opt, value, o);
    }
    // Decided after all arguments are read, so their order does not matter. --make-codes wins over
    // --copy-to when both are given.
    if (!o.make_codes.empty()) {
        o.action = Options::Action::make_codes;
    } else if (!o.copy_to.empty()) {
        o.action = Options::Action::copy_to;
        // The copy goes one way, from a SQLite file, so an empty --db is refused here, and so is
        // anything that names a PostgreSQL database.
        if (o.db.empty() || is_postgres_uri(o.db) || looks_like_connection_string(o.db))
            throw UsageError("--copy-to: --db names the SQLite file to copy");
    }
    return o;
}

// What serving needs besides the options read one by one.
void check_serving_options(const Options& o) {
    // These checks run for serving alone, since the one-off commands need neither an address nor
    // codes. The first one that fails is the one reported.
    if (!o.listen_given) throw UsageError("--listen is required");
    if (o.db.empty()) throw UsageError("--db is required");
    // Or it would become a SQLite file named after the connection string.
    if (looks_like_connection_string(o.db))
        throw UsageError("--db: '" + o.db.substr(0, o.db.find_first_of(" =:")) +
                         "…' is no file name and no postgresql:// URI; write PostgreSQL as "
                         "postgresql://[user@]host[:port]/dbname?sslmode=…");
    // Arguments show in every process listing.
    if (is_postgres_uri(o.db) && uri_has_password(o.db))
        throw UsageError("--db: keep the password out of the URI; put it in ~/.pgpass or PGPASSFILE");
    if (o.codes_path.empty()) throw UsageError("--codes is required");
    // True when exactly one of the two is empty. Past this line an empty tls_cert means that there
    // is no key either, which the next check and serve both rely on.
    if (o.settings.tls_cert.empty() != o.settings.tls_key.empty())
        throw UsageError("--tls-cert and --tls-key go together");
    // Access codes travel in the requests, so without TLS they would cross the network in the
    // clear.
    if (o.settings.tls_cert.empty() && !is_loopback_host(o.settings.host))
        throw UsageError("--listen " + o.settings.host +
                         ": plain HTTP is only served on loopback; give --tls-cert and --tls-key");
}

// The commands that do one thing and exit instead of serving.
int run_command(const Options& o) {
    // There is no default case, so that a compiler with switch warnings on can point out an action
    // added to the enum but not handled here.
    switch (o.action) {
        case Options::Action::help:
            std::cout << kUsage << kAdminUsage;
            return 0;
        case Options::Action::version:
            std::cout << "vomble-records " VOMBLE_VERSION "\n";
            return 0;
        case Options::Action::make_codes:
            // An existing file is no failure: the exit code is 0 either way, and running the
            // command again leaves the codes in use alone.
            if (make_codes_file(o.make_codes)) {
                std::cerr << "vomble-records: wrote " << o.make_codes << "\n";
            } else {
                std::cerr << "vomble-records: " << o.make_codes << " exists, kept as it is\n";
            }
            return 0;
        case Options::Action::copy_to:
            // The exit code passes through unchanged, including 3 for a copy stopped by
            // --copy-batches.
            return copy_to_postgres(o.db, o.copy_to, o.copy_batch, o.copy_batches);
        case Options::Action::serve:
            break;
    }
    // Reached for serve alone, which records_main sends elsewhere.
    throw std::logic_error("serving is no one-off command");
}

// Without a worker only --accept-unverified serves, and then only when no worker was asked for by name.
bool find_replay_worker(Options& o) {
    // Returns false when the server must not start, with the reason already printed. With the
    // default worker missing and --accept-unverified given, it returns true and changes the
    // settings instead.
    ReplayOptions& replay = o.settings.replay;
    if (!o.worker_given) replay.worker = beside_this_program("vomble-replay");
    // Tests for permission to execute; the program is not started here. On failure errno holds the
    // cause, used in the next line.
    if (access(replay.worker.c_str(), X_OK) == 0) return true;
    const std::string why = replay.worker + " cannot be run (" + std::strerror(errno) + ")";
    if (o.worker_given || !o.settings.accept_unverified) {
        std::cerr << "vomble-records: --replay-worker: " << why
                  << "; without it only --accept-unverified serves, taking every score unchecked\n";
        return false;
    }
    std::cerr << "vomble-records: " << why << ": rounds sent with scores are not checked\n";
    // The settings go on to the server without a worker, instead of with a path known not to run.
    replay.worker.clear();
    return true;
}

// True when a stop signal is pending, which it takes: left pending it would end the process once
// unblocked.
bool take_pending_stop() {
    // Works only while both signals are blocked, as they are once SignalStop exists; unblocked,
    // they would take their usual effect before they could be collected here.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // A zero timeout turns the wait into a poll: sigtimedwait returns the signal's number if one
    // is pending, and otherwise -1 at once.
    const timespec now{0, 0};
    return sigtimedwait(&stops, nullptr, &now) > 0;
}

// Null when a stop signal came while PostgreSQL was being waited for. Reserves the descriptors the store
// opens later.
std::unique_ptr<Store> open_store(Options& o) {
    // Both branches also adjust o.settings, so this has to run before the server is built from
    // them. With 16 connections the PostgreSQL branch reserves 16 + 2 = 18 descriptors.
    if (is_postgres_uri(o.db)) {
        // SIGINT and SIGTERM are blocked until the server exists; while the database is waited for, one
        // that is pending ends the wait and the process, as a clean stop.
        o.pg.stop_waiting = take_pending_stop;
        std::unique_ptr<Store> store;
        // Only an abandoned wait ends quietly with null. Other exceptions, such as a database that
        // refuses, pass through to records_main and become exit code 1.
        try {
            store = std::make_unique<PgStore>(o.db, o.pg);
        } catch (const StartAbandoned& e) {
            std::cerr << "vomble-records: " << e.what() << "\n";
            return nullptr;
        }
        // Its connections open as they are needed: the pool, the listener and the publisher.
        o.settings.http.reserved_descriptors += o.pg.connections + 2;
        return store;
    }
    // The same defaults serve has used for its early look at the open-file limit. If readers ever
    // becomes an option, both places need the chosen value.
    const SqliteOptions sqlite;
    auto store = std::make_unique<SqliteStore>(o.db, sqlite);
    // Its commits hold no thread (submit_async): what is left are look-ups, one per reader at once.
    o.settings.store_threads = sqlite.readers;
    // Each reader opens the WAL at its first read; the checkpointer too.
    o.settings.http.reserved_descriptors += sqlite.readers + 1;
    return store;
}

// Prints the address once everything is ready, so whoever waits for that line can connect at once.
void announce_listening(const Settings& settings, int port) {
    // A colon in the host means IPv6, which gets its brackets back: "::1" and 8080 print as
    // "[::1]:8080", the form --listen takes. port is passed separately because settings.port may
    // still be 0.
    const std::string host =
        settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host;
    // endl flushes. Standard output to a pipe is buffered, and a program waiting for this line
    // would otherwise not see it while the server runs.
    std::cout << "listening " << host << ":" << port << std::endl;
    notify_service_manager("READY=1\nSTATUS=listening on " + host + ":" + std::to_string(port));
}

// Opens the store, builds the server, serves until a stop signal or a fault, and shuts down.
int serve(Options& o, AccessCodes codes) {
    signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the server
    // Checked before the database is opened, so a bad certificate leaves no file behind.
    if (!o.settings.tls_cert.empty()) check_tls_files(o.settings.tls_cert, o.settings.tls_key);
    // Comes before the store and the server, so that whatever threads they start inherit the
    // blocked signals, and so that open_store can poll for a pending stop. Being declared first,
    // it is also destroyed last.
    SignalStop signals;
    // Raised before it is checked, so that the check judges the limit the server will really run
    // with.
    raise_open_file_limit();
    check_open_file_limit(o.settings, is_postgres_uri(o.db) ? 0 : SqliteOptions{}.readers);
    std::unique_ptr<Store> store = open_store(o);
    // A stop requested during the wait for the database is a clean end, hence exit code 0.
    if (!store) return 0;
    // Built from the settings as open_store left them. The store and the codes are moved in, so
    // neither may be used here afterwards.
    RecordServer server(o.settings, std::move(codes), std::move(store), system_clock());
    // bind returns the port in use, which is the one to announce when --listen asked for port 0.
    announce_listening(o.settings, server.bind());
    // A stop signal that arrived during start-up is still pending and is picked up now. The server
    // has to exist by this point because the waiter calls stop on it.
    signals.watch(server);
    server.run();
    // Called explicitly because server, declared after signals, is destroyed first; leaving it to
    // the destructor of signals would let the waiter outlast the server it refers to.
    signals.unwatch();
    return 0;
}

}  // namespace

// Exit codes: 0 for a clean end, 2 for a bad command line, codes file, link secret or replay
// worker, 1 for a failure once serve has begun. admin and --copy-to return codes of their own.
int records_main(const std::vector<std::string>& args) {
    // admin counts only as the first argument; everything after it is handed on unread.
    if (!args.empty() && args[0] == "admin") return admin_main({args.begin() + 1, args.end()});
    Options options;
    try {
        options = parse_options(args);
        // One-off commands leave before the serving checks, so --make-codes works without --listen
        // or --db. An exception from one of them is caught below and gives exit code 2.
        if (options.action != Options::Action::serve) return run_command(options);
        check_serving_options(options);
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: " << e.what() << "\n";
        return 2;
    }

    // Declared outside the try block because serve takes it over further down. Codes and secret
    // are read before any database is opened, so a mistake in them leaves no new file behind.
    AccessCodes codes;
    try {
        codes = AccessCodes::load(options.codes_path);
        // Without --link-secret the setting keeps its default.
        if (!options.link_secret_path.empty())
            options.settings.link_secret = read_link_secret(options.link_secret_path);
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: " << e.what() << "\n";
        return 2;
    }
    // Comes after the files have been read and before serve, which needs the worker path settled.
    // It has printed its own message, so nothing is added here.
    if (!find_replay_worker(options)) return 2;

    // From here on a failure is one of running and not of usage: the certificate check, the
    // open-file limit, the store, binding the address and serving itself all end in exit code 1.
    try {
        return serve(options, std::move(codes));
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace records
