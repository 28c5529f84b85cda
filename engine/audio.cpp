// Audio players on SDL2_mixer channel groups. Each player takes a block of channels: the first plays
// its own clip, the others (one group tag) play one-shots. The mixer opens on first use; when it
// cannot, players stay silent but keep their logical state on the app clock, so tests can observe it.
#include "engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <set>

#include "engine/device.h"
#include "engine/internal.h"
#include "engine/resources.h"

namespace engine {

namespace {
// Mono: every clip is mono and none is panned, and decoded clips stay in memory for good, at twice the
// size in a stereo mixer.
constexpr int kMixerChannels = 1;
constexpr int kBlock = 16;  // channels per player: 1 own + 15 one-shots
int g_state = 0;            // 0 not tried, 1 open, -1 failed
uint64_t g_generation = 1;
int g_channels = 0;
std::vector<int>& freeBlocks() {
    static auto* v = new std::vector<int>;  // outlives static players
    return *v;
}
std::set<AudioClip::Impl*>& loadedClips() {
    static auto* s = new std::set<AudioClip::Impl*>;
    return *s;
}
// Closing a device waits for its thread, about three buffers: 70 ms with 1024 samples. The dummy driver of
// headless runs plays nowhere, so a short buffer costs nothing there and lets the program end at once.
int bufferSamples() {
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver && SDL_strcmp(driver, "dummy") == 0 ? 256 : 1024;
}
int toMix(float v) {
    return static_cast<int>(std::clamp(v, 0.f, 1.f) * MIX_MAX_VOLUME + 0.5f);
}
}  // namespace

AudioClip::Impl::~Impl() {
    if (chunk) {
        loadedClips().erase(this);
        Mix_FreeChunk(chunk);
    }
}

namespace detail {

bool audioReady() {
    if (g_state == 0) {
        g_state = -1;
        if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log(std::string("audio: ") + SDL_GetError());
        } else if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, kMixerChannels, bufferSamples()) != 0) {
            log(std::string("audio: ") + Mix_GetError());
        } else {
            g_state = 1;
            g_channels = 0;
            freeBlocks().clear();
            Mix_AllocateChannels(0);
        }
    }
    return g_state == 1;
}

uint64_t audioGeneration() {
    return g_generation;
}

void closeAudio() {
    if (g_state == 1) {
        Mix_HaltChannel(-1);
        for (AudioClip::Impl* c : loadedClips()) {
            Mix_FreeChunk(c->chunk);
            c->chunk = nullptr;
            c->triedLoad = false;
        }
        loadedClips().clear();
        Mix_CloseAudio();
    }
    g_state = 0;  // a later use may open it again
    g_channels = 0;
    freeBlocks().clear();
    ++g_generation;
}

Mix_Chunk* chunkOf(AudioClip& c) {
    AudioClip::Impl* i = c.impl();
    if (!i || !audioReady()) return nullptr;
    if (!i->chunk && !i->triedLoad) {
        i->triedLoad = true;
        i->chunk = Mix_LoadWAV(i->file.c_str());
        if (!i->chunk) {
            log("sound " + i->file + ": " + Mix_GetError());
        } else {
            loadedClips().insert(i);
            int freq = 0, channels = 0;
            Uint16 format = 0;
            if (i->seconds <= 0 && Mix_QuerySpec(&freq, &format, &channels)) {
                const int frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
                if (frameBytes > 0 && freq > 0)
                    i->seconds = static_cast<double>(i->chunk->alen) / frameBytes / freq;
            }
        }
    }
    return i->chunk;
}

}  // namespace detail

// ---------------------------------------------------------------- AudioPlayer

AudioPlayer::AudioPlayer() : group_(-1) {}

AudioPlayer::~AudioPlayer() {
    if (group_ >= 0 && generation_ == detail::audioGeneration()) {
        Mix_HaltChannel(group_);
        Mix_HaltGroup(group_);
        freeBlocks().push_back(group_);
    }
}

bool AudioPlayer::ensureChannels() {
    if (!detail::audioReady()) return false;
    if (group_ >= 0 && generation_ == detail::audioGeneration()) return true;
    if (!freeBlocks().empty()) {
        group_ = freeBlocks().back();
        freeBlocks().pop_back();
    } else {
        group_ = g_channels;
        g_channels += kBlock;
        Mix_AllocateChannels(g_channels);
    }
    generation_ = detail::audioGeneration();
    Mix_GroupChannel(group_, -1);
    Mix_GroupChannels(group_ + 1, group_ + kBlock - 1, group_);
    return true;
}

void AudioPlayer::setVolume(float v) {
    volume_ = std::clamp(v, 0.f, 1.f);
    if (group_ < 0 || generation_ != detail::audioGeneration()) return;
    Mix_Volume(group_, toMix(volume_));
    for (int i = 1; i < kBlock; ++i) Mix_Volume(group_ + i, toMix(volume_ * shotScale_[i]));
}

void AudioPlayer::play() {
    playing_ = false;
    const bool real = ensureChannels();
    if (real) Mix_HaltChannel(group_);
    if (!clip_) return;  // an empty clip plays nothing
    playing_ = true;
    startTime_ = clock().appTime;
    playSeconds_ = clip_->seconds();
    if (!real) return;
    if (Mix_Chunk* ch = detail::chunkOf(*clip_)) {
        Mix_Volume(group_, toMix(volume_));
        Mix_PlayChannel(group_, ch, loop_ ? -1 : 0);
    }
}

void AudioPlayer::stop() {
    playing_ = false;
    shotEnds_.clear();
    if (group_ >= 0 && generation_ == detail::audioGeneration()) {
        Mix_HaltChannel(group_);
        Mix_HaltGroup(group_);
    }
}

bool AudioPlayer::isPlaying() const {
    if (!playing_) return false;
    return loop_ || clock().appTime < startTime_ + playSeconds_;
}

void AudioPlayer::playOneShot(const ClipPtr& clip, float volumeScale) {
    if (!clip) return;
    ++oneShots_;
    const double now = clock().appTime;
    std::erase_if(shotEnds_, [now](double end) { return end <= now; });
    if (shotEnds_.size() >= kBlock - 1) shotEnds_.erase(shotEnds_.begin());  // the oldest gives way
    shotEnds_.push_back(now + clip->seconds());
    if (!ensureChannels()) return;
    Mix_Chunk* ch = detail::chunkOf(*clip);
    if (!ch) return;
    int channel = Mix_GroupAvailable(group_);
    if (channel < 0) {
        channel = Mix_GroupOldest(group_);
        if (channel < 0) return;
        Mix_HaltChannel(channel);
    }
    shotScale_[channel - group_] = std::max(volumeScale, 0.f);
    Mix_Volume(channel, toMix(volume_ * shotScale_[channel - group_]));
    Mix_PlayChannel(channel, ch, 0);
}

int AudioPlayer::playingOneShots() const {
    const double now = clock().appTime;
    return static_cast<int>(
        std::count_if(shotEnds_.begin(), shotEnds_.end(), [now](double e) { return e > now; }));
}

}  // namespace engine
