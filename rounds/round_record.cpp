// Encoding of a round's record: a magic, the format version, the header as unsigned LEB128 varints, then
// the steps and inputs. Format 3 range-codes them with adaptive models; formats 1 and 2 (still read) wrote
// them as varints. Both code a time step as its change from the previous step, since a display's frames
// are nearly equal, a touch as its move from the previous touch and tilt as its change.
#include "rounds/round_record.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "rounds/range_coder.h"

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
    const std::uint8_t* position() const { return p_; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - p_); }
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
        case Refusal::kScoreDiffers:
            return "score-differs";
        case Refusal::kNone:
            break;
    }
    return "";
}

namespace {

// The unit of the time steps: a tenth of a millisecond when every step is a whole number of them.
std::uint32_t step_unit(const Record& r) {
    for (std::uint32_t f : r.frame_micros)
        if (f % 100 != 0) return 1;
    return 100;
}

void write_header(Writer& w, const Record& r, std::uint8_t version) {
    w.byte(kMagic0);
    w.byte(kMagic1);
    w.byte(version);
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
}

Refusal read_header(Reader& in, Record& r, std::string& why) {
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
    return Refusal::kNone;
}

Refusal check_frames(std::uint64_t frames, std::string& why) {
    if (frames > kMaxFrames) return refuse(Refusal::kTooLong, why, "more frames than any round has");
    if (frames == 0) return refuse(Refusal::kMalformed, why, "a round of no frames");
    return Refusal::kNone;
}

// `base` moved by `delta`, within +-limit; `ok` turns false (and the result is 0) when it leaves them.
std::int32_t moved(std::int32_t base, std::int64_t delta, std::int64_t limit, bool& ok) {
    if (delta < -2 * limit || delta > 2 * limit) {
        ok = false;
        return 0;
    }
    const std::int64_t v = base + delta;
    if (v < -limit || v > limit) ok = false;
    return static_cast<std::int32_t>(ok ? v : 0);
}

constexpr std::int64_t kTiltLimit = static_cast<std::int64_t>(kMaxTilt) * kTiltSteps;

namespace rc = range_coder;

// The models of the coded format. Each value is coded in the context of what usually predicts it: a step
// as its offset from the running average of the steps, in the context of the offset before (a fixed
// clock's steps are all the average; a display's capped steps scatter around it, and a carried remainder
// makes them alternate); an input's kind, and its distance in frames, by the kind before it; a touch's
// move by its kind.
constexpr int kNear = 32;  // offsets -kNear .. kNear - 2 have a symbol of their own; the last symbol escapes
struct Models {
    std::array<rc::Tree<6>, 5> near_step{};
    rc::Signed far_step;
    std::array<rc::Unsigned, kEventKinds + 1> gap{};
    std::array<rc::Tree<3>, kEventKinds + 1> kind{};
    std::array<rc::Signed, 3> touch_x{}, touch_y{};
    std::array<rc::Tree<8>, 2> key{};
    std::array<rc::Signed, 3> tilt{};
};

std::size_t offset_context(std::int64_t d) {
    return d <= -3 ? 0 : d < 0 ? 1 : d == 0 ? 2 : d < 3 ? 3 : 4;
}

// Codes the steps and the `events` inputs of `r` (writing) or into `r` (reading; `r` holds its frames'
// steps, of no value yet, and no inputs). Returns the reason of a refusal; the caller checks the coder's end.
template <class C>
const char* code_body(C& c, Record& r, std::uint32_t unit, std::uint64_t events) {
    auto m = std::make_unique<Models>();
    const std::int64_t limit = kMaxFrameMicros / static_cast<std::int64_t>(unit);
    std::int64_t offset = 0;
    std::int64_t average16 = 0;  // sixteen times the running average of the steps
    for (std::uint32_t& f : r.frame_micros) {
        std::int64_t step = C::kWriting ? f / unit : 0;
        const std::int64_t anchor = (average16 + 8) >> 4;
        // The offset from the average: a symbol of its own when near, else escaped and coded apart.
        std::int64_t d = step - anchor;
        const std::uint32_t escape = 2 * kNear - 1;
        const std::uint32_t symbol = m->near_step[offset_context(offset)].code(
            c, d >= -kNear && d < kNear - 1 ? static_cast<std::uint32_t>(d + kNear) : escape);
        d = symbol != escape ? static_cast<std::int64_t>(symbol) - kNear : m->far_step.code(c, d);
        if (d < -2 * limit || d > 2 * limit) return "a time step out of range";
        step = anchor + d;
        if (step < 0 || step > limit) return "a time step out of range";
        offset = d;
        if (c.failed()) return "the record ends inside its frames";
        // The average starts at the first step and follows at most four units a frame, so a pause moves it
        // little.
        average16 = &f == r.frame_micros.data()
                        ? step * 16
                        : average16 + std::clamp<std::int64_t>(step - anchor, -64, 64);
        f = static_cast<std::uint32_t>(step * static_cast<std::int64_t>(unit));
    }

    const std::uint64_t frames = r.frame_micros.size();
    std::uint64_t frame = 0;
    std::size_t before = kEventKinds;  // the kind of the input before; none at first
    std::int32_t tx = 0, ty = 0, ax = 0, ay = 0, az = 0;
    for (std::uint64_t i = 0; i < events; ++i) {
        // Read inputs are added as they decode, so a count that the bytes do not hold costs no memory.
        Event e = C::kWriting ? r.events[i] : Event{};
        const std::uint64_t gap = m->gap[before].code(c, e.frame - frame);
        if (gap >= frames - frame) return "an input after the last frame";
        frame += gap;
        e.frame = static_cast<std::uint32_t>(frame);
        const std::uint32_t kind = m->kind[before].code(c, static_cast<std::uint32_t>(e.kind));
        if (kind >= kEventKinds) return "an input of no known kind";
        e.kind = static_cast<EventKind>(kind);
        before = kind;
        bool ok = true;
        if (is_touch(e.kind)) {
            e.a = tx =
                moved(tx, m->touch_x[kind].code(c, static_cast<std::int64_t>(e.a) - tx), kMaxCoordinate, ok);
            e.b = ty =
                moved(ty, m->touch_y[kind].code(c, static_cast<std::int64_t>(e.b) - ty), kMaxCoordinate, ok);
        } else if (is_key(e.kind)) {
            const auto k = static_cast<std::uint32_t>(e.a);
            if (C::kWriting && k > 255) return "an input out of range";
            e.a = static_cast<std::int32_t>(
                m->key[kind == static_cast<std::uint32_t>(EventKind::kKeyUp)].code(c, k));
        } else {
            e.a = ax = moved(ax, m->tilt[0].code(c, static_cast<std::int64_t>(e.a) - ax), kTiltLimit, ok);
            e.b = ay = moved(ay, m->tilt[1].code(c, static_cast<std::int64_t>(e.b) - ay), kTiltLimit, ok);
            e.c = az = moved(az, m->tilt[2].code(c, static_cast<std::int64_t>(e.c) - az), kTiltLimit, ok);
        }
        if (c.failed()) return "the record ends inside its events";
        if (!ok) return "an input out of range";
        if (!C::kWriting) r.events.push_back(e);
    }
    return nullptr;
}

}  // namespace

std::vector<std::uint8_t> encode(const Record& r) {
    const std::uint32_t unit = step_unit(r);
    Writer w;
    write_header(w, r, kFormatVersion);
    w.varint(r.frame_micros.size());
    w.varint(unit);
    w.varint(r.events.size());
    rc::Encoder c;
    Record copy = r;
    if (code_body(c, copy, unit, r.events.size())) {
        // A value out of the format's bounds: a record every decoder refuses (a unit of 0), not a
        // different round.
        Writer refused;
        write_header(refused, r, kFormatVersion);
        refused.varint(r.frame_micros.size());
        refused.varint(0);
        return refused.take();
    }
    std::vector<std::uint8_t> out = w.take();
    const std::vector<std::uint8_t> body = c.finish();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<std::uint8_t> encode_varints(const Record& r) {
    const std::uint32_t unit = step_unit(r);
    Writer w;
    write_header(w, r, unit == 1 ? 1 : 2);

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

namespace {

// Formats 1 and 2: the steps and inputs as varints.
Refusal decode_varints(Reader& in, std::uint8_t version, std::size_t size, Record& r, std::string& why) {
    const std::uint64_t frames = in.varint();
    if (!in.ok()) return refuse(Refusal::kMalformed, why, "the record ends before its frames");
    if (const Refusal f = check_frames(frames, why); f != Refusal::kNone) return f;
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
            e.a = tx = moved(tx, unzigzag(in.varint()), kMaxCoordinate, ok);
            e.b = ty = moved(ty, unzigzag(in.varint()), kMaxCoordinate, ok);
        } else if (is_key(e.kind)) {
            const std::uint64_t b = in.varint();
            ok = b < 256;
            e.a = static_cast<std::int32_t>(b & 0xFF);
        } else {
            e.a = ax = moved(ax, unzigzag(in.varint()), kTiltLimit, ok);
            e.b = ay = moved(ay, unzigzag(in.varint()), kTiltLimit, ok);
            e.c = az = moved(az, unzigzag(in.varint()), kTiltLimit, ok);
        }
        if (!in.ok()) return refuse(Refusal::kMalformed, why, "the record ends inside its events");
        if (!ok) return refuse(Refusal::kMalformed, why, "an input out of range");
        r.events.push_back(e);
    }
    if (!in.at_end()) return refuse(Refusal::kMalformed, why, "bytes after the last input");
    return Refusal::kNone;
}

// Format 3: the counts as varints, then the steps and inputs range-coded.
Refusal decode_coded(Reader& in, Record& r, std::string& why) {
    const std::uint64_t frames = in.varint();
    const std::uint64_t unit = in.varint();
    const std::uint64_t events = in.varint();
    if (!in.ok()) return refuse(Refusal::kMalformed, why, "the record ends before its frames");
    if (const Refusal f = check_frames(frames, why); f != Refusal::kNone) return f;
    if (unit != 1 && unit != 100) return refuse(Refusal::kMalformed, why, "a time step unit out of range");
    if (events > kMaxEvents) return refuse(Refusal::kTooLong, why, "more inputs than any round has");
    r.frame_micros.resize(static_cast<std::size_t>(frames));
    rc::Decoder c(in.position(), in.left());
    if (const char* fault = code_body(c, r, static_cast<std::uint32_t>(unit), events))
        return refuse(Refusal::kMalformed, why, fault);
    if (!c.at_end()) return refuse(Refusal::kMalformed, why, "bytes after the last input");
    return Refusal::kNone;
}

}  // namespace

Refusal decode(const std::uint8_t* data, std::size_t size, Record& out, std::string& why) {
    if (size > kMaxEncodedBytes) return refuse(Refusal::kTooLong, why, "the record is larger than 4 MiB");
    if (size < 3 || data[0] != kMagic0 || data[1] != kMagic1)
        return refuse(Refusal::kMalformed, why, "not a round record");
    const std::uint8_t version = data[2];
    if (version < 1 || version > kFormatVersion)
        return refuse(Refusal::kVersion, why, "unknown record format version");
    Reader in(data + 3, size - 3);
    Record r;
    if (const Refusal h = read_header(in, r, why); h != Refusal::kNone) return h;
    const Refusal body = version >= 3 ? decode_coded(in, r, why) : decode_varints(in, version, size, r, why);
    if (body != Refusal::kNone) return body;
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
