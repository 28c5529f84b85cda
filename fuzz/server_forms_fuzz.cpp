// Fuzzes the record server's request checks: a body goes through the server's form parser and then through
// the very checks setrec and getrec make. An accepted form must be one the store can take and the ranking
// reply can show on one line.
#include <algorithm>
#include <cstdint>
#include <string>

#include "catalog/games.h"
#include "fuzz_check.h"
#include "server/codes.h"
#include "server/forms.h"
#include "server/names.h"
#include "server/records_server.h"

using fuzz::require;

namespace {

// Each input is parsed once as a form and the same fields go to both the score check and the
// ranking check, so one run tests both kinds of request against one set of codes. A refusal must
// carry a status and a reason; an accepted form has its numbers, its code and, for a score, its
// name tested again here. The first failed require aborts, so later tests may lean on earlier
// ones. Read and write codes differ in each of the three games, so a mix-up of game or direction
// shows.
const char* const kCodes =
    "1 ReadCode00000001 WriteCod00000001\n"
    "2 ReadCode00000002 WriteCod00000002\n"
    "3 ReadCode00000003 WriteCod00000003\n";

bool hasAny(const std::string& s, std::initializer_list<const char*> bad) {
    return std::any_of(bad.begin(), bad.end(), [&](const char* b) { return s.find(b) != std::string::npos; });
}

// The order matters: front() and back() need the name to be non-empty, and the byte searches need
// valid UTF-8, where a whole character's bytes cannot match across two others. The limit counts
// bytes, so ten three-byte characters fit in 32 and eleven do not.
void checkName(const std::string& name) {
    require(!name.empty() && name.size() <= records::kMaxNameBytes, "name empty or over 32 bytes");
    require(fuzz::validUtf8(name), "name is not valid UTF-8");
    // The parameter is unsigned because a signed char would make bytes from 0x80 up negative,
    // below 0x20, and fail names with non-ASCII letters.
    require(std::none_of(name.begin(), name.end(),
                         [](unsigned char c) { return c < 0x20 || c == 0x7F || c == ',' || c == ';'; }),
            "name holds a control character, ',' or ';'");
    // U+0080 to U+009F are encoded as C2 80 to C2 9F, so U+0085 (C2 85) fails while U+00A0 (C2 A0)
    // passes.
    for (std::size_t i = 0; i + 1 < name.size(); ++i)
        require(!(name[i] == '\xC2' && static_cast<unsigned char>(name[i + 1]) <= 0x9F),
                "name holds a C1 control");
    require(!hasAny(name, {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAA", "\xE2\x80\xAB", "\xE2\x80\xAC",
                           "\xE2\x80\xAD", "\xE2\x80\xAE", "\xE2\x81\xA6", "\xE2\x81\xA7", "\xE2\x81\xA8",
                           "\xE2\x81\xA9", "\xE2\x80\x8E", "\xE2\x80\x8F", "\xD8\x9C", "\xEF\xBB\xBF"}),
            "name holds a line separator, a bidirectional control or the BOM");
    require(name.front() != ' ' && name.back() != ' ', "name not trimmed");
    require(records::clean_name(name) == name, "cleaning a clean name changes it");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const records::AccessCodes codes = records::AccessCodes::parse(kCodes, "fuzz codes");
    if (size > records::kMaxBody) return 0;  // refused with 413 before the form is parsed
    const std::string body(reinterpret_cast<const char*>(data), size);
    const records::FormFields fields = records::parse_form(body);

    const auto set = records::check_setrec(fields, codes);
    const auto get = records::check_getrec(fields, codes);
    for (const records::Refusal* no :
         {std::get_if<records::Refusal>(&set), std::get_if<records::Refusal>(&get)}) {
        if (no) require((no->status == 400 || no->status == 403) && !no->why.empty(), "refusal not 400/403");
    }
    require(!(std::holds_alternative<records::ScoreForm>(set) &&
              std::holds_alternative<records::RankingForm>(get)),
            "one code opens both directions");

    if (const auto* f = std::get_if<records::ScoreForm>(&set)) {
        require(f->game >= 1 && f->game <= 3, "setrec for a game without codes");
        // Acceptance is taken to mean that "cod" is present, and the range test above keeps at()
        // on a listed game.
        require(fields.find("cod")->second == records::adjust_code(codes.games().at(f->game).write),
                "setrec accepted a code other than the game's adjusted write code");
        require(f->uid >= 1 && f->val >= 0 && f->val <= catalog::max_score(f->game) && f->device >= 0 &&
                    f->device <= records::kMaxDevice,
                "setrec number out of range");
        checkName(f->name);
        // A score of 120 by Ann on device 2 gives "120,Ann;2"; a second comma or semicolon would
        // shift the field boundaries.
        const std::string line =
            std::to_string(f->val) + "," + f->name + ";" + std::to_string(f->device) + "\n";
        require(std::count(line.begin(), line.end(), ',') == 1 &&
                    std::count(line.begin(), line.end(), ';') == 1 &&
                    std::count(line.begin(), line.end(), '\n') == 1,
                "a ranking line of this score does not parse back");
    }
    if (const auto* f = std::get_if<records::RankingForm>(&get)) {
        require(f->game >= 1 && f->game <= 3, "getrec for a game without codes");
        require(fields.find("cod")->second == records::adjust_code(codes.games().at(f->game).read),
                "getrec accepted a code other than the game's adjusted read code");
        require(f->qty >= 1 && f->qty <= records::kMaxQty, "qty out of range");
        require(!f->periods.empty() && f->periods.size() <= 4, "period count out of range");
        // Periods 0, 2, 0 fail at the first entry, which counts twice.
        for (std::size_t i = 0; i < f->periods.size(); ++i)
            require(std::count(f->periods.begin(), f->periods.end(), f->periods[i]) == 1,
                    "period asked twice");
    }
    return 0;
}
