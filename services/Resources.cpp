// Resource catalogue: the fonts, shared images and shared sounds loaded at start-up, and the one sound
// loader every part of the app uses.
#include "engine/resources.h"

#include "display/GO.h"
#include "engine/device.h"
#include "engine/fallback_fonts.h"
#include "paths/AssetPaths.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

void Basic::loadFonts() {
    GO::setFontSizeFactor(0.1f);
    GlobalVar::gameFont = GO::loadFont(kFontVerdanab);
    GlobalVar::myFont = GO::loadFont(kFontMyfont);
    // Names come in every script: characters the two fonts lack come from the fallback chain.
    std::vector<engine::FallbackFont> chain;
    for (const FallbackFontAsset& f : kFallbackFonts) {
        engine::FallbackFont e;
        e.path = f.path;
        for (const auto& r : f.ranges)
            if (r[1] != 0) e.covers.push_back({r[0], r[1]});
        e.embolden = f.embolden;
        chain.push_back(std::move(e));
    }
    engine::setFallbackFonts(std::move(chain));
}

// The order fixes the indices 0 to 20; an "on" image must follow its "off" image.
void Basic::loadImages() {
    // The main menu's pictures, decoded side by side while they are taken in turn below: its first frame
    // waits for them. (The language is not read yet, so every flag.)
    std::vector<std::string> menu = {kImgBtSoundOff, kImgBtSoundOn, kImgBtMusicOff,
                                     kImgBtMusicOn,  kImgGameIcons, kImgZOIcon512};
    menu.insert(menu.end(), std::begin(kImgLangFlags), std::end(kImgLangFlags));
    engine::prefetchTextures(menu);
    // The other screens' pictures and the games' are decoded after that frame, beside the menu's frames,
    // and made into textures after them, one a frame: picking a game finds them ready.
    std::vector<std::string> later = {
        kImgBtBack,  kImgBtPause,       kImgAndroidW,    kImgIphone,      kImgWww,         kImgBtPlay,
        kImgTrophy,  kImgAccelerometer, kImgWhite,       kImgCoronaVirus, kImgBall3dLgray, kImgMjbar,
        kImgMjbarup, kImgBallWhite,     kImgTriangWhite, kImgBtPedal,     kImgXadrez};
    later.insert(later.end(), std::begin(kImgAnimals), std::end(kImgAnimals));
    engine::prefetchTextures(later, 1, true);
    GlobalVar::btSoundImg = GO::loadImages(kImgBtSoundOff, 1, 1);
    GO::loadImages(kImgBtSoundOn, 1, 1);
    GlobalVar::btMusicImg = GO::loadImages(kImgBtMusicOff, 1, 1);
    GO::loadImages(kImgBtMusicOn, 1, 1);
    GlobalVar::btBackImg = GO::loadImages(kImgBtBack, 1, 1);
    GlobalVar::btPauseImg = GO::loadImages(kImgBtPause, 1, 1);
    GlobalVar::gameIconsImg = GO::loadImages(kImgGameIcons, 1, 1);
    GlobalVar::ZOIconImg = GO::loadImages(kImgZOIcon512, 1, 1);
    for (int i = 0; i < GlobalVar::gLangQ; ++i)
        GlobalVar::langImg[i] = GO::loadImages(kImgLangFlags[i], 1, 1);
    GlobalVar::deviceImg[0] = GO::loadImages(kImgAndroidW, 1, 1);
    GlobalVar::deviceImg[1] = GO::loadImages(kImgIphone, 1, 1);
    GlobalVar::deviceImg[2] = GO::loadImages(kImgWww, 1, 1);
    GlobalVar::btPlayImg = GO::loadImages(kImgBtPlay, 1, 1);
    GlobalVar::btRankImg = GO::loadImages(kImgTrophy, 1, 1);
    GlobalVar::accelerometerImg = GO::loadImages(kImgAccelerometer, 1, 1);
}

void Basic::loadSounds() {
    GlobalVar::menuMusic = loadSound(kSndIntro);
    GlobalVar::but1Snd = loadSound(kSndBut1);
    GlobalVar::but2Snd = loadSound(kSndBut2);
    GlobalVar::recSnd = loadSound(kSndRecord);
    for (int i = 1; i <= 8; ++i) GlobalVar::notaSnd[i] = loadSound(kSndNotes[i - 1]);
    GlobalVar::GGoverSnd = loadSound(kSndDeepTam);
    GlobalVar::GGalarmSnd = loadSound(kSndAlarmLoop);
}

void Basic::loadTicTacSounds() {
    GlobalVar::FDTicTacSnd[0] = loadSound(kSndTic);
    GlobalVar::FDTicTacSnd[1] = loadSound(kSndTac);
}

Clip Basic::loadSound(const std::string& sname) {
    Clip clip = engine::loadClip(sname);
    if (!clip) engine::log("File " + sname + " does not exist !!!");
    return clip;
}
