// Every asset path the app loads, in one place: the loaders, the generator and the asset test share it.
// Paths carry no extension; the engine resolves them under the asset root.
#pragma once

#include <cstddef>

// ---- fonts
inline constexpr const char* kFontVerdanab = "fonts/verdanab";
inline constexpr const char* kFontMyfont = "fonts/myfont";

// ---- images shared by the screens, in their load order
inline constexpr const char* kImgBtSoundOff = "images/btSoundOff";
inline constexpr const char* kImgBtSoundOn = "images/btSoundOn";
inline constexpr const char* kImgBtMusicOff = "images/btMusicOff";
inline constexpr const char* kImgBtMusicOn = "images/btMusicOn";
inline constexpr const char* kImgBtBack = "images/btBack";
inline constexpr const char* kImgBtPause = "images/btPause";
inline constexpr const char* kImgGameIcons = "images/GameIcons";
inline constexpr const char* kImgZOIcon512 = "images/ZOIcon512";
// Flags in language order pt, en, es, fr, de, it, eo.
inline constexpr const char* kImgLangFlags[7] = {"images/pt", "images/en", "images/es", "images/fr",
                                                 "images/de", "images/it", "images/eo"};
inline constexpr const char* kImgAndroidW = "images/androidW";
inline constexpr const char* kImgIphone = "images/iphone";
inline constexpr const char* kImgWww = "images/www";
inline constexpr const char* kImgBtPlay = "images/btPlay";
inline constexpr const char* kImgTrophy = "images/trophy";
inline constexpr const char* kImgAccelerometer = "images/accelerometer";

// ---- images of the games
inline constexpr const char* kImgWhite = "images/white";
inline constexpr const char* kImgCoronaVirus = "images/corona_virus";
inline constexpr const char* kImgBall3dLgray = "images/ball3d_lgray";
inline constexpr const char* kImgMjbar = "images/mjbar";
inline constexpr const char* kImgMjbarup = "images/mjbarup";
inline constexpr const char* kImgBallWhite = "images/ballWhite";
inline constexpr const char* kImgTriangWhite = "images/TriangWhite";
inline constexpr const char* kImgBtPedal = "images/btPedal";
inline constexpr const char* kImgXadrez = "images/xadrez";

// Animal numbers 0 to 15 of "Dizi Vedered"; image "images/animal/<name>", sound "sounds/animal/<name>".
inline constexpr const char* kAnimalNames[16] = {"goat",   "wolf",   "chicken", "cow",   "tiger", "cat",
                                                 "cock",   "parrot", "dog",     "sheep", "horse", "elep",
                                                 "monkey", "owl",    "goose",   "duck"};
inline constexpr const char* kImgAnimals[16] = {
    "images/animal/goat",   "images/animal/wolf",  "images/animal/chicken", "images/animal/cow",
    "images/animal/tiger",  "images/animal/cat",   "images/animal/cock",    "images/animal/parrot",
    "images/animal/dog",    "images/animal/sheep", "images/animal/horse",   "images/animal/elep",
    "images/animal/monkey", "images/animal/owl",   "images/animal/goose",   "images/animal/duck"};

// ---- sounds shared by the screens
inline constexpr const char* kSndIntro = "sounds/intro";
inline constexpr const char* kSndBut1 = "sounds/Bloop-Public_D-39_HighVol";
inline constexpr const char* kSndBut2 = "sounds/menu_select_4";
inline constexpr const char* kSndRecord = "sounds/big_bell_c";
// notaSnd[1..8]; index 0 of this array is note 1.
inline constexpr const char* kSndNotes[8] = {"sounds/nota1", "sounds/nota2", "sounds/nota3", "sounds/nota4",
                                             "sounds/nota5", "sounds/nota6", "sounds/nota7", "sounds/nota8"};
inline constexpr const char* kSndDeepTam = "sounds/DEEP_TAM";
inline constexpr const char* kSndAlarmLoop = "sounds/alarm_loop_7";

// ---- sounds of the games
inline constexpr const char* kSndThrow = "sounds/32_90";
inline constexpr const char* kSndBump = "sounds/bump";
inline constexpr const char* kSndBump2 = "sounds/bump2";
inline constexpr const char* kSndAwwLong = "sounds/awwwww";
inline constexpr const char* kSndTada = "sounds/tada2";
inline constexpr const char* kSndApplause = "sounds/applause";
inline constexpr const char* kSndSnareRoll = "sounds/SNRR3";
inline constexpr const char* kSndSnareEnd = "sounds/SNRR4";
inline constexpr const char* kSndChime = "sounds/CHIME";
inline constexpr const char* kSndTic = "sounds/tic1";
inline constexpr const char* kSndTac = "sounds/tac1";
inline constexpr const char* kSndAww = "sounds/aww";
inline constexpr const char* kSndSpeed[3] = {"sounds/SPEED1", "sounds/SPEED2", "sounds/SPEED3"};
inline constexpr const char* kSndFlanSit = "sounds/FLAN_SIT";
inline constexpr const char* kSndDowner = "sounds/DOWNER";
inline constexpr const char* kSndSword = "sounds/sword";
inline constexpr const char* kSndDing = "sounds/ding1";
inline constexpr const char* kSndBongs = "sounds/BONGS_2";
inline constexpr const char* kSndMagicWand = "sounds/Magic_Wand_1";
inline constexpr const char* kSndBottle = "sounds/BOTTLE_B";
inline constexpr const char* kSndFloomp = "sounds/Floomp-Public_D-340";
inline constexpr const char* kSndChimeDec = "sounds/Musical_chime_dec";
inline constexpr const char* kSndAnimals[16] = {
    "sounds/animal/goat",   "sounds/animal/wolf",  "sounds/animal/chicken", "sounds/animal/cow",
    "sounds/animal/tiger",  "sounds/animal/cat",   "sounds/animal/cock",    "sounds/animal/parrot",
    "sounds/animal/dog",    "sounds/animal/sheep", "sounds/animal/horse",   "sounds/animal/elep",
    "sounds/animal/monkey", "sounds/animal/owl",   "sounds/animal/goose",   "sounds/animal/duck"};

// ---- fallback fonts: tried, in this order, for each character the game's own fonts lack, so that a name
// in any script a player can type shows (Debian's Noto families, Nanum Square for Hangul, Droid Sans
// Fallback for Chinese and Japanese, Symbola for emoji). Each is
// opened only when a text needs one of its characters. `debianFile` is under /usr/share/fonts/truetype.
struct FallbackFontAsset {
    const char* path;
    const char* debianFile;
    char32_t ranges[9][2];  // the characters it is tried for; {0, 0} ends the list
    bool embolden;          // no bold cut: drawn emboldened beside the bold game font
};
inline constexpr FallbackFontAsset kFallbackFonts[] = {
    {"fonts/fallback/NotoSans-Bold",
     "noto/NotoSans-Bold.ttf",
     {{0x0000, 0x052F},
      {0x1AB0, 0x1FFF},
      {0x2000, 0x20CF},
      {0x2C60, 0x2C7F},
      {0xA640, 0xA69F},
      {0xA720, 0xA7FF},
      {0xAB30, 0xAB6F}},
     false},
    {"fonts/fallback/NotoSansArmenian-Bold",
     "noto/NotoSansArmenian-Bold.ttf",
     {{0x0530, 0x058F}, {0xFB13, 0xFB17}},
     false},
    {"fonts/fallback/NotoSansHebrew-Bold",
     "noto/NotoSansHebrew-Bold.ttf",
     {{0x0590, 0x05FF}, {0xFB1D, 0xFB4F}},
     false},
    {"fonts/fallback/NotoSansArabic-Bold",
     "noto/NotoSansArabic-Bold.ttf",
     {{0x0600, 0x06FF}, {0x0750, 0x077F}, {0x08A0, 0x08FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFF}},
     false},
    {"fonts/fallback/NotoSansDevanagari-Bold",
     "noto/NotoSansDevanagari-Bold.ttf",
     {{0x0900, 0x097F}, {0x1CD0, 0x1CFF}, {0xA8E0, 0xA8FF}},
     false},
    {"fonts/fallback/NotoSansBengali-Bold", "noto/NotoSansBengali-Bold.ttf", {{0x0980, 0x09FF}}, false},
    {"fonts/fallback/NotoSansGurmukhi-Bold", "noto/NotoSansGurmukhi-Bold.ttf", {{0x0A00, 0x0A7F}}, false},
    {"fonts/fallback/NotoSansGujarati-Bold", "noto/NotoSansGujarati-Bold.ttf", {{0x0A80, 0x0AFF}}, false},
    {"fonts/fallback/NotoSansOriya-Bold", "noto/NotoSansOriya-Bold.ttf", {{0x0B00, 0x0B7F}}, false},
    {"fonts/fallback/NotoSansTamil-Bold", "noto/NotoSansTamil-Bold.ttf", {{0x0B80, 0x0BFF}}, false},
    {"fonts/fallback/NotoSansTelugu-Bold", "noto/NotoSansTelugu-Bold.ttf", {{0x0C00, 0x0C7F}}, false},
    {"fonts/fallback/NotoSansKannada-Bold", "noto/NotoSansKannada-Bold.ttf", {{0x0C80, 0x0CFF}}, false},
    {"fonts/fallback/NotoSansMalayalam-Bold", "noto/NotoSansMalayalam-Bold.ttf", {{0x0D00, 0x0D7F}}, false},
    {"fonts/fallback/NotoSansSinhala-Bold", "noto/NotoSansSinhala-Bold.ttf", {{0x0D80, 0x0DFF}}, false},
    {"fonts/fallback/NotoSansThai-Bold", "noto/NotoSansThai-Bold.ttf", {{0x0E00, 0x0E7F}}, false},
    {"fonts/fallback/NotoSansLao-Bold", "noto/NotoSansLao-Bold.ttf", {{0x0E80, 0x0EFF}}, false},
    {"fonts/fallback/NotoSansMyanmar-Bold",
     "noto/NotoSansMyanmar-Bold.ttf",
     {{0x1000, 0x109F}, {0xA9E0, 0xA9FF}, {0xAA60, 0xAA7F}},
     false},
    {"fonts/fallback/NotoSansGeorgian-Bold",
     "noto/NotoSansGeorgian-Bold.ttf",
     {{0x10A0, 0x10FF}, {0x1C90, 0x1CBF}, {0x2D00, 0x2D2F}},
     false},
    {"fonts/fallback/NotoSansEthiopic-Bold",
     "noto/NotoSansEthiopic-Bold.ttf",
     {{0x1200, 0x139F}, {0x2D80, 0x2DDF}, {0xAB00, 0xAB2F}},
     false},
    {"fonts/fallback/NotoSansKhmer-Bold",
     "noto/NotoSansKhmer-Bold.ttf",
     {{0x1780, 0x17FF}, {0x19E0, 0x19FF}},
     false},
    {"fonts/fallback/NanumSquareB",
     "nanum/NanumSquareB.ttf",
     {{0x1100, 0x11FF}, {0x3130, 0x318F}, {0xA960, 0xA97F}, {0xAC00, 0xD7FF}},
     false},
    {"fonts/fallback/DroidSansFallbackFull",
     "droid/DroidSansFallbackFull.ttf",
     {{0x1100, 0x11FF},
      {0x2E80, 0x2FDF},
      {0x3000, 0x9FFF},
      {0xA960, 0xA97F},
      {0xAC00, 0xD7FF},
      {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F},
      {0xFF00, 0xFFEF},
      {0x20000, 0x2FA1F}},
     true},
    // Emoji and symbols, last: a monochrome outline font (Symbola), so they scale with the line and take
    // the text's colour like any letter.
    {"fonts/fallback/Symbola",
     "ancient-scripts/Symbola_hint.ttf",
     {{0x2300, 0x23FF}, {0x25A0, 0x27BF}, {0x2900, 0x297F}, {0x2B00, 0x2BFF}, {0x1F000, 0x1FAFF}},
     false},
};

// ---- the whole set, for the generator and the asset test
inline constexpr const char* kAllFontPaths[] = {kFontVerdanab, kFontMyfont};

inline constexpr const char* kAllImagePaths[] = {
    kImgBtSoundOff,    kImgBtSoundOn,    kImgBtMusicOff,   kImgBtMusicOn,    kImgBtBack,
    kImgBtPause,       kImgGameIcons,    kImgZOIcon512,    kImgLangFlags[0], kImgLangFlags[1],
    kImgLangFlags[2],  kImgLangFlags[3], kImgLangFlags[4], kImgLangFlags[5], kImgLangFlags[6],
    kImgAndroidW,      kImgIphone,       kImgWww,          kImgBtPlay,       kImgTrophy,
    kImgAccelerometer, kImgWhite,        kImgCoronaVirus,  kImgBall3dLgray,  kImgMjbar,
    kImgMjbarup,       kImgBallWhite,    kImgTriangWhite,  kImgBtPedal,      kImgXadrez,
    kImgAnimals[0],    kImgAnimals[1],   kImgAnimals[2],   kImgAnimals[3],   kImgAnimals[4],
    kImgAnimals[5],    kImgAnimals[6],   kImgAnimals[7],   kImgAnimals[8],   kImgAnimals[9],
    kImgAnimals[10],   kImgAnimals[11],  kImgAnimals[12],  kImgAnimals[13],  kImgAnimals[14],
    kImgAnimals[15]};

inline constexpr const char* kAllSoundPaths[] = {
    kSndIntro,       kSndBut1,        kSndBut2,        kSndRecord,      kSndNotes[0],    kSndNotes[1],
    kSndNotes[2],    kSndNotes[3],    kSndNotes[4],    kSndNotes[5],    kSndNotes[6],    kSndNotes[7],
    kSndDeepTam,     kSndAlarmLoop,   kSndThrow,       kSndBump,        kSndBump2,       kSndAwwLong,
    kSndTada,        kSndApplause,    kSndSnareRoll,   kSndSnareEnd,    kSndChime,       kSndTic,
    kSndTac,         kSndAww,         kSndSpeed[0],    kSndSpeed[1],    kSndSpeed[2],    kSndFlanSit,
    kSndDowner,      kSndSword,       kSndDing,        kSndBongs,       kSndMagicWand,   kSndBottle,
    kSndFloomp,      kSndChimeDec,    kSndAnimals[0],  kSndAnimals[1],  kSndAnimals[2],  kSndAnimals[3],
    kSndAnimals[4],  kSndAnimals[5],  kSndAnimals[6],  kSndAnimals[7],  kSndAnimals[8],  kSndAnimals[9],
    kSndAnimals[10], kSndAnimals[11], kSndAnimals[12], kSndAnimals[13], kSndAnimals[14], kSndAnimals[15]};

// Pictures the games colour by multiplying: they must be white (neutral and bright) so the tint shows true.
inline constexpr const char* kTintedImagePaths[] = {
    kImgBtBack,      kImgBtPause,     kImgBtPlay,      kImgAndroidW,    kImgIphone,     kImgWww,
    kImgWhite,       kImgCoronaVirus, kImgBall3dLgray, kImgMjbar,       kImgBallWhite,  kImgTriangWhite,
    kImgBtPedal,     kImgAnimals[0],  kImgAnimals[1],  kImgAnimals[2],  kImgAnimals[3], kImgAnimals[4],
    kImgAnimals[5],  kImgAnimals[6],  kImgAnimals[7],  kImgAnimals[8],  kImgAnimals[9], kImgAnimals[10],
    kImgAnimals[11], kImgAnimals[12], kImgAnimals[13], kImgAnimals[14], kImgAnimals[15]};

// Sounds that play in a loop: their end must run into their start without a click.
inline constexpr const char* kLoopedSoundPaths[] = {kSndIntro, kSndAlarmLoop, kSndSnareRoll};

// The icon sheet: game g (1..9) at column (g - 1) % 4, row (g - 1) / 4 from the top.
inline constexpr int kGameIconSize = 256;
inline constexpr int kGameIconsPerRow = 4;
inline constexpr int kGameCount = 9;

// File name endings the generator writes.
inline constexpr const char* kImageFileExt = ".png";
inline constexpr const char* kSoundFileExt = ".wav";
inline constexpr const char* kFontFileExt = ".ttf";

template <typename T, std::size_t N>
constexpr std::size_t assetCount(const T (&)[N]) {
    return N;
}
