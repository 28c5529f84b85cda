// Rules of "Vudi Di" through its hooks, on the booted app: tilt to speed, help overlay, drift and wrap,
// sticking, the note scale, the record bell, alarm and blinking, pause, game over and the block table.
#include <cmath>
#include <memory>
#include <string>

#include "catalog/games.h"
#include "engine/audio.h"
#include "games/grabgreen/GrabGreen.h"
#include "games/grabgreen/GrabGreenState.h"
#include "support/AppRun.h"

namespace {

using GG = GrabGreen;

// Puts the game at the start of a round with one block, a flat device and an empty neighbourhood.
// The tests then place single notes or viruses and call the game's timer by hand, so one call is
// one step and nothing else interferes. Game state is static and outlives the fixture, so changed
// sound tables are put back by the tests themselves.
class GrabGreenRules : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
        // Has to come before the round starts: with the device flat the field speed stays 0, and
        // the frames run while entering the game do not move anything.
        app->script("tilt 0 0 -1\n");  // flat, face up
        app->enterGameMenu(1);
        app->play();
        ASSERT_EQ(GlobalVar::gameSt, Basic::GS_GAME);
        ASSERT_EQ(GlobalVar::gameOver, 0);
        ASSERT_EQ(GG::state.blockn, 1);
        clearField();
    }

    // Every note and virus far from the cluster and at rest, so only what a test places takes part.
    static void clearField() {
        for (int i = 0; i < GG::GREENN; ++i) GG::state.green[i]->setPosition(40.f + 12 * i, 60);
        for (int i = 0; i < GG::REDN; ++i) GG::state.red[i]->setPosition(30.f + 26 * i, 960);
        setSpeed(0, 0);
    }
    // The speed of the whole field is stored once, on blocki, and applies to notes and viruses
    // alike. A later tilt reading overwrites it.
    static void setSpeed(float spx, float spy) {
        GG::state.blocki->spx = spx;
        GG::state.blocki->spy = spy;
    }
    // Slot 0 holds the block a round starts with. Stuck blocks follow from slot 1 in the order
    // they were caught.
    static GO* centre() { return GG::state.block[0]; }
    static std::string text(const GO* label) { return label->label ? label->label->text() : std::string(); }
    static int shots0() { return GlobalVar::audios[0]->oneShotsStarted(); }

    std::unique_ptr<AppRun> app;
};

// ---- tilt ----

TEST_F(GrabGreenRules, TiltSetsTheFieldSpeedFaceUpAndFaceDown) {
    // Several rows tilt beyond 0.3, which would open the overlay and leave the speed unset for a
    // player with a lower best.
    GlobalVar::gameData.pbest[1] = 10;  // no help overlay
    struct Case {
        engine::Vec3 acc;
        float spx, spy;
    };
    const Case cases[] = {
        {{0.1f, 0.2f, -1}, 0.8f, -1.6f},  // face up: right edge down runs right, top edge down runs up
        {{0.1f, 0.2f, 1}, -0.8f, 1.6f},   // face down mirrors both axes
        {{-0.25f, -0.05f, -0.3f}, -2, 0.4f},
        {{0.9f, -0.7f, -1}, 4, 4},  // clamped to 0.5 g
        {{-3, 2, 1}, 4, 4},
        {{0.25f, 0, 0}, -2, 0},  // z = 0 is not face up
        {{0, 0, -1}, 0, 0},
    };
    for (const Case& c : cases) {
        GG::accelGrabGreen(c.acc);
        EXPECT_NEAR(GG::state.blocki->spx, c.spx, 1e-5) << c.acc.x << " " << c.acc.y << " " << c.acc.z;
        EXPECT_NEAR(GG::state.blocki->spy, c.spy, 1e-5) << c.acc.x << " " << c.acc.y << " " << c.acc.z;
    }
}

TEST_F(GrabGreenRules, TiltIsIgnoredWhilePausedOrOverAndOnTheGameMenu) {
    GlobalVar::gameData.pbest[1] = 10;
    setSpeed(1, 1);
    // Each flag is tested alone, and the other one is cleared first, so neither can hide a missing
    // check of the other.
    GlobalVar::gamePaused = 1;
    // This tilt would give 3.2 and -3.2 if it were used, clearly different from the 1 set above.
    GG::accelGrabGreen({0.4f, 0.4f, -1});
    EXPECT_FLOAT_EQ(GG::state.blocki->spx, 1);
    GlobalVar::gamePaused = 0;
    GlobalVar::gameOver = 1;
    GG::accelGrabGreen({0.4f, 0.4f, -1});
    EXPECT_FLOAT_EQ(GG::state.blocki->spy, 1);
    GlobalVar::gameOver = 0;

    app->tap(GlobalVar::btBack->x, GlobalVar::btBack->y);
    ASSERT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    setSpeed(1, 1);
    // Goes through the scripted sensor and whole frames instead of a direct call, so it covers
    // whether the app passes tilt on to the game while its menu is open.
    app->script("tilt 0.45 -0.45 -1\n");
    app->frames(3);
    EXPECT_FLOAT_EQ(GG::state.blocki->spx, 1);
    EXPECT_FALSE(GG::state.ggHelpBack->isVisible());
}

// ---- help overlay ----

TEST_F(GrabGreenRules, HelpOverlayThresholds) {
    // Opening needs a tilt beyond 0.3 on either axis, closing needs both below 0.2. The gap keeps
    // the overlay from flickering when the device is held close to one limit. Best and block count
    // matter only for opening.
    struct Case {
        int32_t best, blocks;
        bool showingBefore;
        float ax, ay;
        bool showingAfter, speedSet;
    };
    const Case cases[] = {
        {0, 1, false, 0.31f, 0, true, false},  // shown; this frame's speed stays
        {0, 1, false, 0, -0.31f, true, false},
        {0, 1, false, 0.3f, 0.3f, false, true},  // 0.3 itself is not beyond
        {0, 3, false, 0.4f, 0, true, false},
        {0, 4, false, 0.4f, 0, false, true},  // more than three blocks: never again
        {9, 1, false, 0.4f, 0, true, false},
        {10, 1, false, 0.4f, 0, false, true},  // a player with a best of 10 never sees it
        {0, 1, true, 0.25f, 0, true, true},    // stays until both axes are below 0.2
        {0, 1, true, 0.19f, 0.2f, true, true},
        {0, 1, true, 0.19f, -0.19f, false, true},
        {0, 5, true, 0.1f, 0.1f, false, true},  // once showing it is levelled away whatever the count
    };
    for (const Case& c : cases) {
        GlobalVar::gameData.pbest[1] = c.best;
        GG::state.blockn = c.blocks;
        // Hiding first gives each row the same start, since the row before may have left the
        // overlay open.
        GG::ggHideHelp();
        if (c.showingBefore) GG::ggShowHelp();
        // A marker value: tilt cannot produce -7, because speeds are clamped to 4 either way. If
        // it is still there afterwards, the call did not set the speed.
        setSpeed(-7, -7);
        GG::accelGrabGreen({c.ax, c.ay, -1});
        const std::string at = std::to_string(c.best) + "/" + std::to_string(c.blocks) + " " +
                               std::to_string(c.ax) + "," + std::to_string(c.ay);
        EXPECT_EQ(GG::ggHelpShowing(), c.showingAfter) << at;
        EXPECT_EQ(GlobalVar::accelImg->isVisible(), c.showingAfter) << at;
        EXPECT_EQ(GlobalVar::txtHelp[0]->isVisible(), c.showingAfter) << at;
        // The reading that opens the overlay leaves the speed as it was, while readings taken with
        // the overlay already open do set it. The field is held still by the timer instead.
        EXPECT_EQ(GG::state.blocki->spx != -7.f, c.speedSet) << at;
    }
}

TEST_F(GrabGreenRules, HelpOverlayShowsTheTiltTextsOverADarkBackdropAndHoldsTheField) {
    GlobalVar::gameData.pbest[1] = 0;
    // A tilt of 0.5 is past the 0.3 limit, and with one block and a best of 0 the overlay may
    // open.
    GG::accelGrabGreen({0.5f, 0, -1});
    ASSERT_TRUE(GG::ggHelpShowing());
    const catalog::OwnTexts& lines = catalog::game(1).texts[LANG::EN];
    for (int i = 0; i < 4; ++i) {
        // The four lines are consecutive entries of the game's own texts from GAME1HELP4 on, so
        // their order in the catalogue matters.
        EXPECT_EQ(text(GlobalVar::txtHelp[i]), lines[static_cast<size_t>(GG::GAME1HELP4 + i)]);
        EXPECT_EQ(GlobalVar::txtHelp[i]->color, Basic::C_LLYELLOW);
        EXPECT_TRUE(GlobalVar::txtHelp[i]->isVisible());
    }
    EXPECT_EQ(text(GlobalVar::txtHelp[0]), "Play with the device in");
    // The picture is centred in the space between the last help line and the bottom of the screen.
    EXPECT_FLOAT_EQ(GlobalVar::accelImg->y, (GlobalVar::GameHeight + GlobalVar::txtHelp[3]->y) * 0.5f);
    // The backdrop is uploaded: 90 % black over the whole usable area, in front of the blocks.
    const engine::Pixel p = GG::state.ggHelpBack->drawt->at(240, 500);
    // 90 % of 255 is 229.5, which is rounded up to 230.
    EXPECT_EQ(p.a, 230);
    EXPECT_EQ(p.r, 0);
    EXPECT_TRUE(GG::state.ggHelpBack->drawUpdated);
    // A smaller z is nearer to the viewer here, so the backdrop covers the blocks.
    EXPECT_LT(GG::state.ggHelpBack->gameObj->worldPosition().z, centre()->gameObj->worldPosition().z);

    // While it shows the field stands still and taps do not pause.
    setSpeed(3, 3);
    const float x0 = GG::state.green[0]->x;
    GG::timerGrabGreen();
    EXPECT_FLOAT_EQ(GG::state.green[0]->x, x0);
    GG::touchGrabGreen(100, 100, Basic::TAP_ENDED);
    // A tap is swallowed while the overlay is open, so the player does not find the game paused
    // after levelling the device.
    EXPECT_EQ(GlobalVar::gamePaused, 0);
}

// ---- drift and wrap ----

TEST_F(GrabGreenRules, DriftAndWrap) {
    // In one step an object moves by the field speed and then by half that speed along its own
    // heading, in degrees with 90 pointing down. From W + 14 at speed 4 and heading 0 it reaches W
    // + 14 + 4 + 2 = W + 20. That is past the limit of W + 16, so W + 31 is taken off and it
    // returns at -11.
    const float W = GlobalVar::GameWidth, H = GlobalVar::GameHeight;
    struct Case {
        float x, y, heading, spx, spy;
        float ex, ey;
        bool wraps;
    };
    const Case cases[] = {
        {300, 100, 90, 2, 0, 302, 101, false},  // field 2 right, drift 1 down along the heading
        {300, 100, 45, 0, 0, 300, 100, false},  // flat: nothing moves
        {300, 100, 180, 0, -4, 298, 96, false},
        {W + 14, 500, 0, 4, 0, W + 20 - (W + 31), 500, true},  // off the right edge, back at the left
        {-12, 500, 180, -4, 0, -18 + W + 31, 500, true},       // off the left edge, back at the right
        {200, H + 12, 90, 0, 4, 200, H + 18 - (H + 31), true},
        {200, -12, 270, 0, -4, 200, -18 + H + 31, true},
        {W + 16, 500, 90, 0, 0, W + 16, 500, false},  // exactly on the limit stays
    };
    for (const Case& c : cases) {
        // Puts back the note the previous row moved and clears the speed before this row sets its
        // own values.
        clearField();
        GO* g = GG::state.green[0];
        g->setPosition(c.x, c.y);
        g->setRotation(c.heading);
        setSpeed(c.spx, c.spy);
        GG::timerGrabGreen();
        EXPECT_NEAR(g->x, c.ex, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR(g->y, c.ey, 1e-3) << c.x << "," << c.y;
        // An object that wraps gets a new heading, so it does not come back on the same track. One
        // that stays inside keeps the heading it had.
        EXPECT_EQ(g->rotation != c.heading, c.wraps) << c.x << "," << c.y;
        // Guards the table itself: a note that had touched the block would have been placed
        // afresh, and its position would say nothing about drift.
        EXPECT_EQ(GG::state.blockn, 1);
    }
}

// ---- sticking, scale and bell ----

TEST_F(GrabGreenRules, NotesStickToAnyBlock) {
    GO* c = centre();
    GO* n0 = GG::state.green[0];
    n0->setPosition(c->x + 23, c->y);
    // The speed is 0, so this heading causes no drift. It is set to show that the new block takes
    // over the rotation of the note.
    n0->setRotation(30);
    // Read before the step, because the note is used again right after it sticks and may then have
    // another colour.
    const uint32_t colour0 = n0->color;
    GG::timerGrabGreen();
    ASSERT_EQ(GG::state.blockn, 2);
    // The block appears where the note was and does not snap to a grid, so later distances build
    // on the exact place of contact.
    EXPECT_FLOAT_EQ(GG::state.block[1]->x, c->x + 23);
    EXPECT_FLOAT_EQ(GG::state.block[1]->rotation, 30);
    EXPECT_EQ(GG::state.block[1]->color, colour0);
    EXPECT_TRUE(GG::state.block[1]->isVisible());
    EXPECT_FLOAT_EQ(c->alpha, 1);  // the starting block stops blinking
    EXPECT_EQ(text(GlobalVar::txtScore), "2");
    EXPECT_NE(n0->x, c->x + 23);  // placed afresh

    // 23 from the new block, 46 from the centre: it sticks to the new block.
    clearField();
    GO* n1 = GG::state.green[1];
    n1->setPosition(c->x + 46, c->y);
    GG::timerGrabGreen();
    ASSERT_EQ(GG::state.blockn, 3);
    EXPECT_FLOAT_EQ(GG::state.block[2]->x, c->x + 46);

    // 24 is not touching.
    clearField();
    // Placed above the centre so that the blocks at +23 and +46 are farther still: the nearer of
    // them is about 33 away. Touching thus ends between 23 and 24.
    n1->setPosition(c->x, c->y - 24);
    GG::timerGrabGreen();
    EXPECT_EQ(GG::state.blockn, 3);
}

// The notes run up from 1 to 8 and down again with a period of 16 blocks, and the top and bottom
// notes sound twice: 8 and 9 blocks both give note 8, 16 and 17 both give note 1. For 255 blocks,
// 254 modulo 16 is 14, on the way down, which gives 16 - 14 = 2.
TEST_F(GrabGreenRules, NoteScaleFollowsTheBlockCount) {
    const int expected[][2] = {{2, 2},  {3, 3},  {8, 8},  {9, 8},  {10, 7},  {15, 2},
                               {16, 1}, {17, 1}, {18, 2}, {24, 8}, {25, 8},  {26, 7},
                               {31, 2}, {32, 1}, {33, 1}, {34, 2}, {255, 2}, {256, 1}};
    // Kept to restore the table, which is static and would stay changed for the tests that follow.
    const auto notes = GlobalVar::notaSnd;
    for (const auto& e : expected) {
        GG::state.blockn = e[0];
        // Only the expected note has a clip, so exactly one sound starts if and only if it is chosen.
        for (int k = 0; k < 9; ++k) GlobalVar::notaSnd[k] = k == e[1] ? notes[k] : nullptr;
        // Without this check a clip that failed to load would look like a wrong choice of note.
        ASSERT_NE(notes[e[1]], nullptr);
        int before = shots0();
        GG::GGplayScale();
        EXPECT_EQ(shots0() - before, 1) << "blocks " << e[0];
        // The reverse test: now the expected clip is missing and the others are present, so
        // silence shows that no other note was chosen in its place.
        for (int k = 0; k < 9; ++k) GlobalVar::notaSnd[k] = k == e[1] ? nullptr : notes[k];
        before = shots0();
        GG::GGplayScale();
        EXPECT_EQ(shots0() - before, 0) << "blocks " << e[0];
        EXPECT_EQ(GG::GGscaleNote(e[0]), e[1]);
    }
    GlobalVar::notaSnd = notes;
}

// The bell sounds when the new block brings the count to exactly one more than the best, or than 9
// if the best is lower. With a best of 3 that is the tenth block, with a best of 12 the
// thirteenth. The row that goes from 10 to 11 with a best of 0 shows that it does not ring again
// for each further block.
TEST_F(GrabGreenRules, RecordBellInsteadOfTheNote) {
    struct Case {
        int32_t best, blocksBefore;
        bool bell;
    };
    const Case cases[] = {{0, 9, true},    {0, 10, false}, {3, 9, true}, {12, 12, true},
                          {12, 11, false}, {10, 10, true}, {0, 1, false}};
    const auto notes = GlobalVar::notaSnd;
    for (const Case& c : cases) {
        clearField();
        GlobalVar::gameData.pbest[1] = c.best;
        GG::state.blockn = c.blocksBefore;
        // Raising blockn by hand brings slots into play that no note has filled. They are stacked
        // on the centre so that they add no contact anywhere else.
        for (int j = 1; j < c.blocksBefore; ++j) GG::state.block[j]->setPosition(centre()->x, centre()->y);
        for (auto& n : GlobalVar::notaSnd) n = nullptr;  // only the bell can sound
        GG::state.green[0]->setPosition(centre()->x + 10, centre()->y);
        const int before = shots0();
        GG::timerGrabGreen();
        EXPECT_EQ(GG::state.blockn, c.blocksBefore + 1);
        // All notes are silent, so a missing bell shows as 0 sounds even though a note was due.
        EXPECT_EQ(shots0() - before, c.bell ? 1 : 0) << c.best << " " << c.blocksBefore;
        GlobalVar::notaSnd = notes;
    }
}

TEST_F(GrabGreenRules, AFullBlockTableTakesNoMoreBlocks) {
    // Sets the count directly instead of catching notes until the table is full. Valid slots end
    // at BLOCKN - 1, so one more block would be written past the last of them.
    GG::state.blockn = GG::BLOCKN;
    // Moved far off the field so that the centre is the one block the note can touch.
    for (int j = 1; j < GG::BLOCKN; ++j) GG::state.block[j]->setPosition(-500, -500);
    GO* n0 = GG::state.green[0];
    n0->setPosition(centre()->x + 5, centre()->y);
    const int nobj = GO::nobj;
    GG::timerGrabGreen();
    EXPECT_EQ(GG::state.blockn, GG::BLOCKN);
    // No object may be created for a block that has no slot, or it would belong to nobody.
    EXPECT_EQ(GO::nobj, nobj);
    EXPECT_GE(centre()->dist(*n0), 0.f);
    EXPECT_FALSE(n0->x == centre()->x + 5 && n0->y == centre()->y);  // used up, placed afresh
    EXPECT_EQ(GlobalVar::gameOver, 0);
}

// ---- viruses ----

TEST_F(GrabGreenRules, NearVirusesBlinkAndSoundTheAlarmUntilTheyLeave) {
    GO* c = centre();
    GG::state.green[0]->setPosition(c->x + 23, c->y);
    GG::timerGrabGreen();
    // Two blocks are needed to show that nearness is measured to any block and not just to the
    // centre.
    ASSERT_EQ(GG::state.blockn, 2);
    clearField();

    engine::AudioPlayer* ch1 = GlobalVar::audios[1];
    GO* v = GG::state.red[3];
    struct Step {
        float x, y;  // place of the virus
        bool near;
    };
    // The alarm limit lies between 47 and 48 from the nearest block. Near and far steps alternate,
    // so each step also checks the change from the state before it.
    const Step steps[] = {
        {c->x + 70, c->y, true},  // 47 from block 1 (at +23), 70 from the centre
        {c->x + 80, c->y, false},
        {c->x, c->y - 47, true},
        {c->x, c->y - 48, false},
    };
    for (const Step& s : steps) {
        v->setPosition(s.x, s.y);
        GG::timerGrabGreen();
        // The alarm state is one bit of imgn, so it is masked out instead of comparing the whole
        // value.
        EXPECT_EQ((v->imgn & GG::GG_ALARM) != 0, s.near) << s.x << "," << s.y;
        EXPECT_EQ(GO::blink_n, s.near ? 1 : 0);
        if (s.near) {
            EXPECT_EQ(GO::blink_obj[0], v);
        }
        EXPECT_EQ(GG::state.GGalarm, s.near ? 1u : 0u);
        // The alarm loops on channel 1, apart from the one-shots counted on channel 0, so it has
        // to be stopped explicitly when the last virus leaves.
        EXPECT_EQ(ch1->isPlaying(), s.near);
        if (s.near) {
            EXPECT_EQ(ch1->clip(), GlobalVar::GGalarmSnd);
            EXPECT_TRUE(ch1->loop());
        } else {
            // Blinking changes the colour, and a virus that leaves in the middle of a blink has to
            // get its own colour back.
            EXPECT_EQ(v->color, GG::REDC);
        }
    }

    // More near viruses than blink slots: all are marked, eight blink, and all stop cleanly.
    // A ring 46 from the middle of the two blocks: 34.5 to 46 from the nearer one.
    const float mx = c->x + 11.5f;
    for (int i = 0; i < GG::REDN; ++i)
        GG::state.red[i]->setPosition(mx + 46 * std::cos(i * 0.39f), c->y + 46 * std::sin(i * 0.39f));
    GG::timerGrabGreen();
    // A virus that finds no free slot keeps its mark but does not blink. The table must not grow
    // past BLINK_NMAX.
    EXPECT_EQ(GO::blink_n, GO::BLINK_NMAX);
    clearField();
    GG::timerGrabGreen();
    // Viruses without a slot leave in the same step as those with one, so releasing them must not
    // take a slot away from another or count below zero.
    EXPECT_EQ(GO::blink_n, 0);
    EXPECT_FALSE(ch1->isPlaying());
    EXPECT_EQ(GlobalVar::gameOver, 0);
}

TEST_F(GrabGreenRules, AVirusTouchingABlockEndsTheRound) {
    // Below the 5 blocks reached here, so the end of the round has to store a new best.
    GlobalVar::gameData.pbest[1] = 2;
    GO* c = centre();
    // Builds a chain to the right in steps of 20, each note within reach of the block before it.
    // The last block ends up 80 from the centre.
    for (int i = 0; i < 4; ++i) {
        clearField();
        GG::state.green[0]->setPosition(c->x + 20.f * static_cast<float>(i + 1), c->y);
        GG::timerGrabGreen();
    }
    ASSERT_EQ(GG::state.blockn, 5);
    clearField();
    // 23 from the end of the chain but 103 from the centre, so the round ends only if every block
    // is tested for contact.
    GG::state.red[0]->setPosition(GG::state.block[4]->x + 23, c->y);
    GG::timerGrabGreen();
    EXPECT_EQ(GlobalVar::gameOver, 1);
    // The score is the number of blocks, the starting one included.
    EXPECT_EQ(GlobalVar::score, 5);
    EXPECT_EQ(GlobalVar::gameData.pbest[1], 5);
    EXPECT_EQ(text(GlobalVar::txtMsg), "Game Over");
    EXPECT_EQ(GlobalVar::txtMsg->color, GG::GG_SCORECOLOR);
    EXPECT_TRUE(GlobalVar::btPlay->isVisible());
    EXPECT_TRUE(GlobalVar::btPlay->enabled);
    EXPECT_FALSE(GlobalVar::audios[1]->isPlaying());

    // Nothing moves afterwards.
    setSpeed(3, 0);
    const float x = GG::state.green[1]->x;
    GG::timerGrabGreen();
    EXPECT_FLOAT_EQ(GG::state.green[1]->x, x);
}

// ---- pause, blinking start block, rounds ----

TEST_F(GrabGreenRules, ThePauseHintCanBeSeenOnTheDarkGreen) {
    ASSERT_EQ(text(GlobalVar::txtMsg), "Pause");
    EXPECT_GE(Basic::contrastRatio(GlobalVar::txtMsg->color, catalog::game(1).background), 3.f);
    // As drawn: the brightest pixel of the hint's line stands out 3:1 from the background.
    for (GO* o : GG::state.green) o->setVisible(false);
    for (GO* o : GG::state.red) o->setVisible(false);
    app->frames(1);
    mainScript convert;
    const engine::Vec2 p = convert.logicalToPixel(GlobalVar::txtMsg->x, GlobalVar::txtMsg->y);
    // logicalToPixel and readPixel count rows from opposite ends of the screen, so the row is
    // mirrored. The - 1 keeps row 0 on the last valid row, screenHeight - 1.
    const int cy = engine::device().screenHeight - 1 - static_cast<int>(p.y);
    // 1 is the lowest contrast ratio there is, that of two equal colours.
    float best = 1;
    for (int dy = -20; dy <= 20; dy += 2)
        for (int x = 0; x < engine::device().screenWidth; x += 2) {
            const engine::Pixel q = app->runtime().readPixel(x, cy + dy);
            // The pixel is packed as RGBA with full alpha, since the contrast is meant for the
            // colour as it appears on the screen.
            const uint32_t c = (uint32_t{q.r} << 24) | (uint32_t{q.g} << 16) | (uint32_t{q.b} << 8) | 255u;
            best = std::max(best, Basic::contrastRatio(c, catalog::game(1).background));
        }
    EXPECT_GE(best, 3.f);
}

TEST_F(GrabGreenRules, ATapPausesAndResumes) {
    GG::touchGrabGreen(10, 10, Basic::TAP_BEGAN);
    GG::touchGrabGreen(10, 10, Basic::TAP_MOVED);
    // Only the release acts. If the start of the touch did as well, one tap would pause and resume
    // at once.
    EXPECT_EQ(GlobalVar::gamePaused, 0);
    GG::touchGrabGreen(10, 10, Basic::TAP_ENDED);
    EXPECT_EQ(GlobalVar::gamePaused, 1);
    EXPECT_EQ(text(GlobalVar::txtMsg), "Resume");
    EXPECT_EQ(GlobalVar::txtMsg->color, GG::GG_SCORECOLOR);
    // A speed is needed here: on a flat field the note would stand still without any pause.
    setSpeed(3, 0);
    const float x = GG::state.green[0]->x;
    GG::timerGrabGreen();
    EXPECT_FLOAT_EQ(GG::state.green[0]->x, x);
    GG::touchGrabGreen(10, 10, Basic::TAP_ENDED);
    EXPECT_EQ(GlobalVar::gamePaused, 0);
    EXPECT_EQ(text(GlobalVar::txtMsg), "Pause");
    // The two hints have different colours, so the colour has to be switched back together with
    // the text.
    EXPECT_EQ(GlobalVar::txtMsg->color, GG::GG_HINTCOLOR);
    // Through the real input path: a tap on the field pauses.
    app->tap(100, 700);
    EXPECT_EQ(GlobalVar::gamePaused, 1);
}

TEST_F(GrabGreenRules, TheLoneStartingBlockBlinks) {
    // The block is dim for the first 300 ms of every 600, the end included, and bright for the
    // rest: 900 modulo 600 is 300 and still dim, 901 is bright, and 1200 starts the next period.
    const struct {
        int32_t ms;
        float alpha;
    } steps[] = {{600, 0.3f}, {900, 0.3f}, {901, 1}, {1199, 1}, {1200, 0.3f}, {1500, 0.3f}};
    for (const auto& s : steps) {
        // The clock is set by hand so that the limits can be hit to the millisecond, which whole
        // frames would step over.
        GlobalVar::_timeMs = s.ms;
        GG::timerGrabGreen();
        EXPECT_FLOAT_EQ(centre()->alpha, s.alpha) << s.ms;
    }
}

TEST_F(GrabGreenRules, EveryRoundStartsWithOneBlockAndLeavesNoOrphans) {
    GO* c = centre();
    for (int i = 0; i < 3; ++i) {
        clearField();
        GG::state.green[0]->setPosition(c->x, c->y + 20.f * static_cast<float>(i + 1));
        GG::timerGrabGreen();
    }
    ASSERT_EQ(GG::state.blockn, 4);
    // The three caught blocks are objects of their own. Taking them off gives the count a round
    // with a single block should have, which is compared after the restart.
    const int nobjRound1 = GO::nobj - 3;
    // Counted in the scene as well, because an object could be gone from one list and still be
    // held by the other.
    const size_t sceneRound1 = engine::Scene::get().objectCount() - 3;
    clearField();
    // A virus on the starting block ends the round, so the restart below has three stuck blocks to
    // clear away.
    GG::state.red[0]->setPosition(c->x + 10, c->y);
    GG::timerGrabGreen();
    ASSERT_EQ(GlobalVar::gameOver, 1);
    app->tap(GlobalVar::btPlay->x, GlobalVar::btPlay->y);
    app->frames(1);
    ASSERT_EQ(GlobalVar::gameOver, 0);
    EXPECT_EQ(GG::state.blockn, 1);
    EXPECT_EQ(GO::nobj, nobjRound1);
    EXPECT_EQ(engine::Scene::get().objectCount(), sceneRound1);
    EXPECT_TRUE(centre()->isVisible());
    for (int i = 0; i < GG::REDN; ++i) {
        // The first step of a new round must not end it, so viruses start at a distance from the
        // block.
        EXPECT_GE(GG::state.red[i]->dist(*centre()), GG::GG_REDSPAWN);
        // No alarm mark may survive from the round before, or a virus would count as near from the
        // start.
        EXPECT_EQ(GG::state.red[i]->imgn, 0);
    }
}

TEST_F(GrabGreenRules, GameMenuShowsARowOfNotesAndOfViruses) {
    app->tap(GlobalVar::btBack->x, GlobalVar::btBack->y);
    ASSERT_EQ(GlobalVar::gameSt, Basic::GS_GAMENU);
    const float W = GlobalVar::GameWidth;
    for (int i = 0; i < GG::GREENN; ++i) {
        EXPECT_TRUE(GG::state.green[i]->isVisible());
        EXPECT_EQ(GG::state.green[i]->color, GG::PostItColor[i]);
        // The width is cut into 11 parts and the row starts at the second, so note 0 stands at
        // 2/11 of the width and each further one 1/11 to the right.
        EXPECT_FLOAT_EQ(GG::state.green[i]->x, W / 11 * static_cast<float>(i + 2));
        EXPECT_FLOAT_EQ(GG::state.green[i]->y, GlobalVar::txtHelp[0]->y + 48);
        EXPECT_TRUE(GG::state.red[i]->isVisible());
        EXPECT_FLOAT_EQ(GG::state.red[i]->y, GlobalVar::txtHelp[2]->y + 48);
    }
    // The menu reuses the objects of the game, which has more viruses than the row has places, so
    // the rest are hidden.
    for (int i = 8; i < GG::REDN; ++i) EXPECT_FALSE(GG::state.red[i]->isVisible());
    EXPECT_FALSE(centre()->isVisible());
    EXPECT_TRUE(GlobalVar::btPlay->isVisible());
}

}  // namespace
