// Lines that would outgrow the screen shrink to fit inside an 8-unit margin: the main menu's idea lines
// with a longer contact address and every game menu's title and help lines, in all seven languages.
#include <cstdlib>
#include <string>

#include "games/GameTable.h"
#include "support/AppRun.h"

namespace {

using G = GlobalVar;

// The leftmost and rightmost pixel columns drawn in the label's colour within its line.
std::pair<int, int> inkOf(AppRun& app, const GO* label) {
    mainScript convert;
    const engine::Vec2 p = convert.logicalToPixel(0, label->y);
    const int y = engine::device().screenHeight - 1 - static_cast<int>(p.y);
    const int r = static_cast<int>(label->color >> 24), g = static_cast<int>((label->color >> 16) & 255),
              b = static_cast<int>((label->color >> 8) & 255);
    int lo = -1, hi = -1;
    for (int x = 0; x < engine::device().screenWidth; ++x)
        for (int dy = -8; dy <= 8; dy += 2) {
            const engine::Pixel q = app.runtime().readPixel(x, y + dy);
            if (std::abs(q.r - r) + std::abs(q.g - g) + std::abs(q.b - b) > 40) continue;
            if (lo < 0) lo = x;
            hi = x;
            break;
        }
    return {lo, hi};
}

void expectInside(AppRun& app, const GO* label, const std::string& what) {
    if (!label->isVisible() || label->label->text().empty()) return;
    const float toPixels = static_cast<float>(engine::device().screenWidth) / G::GameWidth;
    const auto [lo, hi] = inkOf(app, label);
    ASSERT_GE(lo, 0) << what << ": not drawn";
    EXPECT_GE(lo, static_cast<int>(GO::kLabelScreenMargin * toPixels) - 1)
        << what << " " << label->label->text();
    EXPECT_LE(hi, static_cast<int>((G::GameWidth - GO::kLabelScreenMargin) * toPixels) + 1)
        << what << " " << label->label->text();
}

TEST(LabelsFit, EveryLineStaysInsideTheScreenInEveryLanguage) {
    AppRun app;
    app.frames(2);
    // A contact address eight characters longer than the default.
    for (auto* language : G::gLangs) language->table[STR::SENDIDEA1] += ".example";
    for (int32_t lang = 0; lang < 7; ++lang) {
        SCOPED_TRACE("language " + std::to_string(lang));
        G::gameData.LangN = lang;
        Game::setGameSt(Basic::GS_MENU);
        app.frames(1);
        for (int k = 0; k < 3; ++k) expectInside(app, G::txtIdea[k], "idea line " + std::to_string(k));
        expectInside(app, G::txtTitle, "title");
        for (const int32_t n : GameTable::numbersWithCode()) {
            app.enterGameMenu(n);
            app.frames(1);
            expectInside(app, G::txtTitle, "game " + std::to_string(n) + " title");
            for (int k = 0; k < 4; ++k)
                expectInside(app, G::txtHelp[k], "game " + std::to_string(n) + " help " + std::to_string(k));
            Game::gameOff();
            Game::setGameSt(Basic::GS_MENU);
        }
    }
}

}  // namespace
