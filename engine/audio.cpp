// Audio players on SDL2_mixer channel groups. Each player takes a block of channels: the first plays
// its own clip, the others (one group tag) play one-shots. The mixer opens on first use; when it
// cannot (or the library is missing), players stay silent but keep their logical state on the app
// clock, so tests can observe it.
#include "engine/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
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
// The part of SDL2_mixer the players use. The desktop opens the library on a thread of its own while the
// start goes on (with its decoders it is a fifth of the shared objects the game loads, ~4 ms of every
// start), and the first use waits for it; the page links it.
struct MixApi {
    decltype(&Mix_AllocateChannels) AllocateChannels;
    decltype(&Mix_CloseAudio) CloseAudio;
    decltype(&Mix_FreeChunk) FreeChunk;
    decltype(&Mix_GroupAvailable) GroupAvailable;
    decltype(&Mix_GroupChannel) GroupChannel;
    decltype(&Mix_GroupChannels) GroupChannels;
    decltype(&Mix_GroupOldest) GroupOldest;
    decltype(&Mix_HaltChannel) HaltChannel;
    decltype(&Mix_HaltGroup) HaltGroup;
    decltype(&Mix_LoadWAV) LoadWAV;
    decltype(&Mix_OpenAudio) OpenAudio;
    decltype(&Mix_PlayChannel) PlayChannel;
    decltype(&Mix_Playing) Playing;
    decltype(&Mix_QuerySpec) QuerySpec;
    decltype(&Mix_Volume) Volume;
};
#if defined(__EMSCRIPTEN__)
void startMixerLoad() {}
bool mixerLoaded() {
    return true;
}
const MixApi* loadedMixer() {
    static const MixApi api{&Mix_AllocateChannels, &Mix_CloseAudio,    &Mix_FreeChunk,   &Mix_GroupAvailable,
                            &Mix_GroupChannel,     &Mix_GroupChannels, &Mix_GroupOldest, &Mix_HaltChannel,
                            &Mix_HaltGroup,        &Mix_LoadWAV,       &Mix_OpenAudio,   &Mix_PlayChannel,
                            &Mix_Playing,          &Mix_QuerySpec,     &Mix_Volume};
    return &api;
}
#else
template <typename F>
bool resolve(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}
const MixApi* loadMixer() {
    void* lib = dlopen("libSDL2_mixer-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        const char* e = dlerror();
        log(std::string("audio: ") + (e ? e : "libSDL2_mixer-2.0.so.0 not found"));
        return nullptr;
    }
    static MixApi api;
    if (resolve(lib, "Mix_AllocateChannels", api.AllocateChannels) &&
        resolve(lib, "Mix_CloseAudio", api.CloseAudio) && resolve(lib, "Mix_FreeChunk", api.FreeChunk) &&
        resolve(lib, "Mix_GroupAvailable", api.GroupAvailable) &&
        resolve(lib, "Mix_GroupChannel", api.GroupChannel) &&
        resolve(lib, "Mix_GroupChannels", api.GroupChannels) &&
        resolve(lib, "Mix_GroupOldest", api.GroupOldest) &&
        resolve(lib, "Mix_HaltChannel", api.HaltChannel) && resolve(lib, "Mix_HaltGroup", api.HaltGroup) &&
        resolve(lib, "Mix_LoadWAV", api.LoadWAV) && resolve(lib, "Mix_OpenAudio", api.OpenAudio) &&
        resolve(lib, "Mix_PlayChannel", api.PlayChannel) && resolve(lib, "Mix_Playing", api.Playing) &&
        resolve(lib, "Mix_QuerySpec", api.QuerySpec) && resolve(lib, "Mix_Volume", api.Volume))
        return &api;
    log("audio: libSDL2_mixer-2.0.so.0 lacks a function the players use");
    return nullptr;
}
std::shared_future<const MixApi*>& mixerLoad() {
    static std::shared_future<const MixApi*> f;
    return f;
}
void startMixerLoad() {
    static std::once_flag once;
    std::call_once(once, [] { mixerLoad() = std::async(std::launch::async, loadMixer).share(); });
}
bool mixerLoaded() {
    startMixerLoad();
    return mixerLoad().wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}
// Null when the library cannot be used (logged once).
const MixApi* loadedMixer() {
    startMixerLoad();
    return mixerLoad().get();
}
#endif
const MixApi* g_mix = nullptr;  // set while the mixer is open
const MixApi& mix() {
    return *g_mix;
}
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kWorker = false;  // no threads in the page
#else
constexpr bool kWorker = true;
#endif
}  // namespace

struct ClipDecode {
    std::string file;
    Mix_Chunk* chunk = nullptr;  // set by the worker, taken by the main thread
    std::string error;
    bool done = false, dropped = false;
};

namespace {

// One thread decodes the clips in the order they were loaded, so that a frame never waits for a file.
// Only the main thread hands out work, takes results and closes the mixer (after waiting here). Without
// a thread (the page) the main thread decodes one queued clip a frame, and a clip played first at once.
bool g_decoderGone = false;  // at exit, before clips held by other statics are destroyed

class Decoder {
  public:
    ~Decoder() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            queue_.clear();
        }
        wake_.notify_all();
        if (thread_) SDL_WaitThread(thread_, nullptr);
        g_decoderGone = true;
    }
    std::mutex& mutex() { return mutex_; }
    bool threaded() const { return thread_ != nullptr; }
    void add(const std::shared_ptr<ClipDecode>& d) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(d);
            // An SDL thread, so that SDL frees what it keeps for the thread (its error text) when it ends.
            if (kWorker && !thread_ && !failed_) {
                thread_ = SDL_CreateThread(
                    [](void* self) {
                        static_cast<Decoder*>(self)->run();
                        return 0;
                    },
                    "clip decoder", this);
                failed_ = !thread_;
                if (failed_) log(std::string("audio: no decoding thread: ") + SDL_GetError());
            }
        }
        wake_.notify_one();
    }
    // Without a thread: the oldest queued clip.
    void decodeNext() {
        std::shared_ptr<ClipDecode> d;
        {
            std::lock_guard lock(mutex_);
            if (thread_ || queue_.empty()) return;
            d = std::move(queue_.front());
            queue_.pop_front();
        }
        decodeHere(*d);
    }
    // Without a thread: d, now.
    void decodeNow(const std::shared_ptr<ClipDecode>& d) {
        {
            std::lock_guard lock(mutex_);
            if (thread_ || d->done) return;
            std::erase(queue_, d);
        }
        decodeHere(*d);
    }
    // Until the queue is empty and no decode runs; dropQueued gives up the ones not started.
    void wait(bool dropQueued) {
        std::unique_lock lock(mutex_);
        if (dropQueued) {
            for (auto& d : queue_) d->done = true;
            queue_.clear();
        }
        if (!thread_) {
            lock.unlock();
            for (;;) {
                {
                    std::lock_guard again(mutex_);
                    if (queue_.empty()) return;
                }
                decodeNext();
            }
        }
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

  private:
    // Decodes d unless it was dropped; the lock is not held during the decode.
    void decodeHere(ClipDecode& d) {
        bool dropped;
        {
            std::lock_guard lock(mutex_);
            dropped = d.dropped;
        }
        Mix_Chunk* chunk = dropped ? nullptr : mix().LoadWAV(d.file.c_str());
        const std::string error = chunk || dropped ? std::string() : SDL_GetError();
        std::lock_guard lock(mutex_);
        if (d.dropped) {
            if (chunk) mix().FreeChunk(chunk);
        } else {
            d.chunk = chunk;
            d.error = error;
        }
        d.done = true;
    }
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) return;
            std::shared_ptr<ClipDecode> d = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            lock.unlock();
            decodeHere(*d);
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::shared_ptr<ClipDecode>> queue_;
    bool busy_ = false, stop_ = false, failed_ = false;
    SDL_Thread* thread_ = nullptr;
};
Decoder& decoder() {
    static Decoder d;  // joined at exit; the mixer has waited for it before closing
    return d;
}
std::set<AudioClip::Impl*>& decodingClips() {
    static auto* s = new std::set<AudioClip::Impl*>;
    return *s;
}
std::set<AudioPlayer*>& waitingPlayers() {
    static auto* s = new std::set<AudioPlayer*>;
    return *s;
}
// Clips loaded while the mixer's library was still loading, in their order, decoded once it is there.
std::vector<AudioClip::Impl*>& clipsAwaitingMixer() {
    static auto* v = new std::vector<AudioClip::Impl*>;
    return *v;
}
void startDecodeOf(AudioClip::Impl& i) {
    if (i.chunk || i.decode || i.triedLoad || !detail::audioReady()) return;
    i.triedLoad = true;
    i.decode = std::make_shared<ClipDecode>();
    i.decode->file = i.file;
    decodingClips().insert(&i);
    decoder().add(i.decode);
}

void noteLoaded(AudioClip::Impl& i) {
    loadedClips().insert(&i);
    int freq = 0, channels = 0;
    Uint16 format = 0;
    if (i.seconds <= 0 && mix().QuerySpec(&freq, &format, &channels)) {
        const int frameBytes = SDL_AUDIO_BITSIZE(format) / 8 * channels;
        if (frameBytes > 0 && freq > 0) i.seconds = static_cast<double>(i.chunk->alen) / frameBytes / freq;
    }
}

// Takes the worker's result once it is there; false while the decode is under way.
bool takeDecoded(AudioClip::Impl& i) {
    std::string error;
    {
        std::lock_guard lock(decoder().mutex());
        if (!i.decode->done) return false;
        i.chunk = i.decode->chunk;
        error = i.decode->error;
    }
    i.decode.reset();
    decodingClips().erase(&i);
    if (i.chunk)
        noteLoaded(i);
    else
        log("sound " + i.file + ": " + error);
    return true;
}

}  // namespace

AudioClip::Impl::~Impl() {
    std::erase(clipsAwaitingMixer(), this);
    if (decode && g_decoderGone) {
        if (decode->chunk) mix().FreeChunk(decode->chunk);  // the thread has ended: nothing else touches it
        decodingClips().erase(this);
    } else if (decode) {
        std::lock_guard lock(decoder().mutex());
        if (decode->done) {
            if (decode->chunk) mix().FreeChunk(decode->chunk);
        } else {
            decode->dropped = true;  // the worker frees what it decodes
        }
        decodingClips().erase(this);
    }
    if (chunk) {
        loadedClips().erase(this);
        mix().FreeChunk(chunk);
    }
}

namespace detail {

void prepareAudio() {
    startMixerLoad();
}

bool audioLoading() {
    return !rulesOnly() && g_state == 0 && !g_mix && !mixerLoaded();
}

bool audioReady() {
    if (rulesOnly()) return false;  // nothing is heard: no device is opened
    if (g_state == 0) {
        g_state = -1;
        if (!g_mix) g_mix = loadedMixer();
        if (!g_mix) {
            // The loader said why; every player stays silent.
        } else if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log(std::string("audio: ") + SDL_GetError());
        } else if (mix().OpenAudio(44100, MIX_DEFAULT_FORMAT, kMixerChannels, bufferSamples()) != 0) {
            log(std::string("audio: ") + SDL_GetError());
        } else {
            g_state = 1;
            g_channels = 0;
            freeBlocks().clear();
            mix().AllocateChannels(0);
        }
    }
    return g_state == 1;
}

uint64_t audioGeneration() {
    return g_generation;
}

void closeAudio() {
    if (g_state == 1) {
        decoder().wait(true);
        for (AudioClip::Impl* c : decodingClips()) {
            if (c->decode->chunk) mix().FreeChunk(c->decode->chunk);
            c->decode.reset();
            c->triedLoad = false;
        }
        decodingClips().clear();
        mix().HaltChannel(-1);
        for (AudioClip::Impl* c : loadedClips()) {
            mix().FreeChunk(c->chunk);
            c->chunk = nullptr;
            c->triedLoad = false;
        }
        loadedClips().clear();
        mix().CloseAudio();
    }
    g_state = 0;  // a later use may open it again
    g_channels = 0;
    freeBlocks().clear();
    ++g_generation;
}

void startDecode(AudioClip& c) {
    AudioClip::Impl* i = c.impl();
    if (!i) return;
    if (audioLoading()) {
        if (std::find(clipsAwaitingMixer().begin(), clipsAwaitingMixer().end(), i) ==
            clipsAwaitingMixer().end())
            clipsAwaitingMixer().push_back(i);
        return;
    }
    startDecodeOf(*i);
}

Mix_Chunk* chunkOf(AudioClip& c) {
    AudioClip::Impl* i = c.impl();
    if (!i || !audioReady()) return nullptr;
    if (!i->chunk && !i->decode && !i->triedLoad) {
        startDecode(c);
        if (decoder().threaded()) return nullptr;  // the worker has it now
    }
    if (i->decode && !takeDecoded(*i)) {
        if (decoder().threaded()) return nullptr;
        decoder().decodeNow(i->decode);  // without a thread: decoded on its first play
        takeDecoded(*i);
    }
    return i->chunk;
}

bool decoding(const AudioClip& c) {
    return c.impl() && c.impl()->decode;
}

void finishDecodes() {
    if (!rulesOnly()) loadedMixer();
    decoder().wait(false);
}

void audioFrame() {
    decoder().decodeNext();
    if (audioLoading()) return;  // what was asked for meanwhile waits for the library, not the frame
    if (!clipsAwaitingMixer().empty()) {
        const std::vector<AudioClip::Impl*> clips = std::move(clipsAwaitingMixer());
        clipsAwaitingMixer().clear();
        for (AudioClip::Impl* i : clips) startDecodeOf(*i);
    }
    if (waitingPlayers().empty()) return;
    const std::vector<AudioPlayer*> players(waitingPlayers().begin(), waitingPlayers().end());
    const double now = clock().appTime;
    for (AudioPlayer* p : players) {
        if (p->ownWaiting_) {
            Mix_Chunk* ch = p->clip_ ? chunkOf(*p->clip_) : nullptr;
            // A clip whose length only its decode tells (not a WAV) has not ended before it is known.
            if (ch && p->playSeconds_ <= 0) p->playSeconds_ = p->clip_->seconds();
            const bool ended = !p->loop_ && p->playSeconds_ > 0 && now >= p->startTime_ + p->playSeconds_;
            if (ch && !ended && p->ensureChannels()) p->startOwn(ch);
            if (ch || !p->clip_ || !decoding(*p->clip_) || ended) p->ownWaiting_ = false;
        }
        std::erase_if(p->shotsWaiting_, [&](AudioPlayer::WaitingShot& w) {
            if (w.end <= now) return true;
            Mix_Chunk* ch = chunkOf(*w.clip);
            if (ch && p->ensureChannels()) p->startOneShot(ch, w.volumeScale);
            return ch || !decoding(*w.clip);
        });
        if (!p->ownWaiting_ && p->shotsWaiting_.empty()) waitingPlayers().erase(p);
    }
}

}  // namespace detail

// ---------------------------------------------------------------- AudioPlayer

AudioPlayer::AudioPlayer() : group_(-1) {}

AudioPlayer::~AudioPlayer() {
    waitingPlayers().erase(this);
    if (group_ >= 0 && generation_ == detail::audioGeneration()) {
        mix().HaltChannel(group_);
        mix().HaltGroup(group_);
        freeBlocks().push_back(group_);
    }
}

bool AudioPlayer::ensureChannels() {
    if (detail::audioLoading() || !detail::audioReady()) return false;
    if (group_ >= 0 && generation_ == detail::audioGeneration()) return true;
    if (!freeBlocks().empty()) {
        group_ = freeBlocks().back();
        freeBlocks().pop_back();
    } else {
        group_ = g_channels;
        g_channels += kBlock;
        mix().AllocateChannels(g_channels);
    }
    generation_ = detail::audioGeneration();
    mix().GroupChannel(group_, -1);
    mix().GroupChannels(group_ + 1, group_ + kBlock - 1, group_);
    return true;
}

void AudioPlayer::setVolume(float v) {
    volume_ = std::clamp(v, 0.f, 1.f);
    if (group_ < 0 || generation_ != detail::audioGeneration()) return;
    mix().Volume(group_, toMix(volume_));
    for (int i = 1; i < kBlock; ++i) mix().Volume(group_ + i, toMix(volume_ * shotScale_[i]));
}

void AudioPlayer::setWaiting() {
    waitingPlayers().insert(this);
}

void AudioPlayer::startOwn(Mix_Chunk* chunk) {
    mix().Volume(group_, toMix(volume_));
    mix().PlayChannel(group_, chunk, loop_ ? -1 : 0);
}

void AudioPlayer::play() {
    playing_ = false;
    ownWaiting_ = false;
    const bool real = ensureChannels();
    if (real) mix().HaltChannel(group_);
    if (!clip_) return;  // an empty clip plays nothing
    playing_ = true;
    startTime_ = clock().appTime;
    Mix_Chunk* ch = real ? detail::chunkOf(*clip_) : nullptr;
    playSeconds_ = clip_->seconds();  // known once decoded, for a clip that is not a WAV
    if (!real) {
        // Started once the mixer's library has loaded, from where the app clock is by then.
        if (detail::audioLoading()) {
            ownWaiting_ = true;
            setWaiting();
        }
        return;
    }
    if (ch) {
        startOwn(ch);
    } else if (detail::decoding(*clip_)) {
        ownWaiting_ = true;
        setWaiting();
    }
}

void AudioPlayer::stop() {
    playing_ = false;
    ownWaiting_ = false;
    shotsWaiting_.clear();
    shotEnds_.clear();
    if (group_ >= 0 && generation_ == detail::audioGeneration()) {
        mix().HaltChannel(group_);
        mix().HaltGroup(group_);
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
    const bool real = ensureChannels();
    if (!real && !detail::audioLoading()) return;
    if (Mix_Chunk* ch = real ? detail::chunkOf(*clip) : nullptr) {
        startOneShot(ch, volumeScale);
    } else if (!real || detail::decoding(*clip)) {
        const double end = clip->seconds() > 0 ? shotEnds_.back() : std::numeric_limits<double>::infinity();
        shotsWaiting_.push_back({clip, volumeScale, end});
        setWaiting();
    }
}

void AudioPlayer::startOneShot(Mix_Chunk* ch, float volumeScale) {
    int channel = mix().GroupAvailable(group_);
    if (channel < 0) {
        channel = mix().GroupOldest(group_);
        if (channel < 0) return;
        mix().HaltChannel(channel);
    }
    shotScale_[channel - group_] = std::max(volumeScale, 0.f);
    mix().Volume(channel, toMix(volume_ * shotScale_[channel - group_]));
    mix().PlayChannel(channel, ch, 0);
}

int AudioPlayer::playingOneShots() const {
    const double now = clock().appTime;
    return static_cast<int>(
        std::count_if(shotEnds_.begin(), shotEnds_.end(), [now](double e) { return e > now; }));
}

int channelsSounding() {
    return g_state == 1 ? mix().Playing(-1) : 0;
}

}  // namespace engine
