// Sound channels: two audio players of the scene, a looping clip each plus overlapping one-shots,
// behind the effects and music switches.
#include "engine/audio.h"
#include "state/Basic.h"
#include "state/GlobalVar.h"

namespace {
engine::AudioPlayer* channel(int chn) {
    return chn >= 0 && chn < static_cast<int>(GlobalVar::audios.size()) ? GlobalVar::audios[chn] : nullptr;
}
}  // namespace

void Basic::soundPlay(const Clip& audioClip, double vol, bool loop, int chn) {
    if (GlobalVar::soundOn == 0) return;
    engine::AudioPlayer* p = channel(chn);
    if (!p) return;
    if (!loop) {
        // The channel's own clip, volume and loop flag stay; an empty clip is silent.
        if (audioClip) p->playOneShot(audioClip, static_cast<float>(vol));
        return;
    }
    p->setClip(audioClip);
    p->setVolume(static_cast<float>(vol));
    p->setLoop(true);
    p->play();
}

void Basic::soundPlay(const Clip& audioClip, int chn) {
    soundPlay(audioClip, 1.0, false, chn);
}
void Basic::soundPlay(const Clip& audioClip, double vol, int chn) {
    soundPlay(audioClip, vol, false, chn);
}
void Basic::soundPlay(const Clip& audioClip, bool loop, int chn) {
    soundPlay(audioClip, 1.0, loop, chn);
}

void Basic::soundStop(int chn) {
    if (GlobalVar::soundOn != 1) return;
    if (engine::AudioPlayer* p = channel(chn)) p->stop();
}

void Basic::soundStopAll() {
    for (int c = 0; c < 2; ++c)
        if (engine::AudioPlayer* p = channel(c)) p->stop();
}

void Basic::musicPlay(const Clip& audioClip, double vol, bool loop, int chn) {
    if (GlobalVar::musicOn == 0) return;
    // Music plays even with effects switched off.
    const int32_t saved = GlobalVar::soundOn;
    GlobalVar::soundOn = 1;
    soundPlay(audioClip, vol, loop, chn);
    GlobalVar::soundOn = saved;
}

void Basic::musicStop(int chn) {
    if (engine::AudioPlayer* p = channel(chn)) p->stop();
}
