// What only the PostgreSQL store has: the schema brought up by servers starting together, the ranking
// query on its index, a database that goes away and comes back, and a second server's cache that follows
// the first one's scores.
#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "pg_cluster.h"
#include "server/harness.h"
#include "server/pg_store.h"

namespace rtest {
namespace {

using namespace std::chrono_literals;
using records::PgOptions;
using records::PgStore;

std::vector<std::string> all_rows(const std::string& uri, const std::string& sql) {
    PGconn* c = PQconnectdb(uri.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    std::vector<std::string> out;
    for (int i = 0; i < PQntuples(r); ++i) out.emplace_back(PQgetvalue(r, i, 0));
    if (PQresultStatus(r) != PGRES_TUPLES_OK) ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

records::Submission score(std::uint64_t uid, std::int32_t val) {
    records::Submission s;
    s.game = 1;
    s.uid = uid;
    s.val = val;
    s.name = "P";
    s.at_ms = kNoon;
    s.keys = records::period_keys(kNoon);
    return s;
}

StoreFactory pg_store(const std::string& uri, PgOptions options = {}) {
    return [uri, options](const std::string&) { return std::make_unique<PgStore>(uri, options); };
}

TEST(Postgres, ServersStartingTogetherCreateTheSchemaOnceAndANewerSchemaIsRefused) {
    const std::string uri = PgCluster::shared().fresh_database();
    std::vector<std::future<std::unique_ptr<PgStore>>> starting;
    for (int i = 0; i < 4; ++i)
        starting.push_back(std::async(std::launch::async, [&] { return std::make_unique<PgStore>(uri); }));
    std::vector<std::unique_ptr<PgStore>> stores;
    for (auto& f : starting) ASSERT_NO_THROW(stores.push_back(f.get()));
    stores[0]->submit(score(1, 5));
    EXPECT_EQ(stores[3]->top(1, records::kAll, 0, 10).size(), 1u);
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(*) FROM vomble_schema"), 1);
    EXPECT_EQ(PgCluster::number(uri, "SELECT version FROM vomble_schema"), 5);
    stores.clear();

    // A restart finds the schema in place and keeps the rows.
    EXPECT_EQ(PgStore(uri).top(1, records::kAll, 0, 10).size(), 1u);
    // A database of the first version gains what came later.
    PgCluster::exec_uri(uri,
                        "DROP TABLE health, val_count, slot_count, round, round_ref; ALTER TABLE best DROP "
                        "COLUMN was_val, DROP COLUMN was_at; UPDATE vomble_schema SET version = 1");
    {
        PgStore older(uri);
        EXPECT_TRUE(older.healthy());
        EXPECT_EQ(older.top(1, records::kAll, 0, 10).size(), 1u);
        // The counts are made from the rows already there.
        const auto s = older.standing(1, records::kAll, 0, 1);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->rank, 1);
        EXPECT_EQ(s->ranked, 1);
        EXPECT_EQ(PgCluster::number(uri, "SELECT count(*) FROM round"), 0);
    }
    EXPECT_EQ(PgCluster::number(uri, "SELECT version FROM vomble_schema"), 5);

    PgCluster::exec_uri(uri, "UPDATE vomble_schema SET version = 99");
    try {
        PgStore newer(uri);
        ADD_FAILURE() << "a schema from a newer server was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("schema version 99"), std::string::npos) << e.what();
    }
    EXPECT_THROW(PgStore(PgCluster::shared().uri("no_such_database")), records::StoreUnavailable);
}

TEST(Postgres, TheRankingQueryReadsItsIndexInOrderWithoutSorting) {
    const std::string uri = PgCluster::shared().fresh_database();
    { PgStore schema(uri); }
    // 20 000 players in each of two games and four periods: big enough that a scan and sort would lose.
    PgCluster::exec_uri(uri,
                        "INSERT INTO player SELECT g, u, 'P' || u, 0 FROM generate_series(1, 2) g, "
                        "generate_series(1, 20000) u");
    PgCluster::exec_uri(
        uri,
        "INSERT INTO best SELECT g, p, CASE p WHEN 3 THEN 0 ELSE 100 END, u, (u * 7919) % 10000, u "
        "FROM generate_series(1, 2) g, generate_series(0, 3) p, generate_series(1, 20000) u");
    // A score's check of the stored bests finds each row by its key, with statistics or none (a new or
    // restored database); the ranking index would walk a whole period's ranking for it.
    const auto check_submit_plan = [&](const char* when) {
        const std::string plan = joined(all_rows(
            uri,
            std::string("SET plan_cache_mode = force_generic_plan; PREPARE s AS ") +
                records::pg_submit_query() +
                "; EXPLAIN EXECUTE s('{1}', '{7}', '{P}', '{0}', '{5}', '{1}', '{1}', '{1}', '{1}', '{0}')"));
        EXPECT_NE(plan.find("Index Scan using best_pkey on best o"), std::string::npos) << when << "\n"
                                                                                        << plan;
        EXPECT_EQ(plan.find("best_rank"), std::string::npos) << when << "\n" << plan;
        EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << when << "\n" << plan;
    };
    check_submit_plan("without statistics");
    PgCluster::exec_uri(uri, "ANALYZE");
    check_submit_plan("with statistics");
    for (const char* mode : {"force_custom_plan", "force_generic_plan"}) {
        const std::string plan =
            joined(all_rows(uri, std::string("SET plan_cache_mode = ") + mode + "; PREPARE q AS " +
                                     records::pg_ranking_query() + "; EXPLAIN EXECUTE q(1, 3, 0, 100)"));
        EXPECT_NE(plan.find("best_rank"), std::string::npos) << mode << "\n" << plan;
        EXPECT_EQ(plan.find("Sort"), std::string::npos) << mode << "\n" << plan;
        EXPECT_EQ(plan.find("Seq Scan"), std::string::npos) << mode << "\n" << plan;
    }
    // A place sums counts from one end to the player's score: each sum reads a range of the counts'
    // keys in the one plan kept for every player, even where one board holds every count (its statistics
    // then say that most rows match whatever the player's score).
    const std::string one_board = PgCluster::shared().fresh_database();
    { PgStore schema(one_board); }
    PgCluster::exec_uri(one_board,
                        "INSERT INTO best SELECT 1, 3, 0, u, u % 3601, u FROM generate_series(1, 20000) u; "
                        "INSERT INTO val_count SELECT 1, 3, 0, val, count(*) FROM best GROUP BY val; "
                        "INSERT INTO val_count SELECT 1, 3, 0, -1, count(*) FROM best; "
                        "INSERT INTO slot_count SELECT 1, 3, 0, val, at_ms >> 26, count(*) FROM best "
                        "GROUP BY val, at_ms >> 26; ANALYZE");
    const std::string standings = joined(
        all_rows(one_board, std::string("SET plan_cache_mode = force_generic_plan; PREPARE r AS ") +
                                records::pg_standings_query() + "; EXPLAIN EXECUTE r(1, '{3}', '{0}', 7)"));
    for (const char* counts : {"Seq Scan on val_count", "Seq Scan on slot_count"})
        EXPECT_EQ(standings.find(counts), std::string::npos) << standings;
    PgStore store(uri);
    const auto top = store.top(1, records::kAll, 0, 3);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_EQ(top[0].val, 9999);
    EXPECT_GE(top[0].val, top[1].val);
}

// A database that answers but refuses writes is not healthy: here the role the store logs in as loses its
// right to write, which shows at the next statement.
TEST(Postgres, HealthMeansAWriteSucceedsNowNotThatTheDatabaseAnswers) {
    PgCluster& cluster = PgCluster::shared();
    const std::string uri = cluster.fresh_database();
    { PgStore schema(uri); }
    const std::string db = uri.substr(uri.find(":///") + 4, uri.find('?') - uri.find(":///") - 4);
    const std::string role = "writer_" + db;
    PgCluster::exec_uri(uri, "CREATE ROLE " + role + " LOGIN; GRANT CREATE ON SCHEMA public TO " + role +
                                 "; GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " +
                                 role);
    std::string as_role = uri;
    as_role.replace(as_role.find("user=vomble"), 11, "user=" + role);
    PgOptions every_check;
    every_check.health_interval_ms = 0;
    PgStore store(as_role, every_check);
    PgOptions trusting_options;
    trusting_options.health_interval_ms = 60000;
    PgStore trusting(as_role, trusting_options);
    ASSERT_NO_THROW(store.submit(score(1, 40)));
    EXPECT_TRUE(store.healthy());
    EXPECT_TRUE(trusting.healthy());

    PgCluster::exec_uri(uri, "REVOKE INSERT, UPDATE ON ALL TABLES IN SCHEMA public FROM " + role);
    EXPECT_FALSE(store.healthy()) << "healthy while every write is refused";
    EXPECT_EQ(store.top(1, records::kAll, 0, 10).size(), 1u) << "the database no longer answers at all";
    EXPECT_ANY_THROW(store.submit(score(2, 50)));
    EXPECT_TRUE(trusting.healthy()) << "a good answer is kept for its interval, not written again";

    PgCluster::exec_uri(uri, "GRANT INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO " + role);
    EXPECT_TRUE(store.healthy()) << "the check after the trouble ended still says no";
}

TEST(Postgres, ALostDatabaseAnswers503UntilItReturnsAndNothingIsLost) {
    PgCluster& cluster = PgCluster::shared();
    const std::string uri = cluster.fresh_database();
    PgOptions fast;
    fast.timeout_ms = 2000;
    fast.retry_ms = 0;  // no pause after a failed attempt: the first request after the return reconnects
    fast.health_interval_ms = 0;  // every check writes: the database's going shows at once
    Server s(test_settings(), pg_store(uri, fast));
    ASSERT_EQ(s.setrec(1, 1, 50, "Ann;0"), 200);
    const std::string before = s.getrec(1);
    ASSERT_EQ(before, s.getrec(1));  // now served from the cache
    {
        // Several pooled connections, all of which the database will take down with it.
        std::vector<std::thread> checks;
        for (int i = 0; i < 4; ++i)
            checks.emplace_back([&] {
                for (int j = 0; j < 5; ++j) s.client()->Get("/health");
            });
        for (auto& t : checks) t.join();
    }

    // A quick restart, no request meanwhile: the first request after it finds a pooled connection dead,
    // drops the others that died with it and succeeds on a fresh one.
    cluster.stop();
    cluster.start();
    EXPECT_EQ(s.setrec(1, 3, 10, "Cy;0"), 200);

    cluster.stop();
    auto c = s.client();
    for (int i = 0; i < 3; ++i) {
        const auto started = std::chrono::steady_clock::now();
        auto health = c->Get("/health");
        ASSERT_TRUE(health) << "no answer";
        EXPECT_EQ(health->status, 503);
        EXPECT_EQ(s.setrec(1, 2, 60, "Bo;0"), 503);
        // The cache cannot know what other servers write meanwhile: it is not used.
        EXPECT_EQ(s.getrec(1), "HTTP 503");
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3 * 2000ms);
    }

    cluster.start();
    EXPECT_EQ(s.setrec(1, 2, 60, "Bo;0"), 200);
    EXPECT_EQ(c->Get("/health")->status, 200);
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,3\n60,Bo;0\n50,Ann;0\n10,Cy;0\n");
}

// Counts the rankings read from the database, to tell a cached reply from a fresh one.
class CountingStore final : public records::Store {
  public:
    CountingStore(std::unique_ptr<records::Store> inner, std::atomic<int>& tops)
        : inner_(std::move(inner)), tops_(tops) {}
    records::SubmitResult submit(const records::Submission& s) override { return inner_->submit(s); }
    std::vector<records::RankEntry> top(int game, records::Period p, std::int64_t key, int limit) override {
        ++tops_;
        return inner_->top(game, p, key, limit);
    }
    std::optional<records::Standing> standing(int game, records::Period p, std::int64_t key,
                                              std::uint64_t uid) override {
        return inner_->standing(game, p, key, uid);
    }
    std::int64_t ranked(int game, records::Period p, std::int64_t key) override {
        return inner_->ranked(game, p, key);
    }
    std::vector<records::RankEntry> page(int game, records::Period p, std::int64_t key, std::int64_t offset,
                                         int limit) override {
        return inner_->page(game, p, key, offset, limit);
    }
    bool healthy() override { return inner_->healthy(); }
    void publish(int game, records::PeriodMask m) override { inner_->publish(game, m); }
    void subscribe(records::ChangeHandler h) override { inner_->subscribe(std::move(h)); }
    bool changes_visible() override { return inner_->changes_visible(); }
    std::int64_t cache_lifetime_ms() override { return inner_->cache_lifetime_ms(); }

  private:
    std::unique_ptr<records::Store> inner_;
    std::atomic<int>& tops_;
};

// Asks until a getrec costs no query: the listener is connected and the list cached.
bool cached(const Server& s, const std::atomic<int>& tops) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
        s.getrec(1, 20, "a");
        const int before = tops;
        s.getrec(1, 20, "a");
        if (tops == before) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(Postgres, AScoreThroughOneServerIsInTheOthersCachedRankingWithinASecond) {
    const std::string uri = PgCluster::shared().fresh_database();
    std::atomic<int> tops_b{0};
    Server a(test_settings(), pg_store(uri));
    Server b(test_settings(), [&](const std::string&) {
        return std::make_unique<CountingStore>(std::make_unique<PgStore>(uri), tops_b);
    });
    ASSERT_EQ(a.setrec(1, 1, 50, "Ann;0"), 200);

    struct Step {
        std::uint64_t uid;
        std::int64_t val;
        const char* txt;
        const char* shown;  // b's all-time list afterwards
    };
    const Step steps[] = {
        {2, 70, "Bo;1", "ok\na,2\n70,Bo;1\n50,Ann;0\n"},     // a new best
        {1, 20, "Anna;2", "ok\na,2\n70,Bo;1\n50,Anna;2\n"},  // only a new name
    };
    for (const Step& st : steps) {
        ASSERT_TRUE(cached(b, tops_b));

        ASSERT_EQ(a.setrec(1, st.uid, st.val, st.txt), 200);
        const auto written = std::chrono::steady_clock::now();
        std::string seen;
        while ((seen = b.getrec(1, 20, "a")) != st.shown && std::chrono::steady_clock::now() - written < 3s)
            std::this_thread::sleep_for(5ms);
        const auto took = std::chrono::steady_clock::now() - written;
        EXPECT_EQ(seen, st.shown);
        EXPECT_LT(took, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    }
}

TEST(Postgres, ARankingWhoseNoticeNeverCameIsReadAgainAfterASecondOfServerTime) {
    const std::string uri = PgCluster::shared().fresh_database();
    std::atomic<int> tops{0};
    Server s(test_settings(), [&](const std::string&) {
        return std::make_unique<CountingStore>(std::make_unique<PgStore>(uri), tops);
    });
    ASSERT_EQ(s.setrec(1, 1, 50, "Ann;0"), 200);
    ASSERT_TRUE(cached(s, tops));
    const std::int64_t loaded = s.now;
    // Another server's commit whose notice was lost with that server: written straight into the tables.
    PgCluster::exec_uri(uri, "INSERT INTO player VALUES (1, 2, 'Bo', 1)");
    PgCluster::exec_uri(uri, "INSERT INTO best VALUES (1, 3, 0, 2, 90, " + std::to_string(kNoon) + ")");
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,1\n50,Ann;0\n");
    s.now = loaded + 999;
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,1\n50,Ann;0\n");
    s.now = loaded + 1000;
    EXPECT_EQ(s.getrec(1, 20, "a"), "ok\na,2\n90,Bo;1\n50,Ann;0\n");
}

// Scores that wait for the one writer go together: one transaction, one commit (rows of one transaction
// share its xmin), a second score of the same player in a later one, and a score the database refuses
// fails alone.
TEST(Postgres, ScoresThatWaitTogetherShareOneCommitAndARefusedOneFailsAlone) {
    const std::string uri = PgCluster::shared().fresh_database();
    PgOptions one_writer;
    one_writer.writers = 1;
    PgStore store(uri, one_writer);
    store.submit(score(1, 10));

    // Holds player 1's bests, so the writer's next score (a new best) waits in the database and the rest
    // queue behind.
    PGconn* holder = PQconnectdb(uri.c_str());
    auto hold = [&] {
        PQclear(PQexec(holder, "BEGIN"));
        PQclear(PQexec(holder, "SELECT 1 FROM best WHERE uid = 1 FOR UPDATE"));
    };
    auto wait_until = [](auto&& done) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
        return done();
    };
    // Player 1's score `first`, then `queued` once the writer is stuck on it, all waiting together.
    auto round = [&](std::int32_t first, std::vector<records::Submission> queued) {
        std::vector<std::future<records::SubmitResult>> answers;
        answers.push_back(
            std::async(std::launch::async, [&store, first] { return store.submit(score(1, first)); }));
        EXPECT_TRUE(wait_until([&] {
            return PgCluster::number(uri,
                                     "SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = "
                                     "'Lock' AND datname = current_database()") == 1;
        }));
        // One at a time, so they wait in this order.
        for (const auto& s : queued) {
            answers.push_back(std::async(std::launch::async, [&store, s] { return store.submit(s); }));
            const int waiting = static_cast<int>(answers.size()) - 1;
            EXPECT_TRUE(wait_until([&] { return store.waiting_scores() == waiting; }));
        }
        PQclear(PQexec(holder, "ROLLBACK"));
        return answers;
    };

    hold();
    std::vector<records::Submission> five = {score(2, 20), score(3, 30), score(4, 40), score(5, 50),
                                             score(2, 25)};
    auto answers = round(11, five);
    for (auto& a : answers) EXPECT_TRUE(a.get().new_best[records::kAll]);
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(DISTINCT xmin::text) FROM best WHERE uid IN (3, 4, 5)"),
              1);
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(DISTINCT xmin::text) FROM best WHERE uid IN (2, 3)"), 2);

    hold();
    auto refused = score(7, 70);
    refused.name = "\xff\xfe";  // not UTF-8
    answers = round(12, {score(6, 60), refused, score(8, 80)});
    EXPECT_TRUE(answers[0].get().new_best[records::kAll]);
    EXPECT_TRUE(answers[1].get().new_best[records::kAll]);
    try {
        answers[2].get();
        ADD_FAILURE() << "a name that is not UTF-8 was stored";
    } catch (const records::StoreUnavailable&) {
        ADD_FAILURE() << "refused as unavailable";
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(answers[3].get().new_best[records::kAll]);
    PQfinish(holder);

    std::string ranking;
    for (const auto& e : store.top(1, records::kAll, 0, 10)) ranking += std::to_string(e.val) + " ";
    EXPECT_EQ(ranking, "80 60 50 40 30 25 12 ");
}

// A score that changes nothing is answered without a write: every row keeps its version (xmin, ctid) and
// gains no lock (xmax), so the transaction had no id and its commit no flush. One that changes a single
// row writes that row alone.
TEST(Postgres, AScoreThatChangesNothingTouchesNoRowAndAChangeWritesOnlyItsRows) {
    const std::string uri = PgCluster::shared().fresh_database();
    PgStore store(uri);
    const auto rows = [&] {
        return joined(
            all_rows(uri,
                     "SELECT 'player ' || name || ' ' || device || ' ' || xmin || ' ' || xmax || ' ' || "
                     "ctid FROM player UNION ALL SELECT 'best ' || period || ' ' || pkey || ' ' || val || "
                     "' ' || xmin || ' ' || xmax || ' ' || ctid FROM best ORDER BY 1"));
    };
    // Only the rows of these kinds differ from `before` in `after`.
    const auto changed = [](const std::string& before, const std::string& after) {
        std::istringstream a(before), b(after);
        std::string x, y, out;
        while (std::getline(a, x) && std::getline(b, y))
            if (x != y) out += y.substr(0, y.find(' ', y.find(' ') + 1)) + ";";
        return out;
    };
    auto at = [](std::int64_t ms, std::int32_t val, const char* name = "P", int device = 0) {
        records::Submission s = score(1, val);
        s.at_ms = ms;
        s.keys = records::period_keys(ms);
        s.name = name;
        s.device = device;
        return s;
    };
    store.submit(at(kNoon, 50));
    store.submit(at(kNoon + kDay, 20));  // the next day, same week and month
    const std::string start = rows();

    struct Step {
        records::Submission s;
        const char* changed;  // the rows rewritten
    };
    const Step steps[] = {
        {at(kNoon + kDay + 1, 10), ""},                  // lower everywhere
        {at(kNoon + kDay + 2, 20), ""},                  // equal to the day's best
        {at(kNoon + 5, 50), ""},                         // the earlier day, equal: nothing either
        {at(kNoon + kDay + 3, 30), "best 0;"},           // beats the day alone
        {at(kNoon + kDay + 4, 5, "Q"), "player Q;"},     // a new name alone
        {at(kNoon + kDay + 5, 5, "Q", 3), "player Q;"},  // a new device alone
    };
    std::string before = start;
    for (const Step& st : steps) {
        const records::SubmitResult r = store.submit(st.s);
        const std::string after = rows();
        EXPECT_EQ(changed(before, after), st.changed) << st.s.val << " " << st.s.name << "\n" << after;
        EXPECT_EQ(r.profile_changed, std::string(st.changed).starts_with("player")) << st.s.val;
        before = after;
    }
}

// Four writers through two servers send the same player the values 1..N in order, each server under a name
// and device of its own. Whichever reaches a value first stores it, so every value is a new best exactly
// once: a check that wrongly found "no change" would lose one, a write it let through twice would report
// one twice. The name and device stay those of one score.
TEST(Postgres, WritersRacingThroughTwoServersReportEachNewBestOnceAndKeepANameWithItsDevice) {
    const std::string uri = PgCluster::shared().fresh_database();
    PgStore a(uri), b(uri);
    constexpr int kValues = 150;
    std::vector<std::array<std::atomic<int>, records::kPeriodCount>> bests(kValues + 1);
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            PgStore& store = w % 2 ? b : a;
            for (int v = 1; v <= kValues; ++v) {
                records::Submission s = score(9, v);
                s.name = w % 2 ? "Bob" : "Ann";
                s.device = w % 2 ? 2 : 1;
                const records::SubmitResult r = store.submit(s);
                for (int p = 0; p < records::kPeriodCount; ++p) bests[v][p] += r.new_best[p];
            }
        });
    }
    for (auto& t : writers) t.join();
    for (int v = 1; v <= kValues; ++v)
        for (int p = 0; p < records::kPeriodCount; ++p) EXPECT_EQ(bests[v][p], 1) << v << " period " << p;
    EXPECT_EQ(PgCluster::number(uri, "SELECT min(val) FROM best WHERE uid = 9"), kValues);
    const std::string profile =
        joined(all_rows(uri, "SELECT name || ';' || device FROM player WHERE uid = 9"));
    EXPECT_TRUE(profile == "Ann;1\n" || profile == "Bob;2\n") << profile;
}

// Scores told "no change" by reads grouped as the writes are: with many at once and small groups, the
// turns pass from score to score, and each score gets its own answer, none waits for good.
TEST(Postgres, ManyScoresCheckedAtOnceEachGetTheirOwnAnswer) {
    const std::string uri = PgCluster::shared().fresh_database();
    PgOptions small;
    small.batch = 3;
    PgStore store(uri, small);
    constexpr int kThreads = 16, kScores = 60;
    for (int t = 0; t < kThreads; ++t) store.submit(score(100 + t, 1000));
    std::vector<std::future<int>> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.push_back(std::async(std::launch::async, [&store, t] {
            int wrong = 0;
            for (int i = 0; i < kScores; ++i) {
                const bool raise = i % 6 == 5;  // a new best, else nothing
                const records::SubmitResult r = store.submit(score(100 + t, raise ? 1000 + i : 500 + i));
                wrong += r.new_best[records::kAll] != raise || r.profile_changed;
            }
            return wrong;
        }));
    }
    for (auto& f : threads) {
        ASSERT_EQ(f.wait_for(60s), std::future_status::ready) << "a score waits for good";
        EXPECT_EQ(f.get(), 0);
    }
}

TEST(Postgres, OneServerPrunesAtATimeTheOthersSkip) {
    const std::string uri = PgCluster::shared().fresh_database();
    PgStore store(uri);
    store.submit(score(1, 5));  // the day, week and month of kNoon, and all time
    const auto next_month = records::period_keys(kNoon + 31 * kDay);

    // Another server's pruning holds the lock: this one deletes nothing and returns at once.
    PGconn* other = PQconnectdb(uri.c_str());
    PQclear(
        PQexec(other, ("SELECT pg_advisory_lock(" + std::to_string(records::kPgPruneLock) + ")").c_str()));
    EXPECT_EQ(store.prune(next_month), 0);
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(*) FROM best"), 4);
    PQclear(
        PQexec(other, ("SELECT pg_advisory_unlock(" + std::to_string(records::kPgPruneLock) + ")").c_str()));
    PQfinish(other);

    EXPECT_EQ(store.prune(next_month), 3);
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(*) FROM best"), 1);
    EXPECT_EQ(store.top(1, records::kAll, 0, 10).size(), 1u);
}

// A pruning the database refuses part way gives its lock back (its connection goes on serving), so the
// next pruning of any server prunes.
TEST(Postgres, APruningThatFailsLeavesTheLockToTheNextOne) {
    const std::string uri = PgCluster::shared().fresh_database();
    PgStore store(uri);
    store.submit(score(1, 5));
    const auto next_month = records::period_keys(kNoon + 31 * kDay);
    PgCluster::exec_uri(uri,
                        "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                        "$$BEGIN RAISE EXCEPTION 'refused'; END$$; "
                        "CREATE TRIGGER refuse BEFORE DELETE ON best FOR EACH ROW EXECUTE FUNCTION refuse()");
    EXPECT_THROW(store.prune(next_month), std::exception);
    PgCluster::exec_uri(uri, "DROP TRIGGER refuse ON best");
    EXPECT_EQ(store.top(1, records::kAll, 0, 10).size(), 1u);  // the store's connections still serve

    PgStore second(uri);
    EXPECT_EQ(second.prune(next_month), 3);
    EXPECT_EQ(PgCluster::number(uri, "SELECT count(*) FROM best"), 1);
}

}  // namespace
}  // namespace rtest
