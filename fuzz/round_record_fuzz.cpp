// Fuzzes the round-record decoder: any bytes are either refused with a reason or decode to a record that
// keeps the decoder's bounds, and whose own encoding decodes to the same record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "rounds/round_record.h"

using fuzz::require;
namespace rr = round_record;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rr::Record r;
    std::string why;
    const rr::Refusal refusal = rr::decode(data, size, r, why);
    if (refusal != rr::Refusal::kNone) {
        require(!why.empty(), "a refusal without a reason");
        return 0;
    }
    require(!r.frame_micros.empty() && r.frame_micros.size() <= rr::kMaxFrames, "frames out of bounds");
    require(r.events.size() <= rr::kMaxEvents, "events out of bounds");
    for (std::size_t i = 0; i < r.events.size(); ++i) {
        require(r.events[i].frame < r.frame_micros.size(), "an event after the last frame");
        require(i == 0 || r.events[i - 1].frame <= r.events[i].frame, "events out of order");
    }
    rr::Record again;
    require(rr::decode(rr::encode(r), again, why) == rr::Refusal::kNone, "an encoded record is refused");
    require(again == r, "a record changes through its encoding");
    return 0;
}
