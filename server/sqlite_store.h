// SQLite storage in WAL mode, every statement prepared once. One writer thread and connection commits
// concurrent submissions together (group commit): one transaction and one sync for all that arrived
// meanwhile, each caller returning only after the commit that holds its score. Rankings are read on
// connections of their own, and the WAL is checkpointed by a thread of its own, never inside a commit.
// How many players hold each score of each instance is kept in memory (the file has one writer, this
// process), made from the rows at start-up and moved by each commit.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "board_counts.h"
#include "codes.h"
#include "store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace records {

struct SqliteOptions {
    int readers = 16;  // connections for rankings and for telling a score changes nothing
    // Every pass syncs the database file, and that sync slows the commits' own syncs on the same disk:
    // few large passes cost scores far less time than many small ones (1M players at 18k scores/s: p99
    // 55 ms against 160 ms with passes every 1000 frames, when a score wrote 15 pages), and a page
    // written many times is copied once.
    int checkpoint_pages = 16384;  // new WAL frames that wake the checkpointer
    int wal_reset_pages = 65536;   // WAL size (frames) past which the checkpointer makes it start over
    // Page cache of the writer. Kept small: a commit after a page split walks the whole cache (SQLite
    // parks a page under a far page number while it renumbers), so a large one costs more than the
    // reads from the OS's cache it saves.
    int cache_mib = 16;
    int reader_cache_mib = 2;  // page cache of each reader, for the pages the WAL holds
    // A map of the database file for the readers, 0 for none. SQLite drops a reader's map after every
    // commit of the writer, and faulting the pages in again costs more than reading them.
    int map_mib = 0;
    int health_interval_ms = 1000;  // a probe write at most this often
    int prune_batch = 5000;         // rows looked at per transaction when pruning
    int ranked = 1000;              // top() answers at most this many (the server asks for 100)
    // Players whose standing bests are kept in memory, so that a score that changes nothing needs no
    // query (about 100 bytes each); past it a sixteenth of them is forgotten at once.
    int known_players = 1 << 20;
    // changes_nothing_now may ask a reader that is free at once, while the file fits in memory; off, it
    // answers from the known bests alone.
    bool quick_reads = true;
};

class SqliteStore final : public Store {
  public:
    // Throws std::runtime_error when the file cannot be used, or when SQLite's quick check finds it
    // damaged.
    explicit SqliteStore(const std::string& path, SqliteOptions options = {});
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    SubmitResult submit(const Submission& s) override;
    // The reader's answer on the calling thread; a score that changes something is told from the writer.
    void submit_async(const Submission& s, SubmitDone done) override;
    // From the known bests, or a reader that is free at once while the file fits in memory.
    std::optional<bool> changes_nothing_now(const Submission& s) override;
    void write_async(const Submission& s, SubmitDone done) override;
    // Players whose bests stand in all four current instances, in key order until the known bests are
    // nearly full.
    void preload(const PeriodKeys& current) override;
    std::vector<RankEntry> top(int game, Period period, std::int64_t key, int limit) override;
    bool healthy() override;
    std::optional<bool> known_player(int game, std::uint64_t uid) override;
    std::vector<std::uint64_t> banned_players() override;
    // Told (game 0) when another process changes the file, within a second.
    void subscribe(ChangeHandler on_change) override;
    std::optional<Standing> standing(int game, Period period, std::int64_t key, std::uint64_t uid) override;
    std::int64_t ranked(int game, Period period, std::int64_t key) override;
    std::vector<RankEntry> page(int game, Period period, std::int64_t key, std::int64_t offset,
                                int limit) override;
    std::int64_t prune(const PeriodKeys& current) override;
    std::optional<StoredRound> find_round(const std::string& id) override;
    std::vector<std::string> round_ids(int game, Period period, std::int64_t key,
                                       const std::vector<RankEntry>& entries) override;

  private:
    struct Pending;
    struct Reader;
    class ReaderLease;
    bool changes_nothing(const Submission& s);
    bool stored_changes_nothing(const Submission& s);  // the reader's query
    bool stored_changes_nothing(const Submission& s, Reader& r);
    bool known_unchanged(const Submission& s);
    void remember_unchanged(const Submission& s, std::uint64_t writes_before);
    // After the commit that wrote s: its player's least best of the current instances is least.
    void remember_written(const Submission& s, std::int32_t least);
    void forget_known(const Submission& s);
    void forget_all_known();                               // another process changed the file
    void forget_known_outside(const PeriodKeys& current);  // old instances were pruned
    std::unique_lock<std::mutex> counted_snapshot(Reader& r);
    void load_counts();
    void bump_counted(std::int64_t seq);
    void apply_count_changes(std::int64_t seq);
    void write_loop();
    void write_batch(const std::vector<Pending*>& batch);
    // least: the player's least best of the current instances once s is written.
    SubmitResult write_one(const Submission& s, std::int32_t& least);
    void count(const Submission& s, Period p, const std::optional<RankEntry>& before);
    void keep_round(const Submission& s, const SubmitResult& result);
    void prune_unwatched_refs(const PeriodKeys& current);
    bool changed_outside();
    void tell_if_changed_outside();
    bool probe_write();
    void checkpoint_loop();
    int sync_database_file();
    static int on_wal_commit(void* self, sqlite3* db, const char* name, int pages);
    void close();
    sqlite3_stmt* prepare(sqlite3* db, const char* sql);
    [[noreturn]] void fail(const char* what);

    const std::string path_;
    const SqliteOptions options_;
    int lock_fd_ = -1;  // holds the file for this process (flock)

    std::mutex mu_;  // the writer connection: batches, health probes and pruning take turns
    // Submissions waiting for the next commit, and the thread that commits them.
    std::mutex queue_mu_;
    std::condition_variable queue_cv_;
    std::vector<Pending*> queue_;
    bool stopping_writer_ = false;
    std::thread writer_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;
    sqlite3_stmt* upsert_player_ = nullptr;
    sqlite3_stmt* upsert_best_ = nullptr;
    sqlite3_stmt* raise_bests_ = nullptr;
    sqlite3_stmt* read_bests_ = nullptr;
    sqlite3_stmt* savepoint_ = nullptr;
    sqlite3_stmt* release_ = nullptr;
    sqlite3_stmt* rollback_to_ = nullptr;
    sqlite3_stmt* probe_ = nullptr;
    sqlite3_stmt* prune_step_ = nullptr;
    sqlite3_stmt* prune_ = nullptr;
    sqlite3_stmt* data_version_ = nullptr;
    std::int64_t last_data_version_ = -1;
    ChangeHandler on_change_;
    sqlite3_stmt* set_counted_ = nullptr;
    sqlite3_stmt* put_round_ = nullptr;
    sqlite3_stmt* put_ref_ = nullptr;
    sqlite3_stmt* drop_ref_ = nullptr;
    sqlite3_stmt* prune_refs_ = nullptr;
    sqlite3_stmt* prune_rounds_ = nullptr;
    sqlite3_stmt* prune_ref_step_ = nullptr;
    sqlite3_stmt* prune_unwatched_refs_ = nullptr;

    // What a reader found for a score that changed nothing, or what the writer stored, by game and player:
    // a later score of that player, under the same name and device, in the same period instances and no
    // higher, changes nothing either. A best never falls, so an entry can only understate what is stored.
    // It goes when a write for that player is queued, and the commit puts what that write stored in its
    // place (dropped if the write failed); a reader's entry looked up while a write was queued or
    // committed is not kept (the reader may have read from before that commit).
    struct KnownBests {
        std::string name;
        int device = 0;
        PeriodKeys keys{};
        std::int32_t val = 0;
    };
    struct KnownKey {
        int game = 0;
        std::uint64_t uid = 0;
        bool operator==(const KnownKey&) const = default;
    };
    struct KnownHash {
        std::size_t operator()(const KnownKey& k) const {
            return std::hash<std::uint64_t>{}(k.uid * 31 + static_cast<std::uint64_t>(k.game));
        }
    };
    struct KnownShard {
        std::mutex mu;
        std::unordered_map<KnownKey, KnownBests, KnownHash> map;
    };
    std::array<KnownShard, 16> known_;
    KnownShard& known_shard(std::uint64_t uid);
    void keep_known(KnownShard& shard, const Submission& s, std::int32_t least);
    std::atomic<std::uint64_t> writes_seen_{0};

    // Set at opening: the file is small beside the machine's memory, so its pages are read from memory
    // and a reader may answer on a thread that must not wait.
    bool reads_from_memory_ = false;
    // The counts of every instance as of the commit that set counted.seq to counts_seq_. A reader begins
    // its snapshot under counts_mu_ and reads the counts only when that snapshot shows the same number.
    using Board = std::tuple<int, int, std::int64_t>;  // game, period, pkey
    std::mutex counts_mu_;
    std::condition_variable counts_cv_;
    std::map<Board, BoardCounts> boards_;
    std::int64_t counts_seq_ = 0;  // written under both mu_ and counts_mu_
    struct CountChange {
        Board board;
        std::int32_t val = 0;
        std::int64_t slot = 0;
        int n = 0;
    };
    std::vector<CountChange> count_changes_;  // of the writer's open transaction

    std::mutex readers_mu_;
    std::condition_variable readers_cv_;
    std::vector<std::unique_ptr<Reader>> readers_;
    std::vector<Reader*> free_readers_;

    std::mutex health_mu_;
    std::int64_t probed_at_ms_ = -1;  // steady clock; -1: probe at the next call
    bool probe_ok_ = false;

    std::mutex checkpoint_mu_;
    std::condition_variable checkpoint_cv_;
    std::atomic<int> wal_pages_{0};   // frames in the WAL after the last commit
    std::atomic<int> wal_copied_{0};  // of those, copied back by the last checkpoint
    bool stopping_ = false;
    sqlite3* checkpoint_db_ = nullptr;
    std::thread checkpointer_;
};

}  // namespace records
