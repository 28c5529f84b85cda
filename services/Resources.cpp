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
    // Decoded side by side while they are taken in turn below.
    std::vector<std::string> shared = {kImgBtSoundOff, kImgBtSoundOn,    kImgBtMusicOff, kImgBtMusicOn,
                                       kImgBtBack,     kImgBtPause,      kImgGameIcons,  kImgZOIcon512,
                                       kImgAndroidW,   kImgIphone,       kImgWww,        kImgBtPlay,
                                       kImgTrophy,     kImgAccelerometer};
    shared.insert(shared.end(), std::begin(kImgLangFlags), std::end(kImgLangFlags));
    engine::prefetchTextures(shared);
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
    // The games' own pictures, decoded while the main menu shows (on one thread, beside its first frames),
    // so that picking a game only uploads them.
    std::vector<std::string> games = {kImgWhite,     kImgCoronaVirus, kImgBall3dLgray, kImgMjbar, kImgMjbarup,
                                      kImgBallWhite, kImgTriangWhite, kImgBtPedal,     kImgXadrez};
    games.insert(games.end(), std::begin(kImgAnimals), std::end(kImgAnimals));
    engine::prefetchTextures(games, 1);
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

Clip Basic::loadSound(const std::string& sname) {
    Clip clip = engine::loadClip(sname);
    if (!clip) engine::log("File " + sname + " does not exist !!!");
    return clip;
}
