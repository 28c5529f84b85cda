// Watch: plays a recorded round on screen exactly as it was played, at its own pace, under a banner that
// says whose replay it is; Back (or Escape) returns to the main menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Watch {
    // The text a ranking serves for a round: the player's shown name, the game number and the record in
    // base64url, one per line; or a record's raw bytes. False with a reason when it is neither.
    static bool load(const std::string& text, std::string& error);
    // Whether a loaded round is being shown (the frame loop then plays it instead of the live input).
    static bool active();
    static bool ended();  // shown to its last frame
    static void frame();  // one display frame: the record's frames it covers, then Back
    // "Replay of NAME" in the language of the texts (0 to 6).
    static std::string bannerText(int32_t lang, const std::string& name);
    // Where the last finished round of each game is written as that text (--round-out); empty: nowhere.
    static std::string roundOutFile;
    // > 0: this many recorded frames each display frame instead of the record's own pace (a fixed frame
    // clock: tests, and checking a round quickly).
    static int32_t framesPerDisplayFrame;
    static void writeFinishedRound(int32_t game);
};
