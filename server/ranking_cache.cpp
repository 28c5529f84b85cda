// Lists are replaced whole and shared read-only, so a reader holds the lock only to copy a pointer.
#include "ranking_cache.h"

#include <algorithm>

namespace records {

// A score of 1200 by Ann on device 1 becomes "1200,Ann;1" and a newline. The lines are made once,
// when a list is loaded, so a getrec reply only has to join them.
std::string ranking_line(const RankEntry& e) {
    std::string line;
    line.reserve(e.name.size() + 16);
    line.append(std::to_string(e.val));
    line.push_back(',');
    line.append(e.name);
    line.push_back(';');
    line.append(std::to_string(e.device));
    line.push_back('\n');
    return line;
}

RankingCache::RankingCache(Loader load, CachePolicy policy)
    : load_(std::move(load)), policy_(std::move(policy)) {}

// Trust is asked before the lock is taken, so the policy's callback never runs under mu_. The
// returned pointer shares ownership: a list dropped a moment later stays intact for whoever holds
// it.
RankingPtr RankingCache::peek(int game, Period period, std::int64_t key) const {
    if (!valid_game(game) || !trusted()) return nullptr;
    std::shared_lock lock(mu_);
    const Slot& s = slot(game, period);
    return s.list && s.list->key == key && fresh(s.list->loaded_ms) ? s.list : nullptr;
}

// An unknown game gives an empty list, not null, so callers may dereference the result unchecked.
// A hit returns before load_mu is touched.
RankingPtr RankingCache::get(int game, Period period, std::int64_t key) {
    if (!valid_game(game)) return std::make_shared<const RankingList>();
    if (auto hit = peek(game, period, key)) return hit;
    // The reference may be taken without mu_ because the slots sit in a fixed array and never
    // move; what the slot holds is still read under the lock.
    Slot& s = slot(game, period);
    // One load per list at a time: the others wait for it instead of all asking the store.
    std::lock_guard loading(s.load_mu);
    // Read before the load starts: a list loaded while changes could go unseen is handed to this
    // caller but not kept, even if trust returns meanwhile.
    const bool keep = trusted();
    std::uint64_t version;
    {
        std::shared_lock lock(mu_);
        // A second look, for a caller that waited on load_mu while another loaded this very list.
        if (keep && s.list && s.list->key == key && fresh(s.list->loaded_ms)) return s.list;
        // Noted before the store is asked. A drop during the load raises the version, so the
        // comparison below fails and the possibly outdated list reaches this caller only.
        version = s.version;
    }
    auto list = std::make_shared<RankingList>();
    list->key = key;
    // Stamped before the query, so a slow load counts towards the list's age.
    list->loaded_ms = now();
    list->entries = load_(game, period, key, kCachedRanks);
    list->lines.reserve(list->entries.size());
    for (const RankEntry& e : list->entries) list->lines.push_back(ranking_line(e));
    std::unique_lock lock(mu_);
    if (keep && s.version == version) s.list = list;
    return list;
}

PeriodMask RankingCache::note_score(const Submission& sub, const SubmitResult& r) {
    if (!valid_game(sub.game)) return 0;
    PeriodMask changed = 0;
    std::unique_lock lock(mu_);
    for (int i = 0; i < kPeriodCount; ++i) {
        const auto p = static_cast<Period>(i);
        // A changed profile is checked in every period, new best or not, because listed entries
        // show the player's name and device.
        if (!r.new_best[p] && !r.profile_changed) continue;
        Slot& s = slot(sub.game, p);
        const RankingList* list = s.list.get();
        if (!list || list->key != sub.keys[p]) {
            drop_locked(sub.game, p);  // nothing to keep, but a load in flight may predate this score
            changed |= 1u << p;
            continue;
        }
        // A player already listed always forces a drop: the entry has to move or show the new
        // profile.
        const bool listed = std::any_of(list->entries.begin(), list->entries.end(),
                                        [&](const RankEntry& e) { return e.uid == sub.uid; });
        // A list that is not full takes any new best, and that test comes first, so back() is
        // never called on an empty list. With 100 entries, a new best ranking below the last one
        // leaves the list and its replies alone.
        const bool enters =
            r.new_best[p] && (list->entries.size() < kCachedRanks ||
                              ranks_before(sub.val, sub.at_ms, sub.uid, list->entries.back()));
        if (listed || enters) {
            drop_locked(sub.game, p);
            changed |= 1u << p;
        }
    }
    return changed;
}

void RankingCache::invalidate(int game, Period period) {
    if (!valid_game(game)) return;
    std::unique_lock lock(mu_);
    drop_locked(game, period);
}

void RankingCache::invalidate_game(int game) {
    if (!valid_game(game)) return;
    std::unique_lock lock(mu_);
    for (int p = 0; p < kPeriodCount; ++p) drop_locked(game, static_cast<Period>(p));
}

void RankingCache::invalidate_all() {
    std::unique_lock lock(mu_);
    for (int g = 0; g <= kMaxGame; ++g)
        for (int p = 0; p < kPeriodCount; ++p) drop_locked(g, static_cast<Period>(p));
}

// The version is raised even when no list is held, to stop a load in flight from being kept. All
// replies of the game go, whatever period changed, since one reply may combine several; the new
// generation turns away replies still being built.
void RankingCache::drop_locked(int game, Period p) {
    Slot& s = slot(game, p);
    ++s.version;
    s.list.reset();
    Game& g = games_[static_cast<std::size_t>(game)];
    ++g.generation;
    g.replies.clear();
}

std::uint64_t RankingCache::generation(int game) const {
    if (!valid_game(game)) return 0;
    std::shared_lock lock(mu_);
    return games_[static_cast<std::size_t>(game)].generation;
}

// A reply of another day or past its lifetime is passed over but not erased; it stays until it is
// replaced or the game's replies are cleared.
std::shared_ptr<const std::string> RankingCache::find_reply(int game, const std::string& name,
                                                            std::int64_t day) const {
    if (!valid_game(game) || !trusted()) return nullptr;
    std::shared_lock lock(mu_);
    const Game& g = games_[static_cast<std::size_t>(game)];
    const auto it = g.replies.find(name);
    return it != g.replies.end() && it->second.day == day && fresh(it->second.made_ms) ? it->second.bytes
                                                                                       : nullptr;
}

void RankingCache::store_reply(int game, const std::string& name, std::int64_t day, std::uint64_t generation,
                               std::shared_ptr<const std::string> reply, std::int64_t made_ms) {
    if (!valid_game(game) || !trusted()) return;
    std::unique_lock lock(mu_);
    Game& g = games_[static_cast<std::size_t>(game)];
    // A list was dropped after the caller read its generation, so the reply may show old scores
    // and is not kept.
    if (g.generation != generation) return;
    // At 512 names a new one empties the map first, while a known name is replaced in place.
    // Losing replies costs only their rebuilding.
    if (g.replies.size() >= kMaxRepliesPerGame && !g.replies.count(name)) g.replies.clear();
    g.replies[name] = Reply{day, made_ms, std::move(reply)};
}

}  // namespace records
