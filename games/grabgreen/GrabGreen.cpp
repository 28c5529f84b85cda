// "Vudi Di": the field drifts with the tilt; notes that touch the cluster stick, a virus that touches it ends
// the round.
#include "games/grabgreen/GrabGreen.h"

#include <cmath>

#include "display/GO.h"
#include "display/MathUtil.h"
#include "games/grabgreen/GrabGreenState.h"
#include "paths/AssetPaths.h"
#include "screens/GameContext.h"
#include "state/Basic.h"

// ---- state ----

namespace {
// The instances live for the whole run and are created again on every entry and every round.
GO blockStore[GrabGreen::BLOCKN];
GO greenStore[GrabGreen::GREENN];
GO redStore[GrabGreen::REDN];

// Takes the array by reference, so its length is deduced and the pointers stay valid as long as
// the store does. Nothing is allocated, and nobody has to free these pointers.
template <size_t N>
std::array<GO*, N> pointersTo(GO (&store)[N]) {
    std::array<GO*, N> a{};
    for (size_t i = 0; i < N; ++i) a[i] = &store[i];
    return a;
}

// Objects of an earlier round or entry that still own a scene object are destroyed before they are made
// again, so the registry and the scene never keep orphans.
template <size_t N>
bool destroyLive(const std::array<GO*, N>& objs) {
    bool any = false;
    for (GO* o : objs)
        if (o->gameObj) {
            o->destroy();
            any = true;
        }
    // Tells the caller whether GO::adjustAfterDestroy is needed, so it can run once after several
    // groups.
    return any;
}

// Limits the tilt to GG_TILTMAX either way, which also caps the speed of the field.
float clampTilt(float v) {
    return std::fmax(-GrabGreen::GG_TILTMAX, std::fmin(GrabGreen::GG_TILTMAX, v));
}
}  // namespace

// Indexed by note number on the help screen and at random in newGreen, so it needs a colour for
// each of the GREENN places.
const std::array<uint32_t, GrabGreen::GREENN> GrabGreen::PostItColor = {
    0xDD7722FF, 0x77AA33FF, 0xFFEE99FF, 0xFF55DDFF, 0x88CCFFFF, 0xAAEE66FF, 0xEEBB22FF, 0x0066BBFF};

namespace {
// A fresh state whose objects are the instances above.
GrabGreenState freshState() {
    // blocki points at the first block, whose spx and spy hold the speed of the whole field. The
    // cluster itself stays put, and the notes and viruses move past it.
    GrabGreenState s;
    s.block = pointersTo(blockStore);
    s.blocki = &blockStore[0];
    s.green = pointersTo(greenStore);
    s.red = pointersTo(redStore);
    return s;
}
}  // namespace

GrabGreenState GrabGreen::state = freshState();

void GrabGreen::reset() {
    // Fresh instances: whatever scene the old ones lived in is gone with the run that made it.
    for (GO& g : blockStore) g = GO();
    // Assigned in place, so the addresses that freshState hands out remain the same.
    for (GO& g : greenStore) g = GO();
    for (GO& g : redStore) g = GO();
    state = freshState();
}

// ---- hooks ----

void GrabGreen::initGrabGreen() {
    GGloadSounds();
    GGloadImages();
    GGloadViewers();
}

void GrabGreen::GGloadSounds() {
    GameContext::GGoverSnd = Basic::loadSound(kSndDeepTam);
    GameContext::GGalarmSnd = Basic::loadSound(kSndAlarmLoop);
}

void GrabGreen::GGloadImages() {
    // The images are loaded once and their handles kept, while the sounds are loaded on each
    // entry.
    if (state.firstTime != 1) return;
    state.greenImg = GO::loadImages(kImgWhite, 1, 1);
    state.redImg = GO::loadImages(kImgCoronaVirus, 1, 1);
    state.firstTime = 0;
}

void GrabGreen::GGloadViewers() {
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
    GO::setGroup(Basic::GROUP_GAME);
    state.blocki = state.block[0];
    state.ggHelpBack = GameContext::GOgame[N_GGHELPBACK];
    // The single | is needed: || would stop at the first group that had live objects and leave the
    // others undestroyed.
    const bool stale = destroyLive(state.green) | destroyLive(state.red) | destroyLive(state.block);
    if (state.ggHelpBack->gameObj) state.ggHelpBack->destroy();
    if (stale) GO::adjustAfterDestroy();
    // Notes and viruses are created here, once per entry, and reused by each round; startGrabGreen
    // creates the blocks, since their number changes in play.
    for (GO* g : state.green) {
        g->create(GO::kAutoDepth);
        g->setImage(state.greenImg, GREENW, GREENW);
    }
    for (GO* r : state.red) {
        r->create(GO::kAutoDepth);
        r->setImage(state.redImg, GG_REDSIZE, GG_REDSIZE);
    }
    state.ggHelpBack->createDraw2(GO::kAutoDepth);
    state.ggHelpBack->drawSolidRect2(-1, -1, W + 1, H + 1, MathUtil::Color4F(0, 0, 0, 0.9f), false);
    // Uploaded so the field really darkens behind the help, blocks included (they are made later, so the
    // backdrop goes in front of every automatic depth; the help texts and the picture lie in front of it).
    state.ggHelpBack->updateDraw2();
    state.ggHelpBack->setZOrder(0.5f);
}

// Shows the real notes and viruses as samples beside the help texts. Each row's y is taken from
// the row above, so the order of these steps matters. Places 2/11 to 9/11 of the width centre
// eight samples.
void GrabGreen::presGrabGreen() {
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
    auto& help = GameContext::txtHelp;
    for (GO* t : help) t->setFontSize(27);
    help[0]->setY(GameContext::txtTitle->y + H / 10);
    help[0]->setColor(Basic::C_LLYELLOW);
    for (int32_t i = 0; i < GREENN; ++i) {
        state.green[i]->setPosition(W / 11 * static_cast<float>(i + 2), help[0]->y + 48);
        state.green[i]->setColor(PostItColor[i], GO::SHOW);
    }
    help[2]->setY(state.green[0]->y + H / 10);
    help[2]->setColor(Basic::C_LRED);
    for (int32_t i = 0; i < 8; ++i) {
        state.red[i]->setPosition(W / 11 * static_cast<float>(i + 2), help[2]->y + 48);
        state.red[i]->setColor(Basic::C_RED, GO::SHOW);
    }
    help[3]->setY(state.red[0]->y);
    GameContext::btPlay->setVisible(true);
}

void GrabGreen::startGrabGreen() {
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
    // The blocks made during the round, here and in GGcopyBlock, should belong to the game's
    // group.
    GO::setGroup(Basic::GROUP_GAME);
    // Removes last round's cluster, which is still on the screen until now.
    if (destroyLive(state.block)) GO::adjustAfterDestroy();
    // The first block has to stand in the middle before newRed runs, because newRed measures its
    // distance from it.
    state.block[0]->create(GO::kAutoDepth);
    state.block[0]->setImage(state.greenImg, W * 0.5f, H * 0.5f, GREENW, GREENW);
    state.block[0]->setColor(Basic::C_LLYELLOW, GO::SHOW);
    // Scatters the objects that presGrabGreen had lined up as samples, or that the last round left
    // behind.
    for (int32_t i = 0; i < GREENN; ++i) newGreen(i);
    for (int32_t i = 0; i < REDN; ++i) newRed(i);
    state.blockn = 1;

    GO* score = GameContext::txtScore;
    score->setAll(W * 0.5f, H * 0.25f, GG_SCORECOLOR, 60, 0.5f, 0.5f, GO::KEEP);
    score->setText(state.blockn, true);
    // Behind the field during play; the end of the round brings it to the front.
    score->setZOrder(-1);
    GameContext::txtBest->setColor(Basic::C_LGREEN);
    GameContext::txtBest->setZOrder(1);
    GO* msg = GameContext::txtMsg;
    msg->setAll(W * 0.5f, H * 3 * 0.25f, GG_HINTCOLOR, 60, 0.5f, 0.5f, GO::KEEP);
    msg->setText(GameContext::text(PAUSE), true);
    msg->setZOrder(-1);

    state.ggHelpBack->setVisible(false);
    GameContext::accelImg->setVisible(false);
    // The end of a round stops the sounds but leaves this flag set, so it has to be cleared for
    // the alarm to start again.
    state.GGalarm = 0;
    GameContext::gamePaused = 0;
}

void GrabGreen::accelGrabGreen(engine::Vec3 acc) {
    if (GameContext::gameOver || GameContext::gamePaused) return;
    // The tilt help is meant for players with a low best score. It opens while the cluster is
    // small, but once open it stays under this branch until the device is level, whatever blockn
    // is.
    if (GameContext::pbest[1] < GG_HELPBEST && (ggHelpShowing() || state.blockn <= GG_HELPBLOCKS)) {
        if (!ggHelpShowing()) {
            // Too much tilt on either axis opens the help; closing it takes both axes under
            // GG_HELPOFF. The return leaves the old speed in place, which does no harm because the
            // timer stands still behind the help.
            if (std::fabs(acc.x) > GG_HELPON || std::fabs(acc.y) > GG_HELPON) {
                ggShowHelp();
                return;
            }
        } else if (std::fabs(acc.x) < GG_HELPOFF && std::fabs(acc.y) < GG_HELPOFF) {
            // Runs on into the code below, so the field continues with the present tilt and not
            // the one from before the help.
            ggHideHelp();
        }
    }
    const float x = clampTilt(acc.x), y = clampTilt(acc.y);
    // Face down the screen's axes are mirrored, so the field still runs downhill as the player sees it.
    if (acc.z < 0) {
        state.blocki->spx = SPEED * x;
        state.blocki->spy = -SPEED * y;
    } else {
        state.blocki->spx = -SPEED * x;
        state.blocki->spy = SPEED * y;
    }
}

void GrabGreen::touchGrabGreen(int32_t, int32_t, int32_t ttype) {
    // Taps do nothing while the help is open, so the round cannot become paused unseen behind it.
    if (ttype != Basic::TAP_ENDED || GameContext::gameOver || ggHelpShowing()) return;
    GameContext::gamePaused = GameContext::gamePaused ? 0 : 1;
    GO* msg = GameContext::txtMsg;
    if (GameContext::gamePaused) {
        msg->setText(GameContext::text(RESUME));
        msg->setColor(GG_SCORECOLOR);
        msg->setZOrder(1);
    } else {
        msg->setText(GameContext::text(PAUSE));
        msg->setColor(GG_HINTCOLOR);
        msg->setZOrder(-1);
    }
}

void GrabGreen::timerGrabGreen() {
    if (GameContext::gameOver || GameContext::gamePaused || ggHelpShowing()) return;
    // Scales speeds given per step to the real frame rate; at half of Basic::FPS each frame counts
    // twice.
    const float f = static_cast<float>(Basic::FPS) / GameContext::fps;
    const float dx = state.blocki->spx * f, dy = state.blocki->spy * f;
    // Length of the field's movement in this frame, from which ggMoveItem takes the items' own
    // drift. On a level device it is 0 and nothing moves.
    const float v =
        MathUtil::sqrt(state.blocki->spx * state.blocki->spx + state.blocki->spy * state.blocki->spy) * f;

    for (int32_t i = 0; i < GREENN; ++i) {
        ggMoveItem(state.green[i], dx, dy, v);
        for (int32_t j = 0; j < state.blockn; ++j) {
            // Tested against each block, not just the first, so the cluster reaches further as it
            // grows.
            if (state.green[i]->dist(*state.block[j]) >= GREENW) continue;
            // A full table takes no more blocks: the note is used up and comes back elsewhere.
            if (state.blockn < BLOCKN) {
                // Has to come before the increment, because the copy goes into slot blockn, the
                // first free one.
                GGcopyBlock(i);
                ++state.blockn;
                // A lone block blinks and may be caught at its dim alpha of 0.3; it has to stay
                // solid from the second block on.
                if (state.blockn == 2) state.block[0]->setAlpha(1);
                GameContext::txtScore->setText(state.blockn);
                // The scale note sounds when checkNewRecord reports no new record.
                if (!GameContext::checkNewRecord(state.blockn, GG_RECORDMIN)) GGplayScale();
            }
            // The inner loop goes on with the note at its new place, so if that lies on a later
            // block it sticks in the same frame.
            newGreen(i);
        }
    }

    bool someNear = false;
    for (int32_t i = 0; i < REDN; ++i) {
        GO* r = state.red[i];
        ggMoveItem(r, dx, dy, v);
        bool near = false;
        for (int32_t j = 0; j < state.blockn; ++j) {
            const float d = r->dist(*state.block[j]);
            // Sets the flag but does not leave the loops: the remaining viruses are still moved,
            // and the closing steps run once at the bottom, however many viruses touch.
            if (d < REDW) {
                GameContext::gameOver = 1;
                GameContext::score = state.blockn;
                GameContext::txtMsg->setText("Game Over");
                GameContext::txtMsg->setColor(GG_SCORECOLOR);
                GameContext::txtMsg->setZOrder(1);
                GameContext::txtScore->setZOrder(1);
            }
            if (d < GG_NEAR) near = true;
        }
        // The GG_ALARM bit in imgn remembers that this virus is blinking, so the blink starts and
        // stops on a change and is not restarted in each frame.
        if (near && !(r->imgn & GG_ALARM)) {
            r->blinkColor(Basic::C_RED, Basic::C_WHITE, 300, 300);
            r->imgn |= GG_ALARM;
        } else if (!near && (r->imgn & GG_ALARM)) {
            r->blinkStop();
            r->imgn &= ~GG_ALARM;
        }
        someNear = someNear || near;
    }

    // One looping alarm serves all viruses together. GGalarm makes it start with the first one
    // near and stop when none is.
    if (someNear && state.GGalarm == 0) {
        state.GGalarm = 1;
        Basic::soundPlay(GameContext::GGalarmSnd, 1.0, true, 1);
    } else if (!someNear && state.GGalarm == 1) {
        state.GGalarm = 0;
        Basic::soundStop(1);
    }

    if (state.blockn == 1) {
        // While the cluster is a single block it blinks: dim for the first half of each 600 ms,
        // solid for the second. At 1450 the rest is 250 and it dims; at 1550 it is 350 and it
        // lights up. The alpha tests avoid setting the same value again.
        const int32_t p = GameContext::_timeMs % 600;
        if (p <= 299 && state.block[0]->alpha > 0.9f)
            state.block[0]->setAlpha(0.3f);
        else if (p >= 301 && state.block[0]->alpha < 0.9f)
            state.block[0]->setAlpha(1);
    }

    if (GameContext::gameOver) {
        // Stopping first silences the alarm loop without cutting off the closing sound.
        Basic::soundStopAll();
        Basic::soundPlay(GameContext::GGoverSnd, 1.0, 0);
        GameContext::doGameOver();
    }
}

// The blocks and the help backdrop are not destroyed here; GGloadViewers clears them on the next
// entry.
void GrabGreen::closeGrabGreen() {
    for (GO* g : state.green) g->destroy();
    for (GO* r : state.red) r->destroy();
    GO::adjustAfterDestroy();
}

// ---- helpers ----

void GrabGreen::newGreen(int32_t i) {
    GO* g = state.green[i];
    // y is drawn before x, each in a statement of its own: a call's arguments go in the compiler's order.
    const auto y = static_cast<float>(Basic::RandI(0, static_cast<int32_t>(GameContext::GameHeight)));
    g->setPosition(static_cast<float>(Basic::RandI(0, static_cast<int32_t>(GameContext::GameWidth))), y);
    // The rotation is also the heading along which ggMoveItem drifts the note.
    g->setRotation(Basic::RandF() * 360);
    g->setColor(PostItColor[Basic::RandI(0, GREENN - 1)], GO::SHOW);
}

void GrabGreen::newRed(int32_t i) {
    GO* r = state.red[i];
    // Draws places until one is at least GG_REDSPAWN from the first block, so that a round does
    // not begin with a virus on the player.
    do {
        const auto y = static_cast<float>(Basic::RandI(0, static_cast<int32_t>(GameContext::GameHeight)));
        r->setPosition(static_cast<float>(Basic::RandI(0, static_cast<int32_t>(GameContext::GameWidth))), y);
    } while (r->dist(*state.block[0]) < GG_REDSPAWN);
    r->setRotation(Basic::RandF() * 360);
    r->setColor(REDC, GO::SHOW);
    // Clears the alarm bit left from a round that ended with this virus near.
    r->imgn = 0;
}

// Leaves a block with the note's exact place, rotation and colour, so the note seems to stick
// while newGreen moves the original away. The caller makes sure that blockn is below BLOCKN.
void GrabGreen::GGcopyBlock(int32_t i) {
    GO* b = state.block[state.blockn];
    const GO* g = state.green[i];
    b->create(GO::kAutoDepth);
    b->setImage(state.greenImg, GREENW, GREENW);
    b->setPosition(g->x, g->y);
    b->setRotation(g->rotation);
    b->setColor(g->color, GO::SHOW);
}

// Runs up and down the scale with a period of 16: 1 to 8 give themselves, 9 gives 8, 10 gives 7,
// and 15 gives 2. A multiple of 16 would give 0 and is raised to 1, so for positive n the result
// stays between 1 and 8.
int32_t GrabGreen::GGscaleNote(int32_t n) {
    int32_t a = n % 16;
    if (a >= 9) a = 17 - a;
    if (a == 0) a = 1;
    return a;
}

void GrabGreen::GGplayScale() {
    Basic::soundPlay(GameContext::notaSnd[GGscaleNote(state.blockn)], 1.0, 0);
}

void GrabGreen::presOver() {}

bool GrabGreen::ggHelpShowing() {
    // The pointer is null until GGloadViewers has run, hence the first test.
    return state.ggHelpBack && state.ggHelpBack->isVisible();
}

void GrabGreen::ggShowHelp() {
    state.ggHelpBack->setVisible(true);
    auto& help = GameContext::txtHelp;
    for (int32_t i = 0; i < 4; ++i) {
        help[i]->setColor(Basic::C_LLYELLOW, GO::SHOW);
        // In front of the backdrop, which lies at 0.5.
        help[i]->setZOrder(2);
    }
    GameContext::setHelpPosition();
    for (int32_t i = 0; i < 4; ++i) help[i]->setText(GameContext::text(GAME1HELP4 + i));
    // Halfway between the last help text and the bottom of the screen, so the texts have to be
    // placed first. With that text at 600 on a height of 800, the picture stands at 700.
    GameContext::accelImg->setY((GameContext::GameHeight + help[3]->y) * 0.5f);
    GameContext::accelImg->setVisible(true);
}

void GrabGreen::ggHideHelp() {
    state.ggHelpBack->setVisible(false);
    GameContext::accelImg->setVisible(false);
    for (GO* t : GameContext::txtHelp) t->setVisible(false);
}

// Moves with the field, drifts along the heading at half the field's speed, and wraps around the screen
// edges with a new heading.
void GrabGreen::ggMoveItem(GO* o, float dx, float dy, float v) {
    o->mov(dx, dy);
    // The rotation is in degrees, the sine and cosine take radians.
    const float th = o->rotation * 3.1415927f / 180;
    o->x += v * MathUtil::cos(th) * 0.5f;
    o->y += v * MathUtil::sin(th) * 0.5f;
    const float W = GameContext::GameWidth, H = GameContext::GameHeight;
    // Moves by one unit less than the full span of W + 32, so the item lands just inside the
    // opposite limit and is not thrown back at once. With a width of 480, an x of 497 becomes -14,
    // which is still above -16.
    auto wrap = [o](float& c, float d) {
        c += d;
        o->setRotation(Basic::RandF() * 360);
    };
    if (o->x > W + 16) wrap(o->x, -(W + 31));
    if (o->x < -16) wrap(o->x, W + 31);
    if (o->y > H + 16) wrap(o->y, -(H + 31));
    if (o->y < -16) wrap(o->y, H + 31);
    // x and y were changed directly above; this call passes them on to the displayed object.
    o->setPosition();
}
