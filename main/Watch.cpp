// Watching a recorded round: the record's frames through RoundPlayer while the display draws them.
#include "main/Watch.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "catalog/games.h"
#include "display/GO.h"
#include "engine/device.h"
#include "engine/input.h"
#include "machine/Game.h"
#include "main/RoundPlayer.h"
#include "main/mainScript.h"
#include "rounds/round_record.h"
#include "services/Rounds.h"
#include "state/GlobalVar.h"

namespace rr = round_record;
using G = GlobalVar;

// Shows a recorded round on the display, and writes finished rounds in the text form that load
// reads. load checks a record and puts it in the one shared State. The first frame call saves the
// watcher's screen and data and enters the round; later calls look for a wish to go back and
// advance the RoundPlayer. After the last recorded frame the round stays loaded until leave
// restores what was saved and opens the menu.
std::string Watch::roundOutFile;
int32_t Watch::framesPerDisplayFrame = 0;

namespace {

// The player refers to the record in this same object, so the record must not be replaced while
// the player is in use. Declared after the record, the player is also destroyed before it.
struct State {
    rr::Record record;
    std::string name;
    std::unique_ptr<RoundPlayer> player;
    bool loaded = false, begun = false, ended = false;
    double shownTime = 0, playedTime = 0;  // seconds the display and the record have run
    GO* banner = nullptr;
    G::GameData watcherData;
    int screenW = 0, screenH = 0;
    engine::RectI safeArea;
};
State& state() {
    static State s;
    return s;
}

// Indexed by language number; entry 1, the English one, is the fallback for a number out of range.
constexpr const char* kBanner[7] = {"Repetição de %s",   "Replay of %s",        "Repetición de %s",
                                    "Rediffusion de %s", "Wiederholung von %s", "Replay di %s",
                                    "Ripeto de %s"};

void begin(State& s) {
    s.begun = true;
    // Saved before enterRound, which overwrites the language and a personal best in gameData;
    // leave puts the copy back.
    s.watcherData = G::gameData;
    engine::DeviceInfo& d = engine::mutableDevice();
    s.screenW = d.screenWidth;
    s.screenH = d.screenHeight;
    s.safeArea = d.safeArea;
    // The round's layout is the player's screen's.
    d.screenWidth = static_cast<int>(s.record.screen_width);
    d.screenHeight = static_cast<int>(s.record.screen_height);
    d.safeArea = {0, 0, d.screenWidth, static_cast<int>(s.record.safe_top)};
    Basic::initScale();
    s.player = std::make_unique<RoundPlayer>(s.record);
    s.player->enterRound();
    // The current group is kept and set again afterwards, so that creating the banner does not
    // change where later objects go.
    const int32_t group = GO::getGroup();
    GO::setGroup(Basic::GROUP_GAME);
    s.banner = GO::_create(1);
    const int32_t lang = s.watcherData.LangN < 7 ? s.watcherData.LangN : 1;
    s.banner->createLabel(G::gameFont, G::GameWidth * 0.5f, 24, Watch::bannerText(lang, s.name), 26,
                          catalog::game(G::gameN).text);  // the game's own title colour
    s.banner->setVisible(true);
    GO::setGroup(group);
}

// Screen, scale, player data and texts are restored before the switch to the menu, so the menu is
// entered with the watcher's values. Clearing loaded makes active() false, which hands the next
// frame back to live input.
void leave(State& s) {
    Game::gameOff();
    engine::DeviceInfo& d = engine::mutableDevice();
    d.screenWidth = s.screenW;
    d.screenHeight = s.screenH;
    d.safeArea = s.safeArea;
    Basic::initScale();
    G::gameData = s.watcherData;
    G::gStr = G::gLangs[G::gameData.LangN < 7 ? G::gameData.LangN : 1]->table.data();
    Rounds::playingBack = false;
    s.loaded = false;
    s.player.reset();
    s.banner = nullptr;
    Game::setGameSt(Basic::GS_MENU);
}

// A release of the pointer or a finger over Back, or Escape.
bool backAsked(State& s) {
    const engine::InputState& in = engine::input();
    if (in.pressed(engine::Key::Escape)) return true;
    const GO* back = G::btBack;
    if (!back || !back->isVisible()) return false;
    // Pixels become game coordinates with y counted upwards. The saved screen size is used because
    // the device now reports the record's. On a 1280 pixel wide screen with a game width of 640,
    // pixel 320 becomes 160.
    auto over = [&](float px, float py) {
        const float lx = px * static_cast<float>(GO::gameWidth) / static_cast<float>(s.screenW);
        const float ly = static_cast<float>(GO::gameHeight) -
                         py * static_cast<float>(GO::gameHeight + GO::dy) / static_cast<float>(s.screenH);
        return back->isOver(lx, ly, 10, 20);
    };
    for (const engine::Touch& t : in.touches)
        if (t.phase == engine::TouchPhase::Ended && over(t.x, t.y)) return true;
    for (const engine::MouseButtonEvent& e : in.mouseButtons)
        if (!e.down && e.button == 0 && over(e.pos.x, e.pos.y)) return true;
    return false;
}

}  // namespace

bool Watch::load(const std::string& text, std::string& error) {
    State& s = state();
    std::vector<uint8_t> bytes;
    std::string name;
    // The two magic characters mark a raw record, which carries no name, so the banner will show
    // "?".
    if (text.size() >= 3 && text[0] == rr::kMagic0 && text[1] == rr::kMagic1) {
        bytes.assign(text.begin(), text.end());
    } else {
        std::istringstream in(text);
        std::string game, code;
        std::getline(in, name);
        std::getline(in, game);
        std::getline(in, code);
        // Lines from a file with CRLF endings keep a '\r' after getline; it is not part of the
        // name or the code.
        for (std::string* l : {&name, &game, &code})
            if (!l->empty() && l->back() == '\r') l->pop_back();
        if (!rr::from_base64url(code, bytes)) {
            error = "the third line is not a record in base64url";
            return false;
        }
    }
    std::string why;
    rr::Record r;
    if (rr::decode(bytes, r, why) != rr::Refusal::kNone) {
        error = "not a round this game can play: " + why;
        return false;
    }
    if (r.game < 1 || r.game > 9) {
        error = "no such game";
        return false;
    }
    // The state is replaced only after every check has passed, so a failed load leaves the
    // previous one as it was.
    s = State{};
    s.record = std::move(r);
    s.name = name;
    s.loaded = true;
    return true;
}

bool Watch::active() {
    return state().loaded;
}

bool Watch::ended() {
    return state().ended;
}

// The first call only sets the round up and plays no recorded frame. Back is checked before ended,
// so it still works once the round is over.
void Watch::frame() {
    State& s = state();
    if (!s.begun) {
        begin(s);
        return;
    }
    if (backAsked(s)) {
        leave(s);
        return;
    }
    if (s.ended) return;
    // Headless, one recorded frame a display frame; on a fixed clock as many as asked; else the record's
    // own pace, whatever the display's rate.
    const int32_t fixed = engine::device().headless ? 1 : framesPerDisplayFrame;
    if (fixed > 0) {
        for (int32_t i = 0; i < fixed && s.player->frame(); ++i) {
        }
    } else {
        // Plays frames until the record's time passes the display's. With recorded steps of 16.7
        // ms, a first display step of 20 ms plays two frames (0, then 16.7, are within 20), and
        // the next, at 40 ms, plays one. At most 8 are played per call, so a long stall is caught
        // up over several display frames.
        s.shownTime += engine::clock().deltaTime;
        for (int n = 0; n < 8 && !s.player->finished() && s.playedTime <= s.shownTime; ++n) {
            // The step is read before frame() moves framesPlayed on to the next one.
            s.playedTime += static_cast<double>(s.record.frame_micros[s.player->framesPlayed()]) / 1e6;
            s.player->frame();
        }
    }
    if (s.player->finished()) s.ended = true;
}

std::string Watch::bannerText(int32_t lang, const std::string& name) {
    const char* f = kBanner[lang >= 0 && lang < 7 ? lang : 1];
    std::string out;
    for (const char* p = f; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += name.empty() ? "?" : name;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// The file is truncated on each write, so it holds one round: name, game number and code, a line
// each.
void Watch::writeFinishedRound(int32_t game) {
    if (roundOutFile.empty()) return;
    const std::vector<uint8_t>& bytes = Rounds::finishedRound(game);
    if (bytes.empty()) return;
    const auto& nick = G::gameData.nick;
    std::ofstream f(roundOutFile, std::ios::binary | std::ios::trunc);
    f << Basic::BytesToString(nick.data(), nick.size()) << '\n'
      << game << '\n'
      << rr::to_base64url(bytes) << '\n';
}
