// vomble-replay: a worker that replays recorded rounds. Requests arrive on standard input as a decimal byte
// count, a newline and that many bytes of record; each gets one line on standard output,
// "ok <game> <score> <frames> <play_ms>" or "refused <reason> <text>". It ends with exit code 0 at the end
// of its input.
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "replay/round_replay.h"

namespace {

// The byte count of the next request, or -1 at the end of the input; -2 on a line that is not a count.
long long readCount() {
    std::string line;
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
        if (line.size() > 20) return -2;
        line += static_cast<char>(c);
    }
    if (c == EOF && line.empty()) return -1;
    if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos || line.size() > 18)
        return -2;
    return std::stoll(line);
}

void say(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

struct Scratch {
    std::string dir;
    Scratch() {
        std::string t = (std::filesystem::temp_directory_path() / "vomble-replay-XXXXXX").string();
        if (mkdtemp(t.data())) dir = t;
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string assets = VOMBLE_DEFAULT_ASSETS;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--assets" && i + 1 < argc) {
            assets = argv[++i];
        } else if (a == "--help") {
            std::puts(
                "usage: vomble-replay [--assets DIR]\n"
                "Reads requests from standard input, each a decimal byte count, a newline and that many\n"
                "bytes of a round's record, and answers each with one line:\n"
                "  ok <game> <score> <frames> <play_ms>\n"
                "  refused <malformed|version|too-long|score-differs> <text>");
            return 0;
        } else {
            std::fprintf(stderr, "vomble-replay: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    Scratch scratch;
    if (scratch.dir.empty()) {
        std::fputs("vomble-replay: cannot make a scratch directory\n", stderr);
        return 1;
    }
    round_replay::prepare(assets, scratch.dir);

    std::vector<std::uint8_t> bytes;
    for (;;) {
        const long long n = readCount();
        if (n == -1) return 0;
        if (n == -2) {
            // Nothing after a broken count can be told apart from a record.
            say("refused malformed the request does not start with a byte count");
            return 1;
        }
        const bool tooLong = static_cast<unsigned long long>(n) > round_record::kMaxEncodedBytes;
        bytes.resize(tooLong ? 0 : static_cast<std::size_t>(n));
        if (!tooLong && std::fread(bytes.data(), 1, bytes.size(), stdin) != bytes.size()) {
            say("refused malformed the input ends inside a record");
            return 1;
        }
        if (tooLong) {
            for (long long left = n; left > 0; --left)
                if (std::getchar() == EOF) {
                    say("refused too-long the record is larger than 4 MiB");
                    return 1;
                }
            say("refused too-long the record is larger than 4 MiB");
            continue;
        }
        say(round_replay::answer(round_replay::replay(bytes.data(), bytes.size())));
    }
}
