// Encoding of a round's record: a magic, the format version, then unsigned LEB128 varints. Time steps are
// coded as the change from the previous step with a run length, since a display's frames are nearly
// equal; touches as the change from the previous touch, tilt from the previous tilt.
#include "rounds/round_record.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace round_record {

namespace {

std::uint64_t zigzag(std::int64_t v) {
    return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
std::int64_t unzigzag(std::uint64_t v) {
    return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

class Writer {
  public:
    void byte(std::uint8_t b) { out_.push_back(b); }
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<std::uint8_t>(v));
    }
    void signed_varint(std::int64_t v) { varint(zigzag(v)); }
    std::vector<std::uint8_t> take() { return std::move(out_); }

  private:
    std::vector<std::uint8_t> out_;
};

// Reads what Writer writes; the first fault sticks, so a caller checks once at the end of a section.
class Reader {
  public:
    Reader(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {}
    bool ok() const { return ok_; }
    bool at_end() const { return p_ == end_; }
    std::uint8_t byte() {
        if (p_ == end_) return fail();
        return *p_++;
    }
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ == end_) return fail();
            const std::uint8_t b = *p_++;
            if (shift == 63 && b > 1) return fail();
            v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        return fail();
    }
    std::uint32_t u32() {
        const std::uint64_t v = varint();
        if (v > 0xFFFFFFFFu) return fail();
        return static_cast<std::uint32_t>(v);
    }
    std::int32_t i32() {
        const std::int64_t v = unzigzag(varint());
        if (v < INT32_MIN || v > INT32_MAX) return fail();
        return static_cast<std::int32_t>(v);
    }

  private:
    std::uint8_t fail() {
        ok_ = false;
        p_ = end_;
        return 0;
    }
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    bool ok_ = true;
};

bool is_touch(EventKind k) {
    return k == EventKind::kTouchBegan || k == EventKind::kTouchMoved || k == EventKind::kTouchEnded;
}
bool is_key(EventKind k) {
    return k == EventKind::kKeyDown || k == EventKind::kKeyUp;
}

Refusal refuse(Refusal r, std::string& why, const char* text) {
    why = text;
    return r;
}

}  // namespace

std::uint64_t Record::play_ms() const {
    std::uint64_t us = 0;
    for (std::uint32_t f : frame_micros) us += f;
    return us / 1000;
}

const char* reason_word(Refusal r) {
    switch (r) {
        case Refusal::kMalformed:
            return "malformed";
        case Refusal::kVersion:
            return "version";
        case Refusal::kTooLong:
            return "too-long";
        case Refusal::kNone:
            break;
    }
    return "";
}

std::vector<std::uint8_t> encode(const Record& r) {
    std::uint32_t unit = 100;
    for (std::uint32_t f : r.frame_micros)
        if (f % unit != 0) {
            unit = 1;
            break;
        }
    Writer w;
    w.byte(kMagic0);
    w.byte(kMagic1);
    w.byte(unit == 1 ? 1 : kFormatVersion);
    w.varint(r.game);
    w.varint(r.rules_version);
    w.varint(r.seed);
    w.varint(r.init_draws);
    w.varint(r.start_draws);
    w.varint(r.start_clock_bits);
    w.varint(r.screen_width);
    w.varint(r.screen_height);
    w.varint(r.safe_top);
    w.varint(r.language);
    w.signed_varint(r.best);
    w.signed_varint(r.level);
    w.signed_varint(r.ad_play_count);
    w.signed_varint(r.ad_play_time);
    w.varint(r.reports);

    // Time steps: (change from the previous step, doubled, plus one when a run length follows).
    w.varint(r.frame_micros.size());
    if (unit != 1) w.varint(unit);
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < r.frame_micros.size();) {
        const std::uint32_t step = r.frame_micros[i] / unit;
        std::size_t run = 1;
        while (i + run < r.frame_micros.size() && r.frame_micros[i + run] == r.frame_micros[i]) ++run;
        const std::uint64_t delta = zigzag(static_cast<std::int64_t>(step) - previous);
        w.varint(delta * 2 + (run > 1 ? 1 : 0));
        if (run > 1) w.varint(run - 2);
        previous = step;
        i += run;
    }

    // Events: (frames since the previous event, times the kinds, plus the kind), then its values.
    w.varint(r.events.size());
    std::uint32_t frame = 0;
    std::int32_t tx = 0, ty = 0, ax = 0, ay = 0, az = 0;
    for (const Event& e : r.events) {
        w.varint(static_cast<std::uint64_t>(e.frame - frame) * kEventKinds +
                 static_cast<std::uint8_t>(e.kind));
        frame = e.frame;
        if (is_touch(e.kind)) {
            w.signed_varint(static_cast<std::int64_t>(e.a) - tx);
            w.signed_varint(static_cast<std::int64_t>(e.b) - ty);
            tx = e.a;
            ty = e.b;
        } else if (is_key(e.kind)) {
            w.varint(static_cast<std::uint32_t>(e.a));
        } else {
            w.signed_varint(static_cast<std::int64_t>(e.a) - ax);
            w.signed_varint(static_cast<std::int64_t>(e.b) - ay);
            w.signed_varint(static_cast<std::int64_t>(e.c) - az);
            ax = e.a;
            ay = e.b;
            az = e.c;
        }
    }
    return w.take();
}

Refusal decode(const std::uint8_t* data, std::size_t size, Record& out, std::string& why) {
    if (size > kMaxEncodedBytes) return refuse(Refusal::kTooLong, why, "the record is larger than 4 MiB");
    if (size < 3 || data[0] != kMagic0 || data[1] != kMagic1)
        return refuse(Refusal::kMalformed, why, "not a round record");
    const std::uint8_t version = data[2];
    if (version < 1 || version > kFormatVersion)
        return refuse(Refusal::kVersion, why, "unknown record format version");
    Reader in(data + 3, size - 3);
    Record r;
    r.game = in.u32();
    r.rules_version = in.u32();
    r.seed = in.varint();
    r.init_draws = in.varint();
    r.start_draws = in.varint();
    r.start_clock_bits = in.varint();
    r.screen_width = in.u32();
    r.screen_height = in.u32();
    r.safe_top = in.u32();
    r.language = in.u32();
    r.best = in.i32();
    r.level = in.i32();
    r.ad_play_count = in.i32();
    r.ad_play_time = in.i32();
    r.reports = in.u32();
    if (!in.ok()) return refuse(Refusal::kMalformed, why, "the record ends inside its header");
    if (r.init_draws > r.start_draws)
        return refuse(Refusal::kMalformed, why, "the generator's draws run backwards");
    const double clock = clock_seconds(r.start_clock_bits);
    if (!std::isfinite(clock) || clock < 0)
        return refuse(Refusal::kMalformed, why, "the start time is not a time");
    if (r.screen_width < 1 || r.screen_width > 16384 || r.screen_height < 1 || r.screen_height > 16384 ||
        r.safe_top > r.screen_height)
        return refuse(Refusal::kMalformed, why, "the screen size is out of range");
    if (r.reports < 1) return refuse(Refusal::kMalformed, why, "the record ends with no score report");

    const std::uint64_t frames = in.varint();
    if (!in.ok()) return refuse(Refusal::kMalformed, why, "the record ends before its frames");
    if (frames > kMaxFrames) return refuse(Refusal::kTooLong, why, "more frames than any round has");
    if (frames == 0) return refuse(Refusal::kMalformed, why, "a round of no frames");
    const std::uint64_t unit = version >= 2 ? in.varint() : 1;
    if (!in.ok() || unit < 1 || unit > kMaxFrameMicros)
        return refuse(Refusal::kMalformed, why, "a time step unit out of range");
    r.frame_micros.reserve(static_cast<std::size_t>(frames));
    std::int64_t previous = 0;
    while (r.frame_micros.size() < frames) {
        const std::uint64_t token = in.varint();
        const std::uint64_t run = (token & 1) ? in.varint() + 2 : 1;
        const std::int64_t change = unzigzag(token >> 1);
        if (!in.ok()) return refuse(Refusal::kMalformed, why, "the record ends inside its frames");
        const std::int64_t limit = kMaxFrameMicros / static_cast<std::int64_t>(unit);
        const std::int64_t step = change < -limit || change > limit ? -1 : previous + change;
        if (step < 0 || step > limit) return refuse(Refusal::kMalformed, why, "a time step out of range");
        if (run > frames - r.frame_micros.size())
            return refuse(Refusal::kMalformed, why, "a run of time steps past the last frame");
        r.frame_micros.insert(r.frame_micros.end(), static_cast<std::size_t>(run),
                              static_cast<std::uint32_t>(step * static_cast<std::int64_t>(unit)));
        previous = step;
    }

    const std::uint64_t events = in.varint();
    if (!in.ok()) return refuse(Refusal::kMalformed, why, "the record ends before its events");
    if (events > kMaxEvents) return refuse(Refusal::kTooLong, why, "more inputs than any round has");
    // Each event takes at least two bytes: a count the bytes cannot hold is malformed, not reserved.
    if (events > size) return refuse(Refusal::kMalformed, why, "more inputs than the record has bytes");
    r.events.reserve(static_cast<std::size_t>(events));
    std::uint64_t frame = 0;
    std::int32_t tx = 0, ty = 0, ax = 0, ay = 0, az = 0;
    const std::int64_t tiltLimit = static_cast<std::int64_t>(kMaxTilt) * kTiltSteps;
    auto add = [](std::int32_t base, std::int64_t delta, std::int64_t limit, bool& ok) {
        if (delta < -2 * limit || delta > 2 * limit) {
            ok = false;
            return std::int32_t{0};
        }
        const std::int64_t v = base + delta;
        if (v < -limit || v > limit) ok = false;
        return static_cast<std::int32_t>(ok ? v : 0);
    };
    for (std::uint64_t i = 0; i < events; ++i) {
        const std::uint64_t token = in.varint();
        Event e;
        e.kind = static_cast<EventKind>(token % kEventKinds);
        if (!in.ok()) return refuse(Refusal::kMalformed, why, "the record ends inside its events");
        if (token / kEventKinds >= frames - frame)
            return refuse(Refusal::kMalformed, why, "an input after the last frame");
        frame += token / kEventKinds;
        e.frame = static_cast<std::uint32_t>(frame);
        bool ok = true;
        if (is_touch(e.kind)) {
            e.a = tx = add(tx, unzigzag(in.varint()), kMaxCoordinate, ok);
            e.b = ty = add(ty, unzigzag(in.varint()), kMaxCoordinate, ok);
        } else if (is_key(e.kind)) {
            const std::uint64_t b = in.varint();
            ok = b < 256;
            e.a = static_cast<std::int32_t>(b & 0xFF);
        } else {
            e.a = ax = add(ax, unzigzag(in.varint()), tiltLimit, ok);
            e.b = ay = add(ay, unzigzag(in.varint()), tiltLimit, ok);
            e.c = az = add(az, unzigzag(in.varint()), tiltLimit, ok);
        }
        if (!in.ok()) return refuse(Refusal::kMalformed, why, "the record ends inside its events");
        if (!ok) return refuse(Refusal::kMalformed, why, "an input out of range");
        r.events.push_back(e);
    }
    if (!in.at_end()) return refuse(Refusal::kMalformed, why, "bytes after the last input");
    out = std::move(r);
    why.clear();
    return Refusal::kNone;
}

std::uint64_t clock_bits(double seconds) {
    std::uint64_t b;
    std::memcpy(&b, &seconds, sizeof b);
    return b;
}

double clock_seconds(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

float quantise_tilt(float g) {
    if (!(g == g)) return 0;  // NaN from a broken sensor reads as level
    const float limit = static_cast<float>(kMaxTilt);
    const float c = g < -limit ? -limit : g > limit ? limit : g;
    return std::nearbyint(c * kTiltSteps) / kTiltSteps;
}

std::int32_t tilt_steps(float quantised_g) {
    return static_cast<std::int32_t>(std::lround(quantised_g * kTiltSteps));
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}
}  // namespace

std::string to_base64url(const std::vector<std::uint8_t>& bytes) {
    std::string s;
    s.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) s += kAlphabet[(v >> k) & 63];
    }
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (left == 2) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        s += kAlphabet[(v >> 18) & 63];
        s += kAlphabet[(v >> 12) & 63];
        if (left == 2) s += kAlphabet[(v >> 6) & 63];
    }
    return s;
}

bool from_base64url(const std::string& text, std::vector<std::uint8_t>& out) {
    if (text.size() % 4 == 1) return false;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 3 / 4);
    std::uint32_t v = 0;
    int bits = 0;
    for (char c : text) {
        const int s = sextet(c);
        if (s < 0) return false;
        v = (v << 6) | static_cast<std::uint32_t>(s);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(v >> bits));
        }
    }
    // The bits left over must be zero, so each byte string has exactly one text.
    if (v & ((1u << bits) - 1)) return false;
    out = std::move(bytes);
    return true;
}

}  // namespace round_record
