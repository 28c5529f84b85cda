// The round record's encoding: what is encoded decodes to the same record, and every broken or hostile
// record is refused with its reason instead of being played.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "rounds/round_record.h"

namespace {

namespace rr = round_record;
using rr::EventKind;

// Builds one valid record and uses it as the base for the checks of the binary encoding. Most
// tests copy it, change a few fields, run it through the current encoder and the varint one, and
// hand the bytes to the same decoder, which returns a refusal code and fills in a record and a
// reason. Broken input is made either by editing finished bytes or by encoding a record with a bad
// value. The last two tests check the helpers beside the format: rounding tilt to fixed steps and
// the unpadded base64url text. The tests share no changing state, so their order does not matter.
rr::Record sample() {
    rr::Record r;
    r.game = 4;
    r.rules_version = 1;
    // The top bit is set, so a decoder that narrowed the seed or treated it as signed would be
    // noticed.
    r.seed = 0xFEDCBA9876543210ULL;
    // Must not exceed start_draws: a case below raises it to 999 against 345 and expects a
    // refusal.
    r.init_draws = 12;
    r.start_draws = 345;
    // The double travels as its bit pattern, so the comparison after decoding is exact and
    // involves no rounding.
    r.start_clock_bits = std::bit_cast<uint64_t>(12.34);
    r.screen_width = 450;
    r.screen_height = 975;
    // Has to lie within screen_height; 976 against a height of 975 is refused below.
    r.safe_top = 960;
    r.language = 4;
    r.best = 17;
    r.level = -1;
    r.ad_play_count = 2;
    r.ad_play_time = 98;
    r.reports = 2;
    // Runs of equal steps, a jittery stretch and a long pause.
    r.frame_micros = {20000, 20000, 20000, 16667, 16651, 16702, 16667, 33333, 20000, 20000, 1500000};
    // Each entry is the frame index, the kind and three values. Indices run from 0 to 10 for the
    // eleven steps above, and several events may share a frame. The last event sits on the last
    // frame, so an index of 11 is the first one out of range.
    r.events = {{0, EventKind::kTouchBegan, 240, 700, 0},  {0, EventKind::kTouchMoved, 10, -3, 0},
                {2, EventKind::kKeyDown, 14, 0, 0},        {2, EventKind::kTilt, -300, 512, -1024},
                {3, EventKind::kTouchEnded, 479, 1039, 0}, {10, EventKind::kKeyUp, 14, 0, 0}};
    return r;
}

// The current format and the varint one of the older versions, which stored records still hold.
using Encoding = std::vector<uint8_t> (*)(const rr::Record&);
const struct {
    const char* name;
    Encoding encode;
} kEncodings[] = {{"current", rr::encode}, {"varints", rr::encode_varints}};

TEST(RoundRecord, DecodesToTheRecordThatWasEncoded) {
    const rr::Record cases[] = {sample(), [] {
                                    // The smallest round that is still accepted: no events and a
                                    // single step of zero length. A record with no steps at all is
                                    // refused.
                                    rr::Record r = sample();
                                    r.events.clear();
                                    r.frame_micros = {0};
                                    return r;
                                }()};
    for (const auto& e : kEncodings)
        for (const rr::Record& r : cases) {
            // A fresh record for each pass, so fields left from an earlier decode cannot hide one
            // that was not filled in.
            rr::Record back;
            std::string why;
            const auto bytes = e.encode(r);
            ASSERT_EQ(rr::decode(bytes, back, why), rr::Refusal::kNone) << e.name << ": " << why;
            EXPECT_EQ(back, r) << e.name;
        }
    // The format number is the third byte; the refusal cases below overwrite the same index.
    EXPECT_EQ(rr::encode(sample())[2], rr::kFormatVersion);
    // The steps add up to 1,700,020 microseconds, which gives 1700 whole milliseconds.
    EXPECT_EQ(sample().play_ms(), 1700);
}

// A display's steps, measured to a tenth of a millisecond, differ by a unit or two: a byte a frame in the
// varint format, a fraction of one in the coded format.
TEST(RoundRecord, JitteryStepsInTenthsOfAMillisecond) {
    rr::Record r = sample();
    r.events.clear();
    r.frame_micros.clear();
    // All three values are multiples of 100 microseconds, which is what lets them be counted in
    // tenths of a millisecond. The test for 3 comes first, so i = 102 gives 16600 although 102 %
    // 97 is 5, while i = 5 gives 19300.
    for (int i = 0; i < 3600; ++i) r.frame_micros.push_back(i % 3 == 0 ? 16600 : i % 97 == 5 ? 19300 : 16700);
    const auto varints = rr::encode_varints(r);
    EXPECT_LT(varints.size(), 3600u + 64u);
    EXPECT_EQ(varints[2], 2) << "the unit needs the second format";
    const auto coded = rr::encode(r);
    EXPECT_LT(coded.size(), varints.size() / 4);
    for (const auto* bytes : {&varints, &coded}) {
        rr::Record back;
        std::string why;
        ASSERT_EQ(rr::decode(*bytes, back, why), rr::Refusal::kNone) << why;
        EXPECT_EQ(back, r);
    }
    // Steps in microseconds keep the first format, which every decoder reads.
    EXPECT_EQ(rr::encode_varints(sample())[2], 1);
}

TEST(RoundRecord, EqualStepsCostAlmostNothing) {
    rr::Record r = sample();
    r.events.clear();
    r.frame_micros.assign(1, 20000);
    // The size with one step is the baseline, so the limit below measures only what 2999 further
    // equal steps add: at most 15 bytes.
    const size_t one = rr::encode(r).size();
    r.frame_micros.assign(3000, 20000);  // a minute at 50 frames a second
    EXPECT_LT(rr::encode_varints(r).size(), 60u);
    EXPECT_LT(rr::encode(r).size(), one + 16);
}

// Real play: the same input pattern repeated (a finger down, moving, up; a key tapped; tilt drifting)
// keeps its records small, and a random clock still round-trips exactly.
TEST(RoundRecord, InputsAndRandomStepsRoundTrip) {
    rr::Record r = sample();
    r.events.clear();
    r.frame_micros.clear();
    uint64_t x = 12345;
    // A xorshift generator with a fixed start, so a failure repeats on the next run. The start
    // must not be zero, because shifts and xors of zero stay zero.
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    };
    for (uint32_t f = 0; f < 5000; ++f) {
        // The remainder stays below kMaxFrameMicros, so no step is refused for its length.
        r.frame_micros.push_back(static_cast<uint32_t>(next() % rr::kMaxFrameMicros));
        // The remainder is cast to a signed type before the subtraction; in unsigned arithmetic a
        // small remainder would wrap instead of going negative. The ranges are -480 to 479 and
        // -1000 to 999, so a - b stays within 1479 either way, far inside the tilt limit.
        const auto a = static_cast<int32_t>(next() % 960) - 480,
                   b = static_cast<int32_t>(next() % 2000) - 1000;
        r.events.push_back({f, static_cast<EventKind>(next() % rr::kEventKinds), a, b, a - b});
        // The event is first pushed as if it were a tilt and then cut down to what its kind uses:
        // a key keeps only a code from 0 to 255, a touch loses its third value, and a tilt stays
        // as it is.
        if (r.events.back().kind == EventKind::kKeyDown || r.events.back().kind == EventKind::kKeyUp)
            r.events.back() = {f, r.events.back().kind, static_cast<int32_t>(next() % 256), 0, 0};
        else if (r.events.back().kind != EventKind::kTilt)
            r.events.back().c = 0;
    }
    for (const auto& e : kEncodings) {
        rr::Record back;
        std::string why;
        ASSERT_EQ(rr::decode(e.encode(r), back, why), rr::Refusal::kNone) << e.name << ": " << why;
        EXPECT_EQ(back, r) << e.name;
    }
}

// Every refusal, each by the smallest change that causes it.
TEST(RoundRecord, RefusesBrokenRecordsWithTheirReason) {
    for (const auto& encoding : kEncodings) {
        const auto encode = encoding.encode;
        const auto good = encode(sample());
        // Edits a copy of the finished bytes, leaving the good ones intact for the next case.
        auto with = [&](auto change) {
            auto b = good;
            change(b);
            return b;
        };
        // Changes the record before encoding, so the bytes are well formed and only the value is
        // wrong. This relies on the encoder writing such values out and leaving the refusal to the
        // decoder.
        auto recordWith = [encode](auto change) {
            rr::Record r = sample();
            change(r);
            return encode(r);
        };
        struct Case {
            const char* what;
            std::vector<uint8_t> bytes;
            rr::Refusal refusal;
        };
        const Case cases[] = {
            {"empty", {}, rr::Refusal::kMalformed},
            {"another magic", with([](auto& b) { b[0] = 'X'; }), rr::Refusal::kMalformed},
            {"a later format", with([](auto& b) { b[2] = rr::kFormatVersion + 1; }), rr::Refusal::kVersion},
            {"cut in the header", with([](auto& b) { b.resize(8); }), rr::Refusal::kMalformed},
            {"cut in the events", with([](auto& b) { b.pop_back(); }), rr::Refusal::kMalformed},
            {"a byte after the end", with([](auto& b) { b.push_back(0); }), rr::Refusal::kMalformed},
            {"larger than any record", std::vector<uint8_t>(rr::kMaxEncodedBytes + 1, 'V'),
             rr::Refusal::kTooLong},
            {"more frames than any round",
             recordWith([](rr::Record& r) { r.frame_micros.assign(rr::kMaxFrames + 1, 20000); }),
             rr::Refusal::kTooLong},
            {"no frames", recordWith([](rr::Record& r) {
                 r.frame_micros.clear();
                 // The events go too; otherwise they would point at frames that no longer exist,
                 // and the record would be wrong in two ways.
                 r.events.clear();
             }),
             rr::Refusal::kMalformed},
            {"an input after the last frame", recordWith([](rr::Record& r) {
                 r.events.push_back({11, EventKind::kKeyUp, 1, 0, 0});
             }),
             rr::Refusal::kMalformed},
            {"a tilt past 16 g", recordWith([](rr::Record& r) {
                 // Frame 10 is the last valid one and follows the sample's events in order, so the
                 // value 16385 is the only thing wrong.
                 r.events.push_back({10, EventKind::kTilt, 16 * 1024 + 1, 0, 0});
             }),
             rr::Refusal::kMalformed},
            {"a touch far off the screen", recordWith([](rr::Record& r) {
                 r.events.push_back({10, EventKind::kTouchBegan, 1 << 21, 0, 0});
             }),
             rr::Refusal::kMalformed},
            {"a key code past a byte", recordWith([](rr::Record& r) {
                 r.events.push_back({10, EventKind::kKeyDown, 256, 0, 0});
             }),
             rr::Refusal::kMalformed},
            {"a step over a minute",
             recordWith([](rr::Record& r) { r.frame_micros[1] = rr::kMaxFrameMicros + 1; }),
             rr::Refusal::kMalformed},
            {"no screen", recordWith([](rr::Record& r) { r.screen_width = 0; }), rr::Refusal::kMalformed},
            {"a safe area above the screen", recordWith([](rr::Record& r) { r.safe_top = 976; }),
             rr::Refusal::kMalformed},
            {"a start time that is not a number",
             recordWith([](rr::Record& r) { r.start_clock_bits = std::bit_cast<uint64_t>(-1.0); }),
             rr::Refusal::kMalformed},
            {"generator draws running backwards", recordWith([](rr::Record& r) { r.init_draws = 999; }),
             rr::Refusal::kMalformed},
            {"no score report", recordWith([](rr::Record& r) { r.reports = 0; }), rr::Refusal::kMalformed},
            {"a time step change near the largest integer (found by fuzzing)",
             [] {
                 // These bytes are fixed, so the case is the same in both passes of the outer
                 // loop.
                 std::vector<uint8_t> b;
                 rr::from_base64url(
                     "VlIBBAEHAyiAgIZAAQQBBwMogMCGAAABBYHxBABokoQBkGcEAOQIwgMBwACQ//////////"
                     "8BCQEmiAQAYGAAAAsUJw8",
                     b);
                 return b;
             }(),
             rr::Refusal::kMalformed},
            {"a varint of eleven bytes", with([](auto& b) {
                 // The first three bytes stay, so the format number is still accepted. Each 0xFF
                 // has its continuation bit set, so the varint does not end within the ten bytes
                 // that are enough for 64 bits.
                 b.resize(3);
                 b.insert(b.end(), 11, 0xFF);
             }),
             rr::Refusal::kMalformed},
        };
        for (const Case& c : cases) {
            rr::Record out;
            std::string why;
            EXPECT_EQ(rr::decode(c.bytes, out, why), c.refusal) << encoding.name << ": " << c.what;
            EXPECT_FALSE(why.empty()) << encoding.name << ": " << c.what;
        }
    }
}

// No shorter piece of a record is a record: each is refused, never played as a shorter round.
TEST(RoundRecord, EveryCutOfARecordIsRefused) {
    for (const auto& e : kEncodings) {
        const auto good = e.encode(sample());
        // Starts at the empty piece and stops one byte short of the whole record. Even a piece
        // that ends before the format number must count as malformed, not as an unknown version.
        for (size_t n = 0; n < good.size(); ++n) {
            const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
            rr::Record out;
            std::string why;
            EXPECT_EQ(rr::decode(cut, out, why), rr::Refusal::kMalformed) << e.name << " cut at " << n;
        }
    }
}

TEST(RoundRecord, TiltIsQuantisedToStepsOfA1024thG) {
    const struct {
        float in, out;
    } cases[] = {{0.1f, 102 / 1024.f}, {-0.9f, -922 / 1024.f}, {1.f, 1.f},
                 {40.f, 16.f},         {-40.f, -16.f},         {std::bit_cast<float>(0x7FC00000u), 0.f}};
    // Rounding goes to the nearest step: -0.9 * 1024 is -921.6 and becomes -922, where truncation
    // would give -921. Values beyond 16 are clamped and NaN becomes 0. Exact comparison works
    // because a whole number of 1024ths in this range fits a float without error.
    for (const auto& c : cases) {
        EXPECT_EQ(rr::quantise_tilt(c.in), c.out) << c.in;
        // Quantising again must change nothing, so a value that has already been rounded can pass
        // through once more without drifting.
        EXPECT_EQ(rr::quantise_tilt(rr::quantise_tilt(c.in)), c.out) << "twice " << c.in;
    }
    EXPECT_EQ(rr::tilt_steps(rr::quantise_tilt(-0.9f)), -922);
}

TEST(RoundRecord, Base64UrlWithoutPadding) {
    const struct {
        std::vector<uint8_t> bytes;
        std::string text;
    } cases[] = {{{}, ""},
                 {{'f'}, "Zg"},
                 {{'f', 'o'}, "Zm8"},
                 {{'f', 'o', 'o'}, "Zm9v"},
                 {{0xFB, 0xFF}, "-_8"},
                 {{0xFB, 0xFF, 0xBF}, "-_-_"},
                 {{0x00, 0x01}, "AAE"}};
    // One byte gives two characters, two give three and three give four. For 0xFB 0xFF the six-bit
    // groups are 62, 63 and 60, written "-", "_" and "8"; the last group is filled up with two
    // zero bits.
    for (const auto& c : cases) {
        EXPECT_EQ(rr::to_base64url(c.bytes), c.text);
        std::vector<uint8_t> back;
        ASSERT_TRUE(rr::from_base64url(c.text, back)) << c.text;
        EXPECT_EQ(back, c.bytes);
    }
    // The unused low bits of the last character must be zero. "Zg" ends in 32, whose low four bits
    // are clear, while "Zh" ends in 33 and would otherwise decode to the same byte.
    std::vector<uint8_t> out;
    // Padding, the other alphabet, a length no encoding has, and bits that would give a second spelling.
    for (const char* bad : {"Zg==", "Z", "Zh", "Zm9", "Zm+v", "Zm/v", "Zm9v+/", "Zm9v\n", "Zm\n8"})
        EXPECT_FALSE(rr::from_base64url(bad, out)) << bad;
}

}  // namespace
