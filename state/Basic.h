// Basic: the app's named constants and its static services (scaling, resources, sound, save file,
// record client, shared screen objects, colour/random/time helpers). The services live in services/.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio.h"
#include "engine/texture.h"
#include "engine/types.h"

using Clip = engine::ClipPtr;

// The app's random generator, the standard 64-bit Mersenne Twister, counting the numbers it has given: its
// state is then named by the seed and that count, which is how a round's record carries it.
class RandomSource {
  public:
    using result_type = std::mt19937_64::result_type;
    static constexpr result_type min() { return std::mt19937_64::min(); }
    static constexpr result_type max() { return std::mt19937_64::max(); }
    void seed(uint64_t s) {
        engine_.seed(s);
        seed_ = s;
        draws_ = 0;
    }
    result_type operator()() {
        ++draws_;
        return engine_();
    }
    // The state after `draws` numbers from `s`.
    void restore(uint64_t s, uint64_t draws) {
        seed(s);
        engine_.discard(draws);
        draws_ = draws;
    }
    uint64_t seedValue() const { return seed_; }
    uint64_t draws() const { return draws_; }

  private:
    std::mt19937_64 engine_;
    uint64_t seed_ = std::mt19937_64::default_seed, draws_ = 0;
};

struct Basic {
    // ---- timing -------------------------------------------------------------------------------------
    static constexpr int32_t FPS = 50;  // motion is stated per frame at this rate
    static constexpr int32_t FMS = 20;

    // ---- named colours (RGBA) -----------------------------------------------------------------------
    static constexpr uint32_t C_BLACK = 0x000000FF, C_WHITE = 0xFFFFFFFF;
    static constexpr uint32_t C_DDGRAY = 0x333333FF, C_DGRAY = 0x666666FF;
    static constexpr uint32_t C_GRAY = 0x808080FF, C_LGRAY = 0xCCCCCCFF;
    static constexpr uint32_t C_LLGRAY = 0xE5E5E5FF, C_DRED = 0x660000FF;
    static constexpr uint32_t C_RED = 0xCC0000FF, C_LRED = 0xFF0000FF;
    static constexpr uint32_t C_LLRED = 0xFF9999FF, C_DGREEN = 0x006600FF;
    static constexpr uint32_t C_GREEN = 0x00CC00FF, C_LGREEN = 0x00FF00FF;
    static constexpr uint32_t C_LLGREEN = 0x99FF99FF, C_DBLUE = 0x000066FF;
    static constexpr uint32_t C_BLUE = 0x0000CCFF, C_LBLUE = 0x0000FFFF;
    static constexpr uint32_t C_LLBLUE = 0x9999FFFF, C_DYELLOW = 0x666600FF;
    static constexpr uint32_t C_YELLOW = 0xCCCC00FF, C_LYELLOW = 0xFFFF00FF;
    static constexpr uint32_t C_LLYELLOW = 0xFFFF99FF, D_CYAN = 0x006666FF;
    static constexpr uint32_t C_CYAN = 0x00CCCCFF, C_LCYAN = 0x00FFFFFF;
    static constexpr uint32_t C_LLCYAN = 0x66FFFFFF, C_DMAGENT = 0x660066FF;
    static constexpr uint32_t C_MAGENT = 0xCC00CCFF, C_LMAGENT = 0xFF00FFFF;
    static constexpr uint32_t C_LLMAGENT = 0xFF44FFFF, C_LORANGE = 0xFFC000FF;
    static constexpr uint32_t BTOFF_COLOR = 0x333333FF, BTON_COLOR = 0x808080FF;

    // ---- input codes --------------------------------------------------------------------------------
    static constexpr int32_t TAP_BEGAN = 1, TAP_MOVED = 2, TAP_ENDED = 3;
    static constexpr int32_t BUT_1 = 1, BUT_2 = 2, BUT_UP = 11, BUT_LEFT = 12, BUT_DOWN = 13, BUT_RIGHT = 14;
    static constexpr int32_t BUT_PRESSED = 1, BUT_RELEASED = 3;

    // ---- game states --------------------------------------------------------------------------------
    static constexpr int32_t GS_NULL = -1, GS_INTRO = 1, GS_MENU = 2, GS_GAMENU = 3, GS_GAME = 4,
                             GS_GAME2 = 5, GS_RANK = 6, GS_OVER = 11, GS_CONFIG = 12, GS_NICK = 53;

    // ---- display groups: a screen's objects carry its state code, a game's own objects group 5 -------
    static constexpr int32_t GROUP_BACKGROUND = 0;  // bgDraw; no transition hides it
    static constexpr int32_t GROUP_MENU = GS_MENU, GROUP_GAMENU = GS_GAMENU, GROUP_RANK = GS_RANK,
                             GROUP_NICK = GS_NICK;     // the screens
    static constexpr int32_t GROUP_PLAYING = GS_GAME;  // Back, Pause, scores and message of a round
    static constexpr int32_t GROUP_GAME = 5;           // the current game's objects, destroyed on leaving it

    // ---- screen scaling -----------------------------------------------------------------------------
    static RandomSource rnd;
    static void initScale();

    // ---- resource catalogue -------------------------------------------------------------------------
    static void loadFonts();
    static void loadImages();
    static void loadSounds();
    static Clip loadSound(const std::string& sname);
    static void loadTicTacSounds();  // GlobalVar::FDTicTacSnd, loaded by each game that counts down

    // ---- sound channels (vol is double so that literal floats and doubles pick these overloads) ------
    static void soundPlay(const Clip& audioClip, double vol, bool loop, int chn = 0);
    static void soundPlay(const Clip& audioClip, int chn = 0);
    static void soundPlay(const Clip& audioClip, double vol, int chn = 0);
    static void soundPlay(const Clip& audioClip, bool loop, int chn = 0);
    static void soundStop(int chn = 0);
    static void soundStopAll();
    static void musicPlay(const Clip& audioClip, double vol = 1, bool loop = true, int chn = 0);
    static void musicStop(int chn = 0);

    // ---- save file ----------------------------------------------------------------------------------
    static void loadData();
    static int32_t checkData(const std::string& fpath);
    static void resetData();
    static void saveData();
    static void saveData(const std::string& fpath);
    static uint64_t GetUniqueId();
    static std::string BytesToString(const uint8_t* bytes, size_t n);

    // ---- record server client -----------------------------------------------------------------------
    using Form = std::vector<std::pair<std::string, std::string>>;
    static void sendRecord(int32_t codn, int32_t val);
    static void askRecords(int32_t codn);
    static void getRecords(const std::string& csv);
    static void askStanding(int32_t codn);              // the player's own place in each period of game codn
    static void getStanding(const std::string& reply);  // a getrank reply into GlobalVar::ownPlace & co
    static void callURL(const std::string& url0, const std::string& tag, const Form& data);
    static Form ConvertToWWWForm(const Form& parameters);
    static void resetRecordClient();  // what the log has said about missing codes is said again
    static void resendRecords();      // frame timer: the unsent scores whose wait is over are offered again
    // Called with the game number once a ranking has arrived and been read (Game::showHighScores, wired
    // in from above by the app's static initialisation).
    static void (*recordsArrived)(int32_t gn);
    static void (*standingArrived)(int32_t gn);  // the player's own place in game gn has arrived

    // ---- shared screen objects ----------------------------------------------------------------------
    static void loadViewers();
    // Draws the main menu's list order while the icons are made (Menu::setGameOrd, wired in from above).
    static void (*drawGameOrder)();

    // ---- colour, random and time helpers ------------------------------------------------------------
    static uint32_t F_PGRAY(float p);
    static uint32_t F_PBLACK(float p);
    static uint32_t F_PWHITE(float p);
    static uint32_t F_PAGRAY(float p, float a);
    // Contrast ratio of two opaque RGBA colours (1 to 21, from their relative luminance).
    static float contrastRatio(uint32_t a, uint32_t b);
    // The colour of a control (Play, Back) over `background`: white where it stands out at least 3:1,
    // else `preferred` where that does, else black.
    static uint32_t controlColor(uint32_t background, uint32_t preferred);
    static constexpr float MIN_CONTROL_CONTRAST = 3.0f;
    static float RandF();
    static float RandF(float v1, float v2);
    static int32_t RandI(int32_t v1, int32_t v2);
    static int32_t randBufferDif(int32_t* buf, int32_t size, int32_t v1, int32_t v2);
    static int32_t getTimeMSec();
    static int32_t detectLanguage();
    static void FillColorsRegion(std::vector<engine::Color>& colors, float _xi, float _yi, float _xf,
                                 float _yf, float _tw, engine::Color color);
    static void bgGradient(int32_t ri, int32_t gi, int32_t bi, int32_t rf, int32_t gf, int32_t bf);
    static engine::TexturePtr rectT;

    // The services' own statics back to their first values (the app's static initialisation runs it).
    static void reset();
};
