// The vomble executable: options, then the engine runs the one scene behaviour.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ads.h"
#include "engine/http.h"
#include "engine/runtime.h"
#include "main/CommandLine.h"
#include "main/mainScript.h"
#include "replay/round_replay.h"

// Turns the arguments into options and then takes one of several ways out: an error message, help,
// version, a replay without a window, or the engine running mainScript. The exit code is 2 for bad
// options and 1 when the runtime cannot start; otherwise it is 0 or what the run returns.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    LaunchOptions options;
    // Set before parsing, so it stands unless the options change it.
    options.run.assetRoot = VOMBLE_DEFAULT_ASSETS;
    std::string error;
    if (!parseLaunchOptions(args, options, error)) {
        std::fprintf(stderr, "vomble: %s\n", error.c_str());
        return 2;
    }
    if (options.showHelp) {
        std::fputs(launchHelp().c_str(), stdout);
        return 0;
    }
    if (options.showVersion) {
        std::printf("vomble %s\n", VOMBLE_VERSION);
        return 0;
    }
    // Must come before the app starts, because GlobalVar::init copies the access codes out of
    // these settings.
    AppSettings::get() = options.settings;
    if (options.replay) {
        // As the record server's worker does, without a window or the app's own start.
        round_replay::prepare(options.run.assetRoot, std::filesystem::temp_directory_path().string());
        for (const std::string& line : round_replay::replay_rounds(options.replayRounds))
            std::printf("replay %s\n", line.c_str());
        std::puts("replay done");
        std::fflush(stdout);
        return 0;
    }

    engine::AdsOptions ads;
    // Any value other than "none" or "fail" selects the house ads.
    ads.kind = options.settings.ads == "none"   ? engine::AdsKind::None
               : options.settings.ads == "fail" ? engine::AdsKind::Fail
                                                : engine::AdsKind::House;
    ads.promotedTitle = "Zephorbit";
    engine::setAdsOptions(ads);
    engine::HttpSettings http;
    http.extraCaFile = options.settings.recordsCaFile;
    engine::setHttpSettings(http);

    engine::Runtime runtime(options.run);
    // Asked before ok(), so that a missing display gets its own message.
    if (runtime.noDisplay()) {
        std::fputs(
            "vomble: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "use --headless to run without a window\n",
            stderr);
        return 1;
    }
    if (!runtime.ok()) return 1;
    mainScript app;
    const int code = runtime.run(app);
    engine::exitProcess(code);  // returns only in builds whose teardown below must run
    return code;
}
