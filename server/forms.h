// The two request forms, checked field by field. Pure functions, so the handlers and the fuzzer run the
// very same checks.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codes.h"
#include "periods.h"

namespace records {

using FormFields = std::multimap<std::string, std::string>;

// An application/x-www-form-urlencoded body: fields split at '&', names from values at the first '=',
// '+' and %XX decoded. A pair repeated exactly is kept once (a client that retries a field by appending
// it again is not refused); a pair without a name is dropped.
FormFields parse_form(std::string_view body);

struct Refusal {
    int status;       // 400 or 403
    std::string why;  // the text of the reply
};

struct ScoreForm {
    int game = 0;
    std::uint64_t uid = 0;
    std::int32_t val = 0;
    std::string name;  // already cleaned
    int device = 0;
    std::string round;  // the record of the round, decoded; empty when none was sent
};

struct RankingForm {
    int game = 0;
    int qty = 0;
    std::vector<Period> periods;  // in the order asked, each at most once
};

// A player's place in each period asked.
struct StandingForm {
    int game = 0;
    std::uint64_t uid = 0;
    std::vector<Period> periods;  // in the order asked, each at most once
};

std::variant<ScoreForm, Refusal> check_setrec(const FormFields& fields, const AccessCodes& codes);
std::variant<RankingForm, Refusal> check_getrec(const FormFields& fields, const AccessCodes& codes);
// The read code as for getrec, the player's uid as for setrec, the periods as getrec's typ.
std::variant<StandingForm, Refusal> check_getrank(const FormFields& fields, const AccessCodes& codes);

}  // namespace records
