// Parsing and checking the game's options.
#include "main/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "main/Watch.h"

namespace {

// Turns the command line and an optional config file into `LaunchOptions`, and builds the help
// text from the same option table. `parseLaunchOptions` first splits the arguments into name and
// value pairs, then applies the config files, then the remaining pairs, so the command line wins.
// Both sources go through `apply`, which checks a value and stores it in the options or, for a few
// names, in `Watch`. The first error stops the parsing with a message, and settings applied before
// it stay in place.
struct OptionSpec {
    const char* name;
    bool takesValue;
    const char* value;  // the value's name in --help
    const char* help;
};

// Decides which names are accepted and whether a name consumes a value; the order here is also the
// order in the help. A new row needs its own branch in `apply` as well.
const OptionSpec kOptions[] = {
    {"headless", false, "", "no window, no audio device"},
    {"window", true, "WxH", "screen size in pixels (default 450x975)"},
    {"safe-top", true, "PX", "top of the safe area in pixels from the bottom"},
    {"lang", true, "CODE", "simulated system language (pt, en, es, fr, de, it, ...)"},
    {"device-id", true, "STR", "simulated device identifier"},
    {"data-dir", true, "DIR", "persistent data directory"},
    {"assets", true, "DIR", "asset root"},
    {"seed", true, "N", "seed of the random generator"},
    {"fixed-dt", true, "S", "every frame lasts exactly S seconds of app clock"},
    {"frames", true, "N", "quit after N frames"},
    {"script", true, "FILE", "replay an input script"},
    {"watch", true, "FILE", "watch a recorded round (name, game and record, one per line)"},
    {"round-out", true, "FILE", "write each finished round's record to FILE, as --watch reads it"},
    {"replay", true, "FILE", "replay the rounds of FILE without drawing, print each outcome, quit"},
    {"records", true, "URL", "record server base URL (ends with /)"},
    {"records-config", true, "FILE", "the twenty access codes"},
    {"records-ca", true, "FILE", "an extra CA certificate for the record server"},
    {"ads", true, "house|none|fail", "which ads SDK"},
    {"contact", true, "ADDRESS", "contact address shown on the main menu"},
    {"max-fps", true, "N", "frame rate cap (default uncapped)"},
    {"config", true, "FILE", "config file with one 'name = value' line per option"},
    {"help", false, "", "this text"},
    {"version", false, "", "the version"},
};

const OptionSpec* findOption(const std::string& name) {
    for (const auto& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

// Binary mode keeps the bytes as they are, so CRLF files arrive with their `\r`. An empty file
// counts as read; on failure `text` is left alone.
bool readFile(const std::string& path, std::string& text) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    text = ss.str();
    return true;
}

bool parseInt(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // `strtoll` sets `errno` on overflow but does not clear it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // The whole string must be used up: "12px" stops at 'p' and fails. `out` is written only on
    // success.
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parseDouble(const std::string& s, double lo, double hi, double& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s.c_str(), &end);
    // The range test is written as a negation so that "nan", which `strtod` accepts, fails it:
    // every comparison with NaN is false.
    if (errno != 0 || *end != '\0' || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

// Applies one setting; the option is named in every message.
bool apply(const std::string& name, const std::string& value, LaunchOptions& o, std::string& error) {
    // Fills `error` and returns false, so a branch can report and leave in one statement.
    const auto bad = [&](const std::string& why) {
        error = "--" + name + ": " + why;
        return false;
    };
    long long n = 0;
    double d = 0;
    auto& r = o.run;
    auto& s = o.settings;
    if (name == "headless") {
        // The bare option arrives with an empty value and means on. A word other than the three
        // listed turns it off, so `--headless=no` can undo a config line.
        r.headless = value.empty() || value == "1" || value == "true" || value == "yes";
    } else if (name == "window") {
        const auto x = value.find('x');
        long long w = 0, h = 0;
        // Splits at the first 'x': "450x975" gives 450 and 975, while "450x975x2" fails because
        // "975x2" is not a number.
        if (x == std::string::npos || !parseInt(value.substr(0, x), 16, 16384, w) ||
            !parseInt(value.substr(x + 1), 16, 16384, h))
            return bad("expected WxH with sizes from 16 to 16384, got '" + value + "'");
        r.width = static_cast<int>(w);
        r.height = static_cast<int>(h);
    } else if (name == "safe-top") {
        // Only the pixel range is checked here; the screen height may still change with a later
        // option.
        if (!parseInt(value, 0, 16384, n)) return bad("expected a pixel count, got '" + value + "'");
        r.safeTop = static_cast<int>(n);
    } else if (name == "lang") {
        if (value.size() < 2 || value.size() > 8) return bad("expected a language code, got '" + value + "'");
        r.lang = value;
    } else if (name == "device-id") {
        r.deviceId = value;
    } else if (name == "data-dir") {
        if (value.empty()) return bad("empty directory");
        r.dataDir = value;
    } else if (name == "assets") {
        if (value.empty()) return bad("empty directory");
        r.assetRoot = value;
    } else if (name == "seed") {
        if (!parseInt(value, 0, (1LL << 62), n))
            return bad("expected a non-negative integer, got '" + value + "'");
        s.seed = n;
    } else if (name == "fixed-dt") {
        if (!parseDouble(value, 1e-4, 1.0, d))
            return bad("expected seconds from 0.0001 to 1, got '" + value + "'");
        r.fixedDt = d;
        // This setting lives in `Watch`, not in the options, so it takes effect as soon as the
        // option is applied.
        Watch::framesPerDisplayFrame = 20;  // a watched round is checked, not shown at its pace
    } else if (name == "frames") {
        if (!parseInt(value, 1, (1LL << 40), n))
            return bad("expected a positive frame count, got '" + value + "'");
        r.frames = n;
    } else if (name == "script") {
        std::string text;
        if (!readFile(value, text)) return bad("cannot read '" + value + "'");
        std::optional<engine::ScriptError> err;
        r.script = engine::parseScript(text, &err);
        if (err) return bad(value + ": " + err->message);
    } else if (name == "watch") {
        std::string text, why;
        if (!readFile(value, text)) return bad("cannot read '" + value + "'");
        if (!Watch::load(text, why)) return bad(value + ": " + why);
    } else if (name == "replay") {
        // Only the text is kept here, whereas `watch` hands its file to `Watch::load` at once and
        // reports a bad one.
        if (!readFile(value, o.replayRounds)) return bad("cannot read '" + value + "'");
        o.replay = true;
    } else if (name == "round-out") {
        Watch::roundOutFile = value;
    } else if (name == "records") {
        // An empty value already fails the prefix tests, so `back()` is not called on an empty
        // string.
        if ((value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) || value.back() != '/')
            return bad("expected an http:// or https:// URL ending with '/', got '" + value + "'");
        s.recordsUrl = value;
    } else if (name == "records-config") {
        std::string text, why;
        if (!readFile(value, text)) return bad("cannot read '" + value + "'");
        if (!parseCodesFile(text, s, why)) return bad(value + ": " + why);
    } else if (name == "records-ca") {
        s.recordsCaFile = value;
    } else if (name == "ads") {
        if (value != "house" && value != "none" && value != "fail")
            return bad("expected house, none or fail, got '" + value + "'");
        s.ads = value;
    } else if (name == "contact") {
        s.contact = value;
    } else if (name == "max-fps") {
        if (!parseInt(value, 0, 10000, n)) return bad("expected a frame rate, got '" + value + "'");
        r.maxFps = static_cast<int>(n);
    } else if (name == "help") {
        o.showHelp = true;
    } else if (name == "version") {
        o.showVersion = true;
    }
    // A name without a branch also ends here as a success, so a table row alone is accepted but
    // has no effect.
    return true;
}

bool applyConfigFile(const std::string& path, LaunchOptions& o, std::string& error) {
    std::string text;
    if (!readFile(path, text)) {
        error = "--config: cannot read '" + path + "'";
        return false;
    }
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Cuts from the first '#' wherever it stands, so a value in the config file cannot contain
        // one.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const auto trim = [](std::string v) {
            // Trimming `\r` as well lets files with CRLF line ends work.
            const auto b = v.find_first_not_of(" \t\r");
            const auto e = v.find_last_not_of(" \t\r");
            return b == std::string::npos ? std::string() : v.substr(b, e - b + 1);
        };
        line = trim(line);
        if (line.empty()) continue;
        const auto eq = line.find('=');
        // Without '=' the whole line is the name, which is how a plain `headless` line works. Only
        // the first '=' splits, so `contact = a=b` gives the value "a=b".
        const std::string name = trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? std::string() : trim(line.substr(eq + 1));
        const OptionSpec* spec = findOption(name);
        const std::string where = path + " line " + std::to_string(lineNo);
        // Refusing `config` keeps config files from including one another; `help` and `version`
        // belong to the command line.
        if (!spec || name == "config" || name == "help" || name == "version") {
            error = where + ": unknown setting '" + name + "'";
            return false;
        }
        // A line `lang` stops here, while `lang =` goes on with an empty value and is left to the
        // check in `apply`.
        if (spec->takesValue && eq == std::string::npos) {
            error = where + ": '" + name + "' needs a value";
            return false;
        }
        std::string why;
        if (!apply(name, value, o, why)) {
            error = where + ": " + why;
            return false;
        }
    }
    return true;
}

}  // namespace

bool parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error) {
    // Split "--name=value" and "--name value" first, so the config file can be applied before the rest.
    std::vector<std::pair<std::string, std::string>> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The size test rejects a lone "--", which has no name; plain words and single-dash
        // options fail the prefix test.
        if (a.rfind("--", 0) != 0 || a.size() < 3) {
            error = "unexpected argument '" + a + "' (see --help)";
            return false;
        }
        std::string name = a.substr(2), value;
        const auto eq = name.find('=');
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            // The value is copied out before `erase` cuts `name` down: "window=800x600" becomes
            // "window" and "800x600".
            value = name.substr(eq + 1);
            name.erase(eq);
        }
        const OptionSpec* spec = findOption(name);
        if (!spec) {
            error = "unknown option '--" + name + "' (see --help)";
            return false;
        }
        if (spec->takesValue && !inlineValue) {
            if (i + 1 >= args.size()) {
                error = "--" + name + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like: `--device-id --headless` sets the
            // identifier to "--headless" and does not switch headless on.
            value = args[++i];
        }
        given.emplace_back(name, value);
    }
    // Config files are applied first wherever they stand in the arguments: with `seed = 1` in the
    // file, `--seed=2` gives 2 even when it precedes `--config`. Among several files the later one
    // wins.
    for (const auto& [name, value] : given)
        if (name == "config" && !applyConfigFile(value, out, error)) return false;
    for (const auto& [name, value] : given)
        if (name != "config" && !apply(name, value, out, error)) return false;
    // Checked once everything is applied, because the height and the safe top may come in either
    // order or from different sources. A safe top equal to the height is allowed.
    if (out.run.safeTop > out.run.height) {
        error = "--safe-top: " + std::to_string(out.run.safeTop) + " is above the screen height " +
                std::to_string(out.run.height);
        return false;
    }
    return true;
}

std::string launchHelp() {
    // As GNU tools lay it out: "--name=VALUE" on the left, the descriptions in one column after the
    // longest of them.
    auto left = [](const OptionSpec& o) {
        return std::string("  --") + o.name + (o.takesValue ? std::string("=") + o.value : std::string());
    };
    // A first pass finds the widest left part, here 23 characters, and two spaces of gap put the
    // descriptions at column 25.
    size_t column = 0;
    for (const auto& o : kOptions) column = std::max(column, left(o).size());
    column += 2;
    std::string h =
        "usage: vomble [OPTION]...\n\nVomble: nine short arcade and reflex games.\n\n"
        "Every option can also be a line 'name = value' of the --config file.\n\n";
    for (const auto& o : kOptions) {
        std::string l = left(o);
        // Pads with spaces and cannot cut anything off, since `column` is larger than the longest
        // left part.
        l.resize(column, ' ');
        h += l + o.help + "\n";
    }
    return h;
}
