// record-size: the encoded size of recorded rounds, in the current format and in the older varint one.
// Each FILE is a round as --round-out writes it (name, game, base64url). --steps prints the steps of each
// round in microseconds, one a line, and nothing else; with --clock FILE of such lines the rounds' steps
// are replaced by those, frame by frame (repeated as needed): the same inputs on another clock.
// Usage: record-size [--clock FILE | --steps] FILE...
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rounds/round_record.h"

namespace rr = round_record;

namespace {

bool load(const char* path, rr::Record& r) {
    std::ifstream f(path);
    std::string name, game, text;
    std::getline(f, name);
    std::getline(f, game);
    std::getline(f, text);
    std::vector<std::uint8_t> bytes;
    std::string why;
    if (!rr::from_base64url(text, bytes) || rr::decode(bytes, r, why) != rr::Refusal::kNone) {
        std::fprintf(stderr, "record-size: %s: not a round (%s)\n", path, why.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::uint32_t> clock;
    bool steps = false;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "--steps") == 0) {
        steps = true;
        ++i;
    } else if (i + 1 < argc && std::strcmp(argv[i], "--clock") == 0) {
        std::ifstream f(argv[i + 1]);
        for (std::uint32_t s = 0; f >> s;) clock.push_back(s);
        if (clock.empty()) {
            std::fprintf(stderr, "record-size: %s: no steps\n", argv[i + 1]);
            return 1;
        }
        i += 2;
    }
    if (i >= argc) {
        std::fprintf(stderr, "usage: record-size [--clock FILE | --steps] FILE...\n");
        return 2;
    }
    std::size_t at = 0;
    for (; i < argc; ++i) {
        rr::Record r;
        if (!load(argv[i], r)) return 1;
        if (steps) {
            for (std::uint32_t s : r.frame_micros) std::printf("%u\n", s);
            continue;
        }
        for (std::uint32_t& s : r.frame_micros)
            if (!clock.empty()) s = clock[at++ % clock.size()];
        const double minutes = static_cast<double>(r.play_ms()) / 60000;
        const std::size_t now = rr::encode(r).size(), before = rr::encode_varints(r).size();
        std::printf("%u %.1f %zu %zu %.0f %zu %.0f\n", r.game, minutes * 60, r.frame_micros.size(), now,
                    static_cast<double>(now) / minutes, before, static_cast<double>(before) / minutes);
    }
    return 0;
}
