// A second run of the app in the same process starts where the first one started: the static
// initialisation gives every class its first values again, so a game entered in the second run draws and
// plays exactly as in the first.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "games/GameTable.h"
#include "support/AppRun.h"

namespace {

namespace fs = std::filesystem;

struct Capture {
    std::string menuState, playState;
    std::string menuPng, playPng;  // file bytes
};

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Game n's menu, then a round with a tap every ten frames; each run gets a data directory of its own so
// that no save file of the other run is read.
Capture playOnce(int32_t n, const std::string& run) {
    // Named by process too: the same test may be running in another build on this machine.
    const fs::path dir = fs::temp_directory_path() / ("vomble-restart-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(n) + "-" + run);
    fs::remove_all(dir);
    Capture c;
    {
        AppRun app(dir.string());
        app.frames(3);
        app.enterGameMenu(n);
        app.frames(2);
        c.menuState = app.state();
        EXPECT_TRUE(app.shot((dir / "menu.png").string()));
        app.play();
        for (int i = 0; i < 6; ++i) {
            app.tap(GlobalVar::GameWidth / 2, GlobalVar::GameHeight / 2);
            app.frames(8);
        }
        c.playState = app.state();
        EXPECT_TRUE(app.shot((dir / "play.png").string()));
    }
    c.menuPng = bytesOf(dir / "menu.png");
    c.playPng = bytesOf(dir / "play.png");
    fs::remove_all(dir);
    return c;
}

}  // namespace

TEST(Restart, EveryGamePlaysTheSameInASecondRunOfTheProcess) {
    for (const int32_t n : GameTable::numbersWithCode()) {
        const Capture first = playOnce(n, "a");
        const Capture second = playOnce(n, "b");
        ASSERT_FALSE(first.menuPng.empty()) << n;
        EXPECT_EQ(first.menuState, second.menuState) << "game " << n;
        EXPECT_EQ(first.playState, second.playState) << "game " << n;
        EXPECT_TRUE(first.menuPng == second.menuPng) << "game " << n << ": the game menu differs";
        EXPECT_TRUE(first.playPng == second.playPng) << "game " << n << ": the round differs";
    }
}
