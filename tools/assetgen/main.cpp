// assetgen: fills the build's asset tree from the text sources in assets/ (see
// tools/assetgen/CMakeLists.txt).
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>

#include "paths/AssetPaths.h"
#include "tools/assetgen/assetgen.h"

namespace {

// Reads the options, starts the SDL libraries without a window, has pictures, sounds and fonts
// written into the asset tree and compares the result with the app's path tables. The generators
// return the paths they wrote and throw on failure; checkSet throws on a difference, and one catch
// block turns either into a message and exit code 1. A bad command line ends with code 2. The
// contact sheet comes last because it reads the finished pictures back.
void usage() {
    std::fprintf(stderr,
                 "usage: assetgen [--src DIR] [--out DIR] [--font-bold F] [--font-round F] [--font-emoji F] "
                 "[--fallback-fonts DIR]\n"
                 "                [--web-icons DIR]\n"
                 "                [--contact-sheet FILE]\n"
                 "Generates every picture, sound and font into --out. With --contact-sheet alone, only\n"
                 "draws the sheet of the pictures already in --out.\n");
}

// The generator must write exactly the paths the app loads: a missing or stray asset is a build error.
void checkSet(const char* kind, const std::vector<std::string>& written, const char* const* expected,
              std::size_t n) {
    // Sets make the comparison independent of order, and a path written twice counts once.
    std::set<std::string> want(expected, expected + n);
    std::set<std::string> got(written.begin(), written.end());
    std::string problems;
    for (const auto& p : want)
        if (!got.count(p)) problems += "  missing " + p + "\n";
    for (const auto& p : got)
        if (!want.count(p)) problems += "  not in paths/AssetPaths.h: " + p + "\n";
    // All differences are collected first, so one run names every missing and stray path.
    if (!problems.empty())
        throw std::runtime_error(std::string(kind) + " do not match the app's table:\n" + problems);
}

}  // namespace

int main(int argc, char** argv) {
    assetgen::Options opt;
    opt.src = VOMBLE_SOURCE_DIR "/assets";
    opt.out = VOMBLE_ASSET_DIR;
    opt.fontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    opt.fontRound = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";
    opt.fontEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
    std::string sheet;
    bool generate = false;
    for (int i = 1; i < argc; ++i) {
        // Tests the current argument against name and makes sure a value follows it. On true the
        // caller must take the value with argv[++i], which also steps the loop past it.
        auto arg = [&](const char* name) {
            if (std::strcmp(argv[i], name) != 0) return false;
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return true;
        };
        if (arg("--src")) {
            opt.src = argv[++i];
            // Giving a source asks for generation even beside --contact-sheet. --out does not,
            // since the sheet needs it to find existing pictures.
            generate = true;
        } else if (arg("--out")) {
            opt.out = argv[++i];
        } else if (arg("--font-bold")) {
            opt.fontBold = argv[++i];
        } else if (arg("--font-round")) {
            opt.fontRound = argv[++i];
        } else if (arg("--font-emoji")) {
            opt.fontEmoji = argv[++i];
        } else if (arg("--fallback-fonts")) {
            opt.fallbackFonts = argv[++i];
        } else if (arg("--web-icons")) {
            opt.webIcons = argv[++i];
        } else if (arg("--contact-sheet")) {
            sheet = argv[++i];
        } else {
            usage();
            return 2;
        }
    }
    if (sheet.empty()) generate = true;

    // No window is ever opened; surfaces and fonts need no video device.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    // IMG_Init returns the formats it could load, so the PNG bit is tested instead of comparing
    // with 0.
    if (SDL_Init(0) != 0 || TTF_Init() != 0 || (IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        std::fprintf(stderr, "assetgen: SDL init failed: %s\n", SDL_GetError());
        return 1;
    }
    int rc = 0;
    try {
        if (generate) {
            auto pictures = assetgen::generatePictures(opt);
            auto animals = assetgen::generateAnimalPictures(opt);
            // kAllImagePaths holds the animals too, so both lists are joined before the check.
            pictures.insert(pictures.end(), animals.begin(), animals.end());
            checkSet("pictures", pictures, kAllImagePaths, assetCount(kAllImagePaths));
            checkSet("sounds", assetgen::generateSounds(opt), kAllSoundPaths, assetCount(kAllSoundPaths));
            checkSet("fonts", assetgen::copyFonts(opt), kAllFontPaths, assetCount(kAllFontPaths));
            assetgen::copyFallbackFonts(opt);
            if (!opt.webIcons.empty()) assetgen::writeWebIcons(opt, opt.webIcons);
        }
        if (!sheet.empty()) assetgen::writeContactSheet(opt, sheet);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        rc = 1;
    }
    // The libraries close only after the try block, when the surfaces and fonts held by local
    // objects have been released.
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
    return rc;
}
