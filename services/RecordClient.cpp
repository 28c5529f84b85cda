// The record server client: offers scores, asks for the four rankings of a game and parses the reply.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "codes/access_codes.h"
#include "engine/async.h"
#include "engine/device.h"
#include "engine/http.h"
#include "services/Rounds.h"
#include "services/UnsentScores.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"
#include "state/Settings.h"

namespace {

constexpr int32_t kThrottleS = 90000;  // app-clock seconds: one run never sends an equal score twice
constexpr int32_t kPeriods = 4;
// A full ranking (4 periods of 20 rows of at most ~50 bytes) is under 5 kB; a longer reply is no ranking.
constexpr size_t kMaxRankingBytes = 16 * 1024;
constexpr size_t kMaxScoreReplyBytes = 4 * 1024;

// What the log has already said in this run (reset by Basic::resetRecordClient).
bool toldNone = false;
std::array<bool, 12> toldGame{};

// Says once per run, in the log, why a game does not talk to the record server.
void noteMissingCode(int32_t codn) {
    const auto& s = AppSettings::get();
    bool any = false;
    for (size_t i = 1; i <= 10; ++i) any = any || !s.readCodes[i].empty() || !s.writeCodes[i].empty();
    if (!any) {
        if (!toldNone)
            engine::log(
                "records: no access codes (no --records-config file), so no score is sent and no world "
                "ranking is shown");
        toldNone = true;
        return;
    }
    if (codn < 0 || codn >= static_cast<int32_t>(toldGame.size()) || toldGame[static_cast<size_t>(codn)])
        return;
    toldGame[static_cast<size_t>(codn)] = true;
    engine::log("records: the access codes have none for game " + std::to_string(codn) +
                ", so its scores and ranking stay on this device");
}

// The code of game codn as the server expects it (the stored one, adjusted). Empty: no code for this game.
std::string adjustedCode(const std::array<std::string, 12>& table, int32_t codn) {
    if (codn < 0 || codn >= static_cast<int32_t>(table.size())) return {};
    const std::string& c = table[static_cast<size_t>(codn)];
    if (c.size() <= 12) return {};
    return access_codes::adjust(c);
}

// A decimal int32 with optional surrounding blanks and sign; anything else reads as 0.
int32_t readInt(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return (ec == std::errc{} && end == s.data() + s.size()) ? v : 0;
}

// The comma-separated field i of a line ("" when the line has fewer).
std::string_view field(std::string_view line, int i) {
    for (; i > 0; --i) {
        const auto comma = line.find(',');
        if (comma == std::string_view::npos) return {};
        line.remove_prefix(comma + 1);
    }
    return line.substr(0, line.find(','));
}

// Lines of the reply; a final line feed ends the last line and does not start an empty one.
class Lines {
  public:
    explicit Lines(std::string_view text) : rest_(text) {}
    bool next(std::string_view& line) {
        if (rest_.empty()) return false;
        const auto lf = rest_.find('\n');
        line = rest_.substr(0, lf);
        rest_.remove_prefix(lf == std::string_view::npos ? rest_.size() : lf + 1);
        return true;
    }

  private:
    std::string_view rest_;
};

// The game number of a tag such as "GetRec{n}", or -1. All digits count, so "GetRec10" is game 10, not 1.
int32_t gameOfTag(const std::string& tag, std::string_view kind) {
    if (tag.size() <= kind.size() || tag.compare(0, kind.size(), kind) != 0) return -1;
    int32_t gn = 0;
    const char* first = tag.data() + kind.size();
    const char* last = tag.data() + tag.size();
    const auto [end, ec] = std::from_chars(first, last, gn);
    return (ec == std::errc{} && end == last) ? gn : -1;
}
int32_t rankingGame(const std::string& tag) {
    return gameOfTag(tag, "GetRec");
}

// ---- the player's own place ----

void standingAnswered(int32_t gn, const engine::HttpResult& result) {
    if (!result.success || result.body.rfind("ok\n", 0) != 0) return;
    engine::startTask([gn, body = result.body] {
        if (gn != GlobalVar::gameN) return true;
        Basic::getStanding(body);
        if (Basic::standingArrived) Basic::standingArrived(gn);
        return true;
    });
}

// ---- scores sent again ----

// Bumped by each reset, so that an answer to a request of an earlier run is not taken for this one's.
uint32_t runId = 0;

// A 4xx refuses the score itself, except "too soon" and "too slow", which only ask for later. A 2xx
// that does not say ok comes from something in the way (a captive portal, a proxy's error page).
SendOutcome outcomeOf(const engine::HttpResult& r) {
    if (r.status >= 400 && r.status < 500 && r.status != 408 && r.status != 429) return SendOutcome::Refused;
    if (r.success && r.body.rfind("ok", 0) == 0) return SendOutcome::Taken;
    return SendOutcome::Failed;
}

// The first line of a refusal, short and printable, for the log.
std::string reasonOf(const std::string& body) {
    std::string line = body.substr(0, std::min(body.find('\n'), size_t{200}));
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return line.empty() ? "no reason given" : line;
}

void sendUnsent() {
    for (const int32_t gn : UnsentScores::due(GlobalVar::_timeMs)) {
        const std::string cod = adjustedCode(GlobalVar::codRecW, gn);
        if (cod.empty()) continue;  // kept for a run whose settings have the code
        const UnsentScore& s = *UnsentScores::find(gn);
        const auto& nick = GlobalVar::gameData.nick;
        // The name is today's, as the server shows one name per player; the uid is the one that played.
        std::string name;
        if (nick[0] != 0) {
            name = Basic::BytesToString(nick.data(), nick.size());
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "User%05u", static_cast<unsigned>(s.uid % 100000));
            name = buf;
        }
        Basic::Form data = {{"cod", cod},
                            {"uid", std::to_string(s.uid)},
                            {"val", std::to_string(s.val)},
                            {"txt", name + ";" + std::to_string(engine::device().rankingDevice)}};
        if (!s.round.empty()) data.emplace_back("round", round_record::to_base64url(s.round));
        UnsentScores::sending(gn);
        Basic::callURL("setrec", "SetRec" + std::to_string(gn), data);
    }
}

void networkBack() {
    UnsentScores::allDue(GlobalVar::_timeMs, true);
    sendUnsent();
}

void scoreAnswered(int32_t gn, const engine::HttpResult& result) {
    const UnsentScore* s = UnsentScores::find(gn);
    if (!s) return;
    // A server of before records refuses a long body; the score alone is still worth ranking there.
    if (result.status == 413 && UnsentScores::dropRound(gn)) {
        UnsentScores::save();
        return sendUnsent();
    }
    const int32_t val = s->val;
    const SendOutcome outcome = outcomeOf(result);
    if (outcome == SendOutcome::Refused) {
        engine::log("records: the server refused score " + std::to_string(val) + " of game " +
                    std::to_string(gn) + ": " + reasonOf(result.body));
        // Any later score may be offered: a refusal says nothing about the next round.
        GlobalVar::recSent[static_cast<size_t>(gn)] = 0;
        GlobalVar::recTime[static_cast<size_t>(gn)] = 0;
    }
    if (outcome == SendOutcome::Taken && val >= GlobalVar::recSent[static_cast<size_t>(gn)]) {
        // A score of an earlier run taken now throttles this run's like one sent in it.
        GlobalVar::recSent[static_cast<size_t>(gn)] = val;
        GlobalVar::recTime[static_cast<size_t>(gn)] = GlobalVar::_timeS + kThrottleS;
    }
    UnsentScores::answered(gn, outcome, GlobalVar::_timeMs);
    if (outcome != SendOutcome::Failed) UnsentScores::save();
    if (outcome != SendOutcome::Taken) return sendUnsent();  // a better score kept meanwhile goes at once
    networkBack();
    // The game's menu asked before the score was in: its world record may be the one the score beat.
    if (GlobalVar::gameSt == Basic::GS_GAMENU && GlobalVar::gameN == gn) Basic::askRecords(gn);
}

}  // namespace

void (*Basic::recordsArrived)(int32_t gn) = nullptr;
void (*Basic::standingArrived)(int32_t gn) = nullptr;

void Basic::resetRecordClient() {
    toldNone = false;
    toldGame.fill(false);
    ++runId;
    UnsentScores::reset();
    engine::setNetworkBackHandler(networkBack);
}

void Basic::resendRecords() {
    sendUnsent();
}

// ---- requests ----------------------------------------------------------------------------------------

void Basic::sendRecord(int32_t codn, int32_t val) {
    Rounds::scoreReported(codn, val);  // first: the request below may carry the round's record
    if (Rounds::playingBack) return;   // a recorded round's score is not the player's
    if (codn < 0 || codn >= static_cast<int32_t>(GlobalVar::recSent.size())) return;
    const std::string cod = adjustedCode(GlobalVar::codRecW, codn);
    if (cod.empty()) {  // no server configured for this game
        noteMissingCode(codn);
        return;
    }
    UnsentScores::allDue(GlobalVar::_timeMs, false);  // the end of a round is a moment to try again
    auto& sent = GlobalVar::recSent[static_cast<size_t>(codn)];
    auto& until = GlobalVar::recTime[static_cast<size_t>(codn)];
    if (val > sent || GlobalVar::_timeS > until) {
        sent = val;
        until = GlobalVar::_timeS + kThrottleS;
        // Kept until the server answers, with the record of the round that made it; a better unsent score
        // of the game stays in its place with its own.
        std::vector<uint8_t> round;
        if (Rounds::finishedScore(codn) == val) round = Rounds::finishedRound(codn);
        if (UnsentScores::offer({codn, val, GlobalVar::gameData.uid, std::move(round)})) UnsentScores::save();
    }
    sendUnsent();
}

// getrank: the player's place in each period, asked when the ranking screen opens (the game menu's
// rankings come from a cached list, a place costs the server a look-up). A server without it answers 404,
// and nothing is shown.
void Basic::askStanding(int32_t codn) {
    GlobalVar::ownPlace.fill(0);
    GlobalVar::ownRanked.fill(0);
    GlobalVar::ownLink.clear();
    const std::string cod = adjustedCode(GlobalVar::codRecR, codn);
    if (cod.empty() || GlobalVar::gameData.uid == 0) return;
    callURL("getrank", "GetRank" + std::to_string(codn),
            {{"cod", cod}, {"uid", std::to_string(GlobalVar::gameData.uid)}, {"typ", "dwma"}});
}

void Basic::askRecords(int32_t codn) {
    GlobalVar::wrCnt.fill(0);  // nothing old is shown while the reply is outstanding
    const std::string cod = adjustedCode(GlobalVar::codRecR, codn);
    if (cod.empty()) {
        noteMissingCode(codn);
        return;
    }
    const Form data = {{"cod", cod}, {"qty", std::to_string(GlobalVar::RANKN)}, {"typ", "dwma"}};
    callURL("getrec", "GetRec" + std::to_string(codn), data);
}

void Basic::callURL(const std::string& url0, const std::string& tag, const Form& data) {
    const bool ranking = rankingGame(tag) >= 1;
    const engine::ReplyLimit limit{ranking ? kMaxRankingBytes : kMaxScoreReplyBytes, true};
    engine::postForm(
        AppSettings::get().recordsUrl + url0 + ".php", ConvertToWWWForm(data),
        [tag, run = runId](const engine::HttpResult& result) {
            if (run != runId) return;  // an answer to an earlier run
            if (const int32_t sn = gameOfTag(tag, "SetRec"); sn >= 1) return scoreAnswered(sn, result);
            if (const int32_t rn = gameOfTag(tag, "GetRank"); rn >= 1) return standingAnswered(rn, result);
            if (!result.success) return;
            networkBack();
            const int32_t gn = rankingGame(tag);
            if (gn < 1) return;
            // The reply is handled in the next frame's task pass, like every other step.
            engine::startTask([gn, body = result.body] {
                if (gn != GlobalVar::gameN) return true;  // the player moved on: drop it
                getRecords(body);
                if (recordsArrived) recordsArrived(gn);
                return true;
            });
        },
        limit);
}

// The engine URL-encodes each name and value whole, so "&" or "=" in a nickname stays inside its field.
Basic::Form Basic::ConvertToWWWForm(const Form& parameters) {
    return parameters;
}

// ---- reply -------------------------------------------------------------------------------------------

// Holds to RANKN entries per period and stops at the end of the reply; a count never exceeds the entries
// actually read, and a period the reply never reaches is empty.
void Basic::getRecords(const std::string& csv) {
    constexpr int32_t maxRows = GlobalVar::RANKN;
    Lines lines(csv);
    std::string_view line;
    std::array<int32_t, kPeriods> cnt{};
    bool more = lines.next(line);  // line 0 is free
    for (int32_t p = 0; p < kPeriods && more; ++p) {
        if (!(more = lines.next(line))) break;
        const int32_t n = readInt(field(line, 1));
        int32_t k = 0;
        for (; k < n; ++k) {
            if (!(more = lines.next(line))) break;
            if (k >= maxRows) continue;  // read past the extra entries so the next header is found
            const auto pk = static_cast<size_t>(k);
            GlobalVar::wrScore[p][pk] = readInt(line.substr(0, line.find(',')));
            const std::string_view second = field(line, 1);
            const auto semi = second.find(';');
            if (semi != std::string_view::npos && second.find(';', semi + 1) == std::string_view::npos) {
                GlobalVar::wrName[p][pk] = std::string(second.substr(0, semi));
                GlobalVar::wrDev[p][pk] = readInt(second.substr(semi + 1));
            }
        }
        cnt[static_cast<size_t>(p)] = std::min(k, maxRows);
    }
    GlobalVar::wrCnt = cnt;
}

// "ok", then "<letter>,<place>,<ranked>,<score>" per period and perhaps "t,<token>": the player's own place.
// Anything unreadable counts as no place.
void Basic::getStanding(const std::string& reply) {
    Lines lines(reply);
    std::string_view line;
    lines.next(line);
    while (lines.next(line)) {
        if (line.size() > 2 && line[0] == 't' && line[1] == ',') {
            const std::string_view token = line.substr(2);
            // Goes into a URL as it is: only the URL-safe alphabet of the server's tokens.
            if (std::all_of(token.begin(), token.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
                }))
                GlobalVar::ownLink = std::string(token.substr(0, 128));
            continue;
        }
        static constexpr std::string_view kLetters = "dwma";
        const size_t p = line.empty() ? std::string_view::npos : kLetters.find(line[0]);
        if (p == std::string_view::npos || line.size() < 2 || line[1] != ',') continue;
        int64_t place = 0, ranked = 0;
        const std::string_view a = field(line, 1), b = field(line, 2);
        std::from_chars(a.data(), a.data() + a.size(), place);
        std::from_chars(b.data(), b.data() + b.size(), ranked);
        if (place < 0 || ranked < place) place = ranked = 0;
        GlobalVar::ownPlace[p] = place;
        GlobalVar::ownRanked[p] = ranked;
    }
}
