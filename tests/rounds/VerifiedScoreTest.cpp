// A bot's round recorded in the game reaches the record server with its record and is verified by the
// real replay worker; the same record with its input or its score changed, or sent for another game, is
// refused with its reason, and nothing of a refused score is stored.
#include <gtest/gtest.h>

#include <string>

#include "rounds/PlayedRound.h"
#include "rounds/round_record.h"
#include "server/harness.h"

namespace {

namespace rr = round_record;

std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct Sent {
    int status = -1;
    std::string body;
};

Sent send(const rtest::Server& s, int game, int32_t val, const std::string& record) {
    auto r = s.client()->Post(
        "/setrec.php",
        httplib::Params{{"cod", rtest::sent(rtest::write_code(game))},
                        {"uid", "77"},
                        {"val", std::to_string(val)},
                        {"txt", "Bot;0"},
                        {"round", rr::to_base64url(std::vector<uint8_t>(record.begin(), record.end()))}});
    return r ? Sent{r->status, r->body} : Sent{};
}

TEST(VerifiedScore, ARecordedRoundIsRankedAndChangedCopiesOfItAreRefusedWithTheirReason) {
    const Played p = playRound(3, 150, 0, 0);
    ASSERT_FALSE(p.record.empty());
    ASSERT_GT(p.score, 0);
    rr::Record r;
    std::string why;
    ASSERT_EQ(rr::decode(p.record, r, why), rr::Refusal::kNone) << why;
    rr::Record no_input = r;  // the same round without its touches: no catch is made
    no_input.events.clear();
    rr::Record older = r;
    older.rules_version = 0;
    const std::string record = text(p.record);

    records::Settings settings = rtest::test_settings();
    settings.accept_unverified = false;
    settings.replay.worker = VOMBLE_BINARY_DIR "/replay/vomble-replay";
    settings.replay.workers = 1;
    rtest::Server s(settings);
    const struct {
        const char* what;
        int game;
        int32_t val;
        std::string record;
        int status;
        const char* says;
    } cases[] = {
        {"another score", 3, p.score + 1, record, 422, "round refused (score-differs)"},
        {"the input changed", 3, p.score, text(rr::encode(no_input)), 422, "round refused (score-differs)"},
        {"another game", 2, p.score, record, 422, "round refused (wrong-game)"},
        {"an older rules version", 3, p.score, text(rr::encode(older)), 422, "round refused (version)"},
        {"cut short", 3, p.score, record.substr(0, record.size() / 2), 400, "round refused (malformed)"},
    };
    for (const auto& c : cases) {
        const Sent got = send(s, c.game, c.val, c.record);
        EXPECT_EQ(got.status, c.status) << c.what << ": " << got.body;
        EXPECT_NE(got.body.find(c.says), std::string::npos) << c.what << ": " << got.body;
        EXPECT_EQ(s.rows(), 0) << c.what << ": a refused score was stored";
    }
    ASSERT_EQ(send(s, 3, p.score, record).status, 200);
    EXPECT_EQ(s.getrec(3, 20, "a"), "ok\na,1\n" + std::to_string(p.score) + ",Bot;0\n");
    EXPECT_EQ(s.db_int("SELECT count(*) FROM round WHERE length(record) = " + std::to_string(record.size())),
              1);
}

}  // namespace
