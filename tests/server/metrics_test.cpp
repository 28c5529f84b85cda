// GET /metrics read as Prometheus reads it: a parser of the text format of our own, strict about what a
// scraper would refuse, then the counts checked against the requests the test made.
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "child.h"
#include "harness.h"
#include "raw_client.h"

namespace rtest {
namespace {

// Turns a metrics page into a map from series to value, so that a test can compare counts with the
// requests it made. get() fetches the page over a raw socket from a chosen loopback address,
// body_of() cuts off the head, and parse_metrics() fills a Scrape. Faults in the text are
// collected in `errors` rather than stopping the parse, so one run reports them together. The
// parser is tested first on small texts, then used on a live server; the last test runs the server
// as a child process and examines what it logs on stderr.
struct Scrape {
    std::map<std::string, std::string> types;  // family -> counter, gauge, histogram
    std::map<std::string, double> samples;     // name{labels as sent} -> value
    std::vector<std::string> errors;
    // A missing series gives NAN, which equals nothing, so an EXPECT_EQ on it fails instead of
    // passing as 0. The key must match the sent text exactly, label order included.
    double at(const std::string& series) const {
        auto it = samples.find(series);
        return it == samples.end() ? NAN : it->second;
    }
};

// The casts matter: isdigit and isalnum are undefined for a negative char, which a byte above 127
// can be.
bool is_name(const std::string& s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ':') return false;
    return true;
}

// The family a sample belongs to: histograms add _bucket, _sum and _count to theirs.
std::string family_of(const std::string& name, const std::map<std::string, std::string>& types) {
    // The suffix is dropped only if the shorter name was declared a histogram, so a plain counter
    // whose name ends in _count stays its own family. The size test keeps the subtraction from
    // wrapping on short names.
    for (const char* suffix : {"_bucket", "_sum", "_count"}) {
        const std::string sfx(suffix);
        if (name.size() > sfx.size() && name.compare(name.size() - sfx.size(), sfx.size(), sfx) == 0) {
            const std::string base = name.substr(0, name.size() - sfx.size());
            auto it = types.find(base);
            if (it != types.end() && it->second == "histogram") return base;
        }
    }
    return name;
}

// The first pass goes line by line, and a sample is checked against the TYPE lines seen so far, so
// a TYPE after its samples is an error. The histogram checks need the complete set of samples and
// therefore come after the loop.
Scrape parse_metrics(const std::string& text) {
    Scrape out;
    std::istringstream in(text);
    std::set<std::string> helped;
    int n = 0;
    for (std::string line; std::getline(in, line);) {
        ++n;
        const std::string where = "line " + std::to_string(n) + ": " + line;
        if (line.empty()) continue;
        if (line[0] == '#') {
            // For "# TYPE a gauge" this leaves kind "TYPE", name "a" and rest " gauge", whose
            // leading space is skipped below. Comments of other kinds are ignored.
            std::istringstream words(line.substr(1));
            std::string kind, name, rest;
            words >> kind >> name;
            std::getline(words, rest);
            if (kind == "HELP") {
                if (!is_name(name) || !helped.insert(name).second) out.errors.push_back("bad HELP, " + where);
            } else if (kind == "TYPE") {
                const std::string type = rest.substr(rest.find_first_not_of(' '));
                if (!is_name(name) || out.types.count(name) ||
                    (type != "counter" && type != "gauge" && type != "histogram"))
                    out.errors.push_back("bad TYPE, " + where);
                // Stored even when the line was bad, so that the samples below it do not each add
                // a "no TYPE" error.
                out.types[name] = type;
            }
            continue;
        }
        // name, optional {k="v",...}, a space, the value.
        std::size_t i = 0;
        while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
        const std::string name = line.substr(0, i);
        std::string labels;
        if (i < line.size() && line[i] == '{') {
            const std::size_t start = i;
            bool quoted = false;
            // A brace inside quotes does not end the labels, and a backslash there skips the next
            // character. In a{x="q\"}"} the escaped quote leaves `quoted` true, so the first brace
            // is passed over and the second one ends the scan.
            for (++i; i < line.size() && (quoted || line[i] != '}'); ++i) {
                if (line[i] == '\\' && quoted) {
                    ++i;
                } else if (line[i] == '"') {
                    quoted = !quoted;
                }
            }
            if (i >= line.size()) {
                out.errors.push_back("unterminated labels, " + where);
                continue;
            }
            // The braces stay in the text, since name and labels together form the key in
            // `samples`.
            labels = line.substr(start, i - start + 1);
            ++i;
        }
        if (i >= line.size() || line[i] != ' ') {
            out.errors.push_back("no value, " + where);
            continue;
        }
        const std::string value = line.substr(i + 1);
        double v = 0;
        if (value == "+Inf") {
            v = INFINITY;
        } else {
            char* end = nullptr;
            v = std::strtod(value.c_str(), &end);
            // strtod must consume the whole text: "x" stops at its first character and "3 4" at
            // the space. An empty value needs its own test because there the end pointer already
            // stands on the terminator.
            if (value.empty() || *end != '\0') out.errors.push_back("bad value, " + where);
        }
        if (!is_name(name)) out.errors.push_back("bad name, " + where);
        if (!out.types.count(family_of(name, out.types))) out.errors.push_back("no TYPE before, " + where);
        // emplace keeps the first value and reports the repeat.
        if (!out.samples.emplace(name + labels, v).second) out.errors.push_back("series twice, " + where);
    }
    // Every histogram's buckets rise with their bounds and end at +Inf, which equals its count.
    for (const auto& [family, type] : out.types) {
        if (type != "histogram") continue;
        std::map<std::string, std::map<double, double>> buckets;  // by the other labels: le -> count
        for (const auto& [series, v] : out.samples) {
            // The brace is part of the prefix, so a longer family name that merely begins the same
            // way does not match; "_bucket{" is the 8 characters skipped next.
            if (series.rfind(family + "_bucket{", 0) != 0) continue;
            const std::string rest = series.substr(family.size() + 8);
            const auto le = rest.find("le=\"");
            if (le == std::string::npos) {
                out.errors.push_back(series + " has no le");
                continue;
            }
            // For `path="x",le="0.5"}` the bound is 0.5 and the group key is `path="x",`. Only the
            // text before le forms the key, so le has to be the last label.
            const std::string bound = rest.substr(le + 4, rest.find('"', le + 4) - le - 4);
            buckets[rest.substr(0, le)][bound == "+Inf" ? INFINITY : std::strtod(bound.c_str(), nullptr)] = v;
        }
        for (const auto& [others, counts] : buckets) {
            // Buckets are cumulative: equal neighbours are fine, a smaller one is not. The map
            // sorts by bound, so INFINITY comes last whatever the order of the lines.
            double last = 0;
            for (const auto& [bound, v] : counts) {
                if (v < last) out.errors.push_back(family + " buckets fall for " + others);
                last = v;
            }
            // The key `path="x",` loses its comma and gets braces again to name the _count series.
            // With no other labels the braces are left out too, as in h_count.
            std::string labels = others;
            if (!labels.empty() && labels.back() == ',') labels.pop_back();
            const double count = out.at(family + "_count" + (labels.empty() ? "" : "{" + labels + "}"));
            // A missing _count arrives as NAN and differs from any bucket, so it is reported here
            // as well.
            if (!std::isinf(counts.rbegin()->first) || counts.rbegin()->second != count)
                out.errors.push_back(family + ": +Inf bucket is not the count for " + others);
        }
    }
    return out;
}

// Each line in `extra` must bring its own CRLF, because the blank line that ends the head follows
// directly.
std::string get(int port, const std::string& path, const char* from = "127.0.0.1",
                const std::string& extra = "") {
    const int fd = connect_from(port, from);
    send_all(fd, "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n");
    std::string reply = read_reply(fd);
    close(fd);
    return reply;
}

std::string body_of(const std::string& reply) {
    const auto at = reply.find("\r\n\r\n");
    return at == std::string::npos ? "" : reply.substr(at + 4);
}

// Each bad text must give at least one error and each good one none. In the falling buckets case
// the +Inf bucket equals the count, 4, so only the drop from 5 to 4 can fail it.
TEST(Metrics, TheParserRefusesWhatAScraperWould) {
    const struct Case {
        const char* what;
        std::string text;
        bool ok;
    } cases[] = {
        {"a counter", "# HELP a_total A.\n# TYPE a_total counter\na_total{x=\"1\"} 3\n", true},
        {"no TYPE", "a_total 3\n", false},
        {"a bad value", "# TYPE a gauge\na x\n", false},
        {"labels not closed", "# TYPE a gauge\na{x=\"1\" 3\n", false},
        {"a series twice", "# TYPE a gauge\na 1\na 2\n", false},
        {"an escaped quote", "# TYPE a gauge\na{x=\"q\\\"}\"} 1\n", true},
        {"falling buckets",
         "# TYPE h histogram\nh_bucket{le=\"1\"} 5\nh_bucket{le=\"+Inf\"} 4\nh_sum 1\nh_count 4\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_metrics(c.text).errors.empty(), c.ok) << c.what;
}

TEST(Metrics, CountRequestsRefusalsLatencyCommitsAndCacheHitsForLoopbackAndTrustedProxiesOnly) {
    records::Settings st = test_settings();
    st.trusted_proxies = {"127.0.0.5"};
    Server s(st);
    // Another part's counter, as replay verification registers its outcomes.
    s.records().metrics().counter("vomble_replays_total", "Replays checked, by outcome.",
                                  {{"outcome", "agrees"}}) += 2;
    for (std::uint64_t uid = 1; uid <= 3; ++uid) ASSERT_EQ(s.setrec(1, uid, 10, "P;0"), 200);
    ASSERT_EQ(
        s.post("/setrec.php", {{"cod", "WrongCode0000000"}, {"uid", "1"}, {"val", "1"}, {"txt", "x;0"}}),
        403);
    ASSERT_EQ(s.getrec(1), s.getrec(1));  // a miss, then a hit
    const int fd = connect_from(s.port());
    // The length is given because the last byte is zero and a plain C string would end before it.
    // These bytes begin a TLS record, not a request, so the 400 has no route and is counted below
    // under path "none".
    send_all(fd, std::string("\x16\x03\x01\x02\x00", 5));
    EXPECT_EQ(status_of(read_reply(fd)), 400);
    close(fd);

    const std::string reply = get(s.port(), "/metrics");
    ASSERT_EQ(status_of(reply), 200) << reply;
    EXPECT_NE(reply.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    const Scrape m = parse_metrics(body_of(reply));
    // Each parse error becomes a failure of its own, with the line it came from.
    for (const auto& e : m.errors) ADD_FAILURE() << e;
    EXPECT_EQ(m.at("vomble_http_requests_total{path=\"POST /setrec.php\",status=\"200\"}"), 3);
    EXPECT_EQ(m.at("vomble_http_requests_total{path=\"POST /setrec.php\",status=\"403\"}"), 1);
    EXPECT_EQ(m.at("vomble_http_requests_total{path=\"POST /getrec.php\",status=\"200\"}"), 2);
    EXPECT_EQ(m.at("vomble_http_requests_total{path=\"none\",status=\"400\"}"), 1);
    EXPECT_EQ(m.at("vomble_refusals_total{reason=\"access_code\"}"), 1);
    EXPECT_EQ(m.at("vomble_refusals_total{reason=\"malformed\"}"), 1);
    // The refused request is timed too: three accepted and one 403 make 4, while only the three
    // accepted ones reach a commit.
    EXPECT_EQ(m.at("vomble_http_request_duration_seconds_count{path=\"POST /setrec.php\"}"), 4);
    EXPECT_EQ(m.at("vomble_http_request_duration_seconds_bucket{path=\"POST /setrec.php\",le=\"+Inf\"}"), 4);
    EXPECT_EQ(m.at("vomble_store_commit_seconds_count"), 3);
    EXPECT_EQ(m.at("vomble_ranking_cache_total{result=\"hit\"}"), 1);
    EXPECT_EQ(m.at("vomble_ranking_cache_total{result=\"miss\"}"), 1);
    // A lower bound, since earlier connections may not have been taken off the count yet.
    EXPECT_GE(m.at("vomble_open_connections"), 1);  // this one
    // test_settings() does not set this cap, so the number is the server's default.
    EXPECT_EQ(m.at("vomble_connection_cap"), 10000);
    EXPECT_EQ(m.at("vomble_replays_total{outcome=\"agrees\"}"), 2);
    EXPECT_EQ(m.types.at("vomble_http_request_duration_seconds"), "histogram");

    // A trusted proxy itself may ask; a client it forwards from elsewhere may not.
    EXPECT_EQ(status_of(get(s.port(), "/metrics", "127.0.0.5")), 200);
    // The forwarded client is judged here, not the proxy that connects. The refusal is a 404, the
    // same status an unknown path gets.
    EXPECT_EQ(status_of(get(s.port(), "/metrics", "127.0.0.5", "X-Forwarded-For: 203.0.113.9\r\n")), 404);
    EXPECT_EQ(status_of(get(s.port(), "/metrics", "127.0.0.5", "X-Forwarded-For: 127.0.0.1\r\n")), 200);
}

// Runs the same three requests with the log off and then on, against one database file. The uid
// travels in a form field, a query string and a path, so a log that copied any of these would show
// it.
TEST(Metrics, TheAccessLogHasALinePerRequestAndNeverAUidOrACode) {
    TempDir dir;
    std::ofstream(dir.file("codes")) << codes_text();
    // A child process takes its settings as flags, so the ones test_settings() would give are
    // spelled out here.
    const std::vector<std::string> base = {"--listen",       "127.0.0.1:0", "--db",
                                           dir.file("r.db"), "--codes",     dir.file("codes"),
                                           "--fresh-burst",  "0",           "--accept-unverified"};
    for (const bool on : {false, true}) {
        auto args = base;
        if (on) args.push_back("--access-log");
        Child child(args);
        const int port = child.port();
        ASSERT_GT(port, 0);
        httplib::Client c("127.0.0.1", port);
        auto r =
            c.Post("/setrec.php",
                   httplib::Params{
                       {"cod", sent(write_code(1))}, {"uid", "987654321"}, {"val", "12"}, {"txt", "Ann;0"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(c.Get("/ranking/1?p=a&uid=987654321")->status, 200);
        EXPECT_EQ(c.Get("/no/such/987654321")->status, 404);
        child.signal(SIGTERM);
        // Waiting for the exit before reading stderr ensures that the log lines of all three
        // requests have been written.
        EXPECT_EQ(child.wait_for(10000), 0);
        const std::string err = child.err();
        int lines = 0;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) {
            // Only lines that open like a log entry are counted; other output on stderr is passed
            // over.
            if (line.rfind("{\"time\":\"", 0) != 0) continue;
            ++lines;
            EXPECT_EQ(line.back(), '}') << line;
        }
        EXPECT_EQ(lines, on ? 3 : 0) << err;
        EXPECT_EQ(err.find("987654321"), std::string::npos) << err;
        EXPECT_EQ(err.find(write_code(1)), std::string::npos) << err;
        // The code is looked for in both forms, as stored and as the client sent it.
        EXPECT_EQ(err.find(sent(write_code(1))), std::string::npos) << err;
        if (on) {
            EXPECT_NE(err.find("\"route\":\"/setrec.php\",\"status\":200"), std::string::npos) << err;
            EXPECT_NE(err.find("\"status\":404,\"reason\":\"not_found\""), std::string::npos) << err;
        }
    }
}

}  // namespace
}  // namespace rtest
