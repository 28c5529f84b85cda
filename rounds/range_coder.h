// An adaptive binary range coder (carry-propagating, 32-bit range, 15-bit probabilities) and the integer
// models built on it. Encoder and decoder share one interface, `code(bit)`, so a format is written once as
// a function over either: writing reads the value it is given, reading returns the value it found.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace round_record::range_coder {

// The probability that the next bit is 0, in 1/32768. It learns fast at first (the mean of the bits seen)
// and then follows the last kWindow bits or so, as a record's statistics drift.
inline constexpr int kProbBits = 15;
inline constexpr int kWindow = 30;
inline constexpr std::uint32_t kTop = 1u << 24;

struct Bit {
    std::uint16_t zero = 1u << (kProbBits - 1);
    std::uint8_t seen = 0;

    void learn(bool b) {
        constexpr int kOne = 1 << kProbBits, kMin = 31;
        const int target = b ? 0 : kOne;
        int p = zero + (target - zero) / (seen + 2);
        p = p < kMin ? kMin : p > kOne - kMin ? kOne - kMin : p;
        zero = static_cast<std::uint16_t>(p);
        if (seen < kWindow) ++seen;
    }
};

class Encoder {
  public:
    static constexpr bool kWriting = true;

    bool code(Bit& p, bool b) {
        const std::uint32_t bound = (range_ >> kProbBits) * p.zero;
        if (!b) {
            range_ = bound;
        } else {
            low_ += bound;
            range_ -= bound;
        }
        p.learn(b);
        while (range_ < kTop) {
            range_ <<= 8;
            shift_low();
        }
        return b;
    }
    void fail() {}
    bool failed() const { return false; }

    // The coded bytes; the coder is spent afterwards.
    std::vector<std::uint8_t> finish() {
        for (int i = 0; i < 5; ++i) shift_low();
        return std::move(out_);
    }

  private:
    // Bytes wait in `cache_` (and `pending_` 0xFF bytes after it) until a carry can no longer reach them.
    void shift_low() {
        if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const auto carry = static_cast<std::uint8_t>(low_ >> 32);
            out_.push_back(static_cast<std::uint8_t>(cache_ + carry));
            for (; pending_ > 0; --pending_) out_.push_back(static_cast<std::uint8_t>(0xFF + carry));
            cache_ = static_cast<std::uint8_t>(low_ >> 24);
        } else {
            ++pending_;
        }
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }
    std::uint64_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    std::uint8_t cache_ = 0;
    std::size_t pending_ = 0;
    std::vector<std::uint8_t> out_;
};

// Reads what Encoder wrote. Past the end it reads zeros and remembers it; `fail()` marks a value the format
// cannot hold. A caller checks failed() where a loop could otherwise run on.
class Decoder {
  public:
    static constexpr bool kWriting = false;

    Decoder(const std::uint8_t* p, std::size_t n) : p_(p), end_(p + n) {
        // The first byte is the carry position and always 0.
        if (next() != 0) failed_ = true;
        for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | next();
    }

    bool code(Bit& p, bool) {
        const std::uint32_t bound = (range_ >> kProbBits) * p.zero;
        bool b;
        if (code_ < bound) {
            range_ = bound;
            b = false;
        } else {
            code_ -= bound;
            range_ -= bound;
            b = true;
        }
        p.learn(b);
        while (range_ < kTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | next();
        }
        return b;
    }
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }
    // Every byte read, none past the end: what the encoder wrote ends here.
    bool at_end() const { return p_ == end_ && !failed_; }

  private:
    std::uint8_t next() {
        if (p_ == end_) {
            failed_ = true;
            return 0;
        }
        return *p_++;
    }
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::uint32_t code_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    bool failed_ = false;
};

// A symbol of `Bits` bits, most significant first, each bit in the context of the ones before it.
template <int Bits>
struct Tree {
    std::array<Bit, std::size_t{1} << Bits> node{};

    template <class C>
    std::uint32_t code(C& c, std::uint32_t v) {
        std::uint32_t at = 1;
        for (int i = Bits - 1; i >= 0; --i) at = at * 2 + c.code(node[at], (v >> i) & 1);
        return at - (1u << Bits);
    }
};

// An unsigned integer as its bit width (a tree) and the bits below its leading one, each bit in the
// context of its width and place: small and frequent values cost little, any 64-bit value fits.
struct Unsigned {
    Tree<7> width;
    std::array<std::array<Bit, 64>, 65> low{};

    template <class C>
    std::uint64_t code(C& c, std::uint64_t v) {
        const std::uint32_t n = width.code(c, static_cast<std::uint32_t>(std::bit_width(v)));
        if (n > 64) {
            c.fail();
            return 0;
        }
        if (n == 0) return 0;
        std::uint64_t out = 1;
        for (std::uint32_t i = n - 1; i-- > 0;) out = out * 2 + c.code(low[n][i], (v >> i) & 1);
        return out;
    }
};

// A signed integer: zigzag-mapped (0, -1, 1, -2, ...) and coded as Unsigned.
struct Signed {
    Unsigned magnitude;

    template <class C>
    std::int64_t code(C& c, std::int64_t v) {
        const std::uint64_t z =
            magnitude.code(c, (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
        return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
    }
};

}  // namespace round_record::range_coder
