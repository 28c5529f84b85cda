// "Raro Diz": five shots per game; a shot scores its flight time times its wall bounces when it ends on an
// obstacle, and every layout is searched until some shot in it is worth more than 700.
#include "games/bestway/BestWay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "paths/AssetPaths.h"
#include "state/GlobalVar.h"

// ---- state ----

int32_t BestWay::FIELDX2, BestWay::FIELDY1, BestWay::FIELDY2, BestWay::MINX, BestWay::MAXX, BestWay::MINY,
    BestWay::MAXY, BestWay::BASEX, BestWay::BASEY;
int32_t BestWay::bwMult;
int32_t BestWay::bwNBalls;
float BestWay::bwDrawWay;
float BestWay::bwScore;
int32_t BestWay::bwFinOppo;
Clip BestWay::BWThrowSnd, BestWay::BWCollidSnd, BestWay::BWLastSnd, BestWay::BWLostSnd;
std::array<Clip, 3> BestWay::BWWallSnd;
GO *BestWay::bwField, *BestWay::bwBase, *BestWay::bwMyBall, *BestWay::bwWay, *BestWay::bwTxtSco;
std::array<GO*, BestWay::NOPPOS> BestWay::bwOppos;
int32_t BestWay::bwLayoutTries;

void BestWay::reset() {
    FIELDX2 = FIELDY1 = FIELDY2 = MINX = MAXX = MINY = MAXY = BASEX = BASEY = 0;
    bwMult = 1;
    bwNBalls = NBALLS;
    bwDrawWay = 0;
    bwScore = 0;
    bwFinOppo = 0;
    BWThrowSnd = BWCollidSnd = BWLastSnd = BWLostSnd = nullptr;
    BWWallSnd.fill(nullptr);
    bwField = bwBase = bwMyBall = bwWay = bwTxtSco = nullptr;
    bwOppos.fill(nullptr);
    bwLayoutTries = 0;
}

std::vector<uint32_t> BestWay::diamond = [] {
    std::vector<uint32_t> d(121);
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < 11; ++c)
            d[r * 11 + c] = std::abs(r - 5) + std::abs(c - 5) <= 5 ? 0x000000FFu : 0u;
    return d;
}();

namespace {

using G = GlobalVar;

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
    const float W = G::GameWidth, H = G::GameHeight;
    BestWay::FIELDX2 = static_cast<int32_t>(W);
    BestWay::FIELDY1 = static_cast<int32_t>((H - BestWay::FIELDH) * 0.5f);
    BestWay::FIELDY2 = static_cast<int32_t>(H - static_cast<float>(BestWay::FIELDY1));
    // The centred field leaves the bands its labels need on tall screens only: below a logical height of
    // about 900 (16:9 phones) the score and the label under it would lie on the field. There the field
    // starts below that label and, where the screen is shorter still, ends above the band Play needs.
    const int32_t top =
        static_cast<int32_t>(std::ceil(H * kScoreY + kLabelBelowScore + kLabelHalfHeight + kGap));
    if (BestWay::FIELDY1 < top) {
        BestWay::FIELDY1 = top;
        BestWay::FIELDY2 =
            std::min(top + BestWay::FIELDH, static_cast<int32_t>(H) - static_cast<int32_t>(kBottomBand));
    }
    BestWay::MINX = BestWay::MYBALLR;
    BestWay::MAXX = BestWay::FIELDX2 - BestWay::MYBALLR;
    BestWay::MINY = BestWay::FIELDY1 + BestWay::MYBALLR;
    BestWay::MAXY = BestWay::FIELDY2 - BestWay::MYBALLR;
    BestWay::BASEX = static_cast<int32_t>(W * 0.5f);
    BestWay::BASEY = BestWay::FIELDY2;
    BestWay::bwField = G::GOgame[BestWay::N_FIELD];
    BestWay::bwBase = G::GOgame[BestWay::N_BASE];
    BestWay::bwMyBall = G::GOgame[BestWay::N_MYBALL];
    BestWay::bwWay = G::GOgame[BestWay::N_WAY];
    BestWay::bwTxtSco = G::GOgame[BestWay::N_TXTSCO];
    for (int i = 0; i < BestWay::NOPPOS; ++i) BestWay::bwOppos[i] = G::GOgame[BestWay::N_OPPOS + i];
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
    BWThrowSnd = Basic::loadSound(kSndThrow);
    for (int i = 0; i < 3; ++i) BWWallSnd[i] = Basic::loadSound(kSndSpeed[i]);
    BWCollidSnd = Basic::loadSound(kSndBump2);
    BWLastSnd = Basic::loadSound(kSndFlanSit);
    BWLostSnd = Basic::loadSound(kSndDowner);
}

void BestWay::bwLoadViewers() {
    const float W = G::GameWidth;
    const int32_t img = GO::loadImages(kImgBallWhite, 1, 1);
    GO::setGroup(Basic::GROUP_GAME);
    bwWay->createDraw2(GO::kAutoDepth);
    bwBase->setImageR(img, 80.f, 80.f, static_cast<float>(BASEX), static_cast<float>(BASEY), 1.f);
    bwMyBall->setImageR(img, 32.f, 32.f, 0.f, 0.f, 1.f);
    for (GO* o : bwOppos) o->setImageR(img, 128.f, 128.f, 0.f, 0.f, 1.f);
    // In front of the launcher: the bottom strip hides its lower half.
    bwField->createDraw2(GO::kAutoDepth);
    bwTxtSco->createLabel(G::gameFont, W / 2, 0, "", 30, Basic::C_DGRAY, GO::kAutoDepth);
}

void BestWay::startBestWay() {
    const float W = G::GameWidth, H = G::GameHeight;
    G::txtScore->setAll(W / 2, H * kScoreY, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    G::txtScore->setZOrder(1);
    G::txtBest->setColor(Basic::C_BLACK);
    G::txtBest->setZOrder(1);

    const uint32_t strip = MathUtil::Color4F(0.9f, 0.9f, 0.9f, 1);
    bwField->drawSolidRect2(-1, -1, W + 1, static_cast<float>(FIELDY1), strip);
    bwField->drawSolidRect2(-1, static_cast<float>(FIELDY2), W + 1, H + 1, strip);
    bwField->updateDraw2();
    bwField->setVisible(true);

    G::gamePaused = 1;
    bwNBalls = NBALLS;
    bwInitOppos();
}

void BestWay::timerBestWay() {
    if (G::gamePaused != 0 && bwFinOppo != 0) {
        for (GO* o : bwOppos) o->movA(-0.5f / G::fps);
        if (bwOppos[0]->alpha <= 0.0001f) bwInitOppos();
    } else if (G::gameOver == 0 && G::gamePaused == 0) {
        const float a = static_cast<float>(Basic::FPS) / G::fps;
        GO& ball = *bwMyBall;

        bwDrawWay -= a;
        if (bwDrawWay <= 0) {
            bwWay->drawSolidRect2(ball.x - 3, ball.y - 3, ball.x + 4, ball.y + 4, Basic::C_BLACK);
            bwDrawWay = 3;
        }
        ball.movf(a);
        bwScore += a;
        const int32_t shown = MathUtil::round(bwScore);
        bwTxtSco->setText(bwMult > 1 ? std::to_string(bwMult) + " x " + std::to_string(shown)
                                     : std::to_string(shown));
        bwTxtSco->movY(a);
        // It drifts down during the flight, but never onto the field.
        const float lowest = static_cast<float>(FIELDY1) - kLabelHalfHeight - kGap;
        if (bwTxtSco->y > lowest) bwTxtSco->setY(std::max(lowest, G::txtScore->y + kLabelBelowScore));

        auto wallSound = [] { play(BWWallSnd[std::min(bwMult, 3) - 1]); };
        if ((ball.spx < 0 && ball.x <= static_cast<float>(MINX)) ||
            (ball.spx > 0 && ball.x >= static_cast<float>(MAXX))) {
            const float fx = ball.spx < 0 ? -5.f : static_cast<float>(FIELDX2) - 6;
            bwWay->TextureFill(diamond, fx, ball.y - 5, fx + 11, ball.y + 6);
            ball.spx = -ball.spx;
            wallSound();
            ++bwMult;
        }
        if (ball.spy < 0 && ball.y <= static_cast<float>(MINY)) {
            const float fy = static_cast<float>(FIELDY1);
            bwWay->TextureFill(diamond, ball.x - 5, fy - 5, ball.x + 6, fy + 6);
            ball.spy = -ball.spy;
            wallSound();
            ++bwMult;
        }
        if (ball.spy > 0 && ball.y >= static_cast<float>(MAXY)) {
            bwTxtSco->setText(0);
            if (bwNBalls > 1) play(BWLostSnd);
            G::gamePaused = 1;
        }
        for (GO* o : bwOppos) {
            if (!(ball.dist(*o) < (ball.width + o->width) * 0.5f)) continue;
            G::score += MathUtil::round(bwScore * static_cast<float>(bwMult));
            G::txtScore->setText(G::score);
            auto& best = G::gameData.pbest[static_cast<size_t>(G::gameN)];
            if (best < G::score) {
                best = G::score;
                G::txtBest->setText(best);
            }
            if (bwNBalls > 1) play(BWCollidSnd);
            G::gamePaused = 1;
            break;
        }
        if (G::gamePaused == 1) {
            --bwNBalls;
            if (bwNBalls > 0) {
                bwFinOppo = 1;
            } else {
                play(BWLastSnd);
                bwGameOver();
            }
        }
    }
    bwWay->updateDraw2();
}

void BestWay::touchBestWay(int32_t tx, int32_t ty, int32_t ttype) {
    if (G::gameOver != 0 || G::gamePaused == 0 || bwFinOppo != 0) return;
    bwWay->clearDraw2();
    if (ty < FIELDY1 - 2 || ty > FIELDY2 + 2) return;
    const float th = bwAimAngle(tx, ty);
    const float c = MathUtil::cos(th), s = MathUtil::sin(th);
    if (ttype == Basic::TAP_ENDED) {
        bwMyBall->spx = BALLSPD * c;
        bwMyBall->spy = BALLSPD * s;
        play(BWThrowSnd);
        G::gamePaused = 0;
        return;
    }
    const float x = static_cast<float>(BASEX) + BASER * c, y = static_cast<float>(BASEY) + BASER * s;
    bwMyBall->setPosition(x, y);
    for (int d = 16; d <= 64; d += 16) {
        const float px = x + static_cast<float>(d) * c, py = y + static_cast<float>(d) * s;
        bwWay->drawSolidRect2(px - 3, py - 3, px + 4, py + 4, Basic::C_BLACK);
    }
}

// ---- helpers ----

float BestWay::bwAimAngle(int32_t tx, int32_t ty) {
    const float th = MathUtil::atan2(static_cast<float>(ty - BASEY), static_cast<float>(tx - BASEX));
    const float lo = MathUtil::TORAD(static_cast<float>(BW_ANGLE_MIN));
    const float hi = MathUtil::TORAD(static_cast<float>(BW_ANGLE_MAX));
    // A touch level with or just below the launcher on its left would otherwise aim to the far right.
    if (th > MathUtil::TORAD(90)) return lo;
    if (th > hi) return hi;
    if (th < lo) return lo;
    return th;
}

void BestWay::bwInitOppos() {
    bwWay->clearDraw2();
    bwWay->setVisible(true);
    bwBase->setColor(Basic::C_BLACK, true);
    bwMyBall->setColor(Basic::C_BLACK, true);
    bwMyBall->setPosition(bwBase->x, bwBase->y - BASER);

    const uint32_t color = bwGetRandomColor();
    for (int i = 0; i < NOPPOS; ++i) {
        GO* o = bwOppos[i];
        o->setSize(static_cast<float>(32 + 5 * i), static_cast<float>(32 + 5 * i));
        o->setColor(color, true);
        o->setAlpha(1);
    }
    bwPlaceOppos();

    bwDrawWay = 0;
    bwScore = 0;
    bwMult = 1;
    bwTxtSco->setY(G::txtScore->y + kLabelBelowScore);
    bwTxtSco->setText(
        bwNBalls > 1 ? std::to_string(bwNBalls) + " " + G::gStr[STR::BALLS] : G::gStr[STR::LASTBALL], true);
    bwFinOppo = 0;
    G::gamePaused = 1;
}

void BestWay::bwPlaceOppos() {
    bwLayoutTries = 0;
    do {
        ++bwLayoutTries;
        for (int i = 0; i < NOPPOS; ++i) {
            GO* o = bwOppos[i];
            for (bool apart = false; !apart;) {
                // y before x, in statements of their own: a call's arguments go in the compiler's order.
                const auto y = static_cast<float>(Basic::RandI(FIELDY1, FIELDY2 - 120));
                o->setPosition(static_cast<float>(Basic::RandI(0, FIELDX2)), y);
                apart = true;
                for (int j = 0; j < i && apart; ++j) apart = !o->colidCircle(*bwOppos[j], 3.9f);
            }
        }
    } while (bwCheckOppos() != 0);
}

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
    const float W = G::GameWidth, H = G::GameHeight;
    G::txtMsg->setAll(W / 2, H / 2 - 8, Basic::C_BLACK, 60, 0.5f, 0.5f, GO::KEEP);
    G::txtMsg->setText("Game Over", true);
    G::txtMsg->setAlpha(0.9f);
    G::txtMsg->setZOrder(1);
    G::btPlay->setPosition(W / 2, (H + static_cast<float>(FIELDY2)) / 2, true);
    G::gameOver = 1;
    Basic::saveData();
    Basic::sendRecord(G::gameN, G::score);
}
