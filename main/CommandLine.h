// The command line and the config file of the game: one setting per option.
#pragma once

#include <string>
#include <vector>

#include "engine/runtime.h"
#include "state/Settings.h"

struct LaunchOptions {
    engine::RunConfig run;
    AppSettings settings;
    bool showHelp = false;
    bool showVersion = false;
    // Rounds to replay without drawing (--replay): their outcomes are printed and nothing else runs.
    std::string replayRounds;
    bool replay = false;
};

// Parses config-file lines ("name = value", '#' comments; names are the options without "--") and then
// the arguments, which win. Reads the files that options name (script, codes). On any error returns false
// with a message naming the option, the line or the file; nothing has been started or written then.
bool parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& out, std::string& error);
std::string launchHelp();
