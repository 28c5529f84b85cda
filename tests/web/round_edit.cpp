// round-edit: reads a round's record as base64url on standard input and writes it back with one input
// more: a tap (a touch down in the first frame, up in the next) at X Y, logical units. The browser tests
// use it to make a record that differs from the one played by exactly one input.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

#include "rounds/round_record.h"

namespace rr = round_record;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: round-edit X Y < record.b64\n");
        return 2;
    }
    std::string text{std::istreambuf_iterator<char>(std::cin), {}};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::vector<uint8_t> bytes;
    rr::Record record;
    std::string why;
    if (!rr::from_base64url(text, bytes)) {
        std::fprintf(stderr, "round-edit: not base64url\n");
        return 1;
    }
    if (rr::decode(bytes, record, why) != rr::Refusal::kNone) {
        std::fprintf(stderr, "round-edit: %s\n", why.c_str());
        return 1;
    }
    const int32_t x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    // Events stay sorted by frame: the new ones go first within their frames.
    auto at = [&](uint32_t frame) {
        auto it = record.events.begin();
        while (it != record.events.end() && it->frame < frame) ++it;
        return it;
    };
    record.events.insert(at(0), rr::Event{0, rr::EventKind::kTouchBegan, x, y, 0});
    record.events.insert(at(1), rr::Event{1, rr::EventKind::kTouchEnded, x, y, 0});
    std::cout << rr::to_base64url(rr::encode(record)) << "\n";
    return 0;
}
