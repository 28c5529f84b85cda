// "Raro Diz": five shots per game; a shot scores its flight time times its wall bounces when it ends on an
// obstacle, and every layout is searched until some shot in it is worth more than 700.
#include "games/bestway/BestWay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/bestway/BestWayState.h"
#include "paths/AssetPaths.h"
#include "screens/GameContext.h"

// Plays the game as states held in gamePaused, gameOver and bwFinOppo. initBestWay has to run
// first, because it works out the field and fills the object pointers that the other hooks use.
// startBestWay then hands out the balls and bwInitOppos sets up a layout, waiting with gamePaused
// at 1. touchBestWay aims and, on release, clears gamePaused. From there timerBestWay moves the
// ball, counts steps and bounces, and pauses again when the shot ends. With balls left, bwFinOppo
// makes the timer fade the obstacles and call bwInitOppos again; otherwise bwGameOver closes the
// game.
std::vector<uint32_t> BestWay::diamond = [] {
    std::vector<uint32_t> d(121);
    // A cell is opaque black when its row and column distances from the centre (5, 5) add up to at
    // most 5, so row 0 has one black cell and row 5 has eleven. The low byte is the alpha, so 0 is
    // fully transparent.
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 11; ++c)
            d[r * 11 + c] = std::abs(r - 5) + std::abs(c - 5) <= 5 ? 0x000000FFu : 0u;
    return d;
}();

// ---- state ----

BestWayState BestWay::state;

// This also sets the object pointers back to null, so initBestWay must run again before the timer
// or a touch uses them.
void BestWay::reset() {
    state = BestWayState{};
}

namespace {

using C = GameContext;

// The bands beside the field: the score at H / 8, the label below it (balls left, then the shot's points)
// at half the height of its size-30 text (stretched by 1 / 0.9), and the band under the field for Play.
constexpr float kScoreY = 0.125f;
constexpr float kLabelBelowScore = 56;
constexpr float kLabelHalfHeight = 18;
constexpr float kGap = 4;
constexpr float kBottomBand = 56;

// The field follows the screen, which is only known after start-up; it never changes during a run, so
// working it out on every entry equals doing it once.
void classInit() {
    const float W = C::GameWidth, H = C::GameHeight;
    BestWay::state.FIELDX2 = static_cast<int32_t>(W);
    BestWay::state.FIELDY1 = static_cast<int32_t>((H - BestWay::FIELDH) * 0.5f);
    BestWay::state.FIELDY2 = static_cast<int32_t>(H - static_cast<float>(BestWay::state.FIELDY1));
    // The centred field leaves the bands its labels need on tall screens only: below a logical height of
    // about 900 (16:9 phones) the score and the label under it would lie on the field. There the field
    // starts below that label and, where the screen is shorter still, ends above the band Play needs.
    const int32_t top =
        static_cast<int32_t>(std::ceil(H * kScoreY + kLabelBelowScore + kLabelHalfHeight + kGap));
    // With H = 800 the centred field would start at 120, but top is 100 + 56 + 18 + 4 = 178, so
    // the field runs from 178 to min(738, 744) = 738. With H = 720 it runs from 168 to 664 and is
    // shorter than FIELDH. With H = 960 the centred 200 to 760 stays, as top is 198.
    if (BestWay::state.FIELDY1 < top) {
        BestWay::state.FIELDY1 = top;
        BestWay::state.FIELDY2 =
            std::min(top + BestWay::FIELDH, static_cast<int32_t>(H) - static_cast<int32_t>(kBottomBand));
    }
    // These limits are for the ball's centre, one radius inside the field's edges, so the timer
    // can compare positions with them directly.
    BestWay::state.MINX = BestWay::MYBALLR;
    BestWay::state.MAXX = BestWay::state.FIELDX2 - BestWay::MYBALLR;
    BestWay::state.MINY = BestWay::state.FIELDY1 + BestWay::MYBALLR;
    BestWay::state.MAXY = BestWay::state.FIELDY2 - BestWay::MYBALLR;
    BestWay::state.BASEX = static_cast<int32_t>(W * 0.5f);
    // The launcher's centre lies on the field's bottom edge, so every upward aim has a negative
    // angle.
    BestWay::state.BASEY = BestWay::state.FIELDY2;
    BestWay::state.bwField = C::GOgame[BestWay::N_FIELD];
    BestWay::state.bwBase = C::GOgame[BestWay::N_BASE];
    BestWay::state.bwMyBall = C::GOgame[BestWay::N_MYBALL];
    BestWay::state.bwWay = C::GOgame[BestWay::N_WAY];
    BestWay::state.bwTxtSco = C::GOgame[BestWay::N_TXTSCO];
    for (int i = 0; i < BestWay::NOPPOS; ++i) BestWay::state.bwOppos[i] = C::GOgame[BestWay::N_OPPOS + i];
}

void play(const Clip& c) {
    Basic::soundPlay(c, 1.0, false, 0);
}

}  // namespace

// ---- hooks ----

void BestWay::initBestWay() {
    classInit();
    bwLoadSounds();
    bwLoadViewers();
}

void BestWay::bwLoadSounds() {
    state.BWThrowSnd = Basic::loadSound(kSndThrow);
    for (int i = 0; i < 3; ++i) state.BWWallSnd[i] = Basic::loadSound(kSndSpeed[i]);
    state.BWCollidSnd = Basic::loadSound(kSndBump2);
    state.BWLastSnd = Basic::loadSound(kSndFlanSit);
    state.BWLostSnd = Basic::loadSound(kSndDowner);
}

void BestWay::bwLoadViewers() {
    const float W = C::GameWidth;
    // The launcher, the ball and the obstacles share this one image. bwInitOppos gives them their
    // colours and replaces the obstacles' 128 with their real sizes.
    const int32_t img = GO::loadImages(kImgBallWhite, 1, 1);
    GO::setGroup(Basic::GROUP_GAME);
    state.bwWay->createDraw2(GO::kAutoDepth);
    state.bwBase->setImageR(img, 80.f, 80.f, static_cast<float>(state.BASEX), static_cast<float>(state.BASEY),
                            1.f);
    state.bwMyBall->setImageR(img, 32.f, 32.f, 0.f, 0.f, 1.f);
    for (GO* o : state.bwOppos) o->setImageR(img, 128.f, 128.f, 0.f, 0.f, 1.f);
    // In front of the launcher: the bottom strip hides its lower half.
    state.bwField->createDraw2(GO::kAutoDepth);
    state.bwTxtSco->createLabel(C::gameFont, W / 2, 0, "", 30, Basic::C_DGRAY, GO::kAutoDepth);
}

void BestWay::startBestWay() {
    const float W = C::GameWidth, H = C::GameHeight;
    C::txtScore->setAll(W / 2, H * kScoreY, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    C::txtScore->setZOrder(1);
    C::txtBest->setColor(Basic::C_BLACK);
    C::txtBest->setZOrder(1);

    const uint32_t strip = MathUtil::Color4F(0.9f, 0.9f, 0.9f, 1);
    state.bwField->drawSolidRect2(-1, -1, W + 1, static_cast<float>(state.FIELDY1), strip);
    state.bwField->drawSolidRect2(-1, static_cast<float>(state.FIELDY2), W + 1, H + 1, strip);
    state.bwField->updateDraw2();
    state.bwField->setVisible(true);

    C::gamePaused = 1;
    state.bwNBalls = NBALLS;
    bwInitOppos();
}

// Movement and score are scaled by FPS / fps, so a shot covers the same distance and earns the
// same at another frame rate. The fade takes 0.5 / fps from alpha per call, which is 120 calls at
// 60 fps.
void BestWay::timerBestWay() {
    if (C::gamePaused != 0 && state.bwFinOppo != 0) {
        for (GO* o : state.bwOppos) o->movA(-0.5f / C::fps);
        if (state.bwOppos[0]->alpha <= 0.0001f) bwInitOppos();
    } else if (C::gameOver == 0 && C::gamePaused == 0) {
        const float a = static_cast<float>(Basic::FPS) / C::fps;
        GO& ball = *state.bwMyBall;

        // bwInitOppos leaves this at 0, so the first tick of a flight draws a dot, and then one
        // follows about every three base steps.
        state.bwDrawWay -= a;
        if (state.bwDrawWay <= 0) {
            state.bwWay->drawSolidRect2(ball.x - 3, ball.y - 3, ball.x + 4, ball.y + 4, Basic::C_BLACK);
            state.bwDrawWay = 3;
        }
        ball.movf(a);
        state.bwScore += a;
        const int32_t shown = MathUtil::round(state.bwScore);
        state.bwTxtSco->setText(state.bwMult > 1
                                    ? std::to_string(state.bwMult) + " x " + std::to_string(shown)
                                    : std::to_string(shown));
        state.bwTxtSco->movY(a);
        // It drifts down during the flight, but never onto the field.
        const float lowest = static_cast<float>(state.FIELDY1) - kLabelHalfHeight - kGap;
        if (state.bwTxtSco->y > lowest)
            state.bwTxtSco->setY(std::max(lowest, C::txtScore->y + kLabelBelowScore));

        // It must be called before bwMult goes up: the first bounce plays sound 0, the second 1,
        // and the third and later ones 2.
        auto wallSound = [] { play(state.BWWallSnd[std::min(state.bwMult, 3) - 1]); };
        // The speed's sign is tested as well as the place, so a ball still beyond the wall on the
        // tick after a bounce isn't turned back again and counted twice.
        if ((ball.spx < 0 && ball.x <= static_cast<float>(state.MINX)) ||
            (ball.spx > 0 && ball.x >= static_cast<float>(state.MAXX))) {
            const float fx = ball.spx < 0 ? -5.f : static_cast<float>(state.FIELDX2) - 6;
            // The rectangle is 11 x 11 to match the stamp and is centred on the wall itself, not
            // on the ball.
            state.bwWay->TextureFill(diamond, fx, ball.y - 5, fx + 11, ball.y + 6);
            ball.spx = -ball.spx;
            wallSound();
            ++state.bwMult;
        }
        if (ball.spy < 0 && ball.y <= static_cast<float>(state.MINY)) {
            const float fy = static_cast<float>(state.FIELDY1);
            state.bwWay->TextureFill(diamond, ball.x - 5, fy - 5, ball.x + 6, fy + 6);
            ball.spy = -ball.spy;
            wallSound();
            ++state.bwMult;
        }
        // The downward test matters at launch: at -20 degrees the ball starts only about 13.7
        // above FIELDY2, already past MAXY, which is 16 above it. Moving up, it isn't lost.
        if (ball.spy > 0 && ball.y >= static_cast<float>(state.MAXY)) {
            state.bwTxtSco->setText(0);
            if (state.bwNBalls > 1) play(state.BWLostSnd);
            C::gamePaused = 1;
        }
        for (GO* o : state.bwOppos) {
            if (!(ball.dist(*o) < (ball.width + o->width) * 0.5f)) continue;
            // Rounding comes after the multiplication, so 120.4 steps with a multiplier of 3 add
            // 361, although the label reads 3 x 120.
            C::score += MathUtil::round(state.bwScore * static_cast<float>(state.bwMult));
            C::txtScore->setText(C::score);
            auto& best = C::pbest[static_cast<size_t>(C::gameN)];
            if (best < C::score) {
                best = C::score;
                C::txtBest->setText(best);
            }
            // bwNBalls hasn't been lowered yet, so above 1 means another ball follows. The last
            // ball gets BWLastSnd below instead.
            if (state.bwNBalls > 1) play(state.BWCollidSnd);
            C::gamePaused = 1;
            break;
        }
        // The flight branch is entered only with gamePaused at 0, so a 1 here means that this very
        // tick ended the shot, and one ball is taken off once.
        if (C::gamePaused == 1) {
            --state.bwNBalls;
            if (state.bwNBalls > 0) {
                state.bwFinOppo = 1;
            } else {
                play(state.BWLastSnd);
                bwGameOver();
            }
        }
    }
    state.bwWay->updateDraw2();
}

void BestWay::touchBestWay(int32_t tx, int32_t ty, int32_t ttype) {
    if (C::gameOver != 0 || C::gamePaused == 0 || state.bwFinOppo != 0) return;
    // The old aim is cleared before the field test, so dragging out of the field wipes the dots,
    // and a release there fires nothing.
    state.bwWay->clearDraw2();
    if (ty < state.FIELDY1 - 2 || ty > state.FIELDY2 + 2) return;
    const float th = bwAimAngle(tx, ty);
    const float c = MathUtil::cos(th), s = MathUtil::sin(th);
    if (ttype == Basic::TAP_ENDED) {
        // Only the speed is set here. The ball starts from where the last aiming touch put it, or
        // from straight above the launcher if there was none.
        state.bwMyBall->spx = BALLSPD * c;
        state.bwMyBall->spy = BALLSPD * s;
        play(state.BWThrowSnd);
        C::gamePaused = 0;
        return;
    }
    const float x = static_cast<float>(state.BASEX) + BASER * c,
                y = static_cast<float>(state.BASEY) + BASER * s;
    state.bwMyBall->setPosition(x, y);
    for (int d = 16; d <= 64; d += 16) {
        const float px = x + static_cast<float>(d) * c, py = y + static_cast<float>(d) * s;
        state.bwWay->drawSolidRect2(px - 3, py - 3, px + 4, py + 4, Basic::C_BLACK);
    }
}

// ---- helpers ----

float BestWay::bwAimAngle(int32_t tx, int32_t ty) {
    // y grows downwards, so aiming straight up is -90 degrees. A touch level with the launcher
    // gives 180 on its left, which becomes -160, and 0 on its right, which becomes -20.
    const float th =
        MathUtil::atan2(static_cast<float>(ty - state.BASEY), static_cast<float>(tx - state.BASEX));
    const float lo = MathUtil::TORAD(static_cast<float>(BW_ANGLE_MIN));
    const float hi = MathUtil::TORAD(static_cast<float>(BW_ANGLE_MAX));
    // A touch level with or just below the launcher on its left would otherwise aim to the far right.
    if (th > MathUtil::TORAD(90)) return lo;
    if (th > hi) return hi;
    if (th < lo) return lo;
    return th;
}

void BestWay::bwInitOppos() {
    state.bwWay->clearDraw2();
    state.bwWay->setVisible(true);
    state.bwBase->setColor(Basic::C_BLACK, true);
    state.bwMyBall->setColor(Basic::C_BLACK, true);
    state.bwMyBall->setPosition(state.bwBase->x, state.bwBase->y - BASER);

    const uint32_t color = bwGetRandomColor();
    for (int i = 0; i < NOPPOS; ++i) {
        GO* o = state.bwOppos[i];
        // Widths run from 32 to 77. They must be set before bwPlaceOppos, since the layout check
        // works with each obstacle's width.
        o->setSize(static_cast<float>(32 + 5 * i), static_cast<float>(32 + 5 * i));
        o->setColor(color, true);
        o->setAlpha(1);
    }
    bwPlaceOppos();

    state.bwDrawWay = 0;
    state.bwScore = 0;
    state.bwMult = 1;
    state.bwTxtSco->setY(C::txtScore->y + kLabelBelowScore);
    state.bwTxtSco->setText(
        state.bwNBalls > 1 ? std::to_string(state.bwNBalls) + " " + C::text(BALLS) : C::text(LASTBALL), true);
    // With the fade flag down and the game paused, touchBestWay accepts aiming again.
    state.bwFinOppo = 0;
    C::gamePaused = 1;
}

void BestWay::bwPlaceOppos() {
    state.bwLayoutTries = 0;
    do {
        ++state.bwLayoutTries;
        // Each obstacle is drawn again until it is clear of those placed before it; later ones are
        // not looked at yet.
        for (int i = 0; i < NOPPOS; ++i) {
            GO* o = state.bwOppos[i];
            for (bool apart = false; !apart;) {
                // y before x, in statements of their own: a call's arguments go in the compiler's order.
                const auto y = static_cast<float>(Basic::RandI(state.FIELDY1, state.FIELDY2 - 120));
                o->setPosition(static_cast<float>(Basic::RandI(0, state.FIELDX2)), y);
                apart = true;
                for (int j = 0; j < i && apart; ++j) apart = !o->colidCircle(*state.bwOppos[j], 3.9f);
            }
        }
    } while (bwCheckOppos() != 0);
}

// Draws until a colour passes all three tests. (200, 180, 150) is greyish, (100, 20, 30) is dark
// and (255, 255, 0) is bright at about 226, while (200, 60, 40) passes and is packed as
// 0xC83C28FF.
uint32_t BestWay::bwGetRandomColor() {
    int32_t r, g, b;
    for (;;) {
        r = Basic::RandI(0, 255);
        g = Basic::RandI(0, 255);
        b = Basic::RandI(0, 255);
        const bool greyish = std::abs(r - g) < 64 && std::abs(r - b) < 64 && std::abs(g - b) < 64;
        const bool dark = r < 128 && g < 128 && b < 128;
        const bool bright = 0.299 * r + 0.587 * g + 0.114 * b >= 216.75;
        if (!greyish && !dark && !bright) break;
    }
    return static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(b) << 8 |
           0xFFu;
}

void BestWay::bwGameOver() {
    const float W = C::GameWidth, H = C::GameHeight;
    C::txtMsg->setAll(W / 2, H / 2 - 8, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    C::txtMsg->setText("Game Over", true);
    C::txtMsg->setAlpha(0.9f);
    C::txtMsg->setZOrder(1);
    // Play sits in the middle of the band under the field: with H = 800 and FIELDY2 = 738, at 769.
    C::btPlay->setPosition(W / 2, (H + static_cast<float>(state.FIELDY2)) / 2, true);
    C::gameOver = 1;
    // The timer has already raised pbest if this score beat it, so the new best is in place before
    // the save.
    Basic::saveData();
    Basic::sendRecord(C::gameN, C::score);
}
