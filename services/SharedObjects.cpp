// The display objects shared by all screens, created once at start-up in their groups.
#include "display/GO.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

namespace {

// Creates the display objects of the background, the menus, the ranking and the playing screen,
// and leaves them in GlobalVar for the screens to use. loadViewers selects a group, then makes
// that group's objects through label, image and the GO factories. It reads the logical screen
// size, the fonts and the image indices as plain values, so all of these have to be set before it
// runs. Some objects take their place from ones made earlier, so the order of statements matters
// within a group.
GO* label(int32_t font, float x, float y, const std::string& text, float size, uint32_t color) {
    GO* g = GO::newInstance();
    g->createLabel(font, x, y, text, size, color);
    return g;
}

GO* image(int32_t img, float w, float h, float x, float y) {
    GO* g = GO::newInstance();
    g->setImageR(img, w, h, x, y);
    return g;
}

}  // namespace

// Optional hook, called while the main menu is built. While it is null, gameOrd is used as it
// stands.
void (*Basic::drawGameOrder)() = nullptr;

void Basic::loadViewers() {
    using G = GlobalVar;
    const float W = G::GameWidth, H = G::GameHeight;

    // ---- group 0: the background ----
    G::bgDraw = GO::_create(10);

    // ---- group 2: main menu ----
    GO::setGroup(Basic::GROUP_MENU);
    G::txtTitle = label(G::gameFont, W * 0.5f, 64, "", 40, C_WHITE);
    G::txtNick = label(G::gameFont, W * 0.5f, H - 64, "", 30, C_DBLUE);
    // The label starts with empty text, so its width and height are given by hand.
    G::txtNick->width = W * 0.5f;
    G::txtNick->height = 30;
    G::btSound = GO::_create(GO::kAutoDepth);
    G::btMusic = GO::_create(GO::kAutoDepth);
    // Called ahead of the loop that reads gameOrd, so that an order set by the hook decides which
    // icon each entry gets.
    if (drawGameOrder) drawGameOrder();
    for (int i = 0; i < G::LISTV; ++i) {
        const int g = G::gameOrd[i + 1];
        GO::create(G::LGame[i], GO::kAutoDepth);
        // Game numbers start at 1, and the icon sheet has four cells of 256 by 256 in a row. Game
        // 6 gives column 1 and row 1, so its cell starts at 256, 256.
        G::LGame[i]->setImageR(G::gameIconsImg, ((g - 1) % 4) * 256, ((g - 1) / 4) * 256, 256, 256, 80, 80, 0,
                               0);
    }
    for (int k = 0; k < 3; ++k) {
        G::txtIdea[k] = label(G::gameFont, W * 0.5f, 256, "", 22.5f, C_WHITE);
        // Replaces the y of 256 given above. H is a float, so H / 24 keeps its fraction: with H at
        // 800 the lines fall at 540, about 573.3 and about 606.7.
        G::txtIdea[k]->setY(H * 0.5f + 140 + (H / 24) * static_cast<float>(k));
    }
    G::btLangBox = GO::newInstance();
    G::btLangBox->createDraw(1, GO::kAutoDepth);
    G::btLang = GO::_create(GO::kAutoDepth);
    // Made at 0, 0, as are lblZeph and lblRank: loadViewers gives these labels no place of their
    // own, so a screen that shows them has to position them.
    G::lblLang = label(G::myFont, 0, 0, "", 24, C_LORANGE);
    G::btZeph = GO::_create(GO::kAutoDepth);
    G::btZeph->setImage(G::ZOIconImg);
    G::btZeph->setSize(80, 80);
    G::lblZeph[0] = label(G::myFont, 0, 0, "Download", 24, C_WHITE);
    G::lblZeph[1] = label(G::myFont, 0, 0, "New Game", 24, C_WHITE);

    // ---- group 3: game menu ----
    GO::setGroup(Basic::GROUP_GAMENU);
    for (int k = 0; k < 4; ++k)
        G::txtHelp[k] = label(G::gameFont, W * 0.5f, 256 + 48 * static_cast<float>(k), "", 30, C_WHITE);
    G::btPlay = image(G::btPlayImg, 56, 48, W * 0.5f, H - 72);
    // The best scores and the rank picture are placed from btPlay upwards, each using the y of one
    // made before it. Changing btPlay's y above therefore shifts them all.
    G::lblPBest = label(G::gameFont, W * 0.25f, G::btPlay->y - H / 6, "", 22.5f, C_BLACK);
    G::txtPBest = label(G::gameFont, G::lblPBest->x, G::lblPBest->y + 32, "", 30, C_BLACK);
    G::lblWBest = label(G::gameFont, W * 3 * 0.25f, G::lblPBest->y, "", 22.5f, C_BLACK);
    G::txtWBest = label(G::gameFont, G::lblWBest->x, G::txtPBest->y, "", 30, C_BLACK);
    G::btRank = image(G::btRankImg, 100, 77, W * 0.5f, G::lblPBest->y - 64);
    G::lblRank = label(G::myFont, 0, 0, "Ranking", 24, C_LORANGE);

    // ---- group 6: ranking ----
    GO::setGroup(Basic::GROUP_RANK);
    for (int k = 0; k < 4; ++k) {  // the instances are made alternately, entry by entry
        G::btRankType[k] = GO::newInstance();
        G::txtRankType[k] = GO::newInstance();
    }
    // Left edges of four buttons, each 96 wide. The gaps are 22, 21 and 21, and the last button
    // ends at 464, which leaves 16 at either side of a 480-wide screen.
    const float left[4] = {16, 134, 251, 368};
    for (int k = 0; k < 4; ++k)
        G::btRankType[k]->createSolidRect(left[k], 56, left[k] + 96, 104, BTOFF_COLOR);
    const char* periods[4] = {"Day", "Week", "Mon", "All"};
    // The captions read x from the rectangles, so those must exist first. The y of 80 is midway
    // between their edges at 56 and 104.
    for (int k = 0; k < 4; ++k)
        G::txtRankType[k]->createLabel(G::gameFont, G::btRankType[k]->x, 80, periods[k], 27, C_LLYELLOW);
    for (int k = 0; k < 20; ++k) {
        // Rows are 32 apart, from 128 for the first to 736 for the twentieth, so the own-place
        // line at 776 lies clear below them.
        const float y = 128 + 32 * static_cast<float>(k);
        G::RScore[k] = label(G::gameFont, W * 7 * 0.125f - 20, y, "", 27, C_LORANGE);
        G::RScore[k]->setTextWidth(W * 0.25f);
        G::RScore[k]->setTextAlignmentRight();
        G::RNick[k] = label(G::gameFont, W * 0.5f + 60, y, "", 27, C_LORANGE);
        G::RNick[k]->setTextWidth(W);
        G::RNick[k]->setTextAlignmentLeft();
        GO::create(G::RDevice[k], GO::kAutoDepth);
        G::RDevice[k]->setPosition(32, y);
    }
    // The player's own place: a line below the list, or a band over the own row when it is listed.
    G::txtOwnPlace = label(G::gameFont, W * 0.5f, 128 + 32 * 20 + 8, "", 27, C_LORANGE);
    G::txtOwnPlace->setTextWidth(W - 32);
    G::txtOwnPlace->setText("", GO::HIDE);
    G::ownRow = GO::newInstance();
    // From 112 to 144 is the height of one row about the first row's y of 128. The band stays
    // invisible until a screen has a row to mark.
    G::ownRow->createSolidRect(8, 112, W - 8, 144, 0xFFFFFF38);
    G::ownRow->setVisible(false);

    // ---- group 4: playing screen ----
    GO::setGroup(Basic::GROUP_PLAYING);
    G::btBack = image(G::btBackImg, 32, 32, W - 24, 24);
    G::btPause = image(G::btPauseImg, 64, 64, W * 0.5f, H * 3 * 0.25f);
    G::txtScore = label(G::gameFont, W * 0.5f, 128, "", 60, C_BLACK);
    // Made with the same place, size and colour as txtScore, so the two coincide until a screen
    // changes one of them.
    G::txtScore2 = label(G::gameFont, W * 0.5f, 128, "", 60, C_BLACK);
    G::txtBest = label(G::gameFont, W * 0.125f + 16, 31, "", 30, C_BLACK);
    G::txtBest->setTextWidth(W * 0.25f);
    G::txtBest->setTextAlignmentLeft();
    G::txtMsg = label(G::gameFont, W * 0.5f, 600, "", 60, C_WHITE);
    G::accelImg = image(G::accelerometerImg, 201.6f, 307.2f, W * 0.5f, H * 0.5f);
    G::accelImg->setZOrder(1);
}
