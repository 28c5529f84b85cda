// PostgreSQL storage. The same tables as the SQLite store:
//   player(game, uid, name, device)             the name and device of the player's latest accepted score
//   best(game, period, pkey, uid, val, at_ms)   each player's best of each period instance
// uid is a uint64 kept bit for bit in a bigint; ordering puts the "negative" ones last so that ties still go
// to the lower unsigned uid, and the ranking index holds that same expression.
//
// Scores are one statement, so one transaction: the player upserts and the four period upserts, each
// `ON CONFLICT … DO UPDATE … WHERE excluded.val > val`, so two servers writing the same player at once
// cannot lose the higher score. It returns after the commit is flushed (synchronous_commit is never off).
// Under load the scores that wait for a writer go together into that statement: one commit and one
// flush for all of them (see submit).
//
// Most scores change nothing: no new best in any period, and the name and device already stored. The
// statement leaves out every row its snapshot shows would stay as it is, before the upserts see it. A
// conflicting upsert locks its row even when its WHERE then finds nothing to do, and a lock is a write:
// a transaction id, a WAL record and a flushed commit. A score left with no row to write is answered
// without any of that. The check cannot go stale: the snapshot holds only committed rows and a best
// never falls, so a stored best at least as high stays one. Whatever the check lets through goes to the
// upserts, which alone decide against rows committed since. A stored best is looked up as the first row
// from its key on, in key order: only the primary key gives that order, so the plan cannot fall to the
// ranking index, which would walk the whole period's ranking for it (as it did on tables without
// statistics, new or just restored, when the lookup named the key's columns one by one).
#include "pg_store.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <iostream>
#include <random>
#include <sstream>

#include "admin.h"
#include "codes.h"

namespace records {
namespace {

using Steady = std::chrono::steady_clock::time_point;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

constexpr const char* kChannel = "vomble_rankings";

// Serialises schema changes of servers that start at the same time.
constexpr std::int64_t kSchemaLock = kPgSchemaLock;
constexpr std::int64_t kPruneLock = kPgPruneLock;

// Each entry moves the schema one version on; entries are never edited once released.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE player(
  game smallint NOT NULL, uid bigint NOT NULL, name text NOT NULL, device smallint NOT NULL,
  PRIMARY KEY(game, uid));
CREATE TABLE best(
  game smallint NOT NULL, period smallint NOT NULL, pkey integer NOT NULL, uid bigint NOT NULL,
  val integer NOT NULL, at_ms bigint NOT NULL,
  PRIMARY KEY(game, period, pkey, uid));
CREATE INDEX best_rank ON best(game, period, pkey, val DESC, at_ms, (uid < 0), uid);
)sql",
    // One row the health probe rewrites.
    "CREATE TABLE health(id smallint PRIMARY KEY, at_ms bigint NOT NULL)",
    // How many players of an instance hold each score, and the same per slot of time (at_ms >> 24,
    // since version 4 at_ms >> 26): a place is the sum of the counts above it and the ties before it in its
    // own slot. was_val and was_at keep the best a row held before its last rise, so the score's statement
    // can move the player's count from the earlier best to the new one, as the row lock saw it.
    R"sql(
ALTER TABLE best ADD COLUMN was_val integer, ADD COLUMN was_at bigint;
CREATE TABLE val_count(
  game smallint NOT NULL, period smallint NOT NULL, pkey integer NOT NULL, val integer NOT NULL,
  n bigint NOT NULL, PRIMARY KEY(game, period, pkey, val));
CREATE TABLE slot_count(
  game smallint NOT NULL, period smallint NOT NULL, pkey integer NOT NULL, val integer NOT NULL,
  slot bigint NOT NULL, n bigint NOT NULL, PRIMARY KEY(game, period, pkey, val, slot));
INSERT INTO val_count SELECT game, period, pkey, val, count(*) FROM best GROUP BY game, period, pkey, val;
INSERT INTO slot_count SELECT game, period, pkey, val, at_ms >> 24, count(*) FROM best
  GROUP BY game, period, pkey, val, at_ms >> 24;
)sql",
    // Records of verified rounds; round_ref names the record of a best while val is still the best's.
    R"sql(
CREATE TABLE round(id text PRIMARY KEY, game smallint NOT NULL, uid bigint NOT NULL, record bytea NOT NULL);
CREATE TABLE round_ref(
  game smallint NOT NULL, period smallint NOT NULL, pkey integer NOT NULL, uid bigint NOT NULL,
  val integer NOT NULL, id text NOT NULL,
  PRIMARY KEY(game, period, pkey, uid));
CREATE INDEX round_ref_id ON round_ref(id);
)sql",
    // Slots of 2^26 ms (kSlotShift), four times as long: fewer slots to walk for a common score. And each
    // instance's total in the row of val -1, so the number ranked is one row.
    R"sql(
DELETE FROM slot_count;
INSERT INTO slot_count SELECT game, period, pkey, val, at_ms >> 26, count(*) FROM best
  GROUP BY game, period, pkey, val, at_ms >> 26;
INSERT INTO val_count SELECT game, period, pkey, -1, count(*) FROM best GROUP BY game, period, pkey;
)sql",
};
static_assert(kSlotShift == 26);

// After a verified score's commit: its record, for the periods where that very score is the best now
// ($1 game, $2 uid, $3 val, $4 at_ms, $5 id, $6 record, $7..$10 period keys). A higher score that came
// meanwhile has its own record, and this one then names no best and is not kept.
constexpr const char* kKeepRound = R"sql(
WITH k AS (
  SELECT b.period, b.pkey FROM best b
  WHERE b.game = $1::smallint AND b.uid = $2::bigint AND b.val = $3::integer AND b.at_ms = $4::bigint
    AND (b.period, b.pkey) IN ((0::smallint, $7::integer), (1::smallint, $8::integer),
                               (2::smallint, $9::integer), (3::smallint, $10::integer))),
r AS (
  INSERT INTO round(id, game, uid, record) SELECT $5::text, $1::smallint, $2::bigint, $6::bytea
  WHERE EXISTS(SELECT 1 FROM k) RETURNING id)
INSERT INTO round_ref AS f(game, period, pkey, uid, val, id)
SELECT $1::smallint, k.period, k.pkey, $2::bigint, $3::integer, r.id FROM k CROSS JOIN r
ON CONFLICT(game, period, pkey, uid) DO UPDATE SET val = excluded.val, id = excluded.id
)sql";

constexpr const char* kRoundIds = R"sql(
SELECT u.i, f.id FROM unnest($4::bigint[], $5::integer[]) WITH ORDINALITY AS u(uid, val, i)
JOIN round_ref f ON f.game = $1::smallint AND f.period = $2::smallint AND f.pkey = $3::integer
  AND f.uid = u.uid AND f.val = u.val
)sql";

// A score's upserts, for one score or many at once, rows that would stay as they are left out first:
// $1..$10 arrays of game, uid, name, device, value, time and the four period keys, no player twice. Rows
// are locked in one order, players by (game, uid) and then bests by (game, uid, period, pkey): the InitPlan
// on pl finishes every player upsert before the first best, so two servers' batches never deadlock; the
// counts come last, each table's rows in key order (vc's GROUP BY takes every row of b first, and sc waits
// for vc). A hot count (a common score) is held by one transaction at a time until its commit.
constexpr const char* kSubmit = R"sql(
WITH s AS (
  SELECT * FROM unnest($1::smallint[], $2::bigint[], $3::text[], $4::smallint[], $5::integer[], $6::bigint[],
                       $7::integer[], $8::integer[], $9::integer[], $10::integer[])
    WITH ORDINALITY AS s(game, uid, name, device, val, at_ms, kd, kw, km, ka, i)),
pl AS (
  INSERT INTO player AS p(game, uid, name, device)
  SELECT game, uid, name, device FROM s
  WHERE NOT coalesce((SELECT q.name = s.name AND q.device = s.device FROM player q
                       WHERE q.game = s.game AND q.uid = s.uid), false)
  ORDER BY game, uid
  ON CONFLICT(game, uid) DO UPDATE SET name = excluded.name, device = excluded.device
  WHERE p.name <> excluded.name OR p.device <> excluded.device
  RETURNING p.game, p.uid),
b AS (
  INSERT INTO best AS b(game, period, pkey, uid, val, at_ms)
  SELECT s.game, k.period, k.pkey, s.uid, s.val, s.at_ms
  FROM s CROSS JOIN LATERAL (VALUES (0::smallint, s.kd), (1::smallint, s.kw), (2::smallint, s.km),
                                    (3::smallint, s.ka)) AS k(period, pkey)
  WHERE (SELECT count(*) FROM pl) >= 0
    AND NOT coalesce((SELECT (o.game, o.period, o.pkey, o.uid) = (s.game, k.period, k.pkey, s.uid)
                             AND o.val >= s.val
                      FROM best o WHERE (o.game, o.period, o.pkey, o.uid) >= (s.game, k.period, k.pkey, s.uid)
                      ORDER BY o.game, o.period, o.pkey, o.uid LIMIT 1), false)
  ORDER BY s.game, s.uid, k.period, k.pkey
  ON CONFLICT(game, period, pkey, uid) DO UPDATE SET val = excluded.val, at_ms = excluded.at_ms,
                                                     was_val = b.val, was_at = b.at_ms
  WHERE excluded.val > b.val
  RETURNING b.game, b.uid, b.period, b.pkey, b.val, b.at_ms, b.was_val, b.was_at),
d AS (
  SELECT game, period, pkey, val, at_ms >> 26 AS slot, 1 AS n FROM b
  UNION ALL
  SELECT game, period, pkey, was_val, was_at >> 26, -1 FROM b WHERE was_val IS NOT NULL
  UNION ALL
  SELECT game, period, pkey, -1, 0, 1 FROM b WHERE was_val IS NULL),
-- Summed once per score and slot; the counts per score add up those few rows, not the batch's again.
g AS (
  SELECT game, period, pkey, val, slot, sum(n) AS n FROM d GROUP BY game, period, pkey, val, slot),
vc AS (
  INSERT INTO val_count AS c(game, period, pkey, val, n)
  SELECT game, period, pkey, val, sum(n) FROM g GROUP BY game, period, pkey, val HAVING sum(n) <> 0
  ORDER BY game, period, pkey, val
  ON CONFLICT(game, period, pkey, val) DO UPDATE SET n = c.n + excluded.n
  RETURNING 1),
sc AS (
  INSERT INTO slot_count AS c(game, period, pkey, val, slot, n)
  SELECT game, period, pkey, val, slot, n FROM g WHERE (SELECT count(*) FROM vc) >= 0 AND val >= 0 AND n <> 0
  ORDER BY game, period, pkey, val, slot
  ON CONFLICT(game, period, pkey, val, slot) DO UPDATE SET n = c.n + excluded.n)
-- Joined, not a lookup into pl and b per score: those walk the whole CTE, n^2 rows for a batch of n.
SELECT s.i, pl.uid IS NOT NULL, coalesce(w.periods, '')
FROM s LEFT JOIN pl ON pl.game = s.game AND pl.uid = s.uid
LEFT JOIN (SELECT game, uid, string_agg(period::text, '') AS periods FROM b GROUP BY game, uid) w
  ON w.game = s.game AND w.uid = s.uid
ORDER BY s.i
)sql";

// Which scores would leave every row as they are: the same name and device, and no higher than the
// player's best of each current instance ($1..$9 arrays of game, uid, name, device, value and the four
// period keys). Each lookup is one of a primary key. Gives the ordinals of those scores.
constexpr const char* kChangesNothing = R"sql(
WITH s AS (
  SELECT * FROM unnest($1::smallint[], $2::bigint[], $3::text[], $4::smallint[], $5::integer[], $6::integer[],
                       $7::integer[], $8::integer[], $9::integer[])
    WITH ORDINALITY AS s(game, uid, name, device, val, kd, kw, km, ka, i))
SELECT s.i FROM s
WHERE coalesce((SELECT p.name = s.name AND p.device = s.device FROM player p
                WHERE p.game = s.game AND p.uid = s.uid), false)
  AND EXISTS(SELECT 1 FROM best b WHERE b.game = s.game AND b.period = 0 AND b.pkey = s.kd AND b.uid = s.uid
                                    AND b.val >= s.val)
  AND EXISTS(SELECT 1 FROM best b WHERE b.game = s.game AND b.period = 1 AND b.pkey = s.kw AND b.uid = s.uid
                                    AND b.val >= s.val)
  AND EXISTS(SELECT 1 FROM best b WHERE b.game = s.game AND b.period = 2 AND b.pkey = s.km AND b.uid = s.uid
                                    AND b.val >= s.val)
  AND EXISTS(SELECT 1 FROM best b WHERE b.game = s.game AND b.period = 3 AND b.pkey = s.ka AND b.uid = s.uid
                                    AND b.val >= s.val)
)sql";

constexpr const char* kTop = R"sql(
SELECT b.val, p.name, p.device, b.uid, b.at_ms FROM best b JOIN player p ON p.game = b.game AND p.uid = b.uid
WHERE b.game = $1::smallint AND b.period = $2::smallint AND b.pkey = $3::integer
ORDER BY b.val DESC, b.at_ms, (b.uid < 0), b.uid LIMIT $4::integer
)sql";

// $1 game, $2 periods, $3 their keys, $4 uid: for each instance asked (its ordinal), the player's best and
// place (NULL without a score there) and the number ranked, in one round trip for all of them. The
// players above are summed from whichever end holds fewer distinct scores: above, or the total less those
// at or below. Each sum is a range bounded on both sides, so the one plan kept for every player reads the
// index: with only a lower bound, the kept plan read the whole table of counts, every board's, for a
// player near the top.
constexpr const char* kStandings = R"sql(
SELECT q.i, me.val,
  CASE WHEN me.val IS NOT NULL AND t.n IS NOT NULL THEN 1 +
    CASE WHEN t.top - me.val <= me.val + 1 THEN
      (SELECT coalesce(sum(n), 0) FROM val_count c
       WHERE c.game = $1::smallint AND c.period = q.period AND c.pkey = q.pkey
         AND c.val > me.val AND c.val <= t.top)
    ELSE t.n - (SELECT coalesce(sum(n), 0) FROM val_count c
       WHERE c.game = $1::smallint AND c.period = q.period AND c.pkey = q.pkey
         AND c.val >= 0 AND c.val <= me.val) END +
    (SELECT coalesce(sum(n), 0) FROM slot_count c
     WHERE c.game = $1::smallint AND c.period = q.period AND c.pkey = q.pkey AND c.val = me.val
       AND c.slot < me.at_ms >> 26) +
    (SELECT count(*) FROM best b
     WHERE b.game = $1::smallint AND b.period = q.period AND b.pkey = q.pkey AND b.val = me.val
       AND b.at_ms >= (me.at_ms >> 26) << 26 AND b.at_ms <= me.at_ms
       AND (b.at_ms, b.uid < 0, b.uid) < (me.at_ms, $4::bigint < 0, $4::bigint)) END,
  coalesce(t.n, 0)
FROM unnest($2::smallint[], $3::integer[]) WITH ORDINALITY AS q(period, pkey, i)
LEFT JOIN LATERAL (SELECT val, at_ms FROM best
                   WHERE game = $1::smallint AND period = q.period AND pkey = q.pkey AND uid = $4::bigint) me
  ON true
LEFT JOIN LATERAL (SELECT n, (SELECT max(val) FROM val_count
                              WHERE game = $1::smallint AND period = q.period AND pkey = q.pkey) AS top
                   FROM val_count WHERE game = $1::smallint AND period = q.period AND pkey = q.pkey
                     AND val = -1) t
  ON true
)sql";

constexpr const char* kRankedCount =
    "SELECT coalesce((SELECT n FROM val_count "
    "WHERE game = $1::smallint AND period = $2::smallint AND pkey = $3::integer AND val = -1), 0)";

// $4 places skipped, $5 limit. The counts say which score and slot place $4 + 1 lies in; the rows come
// from there on the ranking index (head), then from the lower scores (tail). Unordered: sorted after.
constexpr const char* kPage = R"sql(
WITH t AS (SELECT n AS total FROM val_count
           WHERE game = $1::smallint AND period = $2::smallint AND pkey = $3::integer AND val = -1),
-- The score that holds the place, walked from the nearer end: only one of these two reads its rows.
down AS (SELECT val, n, sum(n) OVER (ORDER BY val DESC) AS upto FROM val_count
         WHERE game = $1::smallint AND period = $2::smallint AND pkey = $3::integer AND val >= 0
           AND $4::bigint * 2 < (SELECT total FROM t)),
up AS (SELECT val, n, sum(n) OVER (ORDER BY val) AS upto FROM val_count
       WHERE game = $1::smallint AND period = $2::smallint AND pkey = $3::integer AND val >= 0
         AND $4::bigint * 2 >= (SELECT total FROM t) AND $4::bigint < (SELECT total FROM t)),
pv AS ((SELECT val, $4::bigint - (upto - n) AS skip FROM down WHERE upto > $4::bigint ORDER BY val DESC LIMIT 1)
       UNION ALL
       (SELECT val, n - 1 - ((SELECT total FROM t) - 1 - $4::bigint - (upto - n)) AS skip FROM up
        WHERE upto > (SELECT total FROM t) - 1 - $4::bigint ORDER BY val LIMIT 1)),
s AS (SELECT slot, n, sum(n) OVER (ORDER BY slot) AS upto FROM slot_count
      WHERE game = $1::smallint AND period = $2::smallint AND pkey = $3::integer AND val = (SELECT val FROM pv)),
ps AS (SELECT s.slot, pv.skip - (s.upto - s.n) AS skip FROM pv, s WHERE s.upto > pv.skip
       ORDER BY s.slot LIMIT 1),
head AS (SELECT b.val, b.at_ms, b.uid FROM best b
         WHERE b.game = $1::smallint AND b.period = $2::smallint AND b.pkey = $3::integer
           AND b.val = (SELECT val FROM pv) AND b.at_ms >= (SELECT slot FROM ps) << 26
         ORDER BY b.at_ms, (b.uid < 0), b.uid OFFSET (SELECT skip FROM ps) LIMIT $5::integer),
tail AS (SELECT b.val, b.at_ms, b.uid FROM best b
         WHERE b.game = $1::smallint AND b.period = $2::smallint AND b.pkey = $3::integer
           AND b.val < (SELECT val FROM pv)
         ORDER BY b.val DESC, b.at_ms, (b.uid < 0), b.uid LIMIT $5::integer - (SELECT count(*) FROM head))
SELECT x.val, p.name, p.device, x.uid, x.at_ms
FROM (SELECT * FROM head UNION ALL SELECT * FROM tail) x
-- LIMIT keeps it a probe per row: joined whole, the planner would hash the game's every player
CROSS JOIN LATERAL (SELECT name, device FROM player p WHERE p.game = $1::smallint AND p.uid = x.uid LIMIT 1) p
)sql";

Steady deadline_in(int ms) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

int remaining_ms(Steady deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// libpq's messages end in a line feed and may span lines; a log line wants one.
std::string one_line(const char* message) {
    std::string s = message ? message : "";
    std::replace(s.begin(), s.end(), '\n', ' ');
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s.empty() ? "unknown error" : s;
}

// Array literals for the batch statement's parameters. Every text element is quoted, so no name can end
// an element or read as NULL.
template <class F>
std::string number_array(std::size_t n, F&& at) {
    std::string out = "{";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out.push_back(',');
        out += std::to_string(at(i));
    }
    return out + "}";
}

template <class F>
std::string text_array(std::size_t n, F&& at) {
    std::string out = "{";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out.push_back(',');
        out.push_back('"');
        for (char c : at(i)) {
            if (c == '"' || c == '\\') out.push_back('\\');
            out.push_back(c);
        }
        out.push_back('"');
    }
    return out + "}";
}

// A batch's scores as the array parameters the score statements take, in their order: game, uid, name,
// device, score, [time,] then the four instance keys. The check before the writers takes no time.
template <class Sub>
std::vector<std::string> score_arrays(std::size_t n, Sub&& sub, bool with_time) {
    std::vector<std::string> params = {
        number_array(n, [&](std::size_t i) { return sub(i).game; }),
        number_array(n, [&](std::size_t i) { return std::bit_cast<std::int64_t>(sub(i).uid); }),
        text_array(n, [&](std::size_t i) -> const std::string& { return sub(i).name; }),
        number_array(n, [&](std::size_t i) { return sub(i).device; }),
        number_array(n, [&](std::size_t i) { return sub(i).val; })};
    if (with_time) params.push_back(number_array(n, [&](std::size_t i) { return sub(i).at_ms; }));
    for (const Period p : {kDay, kWeek, kMonth, kAll})
        params.push_back(number_array(n, [&](std::size_t i) { return sub(i).keys[p]; }));
    return params;
}

SubmitResult result_of(const char* profile_changed, const char* periods) {
    SubmitResult out;
    out.profile_changed = std::strcmp(profile_changed, "0") != 0 && std::strcmp(profile_changed, "f") != 0;
    for (const char* p = periods; *p; ++p) {
        const int period = *p - '0';
        if (period >= 0 && period < kPeriodCount) out.new_best[period] = true;
    }
    return out;
}

// A failure that says nothing about the request: the connection, the server's state or its resources.
bool is_transient(const PGresult* r) {
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    if (!state) return true;  // no SQLSTATE: libpq itself failed, the connection is gone
    const std::string s = state;
    return s.starts_with("08") || s.starts_with("53") || s.starts_with("57P") || s == "40001" ||
           s == "40P01" || s == "55P03";
}

}  // namespace

bool is_postgres_uri(const std::string& db) {
    return db.starts_with("postgresql://") || db.starts_with("postgres://");
}

bool looks_like_connection_string(const std::string& db) {
    if (is_postgres_uri(db)) return false;
    std::string lower;
    for (char c : db) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (lower.starts_with("postgres") && lower.find(':') != std::string::npos) return true;
    // libpq's keyword=value form; a file path has no '=' right after a word at its start.
    static constexpr const char* kKeywords[] = {"host",     "hostaddr", "port",    "dbname",  "user",
                                                "password", "service",  "sslmode", "options", "passfile"};
    std::size_t i = lower.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    const std::size_t eq = lower.find('=', i);
    if (eq == std::string::npos) return false;
    std::string key = lower.substr(i, eq - i);
    key.erase(key.find_last_not_of(" \t") + 1);
    for (const char* k : kKeywords)
        if (key == k) return true;
    return false;
}

const char* pg_ranking_query() {
    return kTop;
}

const char* pg_submit_query() {
    return kSubmit;
}

const char* pg_standings_query() {
    return kStandings;
}

bool uri_has_password(const std::string& uri) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(uri.c_str(), &err);
    PQfreemem(err);
    if (!opts) return false;
    bool has = false;
    for (PQconninfoOption* o = opts; o->keyword; ++o)
        if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val) has = true;
    PQconninfoFree(opts);
    return has;
}

class PgStore::Conn {
  public:
    // Opens a connection within the deadline, without blocking past it. Throws StoreUnavailable.
    static std::unique_ptr<Conn> open(const std::string& uri, Steady deadline) {
        // Earlier entries are defaults that the URI's own parameters override.
        const char* keys[] = {
            "application_name", "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count",
            "dbname",           nullptr};
        const char* vals[] = {"vomble-records", "1", "10", "3", "3", uri.c_str(), nullptr};
        auto c = std::unique_ptr<Conn>(new Conn(PQconnectStartParams(keys, vals, 1)));
        if (!c->pg_) throw StoreUnavailable("postgresql: out of memory");
        if (PQstatus(c->pg_) == CONNECTION_BAD) c->lost("connect");
        for (PostgresPollingStatusType st = PGRES_POLLING_WRITING; st != PGRES_POLLING_OK;) {
            if (st == PGRES_POLLING_FAILED) c->lost("connect");
            if (!c->wait(st == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline))
                throw StoreUnavailable("postgresql: connect: timed out");
            st = PQconnectPoll(c->pg_);
        }
        if (PQsetnonblocking(c->pg_, 1) != 0) c->lost("connect");
        // Notices ("already exists, skipping") are not errors; libpq would print them on stderr.
        PQsetNoticeProcessor(
            c->pg_, [](void*, const char*) {}, nullptr);
        return c;
    }

    ~Conn() { PQfinish(pg_); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    bool usable() const { return !broken_ && PQstatus(pg_) == CONNECTION_OK; }
    PGconn* pg() const { return pg_; }
    int socket() const { return PQsocket(pg_); }

    // The statements every pooled connection runs, prepared once, and a durable commit even where the
    // database's default was turned off. Each statement keeps one plan: the score statement's arrays
    // make a plan for any batch look dearer than one made for the batch at hand, so PostgreSQL would
    // otherwise plan that statement anew for every batch, a fifth of the database's time per score.
    void prepare_all(Steady deadline) {
        expect(simple("SELECT set_config('synchronous_commit', 'on', false) "
                      "WHERE current_setting('synchronous_commit') = 'off'",
                      deadline),
               "settings");
        expect(simple("SET plan_cache_mode = force_generic_plan", deadline), "settings");
        // Every statement here is short: a page's plan, priced for a whole board, was JIT-compiled for
        // half a second to save nothing (10 million players: 500 ms against 2).
        expect(simple("SET jit = off", deadline), "settings");
        prepare("submit", kSubmit, deadline);
        prepare("top", kTop, deadline);
        prepare("standings", kStandings, deadline);
        prepare("ranked", kRankedCount, deadline);
        prepare("page", kPage, deadline);
        // The keys bounded on both sides: with `pkey < $3` alone the kept plan scanned all of slot_count
        // for each game and period (10 million players: 0.2 s each, 28 at every pruning).
        prepare("prune_counts",
                "WITH v AS (DELETE FROM val_count WHERE game = $1::smallint AND period = $2::smallint "
                "AND pkey >= -2147483648 AND pkey < $3::integer) DELETE FROM slot_count "
                "WHERE game = $1::smallint AND period = $2::smallint AND pkey >= -2147483648 "
                "AND pkey < $3::integer",
                deadline);
        prepare(
            "health",
            "INSERT INTO health VALUES(1, $1::bigint) ON CONFLICT(id) DO UPDATE SET at_ms = excluded.at_ms",
            deadline);
        prepare("known", "SELECT 1 FROM player WHERE game = $1::smallint AND uid = $2::bigint", deadline);
        prepare("changes_nothing", kChangesNothing, deadline);
        // By game, so the row search walks the primary key's (game, period, pkey) prefix, not the table.
        prepare("prune",
                "DELETE FROM best WHERE ctid = ANY(ARRAY(SELECT ctid FROM best WHERE game = $1::smallint "
                "AND period = $2::smallint AND pkey < $3::integer LIMIT 5000))",
                deadline);
        prepare("prune_refs",
                "DELETE FROM round_ref WHERE ctid = ANY(ARRAY(SELECT ctid FROM round_ref WHERE "
                "game = $1::smallint AND period = $2::smallint AND pkey < $3::integer LIMIT 5000))",
                deadline);
        // A later best without a record leaves the earlier record's row behind: it names no best (nor an
        // entry an operator hid, which unhide brings back with its record).
        // Instance by instance and from uid $4 to $5, as one statement over every ref outgrows the statement
        // time limit at millions of players; the bests are bounded the same way, so no plan reads a board.
        prepare("prune_stale_refs",
                "DELETE FROM round_ref f WHERE f.game = $1::smallint AND f.period = $2::smallint AND "
                "f.pkey = $3::integer AND f.uid BETWEEN $4::bigint AND $5::bigint AND NOT EXISTS(SELECT 1 "
                "FROM best b WHERE b.game = $1::smallint AND b.period = $2::smallint AND b.pkey = "
                "$3::integer AND b.uid BETWEEN $4::bigint AND $5::bigint AND b.uid = f.uid AND "
                "b.val = f.val) AND NOT EXISTS(SELECT 1 FROM hidden_best h WHERE h.game = f.game AND "
                "h.uid = f.uid AND h.period = f.period AND h.pkey = f.pkey AND h.val = f.val)",
                deadline);
        prepare("next_ref_instance",
                "SELECT min(pkey) FROM round_ref WHERE game = $1::smallint AND period = $2::smallint AND "
                "pkey > $3::integer",
                deadline);
        prepare("prune_ref_step",
                "SELECT max(uid) FROM (SELECT uid FROM round_ref WHERE game = $1::smallint AND period = "
                "$2::smallint AND pkey = $3::integer AND uid >= $4::bigint ORDER BY uid LIMIT 5000) s",
                deadline);
        // A running instance's refs outside its first places ($6), unless the ref names the player's best
        // of all time ($7 its key) or a hidden entry, from uid $4 to $5.
        prepare("prune_unwatched_refs",
                "DELETE FROM round_ref f WHERE f.game = $1::smallint AND f.period = $2::smallint AND "
                "f.pkey = $3::integer AND f.uid BETWEEN $4::bigint AND $5::bigint AND f.uid <> ALL(ARRAY("
                "SELECT b.uid FROM best b WHERE b.game = $1::smallint AND b.period = $2::smallint AND "
                "b.pkey = $3::integer ORDER BY b.val DESC, b.at_ms, (b.uid < 0), b.uid LIMIT $6::integer)) "
                "AND NOT EXISTS(SELECT 1 FROM round_ref a WHERE a.game = f.game AND a.period = 3 AND "
                "a.pkey = $7::integer AND a.uid = f.uid AND a.id = f.id) AND NOT EXISTS(SELECT 1 FROM "
                "hidden_best h WHERE h.game = f.game AND h.uid = f.uid AND h.period = f.period AND "
                "h.pkey = f.pkey AND h.val = f.val)",
                deadline);
        prepare("prune_rounds",
                "DELETE FROM round r WHERE NOT EXISTS(SELECT 1 FROM round_ref f WHERE f.id = r.id)",
                deadline);
        prepare("keep_round", kKeepRound, deadline);
        prepare("round_ids", kRoundIds, deadline);
        prepare("find_round",
                "SELECT r.game, r.record, p.name FROM round r JOIN player p ON p.game = r.game AND "
                "p.uid = r.uid WHERE r.id = $1::text",
                deadline);
    }

    Result simple(const char* sql, Steady deadline) {
        if (!PQsendQuery(pg_, sql)) lost("send");
        return finish(deadline);
    }

    Result prepared(const char* name, const std::vector<std::string>& params, Steady deadline) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        if (!PQsendQueryPrepared(pg_, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr,
                                 0))
            lost("send");
        return finish(deadline);
    }

    Result with_params(const char* sql, const std::vector<std::string>& params, Steady deadline) {
        std::vector<const char*> values;
        for (const auto& p : params) values.push_back(p.c_str());
        if (!PQsendQueryParams(pg_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0))
            lost("send");
        return finish(deadline);
    }

    // Throws unless the result is a success. A transient failure marks the connection unusable.
    Result expect(Result r, const char* what) {
        const ExecStatusType st = PQresultStatus(r.get());
        if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) return r;
        const std::string message =
            std::string("postgresql: ") + what + ": " + one_line(PQresultErrorMessage(r.get()));
        if (is_transient(r.get())) {
            broken_ = true;
            throw StoreUnavailable(message);
        }
        throw std::runtime_error(message);
    }

    bool wait(short events, Steady deadline) {
        pollfd p{PQsocket(pg_), events, 0};
        for (;;) {
            const int ms = remaining_ms(deadline);
            if (ms <= 0) return false;
            const int r = poll(&p, 1, ms);
            if (r > 0) return true;
            if (r == 0) return false;
            if (errno != EINTR) return false;
        }
    }

    [[noreturn]] void lost(const char* what) {
        broken_ = true;
        throw StoreUnavailable(std::string("postgresql: ") + what + ": " + one_line(PQerrorMessage(pg_)));
    }

  private:
    explicit Conn(PGconn* pg) : pg_(pg) {}

    void prepare(const char* name, const char* sql, Steady deadline) {
        if (!PQsendPrepare(pg_, name, sql, 0, nullptr)) lost("prepare");
        expect(finish(deadline), name);
    }

    // Sends what is queued and collects the results without blocking past the deadline. A connection that
    // timed out is left mid-query, so it is never used again.
    Result finish(Steady deadline) {
        for (;;) {
            const int f = PQflush(pg_);
            if (f == 0) break;
            if (f < 0) lost("send");
            if (!wait(POLLIN | POLLOUT, deadline)) timed_out();
            if (!PQconsumeInput(pg_)) lost("receive");
        }
        Result kept(nullptr, PQclear);
        for (;;) {
            while (PQisBusy(pg_)) {
                if (!wait(POLLIN, deadline)) timed_out();
                if (!PQconsumeInput(pg_)) lost("receive");
            }
            PGresult* r = PQgetResult(pg_);
            if (!r) break;
            // The first failure explains the rest; otherwise the last result is the answer.
            const bool failed = PQresultStatus(r) == PGRES_FATAL_ERROR;
            if (!kept || failed || PQresultStatus(kept.get()) != PGRES_FATAL_ERROR) {
                kept.reset(r);
            } else {
                PQclear(r);
            }
        }
        if (!kept) lost("receive");
        return kept;
    }

    [[noreturn]] void timed_out() {
        broken_ = true;
        throw StoreUnavailable("postgresql: no answer in time");
    }

    PGconn* pg_;
    bool broken_ = false;
};

PgStore::PgStore(std::string uri, PgOptions options)
    : uri_(std::move(uri)), options_(options), instance_([] {
          std::random_device rd;
          std::ostringstream s;
          s << std::hex << rd() << rd();
          return s.str();
      }()) {
    if (options_.connections < 1) throw std::invalid_argument("the pool needs at least one connection");
    if (options_.writers < 1 || options_.batch < 1)
        throw std::invalid_argument("scores need at least one writer and room for one score a batch");
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe: " + std::string(strerror(errno)));

    std::unique_ptr<Conn> c;
    try {
        // A database that is not up yet (both started at boot, or restarting) is waited for, the pause
        // doubling from a quarter of a second to five, until start_wait_ms has passed.
        const Steady give_up = deadline_in(options_.start_wait_ms);
        for (int pause_ms = 250;; pause_ms = std::min(pause_ms * 2, 5000)) {
            try {
                c = Conn::open(uri_, deadline_in(options_.timeout_ms));
                break;
            } catch (const StoreUnavailable& e) {
                const int left = remaining_ms(give_up);
                if (left <= 0) throw;
                std::cerr << "vomble-records: " << e.what() << "; trying again for " << (left + 999) / 1000
                          << " s more" << std::endl;
                // In slices, so a stop asked for meanwhile ends the wait within a tenth of a second.
                const Steady resume = deadline_in(std::min(pause_ms, left));
                while (remaining_ms(resume) > 0) {
                    if (options_.stop_waiting && options_.stop_waiting())
                        throw StartAbandoned("stopped while waiting for the database");
                    std::this_thread::sleep_for(
                        std::chrono::milliseconds(std::min(100, remaining_ms(resume))));
                }
            }
        }
        const Steady deadline = deadline_in(options_.migration_timeout_ms);
        c->expect(c->simple("BEGIN", deadline), "schema");
        c->expect(c->simple(("SELECT pg_advisory_xact_lock(" + std::to_string(kSchemaLock) + ")").c_str(),
                            deadline),
                  "schema");
        c->expect(c->simple("CREATE TABLE IF NOT EXISTS vomble_schema(version integer NOT NULL)", deadline),
                  "schema");
        const Result v = c->expect(c->simple("SELECT max(version) FROM vomble_schema", deadline), "schema");
        const int version = PQgetisnull(v.get(), 0, 0) ? 0 : std::atoi(PQgetvalue(v.get(), 0, 0));
        constexpr int latest = static_cast<int>(std::size(kMigrations));
        if (version > latest)
            throw std::runtime_error("postgresql: the database has schema version " +
                                     std::to_string(version) + ", newer than this server's " +
                                     std::to_string(latest));
        for (int m = version; m < latest; ++m) c->expect(c->simple(kMigrations[m], deadline), "migration");
        if (version < latest) {
            c->expect(c->simple("DELETE FROM vomble_schema", deadline), "schema");
            c->expect(c->simple(("INSERT INTO vomble_schema VALUES(" + std::to_string(latest) + ")").c_str(),
                                deadline),
                      "schema");
        }
        // The operator's tables stand beside the versioned schema; the commands make them too.
        c->expect(c->simple(kPgOperatorTables, deadline), "schema");
        c->expect(c->simple("COMMIT", deadline), "schema");
        c->prepare_all(deadline_in(options_.timeout_ms));
    } catch (...) {
        close(wake_[0]);
        close(wake_[1]);
        throw;
    }
    idle_.push_back(std::move(c));
    open_ = 1;
    publisher_ = std::thread([this] { publish_loop(); });
}

PgStore::~PgStore() {
    {
        std::lock_guard l(stop_mu_);
        stopping_ = true;
    }
    stop_cv_.notify_all();
    { std::lock_guard l(publish_mu_); }
    publish_cv_.notify_all();
    [[maybe_unused]] const ssize_t n = write(wake_[1], "x", 1);
    if (publisher_.joinable()) publisher_.join();
    if (listener_.joinable()) listener_.join();
    close(wake_[0]);
    close(wake_[1]);
}

bool PgStore::pause(int ms) {
    std::unique_lock l(stop_mu_);
    return !stop_cv_.wait_for(l, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

std::unique_ptr<PgStore::Conn> PgStore::acquire(Steady deadline, bool& reused) {
    std::unique_lock l(pool_mu_);
    for (;;) {
        if (!idle_.empty()) {
            auto c = std::move(idle_.back());
            idle_.pop_back();
            reused = true;
            return c;
        }
        if (open_ < options_.connections && !connecting_) {
            if (std::chrono::steady_clock::now() < retry_at_)
                throw StoreUnavailable("postgresql: the database could not be reached just now");
            connecting_ = true;
            ++open_;
            l.unlock();
            try {
                auto c = Conn::open(uri_, deadline);
                c->prepare_all(deadline);
                l.lock();
                connecting_ = false;
                pool_cv_.notify_all();
                reused = false;
                return c;
            } catch (...) {
                l.lock();
                connecting_ = false;
                --open_;
                retry_at_ = deadline_in(options_.retry_ms);
                pool_cv_.notify_all();
                throw;
            }
        }
        if (pool_cv_.wait_until(l, deadline) == std::cv_status::timeout)
            throw StoreUnavailable("postgresql: every connection is busy");
    }
}

void PgStore::release(std::unique_ptr<Conn> c) {
    std::lock_guard l(pool_mu_);
    if (c->usable()) {
        idle_.push_back(std::move(c));
    } else {
        --open_;
    }
    pool_cv_.notify_one();
}

// Connections die together (a restarted database): once one is found dead, the idle ones are closed
// rather than each failing a request of its own.
void PgStore::drop_idle() {
    std::vector<std::unique_ptr<Conn>> dropped;
    {
        std::lock_guard l(pool_mu_);
        dropped.swap(idle_);
        open_ -= static_cast<int>(dropped.size());
    }
    pool_cv_.notify_all();
}

// Runs `use` on a pooled connection. A connection that had idled in the pool may have died meanwhile (a
// restarted database): then the call is made once more on a fresh one. Both calls are safe to repeat.
template <class F>
auto PgStore::with_conn(F&& use) {
    const Steady deadline = deadline_in(options_.timeout_ms);
    for (int attempt = 0;; ++attempt) {
        bool reused = false;
        std::unique_ptr<Conn> c = acquire(deadline, reused);
        try {
            auto out = use(*c, deadline);
            release(std::move(c));
            return out;
        } catch (const StoreUnavailable&) {
            const bool dead = PQstatus(c->pg()) == CONNECTION_BAD;
            release(std::move(c));
            if (dead) drop_idle();
            if (!(reused && dead && attempt == 0 && remaining_ms(deadline) > 0)) throw;
        } catch (...) {
            release(std::move(c));
            throw;
        }
    }
}

namespace {

// Turns taken in a group: an item that finds one of `limit` turns free works at once; otherwise it
// waits, and a turn that ends passes to the first waiting item that holds none (two turns handed to one
// item would lose one for good), which then works for everything `take` hands it, its own item among
// them or not. Returns once `me` is done, with `l` held. Each item is told under the lock, so its caller
// cannot return (and take it along) before.
template <class Item, class Take, class Work>
void take_turns(std::unique_lock<std::mutex>& l, Item& me, std::vector<Item*>& waiting, int& holders,
                int limit, Take take, Work work) {
    waiting.push_back(&me);
    if (holders < limit) {
        ++holders;
        me.turn = true;
    }
    auto pass_turn = [&] {
        me.turn = false;
        const auto next =
            std::find_if(waiting.begin(), waiting.end(), [](const Item* i) { return !i->turn; });
        if (next == waiting.end()) {
            --holders;
        } else {
            (*next)->turn = true;
            (*next)->cv.notify_one();
        }
    };
    // Until this item is done: a turn may come while another turn's batch holds it.
    for (;;) {
        me.cv.wait(l, [&] { return me.done || me.turn; });
        if (me.done) break;
        const std::vector<Item*> batch = take();
        if (batch.empty()) {  // this item is in another turn's batch already
            pass_turn();
            continue;
        }
        l.unlock();
        work(batch);
        l.lock();
        for (Item* i : batch) {
            i->done = true;
            if (i != &me) i->cv.notify_one();
        }
    }
    if (me.turn) pass_turn();
}

}  // namespace

struct PgStore::Pending {
    const Submission* submission;
    SubmitResult result;
    std::exception_ptr error;
    std::condition_variable cv;  // waits on write_mu_
    bool done = false;
    bool turn = false;  // holds a writer's turn: writes the waiting scores, its own among them
};

// Group commit. A score that finds a writer's turn free writes at once; otherwise it waits, and a turn
// that ends passes to the first waiting score, which then writes everything waiting (up to `batch`) in
// one transaction. So one score alone costs one statement, and a burst shares its commits and flushes.
// Each score is answered only after the commit that holds it.
SubmitResult PgStore::submit(const Submission& s) {
    // Most scores are no new best. Told apart by a read on any connection, such a score needs no commit:
    // it never waits for a writer's turn, nor behind another server's commit holding a common score's
    // count. A best only rises, so what the read saw still holds.
    const bool checked = worth_checking();
    if (checked && changes_nothing(s)) return {};
    Pending me;
    me.submission = &s;
    std::unique_lock l(write_mu_);
    take_turns(
        l, me, waiting_, writers_, options_.writers, [this] { return take_batch(); },
        [this](const std::vector<Pending*>& batch) { write_batch(batch); });
    l.unlock();
    if (me.error) std::rethrow_exception(me.error);
    const bool new_best =
        std::find(me.result.new_best.begin(), me.result.new_best.end(), true) != me.result.new_best.end();
    if (!checked) note_outcome(new_best || me.result.profile_changed);
    if (!s.round_id.empty() && new_best) keep_round(s);
    return me.result;
}

struct PgStore::Check {
    const Submission* submission;
    bool nothing = false;
    std::exception_ptr error;
    std::condition_variable cv;  // waits on check_mu_
    bool done = false;
    bool turn = false;  // holds a turn: checks the waiting scores, its own among them
};

// While nearly every score lately changed something (a burst of new players, say), the reads would only
// add to the writes: then no score is checked first. The written scores' own outcomes keep the window
// going, so the checks come back as soon as scores that change nothing do; a read for one score in eight
// to see that cost a write-heavy load a sixth of its throughput on a database with one core.
bool PgStore::worth_checking() {
    const unsigned seen = seen_.load(std::memory_order_relaxed);
    return seen < 16 || changed_.load(std::memory_order_relaxed) * 8 < seen * 7;
}

void PgStore::note_outcome(bool changed) {
    // A window of about the last 64 scores: both counts halve as it fills.
    if (seen_.fetch_add(1, std::memory_order_relaxed) >= 64) {
        seen_.store(32, std::memory_order_relaxed);
        changed_.store(changed_.load(std::memory_order_relaxed) / 2, std::memory_order_relaxed);
    }
    if (changed) changed_.fetch_add(1, std::memory_order_relaxed);
}

// Grouped as the writes are: a score that finds a turn free is checked at once, the ones that come
// meanwhile together in the next statement.
bool PgStore::changes_nothing(const Submission& s) {
    Check me;
    me.submission = &s;
    std::unique_lock l(check_mu_);
    auto take = [this] {
        std::vector<Check*> batch;
        const std::size_t n = std::min(static_cast<std::size_t>(options_.batch), checks_waiting_.size());
        for (std::size_t k = 0; k < n; ++k) batch.push_back(checks_waiting_[k]);
        checks_waiting_.erase(checks_waiting_.begin(),
                              checks_waiting_.begin() + static_cast<std::ptrdiff_t>(n));
        return batch;
    };
    take_turns(l, me, checks_waiting_, checkers_, options_.writers, take,
               [this](const std::vector<Check*>& batch) { check_batch(batch); });
    l.unlock();
    if (me.error) std::rethrow_exception(me.error);
    note_outcome(!me.nothing);
    return me.nothing;
}

void PgStore::check_batch(const std::vector<Check*>& batch) {
    const std::size_t n = batch.size();
    auto sub = [&](std::size_t i) -> const Submission& { return *batch[i]->submission; };
    const std::vector<std::string> params = score_arrays(n, sub, false);
    try {
        with_conn([&](Conn& c, Steady deadline) {
            const Result r = c.expect(c.prepared("changes_nothing", params, deadline), "changes_nothing");
            for (int row = 0; row < PQntuples(r.get()); ++row) {
                const long i = std::atol(PQgetvalue(r.get(), row, 0));
                if (i >= 1 && i <= static_cast<long>(n))
                    batch[static_cast<std::size_t>(i - 1)]->nothing = true;
            }
            return 0;
        });
    } catch (const StoreUnavailable&) {
        for (Check* c : batch) c->error = std::current_exception();
    } catch (const std::exception&) {
        // A score the database refuses: the writes refuse it, alone, and say why.
        for (Check* c : batch) c->nothing = false;
    }
}

// The score is stored: a record that cannot be kept costs its watch link, not the score.
void PgStore::keep_round(const Submission& s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "\\x";
    hex.reserve(2 + 2 * s.round.size());
    for (unsigned char c : s.round) {
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 15]);
    }
    const std::vector<std::string> params = {std::to_string(s.game),
                                             std::to_string(std::bit_cast<std::int64_t>(s.uid)),
                                             std::to_string(s.val),
                                             std::to_string(s.at_ms),
                                             s.round_id,
                                             std::move(hex),
                                             std::to_string(s.keys[kDay]),
                                             std::to_string(s.keys[kWeek]),
                                             std::to_string(s.keys[kMonth]),
                                             std::to_string(s.keys[kAll])};
    try {
        with_conn([&](Conn& c, Steady deadline) {
            c.expect(c.prepared("keep_round", params, deadline), "keep_round");
            return 0;
        });
    } catch (const std::exception& e) {
        std::cerr << "vomble-records: the record of a verified score was not kept: " << e.what() << std::endl;
    }
}

std::vector<std::string> PgStore::round_ids(int game, Period period, std::int64_t key,
                                            const std::vector<RankEntry>& entries) {
    const std::size_t n = entries.size();
    std::vector<std::string> ids(n);
    if (n == 0) return ids;
    const std::vector<std::string> params = {
        std::to_string(game), std::to_string(static_cast<int>(period)), std::to_string(key),
        number_array(n, [&](std::size_t i) { return std::bit_cast<std::int64_t>(entries[i].uid); }),
        number_array(n, [&](std::size_t i) { return entries[i].val; })};
    return with_conn([&](Conn& c, Steady deadline) {
        const Result r = c.expect(c.prepared("round_ids", params, deadline), "round_ids");
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            const long i = std::atol(PQgetvalue(r.get(), row, 0));
            if (i >= 1 && i <= static_cast<long>(n))
                ids[static_cast<std::size_t>(i - 1)].assign(
                    PQgetvalue(r.get(), row, 1), static_cast<std::size_t>(PQgetlength(r.get(), row, 1)));
        }
        return ids;
    });
}

std::optional<StoredRound> PgStore::find_round(const std::string& id) {
    return with_conn([&](Conn& c, Steady deadline) -> std::optional<StoredRound> {
        const Result r = c.expect(c.prepared("find_round", {id}, deadline), "find_round");
        if (PQntuples(r.get()) == 0) return std::nullopt;
        StoredRound out;
        out.game = std::atoi(PQgetvalue(r.get(), 0, 0));
        std::size_t len = 0;
        unsigned char* bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r.get(), 0, 1)), &len);
        if (!bytes) throw std::runtime_error("postgresql: find_round: out of memory");
        out.record.assign(reinterpret_cast<const char*>(bytes), len);
        PQfreemem(bytes);
        out.name.assign(PQgetvalue(r.get(), 0, 2), static_cast<std::size_t>(PQgetlength(r.get(), 0, 2)));
        return out;
    });
}

int PgStore::waiting_scores() {
    std::lock_guard l(write_mu_);
    return static_cast<int>(waiting_.size());
}

// The waiting scores in arrival order, one per player: a statement may upsert a row only once, so a
// second score of the same player waits for the next batch.
std::vector<PgStore::Pending*> PgStore::take_batch() {
    std::vector<Pending*> batch;
    std::vector<std::pair<int, std::uint64_t>> players;
    auto kept = waiting_.begin();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        const Submission& s = *(*it)->submission;
        const std::pair<int, std::uint64_t> player{s.game, s.uid};
        if (static_cast<int>(batch.size()) < options_.batch &&
            std::find(players.begin(), players.end(), player) == players.end()) {
            players.push_back(player);
            batch.push_back(*it);
        } else {
            *kept++ = *it;
        }
    }
    waiting_.erase(kept, waiting_.end());
    return batch;
}

void PgStore::write_batch(const std::vector<Pending*>& batch) {
    std::vector<const Submission*> scores;
    for (const Pending* p : batch) scores.push_back(p->submission);
    try {
        const std::vector<SubmitResult> results = write_scores(scores);
        for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->result = results[i];
    } catch (const StoreUnavailable&) {
        for (Pending* p : batch) p->error = std::current_exception();
    } catch (...) {
        if (batch.size() == 1) {
            batch[0]->error = std::current_exception();
            return;
        }
        // The database refused the batch, so nothing of it is stored: each score again on its own, and
        // only one the database refuses alone fails.
        for (Pending* p : batch) {
            try {
                p->result = write_scores({p->submission})[0];
            } catch (...) {
                p->error = std::current_exception();
            }
        }
    }
}

std::vector<SubmitResult> PgStore::write_scores(const std::vector<const Submission*>& scores) {
    const std::size_t n = scores.size();
    auto sub = [&](std::size_t i) -> const Submission& { return *scores[i]; };
    const std::vector<std::string> params = score_arrays(n, sub, true);
    return with_conn([&](Conn& c, Steady deadline) {
        const Result r = c.expect(c.prepared("submit", params, deadline), "submit");
        if (PQntuples(r.get()) != static_cast<int>(n))
            throw std::runtime_error("postgresql: submit: one result row per score expected");
        std::vector<SubmitResult> results(n);
        for (int row = 0; row < static_cast<int>(n); ++row) {
            const long i = std::atol(PQgetvalue(r.get(), row, 0));
            if (i < 1 || i > static_cast<long>(n))
                throw std::runtime_error("postgresql: submit: a result row of no score");
            results[static_cast<std::size_t>(i - 1)] =
                result_of(PQgetvalue(r.get(), row, 1), PQgetvalue(r.get(), row, 2));
        }
        return results;
    });
}

namespace {

// Rows of (val, name, device, uid, at_ms).
std::vector<RankEntry> entries_of(const PGresult* r) {
    std::vector<RankEntry> out;
    const int rows = PQntuples(r);
    out.reserve(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        RankEntry e;
        e.val = std::atoi(PQgetvalue(r, i, 0));
        e.name.assign(PQgetvalue(r, i, 1), static_cast<std::size_t>(PQgetlength(r, i, 1)));
        e.device = std::atoi(PQgetvalue(r, i, 2));
        e.uid = std::bit_cast<std::uint64_t>(
            static_cast<std::int64_t>(std::strtoll(PQgetvalue(r, i, 3), nullptr, 10)));
        e.at_ms = std::strtoll(PQgetvalue(r, i, 4), nullptr, 10);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::string> instance_params(int game, Period period, std::int64_t key) {
    return {std::to_string(game), std::to_string(static_cast<int>(period)), std::to_string(key)};
}

}  // namespace

std::vector<RankEntry> PgStore::top(int game, Period period, std::int64_t key, int limit) {
    std::vector<std::string> params = instance_params(game, period, key);
    params.push_back(std::to_string(limit));
    return with_conn([&](Conn& c, Steady deadline) {
        return entries_of(c.expect(c.prepared("top", params, deadline), "top").get());
    });
}

std::vector<Standing> PgStore::standings(int game, const std::vector<Period>& periods, const PeriodKeys& keys,
                                         std::uint64_t uid) {
    const std::size_t n = periods.size();
    std::vector<Standing> out(n);
    if (n == 0) return out;
    const std::vector<std::string> params = {
        std::to_string(game), number_array(n, [&](std::size_t i) { return static_cast<int>(periods[i]); }),
        number_array(n, [&](std::size_t i) { return keys[periods[i]]; }),
        std::to_string(std::bit_cast<std::int64_t>(uid))};
    return with_conn([&](Conn& c, Steady deadline) {
        const Result r = c.expect(c.prepared("standings", params, deadline), "standings");
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            const long i = std::atol(PQgetvalue(r.get(), row, 0));
            if (i < 1 || i > static_cast<long>(n)) continue;
            Standing& s = out[static_cast<std::size_t>(i - 1)];
            s.ranked = std::strtoll(PQgetvalue(r.get(), row, 3), nullptr, 10);
            if (PQgetisnull(r.get(), row, 2)) continue;
            s.val = std::atoi(PQgetvalue(r.get(), row, 1));
            s.rank = std::strtoll(PQgetvalue(r.get(), row, 2), nullptr, 10);
        }
        return out;
    });
}

std::optional<Standing> PgStore::standing(int game, Period period, std::int64_t key, std::uint64_t uid) {
    PeriodKeys keys{};
    keys[period] = key;
    const Standing s = standings(game, {period}, keys, uid)[0];
    if (s.rank == 0) return std::nullopt;
    return s;
}

std::int64_t PgStore::ranked(int game, Period period, std::int64_t key) {
    const std::vector<std::string> params = instance_params(game, period, key);
    return with_conn([&](Conn& c, Steady deadline) {
        const Result r = c.expect(c.prepared("ranked", params, deadline), "ranked");
        return static_cast<std::int64_t>(std::strtoll(PQgetvalue(r.get(), 0, 0), nullptr, 10));
    });
}

std::vector<RankEntry> PgStore::page(int game, Period period, std::int64_t key, std::int64_t offset,
                                     int limit) {
    if (offset < 0 || limit <= 0) return {};
    std::vector<std::string> params = instance_params(game, period, key);
    params.push_back(std::to_string(offset));
    params.push_back(std::to_string(limit));
    std::vector<RankEntry> out = with_conn([&](Conn& c, Steady deadline) {
        return entries_of(c.expect(c.prepared("page", params, deadline), "page").get());
    });
    std::sort(out.begin(), out.end(),
              [](const RankEntry& a, const RankEntry& b) { return ranks_before(a.val, a.at_ms, a.uid, b); });
    if (out.size() > static_cast<std::size_t>(limit)) out.resize(static_cast<std::size_t>(limit));
    return out;
}

std::optional<bool> PgStore::known_player(int game, std::uint64_t uid) {
    const std::vector<std::string> params = {std::to_string(game),
                                             std::to_string(std::bit_cast<std::int64_t>(uid))};
    return with_conn([&](Conn& c, Steady deadline) {
        return PQntuples(c.expect(c.prepared("known", params, deadline), "known").get()) > 0;
    });
}

std::vector<std::uint64_t> PgStore::banned_players() {
    return with_conn([&](Conn& c, Steady deadline) {
        const Result r = c.expect(c.simple("SELECT uid FROM banned", deadline), "banned");
        std::vector<std::uint64_t> out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.push_back(std::bit_cast<std::uint64_t>(
                static_cast<std::int64_t>(std::stoll(PQgetvalue(r.get(), i, 0)))));
        return out;
    });
}

// In steps of 5000 rows, each its own transaction, so the pruning never holds many locks at once. Every
// server starts pruning on the first score of a day; a session advisory lock lets one of them do it and
// the others return at once (the lock goes with its connection, should that die).
std::int64_t PgStore::prune(const PeriodKeys& current) {
    return with_conn([&](Conn& c, Steady) -> std::int64_t {
        auto step = [&] { return deadline_in(options_.timeout_ms); };
        const std::string lock = std::to_string(kPruneLock);
        const Result got =
            c.expect(c.simple(("SELECT pg_try_advisory_lock(" + lock + ")").c_str(), step()), "prune");
        if (std::strcmp(PQgetvalue(got.get(), 0, 0), "t") != 0) return 0;
        // Given back however the pruning ends: after a statement the database refused, this connection
        // goes back to the pool, and a lock kept there would stop every server's pruning for good (a lost
        // connection takes its lock along).
        struct GiveBack {
            Conn& c;
            std::string sql;
            int ms;
            ~GiveBack() {
                try {
                    c.simple(sql.c_str(), deadline_in(ms));
                } catch (...) {
                }
            }
        } give_back{c, "SELECT pg_advisory_unlock(" + lock + ")", options_.timeout_ms};
        std::int64_t deleted = 0;
        for (int game = 0; game <= kMaxGame; ++game) {
            for (Period p : {kDay, kWeek, kMonth}) {
                const std::vector<std::string> params = {
                    std::to_string(game), std::to_string(static_cast<int>(p)), std::to_string(current[p])};
                for (;;) {
                    const long n =
                        std::atol(PQcmdTuples(c.expect(c.prepared("prune", params, step()), "prune").get()));
                    deleted += n;
                    if (n < 5000) break;
                }
                c.expect(c.prepared("prune_counts", params, step()), "prune");
                while (std::atol(PQcmdTuples(
                           c.expect(c.prepared("prune_refs", params, step()), "prune").get())) >= 5000) {
                }
            }
        }
        // Refs of bests that were beaten, 5000 refs a statement.
        for (int game = 0; game <= kMaxGame; ++game) {
            for (Period p : {kDay, kWeek, kMonth, kAll}) {
                const std::string g = std::to_string(game), per = std::to_string(static_cast<int>(p));
                std::string pkey = std::to_string(INT32_MIN);
                for (;;) {
                    const Result next =
                        c.expect(c.prepared("next_ref_instance", {g, per, pkey}, step()), "prune");
                    if (PQgetisnull(next.get(), 0, 0)) break;
                    pkey = PQgetvalue(next.get(), 0, 0);
                    std::string from = std::to_string(INT64_MIN);
                    for (;;) {
                        const Result to =
                            c.expect(c.prepared("prune_ref_step", {g, per, pkey, from}, step()), "prune");
                        if (PQgetisnull(to.get(), 0, 0)) break;
                        const std::string last = PQgetvalue(to.get(), 0, 0);
                        c.expect(c.prepared("prune_stale_refs", {g, per, pkey, from, last}, step()), "prune");
                        if (std::stoll(last) == INT64_MAX) break;
                        from = std::to_string(std::stoll(last) + 1);
                    }
                }
            }
        }
        // Of the running instances, only the first places keep their records, and each player's best of
        // all time keeps its own.
        for (int game = 0; game <= kMaxGame; ++game) {
            for (Period p : {kDay, kWeek, kMonth}) {
                std::vector<std::string> params = {std::to_string(game), std::to_string(static_cast<int>(p)),
                                                   std::to_string(current[p]), std::to_string(INT64_MIN)};
                for (;;) {
                    const Result to = c.expect(c.prepared("prune_ref_step", params, step()), "prune");
                    if (PQgetisnull(to.get(), 0, 0)) break;
                    const std::string last = PQgetvalue(to.get(), 0, 0);
                    c.expect(c.prepared("prune_unwatched_refs",
                                        {params[0], params[1], params[2], params[3], last,
                                         std::to_string(kWatchedPlaces), std::to_string(current[kAll])},
                                        step()),
                             "prune");
                    if (std::stoll(last) == INT64_MAX) break;
                    params[3] = std::to_string(std::stoll(last) + 1);
                }
            }
        }
        // Records no ref names any more.
        c.expect(c.prepared("prune_rounds", {}, step()), "prune");
        return deleted;
    });
}

// A committed write, synced as a score's commit is: it fails where a score would (the database gone, read
// only, out of room). A good probe stands for a while, so a health flood does not become a write flood; a
// failed one is tried again at the next check, so the first check after the trouble ends already says so.
bool PgStore::healthy() {
    std::lock_guard l(health_mu_);
    const Steady now = Steady::clock::now();
    if (health_ok_ && now - health_at_ < std::chrono::milliseconds(options_.health_interval_ms)) return true;
    try {
        health_ok_ = with_conn([&](Conn& c, Steady deadline) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
            c.expect(c.prepared("health", {std::to_string(ms.count())}, deadline), "health");
            return true;
        });
    } catch (const std::exception&) {
        health_ok_ = false;
    }
    health_at_ = now;
    return health_ok_;
}

void PgStore::publish(int game, PeriodMask periods) {
    if (!periods) return;
    {
        std::lock_guard l(publish_mu_);
        pending_[game] |= periods;
    }
    publish_cv_.notify_one();
}

bool PgStore::changes_visible() {
    return live_;
}

// Every change since the last notice goes out in one: a burst of scores costs the database a notice per
// interval, not one per score, and a notice is never part of a score's own transaction (a transaction
// that notifies holds a database-wide lock through its commit).
void PgStore::publish_loop() {
    std::unique_ptr<Conn> c;
    for (;;) {
        std::map<int, PeriodMask> batch;
        {
            std::unique_lock l(publish_mu_);
            publish_cv_.wait(l, [this] {
                std::lock_guard s(stop_mu_);
                return stopping_ || !pending_.empty();
            });
            batch.swap(pending_);
        }
        if (batch.empty()) return;  // closing, nothing left to tell
        std::string payload = instance_;
        for (const auto& [game, mask] : batch) {
            payload.push_back(' ');
            payload.append(std::to_string(game));
            payload.push_back(':');
            payload.append(std::to_string(mask));
        }
        try {
            const Steady deadline = deadline_in(options_.timeout_ms);
            if (!c || !c->usable()) c = Conn::open(uri_, deadline);
            c->expect(c->with_params("SELECT pg_notify($1, $2)", {kChannel, payload}, deadline), "notify");
        } catch (const std::exception&) {
            // Kept for the next attempt; the other servers also drop their caches when they lose the
            // database themselves.
            c.reset();
            {
                std::lock_guard l(publish_mu_);
                for (const auto& [game, mask] : batch) pending_[game] |= mask;
            }
            if (!pause(options_.retry_ms)) return;
            continue;
        }
        if (!pause(options_.publish_interval_ms)) return;
    }
}

void PgStore::subscribe(ChangeHandler on_change) {
    if (listener_.joinable() || !on_change) return;
    on_change_ = std::move(on_change);
    listener_ = std::thread([this] { listen_loop(); });
}

void PgStore::dispatch(const std::string& payload) {
    std::istringstream in(payload);
    std::string from, item;
    in >> from;
    if (from == instance_) return;
    while (in >> item) {
        if (item == "operator") {
            on_change_(0, kAllPeriods);
            continue;
        }
        int game = 0;
        unsigned mask = 0;
        const auto colon = item.find(':');
        if (colon == std::string::npos) continue;
        const char* b = item.data();
        const char* e = b + item.size();
        auto g = std::from_chars(b, b + colon, game);
        auto m = std::from_chars(b + colon + 1, e, mask);
        if (g.ec != std::errc() || g.ptr != b + colon || m.ec != std::errc() || m.ptr != e) continue;
        if (game < 1 || (mask & kAllPeriods) == 0) continue;
        on_change_(game, mask & kAllPeriods);
    }
}

// One connection that only listens. While it is down, changes of other servers would go unseen, so the
// cache is not trusted (changes_visible) and everything cached is dropped when it comes back.
void PgStore::listen_loop() {
    for (;;) {
        std::unique_ptr<Conn> c;
        try {
            const Steady deadline = deadline_in(options_.timeout_ms);
            c = Conn::open(uri_, deadline);
            c->expect(c->simple((std::string("LISTEN ") + kChannel).c_str(), deadline), "listen");
        } catch (const std::exception&) {
            if (!pause(options_.retry_ms)) return;
            continue;
        }
        on_change_(0, kAllPeriods);
        live_ = true;
        for (;;) {
            pollfd fds[2] = {{c->socket(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
            const int r = poll(fds, 2, 1000);
            if (r < 0 && errno != EINTR) break;
            {
                std::lock_guard l(stop_mu_);
                if (stopping_) {
                    live_ = false;
                    return;
                }
            }
            if (r <= 0) continue;
            if (!PQconsumeInput(c->pg()) || PQstatus(c->pg()) != CONNECTION_OK) break;
            while (PGnotify* n = PQnotifies(c->pg())) {
                dispatch(n->extra ? n->extra : "");
                PQfreemem(n);
            }
        }
        live_ = false;
        on_change_(0, kAllPeriods);
        c.reset();
        if (!pause(options_.retry_ms)) return;
    }
}

}  // namespace records
