// The nickname entry: one text field over the frame, edited with the platform's keyboard; the result is
// stored as the nickname, saved, and the main menu comes back.
#include "screens/Player.h"

#include <algorithm>
#include <cstring>

#include "display/GO.h"
#include "engine/device.h"
#include "engine/text_input.h"
#include "engine/utf8.h"
#include "machine/Game.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

namespace {

constexpr int kMaxChars = 16;
constexpr size_t kMaxNickBytes = 24;

void storeNick(const std::string& input) {
    auto& nick = GlobalVar::gameData.nick;
    const size_t n = engine::utf8::fitBytes(input, kMaxNickBytes);
    nick.fill(0);
    std::memcpy(nick.data(), input.data(), n);
    Basic::saveData();
}

}  // namespace

void Player::setPlayer(int32_t gs) {
    setPNick();
    GO::setGroupVisible(gs, true);
}

void Player::setPNick() {
    using G = GlobalVar;
    G::btBack->setColor(Basic::C_WHITE);
    G::btBack->setVisible(true);

    // Sizes and place in screen pixels, as the platform's overlay counts them.
    const int sw = engine::device().screenWidth, sh = engine::device().screenHeight;
    engine::TextFieldOptions o;
    o.rect.w = sw * 3 / 4;
    o.rect.h = sw / 7;
    o.rect.x = (sw - o.rect.w) / 2;
    o.rect.y = sh / 2 - sh / 4 - o.rect.h / 2;  // top-left origin: above the centre is a smaller y
    o.placeholder = G::gStr[STR::USEREMPTY];
    o.maxChars = kMaxChars;
    // What the field shows is what the save keeps: it stops taking characters at the save's 24 bytes.
    o.maxBytes = static_cast<int>(kMaxNickBytes);
    o.fontPath = G::gameFontName;
    o.fontPixels = static_cast<float>(sw / 20);
    o.margin = 10;
    if (G::gameData.nick[0] != 0)
        o.initialText = Basic::BytesToString(G::gameData.nick.data(), G::gameData.nick.size());
    engine::openTextField(o, [](const std::string& text) { EndEdit(text); });
}

void Player::EndEdit(const std::string& input) {
    storeNick(input);
    engine::closeTextField();  // editing is over: Back below has nothing more to keep
    GO* back = GlobalVar::btBack;
    Game::LMBfalse(static_cast<int32_t>(back->x), static_cast<int32_t>(back->y));
}

void Player::finishPlayer() {
    // Back keeps what was typed, as a phone's own fields do (Enter and a tap outside keep it too).
    if (engine::textFieldOpen()) {
        const std::string typed = engine::textFieldText();
        engine::closeTextField();
        storeNick(typed);
        return;
    }
    engine::closeTextField();
}
