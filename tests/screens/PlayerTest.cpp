// The nickname entry in the booted app: the field's place and look, typing through the input script,
// the ways out, the 16-character limit and the 24-byte cut at a whole character.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/text_input.h"
#include "screens/Player.h"
#include "support/AppRun.h"

namespace {

using G = GlobalVar;

// The nickname lives in a fixed array padded with zeros; the conversion gives a plain string that
// can be compared with a literal.
std::string nick() {
    return Basic::BytesToString(G::gameData.nick.data(), G::gameData.nick.size());
}

std::string text(const GO* g) {
    return g->label ? g->label->text() : "<no label>";
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<AppRun>();
        app->frames(2);
    }
    // A failed ASSERT here returns from this helper only; the calling test goes on and reports its
    // own failures after it.
    void openScreen() {
        app->tap(G::txtNick->x, G::txtNick->y);
        ASSERT_EQ(G::gameSt, Basic::GS_NICK);
        ASSERT_TRUE(engine::textFieldOpen());
    }
    // Plays the text, a pause of one and Enter through the input script, then runs three frames so
    // that the script has been worked off before the caller checks anything.
    void type(const std::string& s) {
        app->script("text " + s + "\nwait 1\nenter\n");
        app->frames(3);
    }
    engine::Pixel px(int x, int y) { return app->runtime().readPixel(x, y); }
    static bool white(engine::Pixel p) { return p.r == 255 && p.g == 255 && p.b == 255; }
    // The darkest grey level inside the field, where its text is drawn.
    int darkest() {
        int m = 255;
        // The scanned area, x 70 to 379 and y 225 to 263, lies well inside the field, so neither
        // its edge nor the screen behind it can count as text. Red alone is enough for a grey
        // level.
        for (int y = 225; y < 264; ++y)
            for (int x = 70; x < 380; ++x) m = std::min<int>(m, px(x, y).r);
        return m;
    }
    // The nickname fills bytes 16 to 47 of the 561-byte save file, 32 in all. Any other file size
    // gives an empty vector, which never equals the 32 bytes the tests expect.
    std::vector<uint8_t> savedNick() {
        engine::finishWrites();
        std::ifstream in(std::filesystem::path(app->dataDir()) / "game.dat", std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return b.size() == 561 ? std::vector<uint8_t>(b.begin() + 16, b.begin() + 48)
                               : std::vector<uint8_t>{};
    }
    std::unique_ptr<AppRun> app;
};

}  // namespace

TEST_F(PlayerTest, FieldSitsAboveTheCentreWithAGreyPlaceholder) {
    openScreen();
    EXPECT_TRUE(G::btBack->isVisible());
    EXPECT_EQ(G::btBack->color, Basic::C_WHITE);
    EXPECT_FALSE(G::txtNick->isVisible());
    // 450 x 975 pixels: a field of 337 x 64 at (56, 212) from the top-left.
    struct Probe {
        // The first two probes are opposite corners, both still inside: 56 + 337 - 1 = 392 and 212
        // + 64 - 1 = 275. The other four lie one pixel beyond the left, right, top and bottom
        // edges.
        int x, y;
        bool inside;
    } probes[] = {{56, 212, true},   {392, 275, true},  {55, 240, false},
                  {393, 240, false}, {200, 211, false}, {200, 276, false}};
    for (const auto& p : probes) EXPECT_EQ(white(px(p.x, p.y)), p.inside) << p.x << "," << p.y;
    // The placeholder is only drawn; it must not be reported as the field's text, or confirming
    // could store it.
    EXPECT_EQ(engine::textFieldText(), "");
    const int grey = darkest();
    EXPECT_GT(grey, 100);
    EXPECT_LT(grey, 160);
}

TEST_F(PlayerTest, TheStoredNicknameIsTheInitialText) {
    const std::string ana = "Ana";
    std::copy(ana.begin(), ana.end(), G::gameData.nick.begin());
    Game::setGameSt(Basic::GS_MENU);
    openScreen();
    EXPECT_EQ(engine::textFieldText(), "Ana");
    EXPECT_LT(darkest(), 60);  // black text, not the placeholder
}

TEST_F(PlayerTest, EnterStoresSavesAndShowsTheNickname) {
    openScreen();
    // Nine characters but twelve bytes in UTF-8, as three of them take two bytes each.
    type("Zoë Ñandú");
    EXPECT_EQ(G::gameSt, Basic::GS_MENU);
    EXPECT_FALSE(engine::textFieldOpen());
    EXPECT_EQ(nick(), "Zoë Ñandú");
    const std::string bytes = "Zoë Ñandú";
    // The whole 32-byte slot is compared, so the zeros behind the name are checked as well.
    std::vector<uint8_t> expected(32, 0);
    std::copy(bytes.begin(), bytes.end(), expected.begin());
    EXPECT_EQ(savedNick(), expected);
    EXPECT_EQ(text(G::txtNick), "Zoë Ñandú");
    for (int f = 0; f < 50; ++f) {
        app->frames(1);
        EXPECT_TRUE(G::txtNick->isVisible());  // no more blinking
    }
}

TEST_F(PlayerTest, TheFieldTakesSixteenCharacters) {
    openScreen();
    // Of 26 letters the field keeps the first 16. These are one byte each, so the 24-byte limit
    // plays no part here.
    type("abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(nick(), "abcdefghijklmnop");
}

TEST_F(PlayerTest, ConfirmingAnEmptyFieldClearsTheNickname) {
    const std::string ana = "Ana";
    std::copy(ana.begin(), ana.end(), G::gameData.nick.begin());
    Game::setGameSt(Basic::GS_MENU);
    openScreen();
    Player::EndEdit("");  // what the field reports once its text is deleted
    EXPECT_EQ(G::gameSt, Basic::GS_MENU);
    EXPECT_EQ(G::gameData.nick[0], 0);
    EXPECT_EQ(text(G::txtNick), "Enter your nick");
}

TEST_F(PlayerTest, EscapeKeepsWhatWasTyped) {
    // Escape is the phone's Back: a phone player expects the typed name kept, as Enter keeps it.
    openScreen();
    app->script("text Max\nwait 1\n");
    app->frames(2);
    app->key("escape");
    EXPECT_EQ(G::gameSt, Basic::GS_MENU);
    EXPECT_FALSE(engine::textFieldOpen());
    EXPECT_EQ(nick(), "Max");
    EXPECT_EQ(text(G::txtNick), "Max");
}

TEST_F(PlayerTest, TheFieldStopsTakingCharactersWhereTheSaveWouldOverflow) {
    // What the field shows is what the save keeps: 24 bytes, whole characters.
    const std::string thai16 = "สมชายใจดีมากครับ";  // 16 characters of 3 bytes
    const struct {
        std::string typed, kept;
    } cases[] = {
        {thai16, "สมชายใจด"},                 // 8 characters, 24 bytes
        {"สมชาย ใจดี", "สมชาย ใจ"},            // 22 bytes; the next would make 25
        {"राहुल शर्मा", "राहुल शर"},             // Devanagari, 3 bytes a code point; the virama would be 25
        {"ééééééééééééééé", "éééééééééééé"},  // 2 bytes a character
        {"abcdefghijklmnopqr", "abcdefghijklmnop"},  // 16 characters before 24 bytes
    };
    for (const auto& c : cases) {
        G::gameData.nick.fill(0);  // no stored name to start from
        Game::setGameSt(Basic::GS_MENU);
        openScreen();
        app->script("text " + c.typed + "\nwait 1\n");
        app->frames(2);
        EXPECT_EQ(engine::textFieldText(), c.kept) << c.typed;
        app->script("enter\n");
        app->frames(2);
        EXPECT_EQ(nick(), c.kept) << c.typed;
    }
}

TEST_F(PlayerTest, ALongNameShowsItsFirstLetter) {
    openScreen();
    app->script("text MMMMMMMMMMMMMMMM\nwait 1\n");
    app->frames(2);
    // The field's inner box at 450 x 975 runs from x 66 to 382; the name is drawn whole inside it.
    int left = -1, right = -1;
    for (int x = 56; x < 393; ++x)
        for (int y = 222; y < 266; ++y)
            if (px(x, y).r < 100) {
                if (left < 0) left = x;
                right = x;
                break;
            }
    EXPECT_GT(left, 66);
    EXPECT_LT(left, 100);
    EXPECT_LT(right, 382);
    EXPECT_GT(right, 350);
}

TEST_F(PlayerTest, AComposingInputMethodShowsItsWordAndKeepsOnlyWhatItCommits) {
    openScreen();
    const int empty = darkest();
    for (const char* step : {"Z", "Zo", "Zoë"}) {
        engine::setTextFieldComposition(step);
        app->frames(1);
    }
    EXPECT_EQ(engine::textFieldText(), "");
    EXPECT_LT(darkest(), empty - 60) << "the composition is drawn in the text's black";
    type("Zoë");  // the commit arrives as typed text
    EXPECT_EQ(nick(), "Zoë");
    EXPECT_EQ(engine::textFieldComposition(), "");
}

TEST_F(PlayerTest, TappingBackEndsEditingAndTheReleaseMissesTheSoundSwitch) {
    openScreen();
    app->script("text Max\nwait 1\n");
    app->frames(2);
    app->tap(G::btBack->x, G::btBack->y);  // the press outside the field ends editing
    EXPECT_EQ(G::gameSt, Basic::GS_MENU);
    // Unlike Escape, leaving by Back stores what was typed.
    EXPECT_EQ(nick(), "Max");
    EXPECT_EQ(G::soundOn, 1);  // the release landed within the sound switch's first 1200 ms
}

// The cases go straight to Player::EndEdit, because some are longer than the field would accept. A
// character that would cross byte 24 is dropped whole: "a" and thirteen two-byte letters keep
// eleven of them, 1 + 22 = 23 bytes, since a twelfth would end at byte 25.
TEST_F(PlayerTest, ALongNicknameIsCutAtAWholeCharacterWithin24Bytes) {
    struct Case {
        std::string in, stored;
    } cases[] = {
        {"Max", "Max"},
        {"", ""},
        {std::string(24, 'a'), std::string(24, 'a')},
        {std::string(30, 'a'), std::string(24, 'a')},
        {[] {
             std::string s;
             for (int i = 0; i < 16; ++i) s += "é";
             return s;
         }(),
         [] {
             std::string s;
             // Twelve letters of two bytes fill the 24 bytes exactly.
             for (int i = 0; i < 12; ++i) s += "é";
             return s;
         }()},
        {"a" + std::string("ééééééééééééé"), "a" + std::string("ééééééééééé")},  // 27 bytes -> 23
        {"€€€€€€€€€", "€€€€€€€€"},                                               // 3-byte characters
        {"😀😀😀😀😀😀😀", "😀😀😀😀😀😀"},                                                   // 4-byte characters
    };
    for (const auto& c : cases) {
        // EndEdit leaves for the main menu, so each case has to enter the nickname screen again.
        Game::setGameSt(Basic::GS_NICK);
        Player::EndEdit(c.in);
        EXPECT_EQ(G::gameSt, Basic::GS_MENU) << c.in;
        EXPECT_EQ(nick(), c.stored) << c.in;
        // The array carries over from case to case. The 23-byte name follows one of 24 bytes, so a
        // store that did not clear the rest would leave a stray byte behind it.
        EXPECT_TRUE(std::all_of(G::gameData.nick.begin() + static_cast<long>(c.stored.size()),
                                G::gameData.nick.end(), [](uint8_t b) { return b == 0; }))
            << c.in;
        std::vector<uint8_t> expected(32, 0);
        std::copy(c.stored.begin(), c.stored.end(), expected.begin());
        EXPECT_EQ(savedNick(), expected) << c.in;
    }
}
