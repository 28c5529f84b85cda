// The desktop's mixer: the part of SDL2_mixer the players use, for WAV (and Ogg Vorbis) clips, on SDL's own
// audio device.
// SDL2_mixer with its decoders' libraries is a fifth of the shared objects the game would load (~9 ms of
// the start on another core that the first frame waited for); every clip the game ships is a WAV.
#include "engine/wav_mixer.h"

#include <SDL.h>
#include <SDL_mixer.h>
#if !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if !defined(__EMSCRIPTEN__)
namespace engine::wav_mixer {

namespace {

// One mixing slot. The chunk is borrowed, not owned, and its pointer may outlive the sample data,
// so it may be followed only while playing is true. Volume and tag belong to the slot and carry
// over from one play to the next.
struct Channel {
    Mix_Chunk* chunk = nullptr;
    Uint32 position = 0;
    int loops = 0;  // plays left after this one; -1 for ever
    bool playing = false;
    int volume = MIX_MAX_VOLUME;
    int tag = -1;
    Uint64 started = 0;  // order of the plays, for the oldest of a group
};

// Zero means no device is open; the opening, closing and loading functions and the lock all test
// for it.
SDL_AudioDeviceID g_device = 0;
// The format the device really runs in. LoadWAV converts every clip to it, which is why mixInto
// can add samples without converting.
SDL_AudioSpec g_spec{};
// Touched by the device's thread under SDL_LockAudioDevice; never destroyed, since a device left open
// at the program's end still mixes while the statics go.
std::vector<Channel>& g_channels = *new std::vector<Channel>;
Uint64 g_plays = 0;

// Holds the device's thread off the channels while the caller changes them.
struct Locked {
    // With no device open there is no audio thread to hold off, so nothing is locked.
    Locked() {
        if (g_device) SDL_LockAudioDevice(g_device);
    }
    ~Locked() {
        if (g_device) SDL_UnlockAudioDevice(g_device);
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Reads the size of the channel list, so callers hold a Locked while they call it and use the
// slot.
bool valid(int channel) {
    return channel >= 0 && channel < static_cast<int>(g_channels.size());
}

// Runs on the device's thread, with the device lock held by SDL, or through Fill. Each playing
// channel is added onto the silence, wrapping inside one buffer when it loops. With a 1000-byte
// clip at position 900, loops 1 and len 400, the first pass mixes 100 bytes, sets loops to 0 and
// position to 0, and the second mixes 300.
void mixInto(void*, Uint8* stream, int len) {
    std::memset(stream, g_spec.silence, static_cast<size_t>(len));
    for (Channel& c : g_channels) {
        Uint32 at = 0;
        while (c.playing && at < static_cast<Uint32>(len)) {
            const Uint32 left = c.chunk->alen - c.position;
            const Uint32 n = std::min(left, static_cast<Uint32>(len) - at);
            // The two volumes multiply on a scale of 0 to 128: a channel at 64 with a chunk at 64
            // mixes at 32.
            SDL_MixAudioFormat(stream + at, c.chunk->abuf + c.position, g_spec.format, n,
                               c.volume * c.chunk->volume / MIX_MAX_VOLUME);
            at += n;
            c.position += n;
            if (c.position < c.chunk->alen) continue;
            // An empty chunk must stop here even when it loops for ever, since it never advances
            // `at` and the while loop would not end.
            if (c.loops == 0 || c.chunk->alen == 0) {
                c.playing = false;
            } else {
                if (c.loops > 0) --c.loops;
                c.position = 0;
            }
        }
    }
}

// Ogg Vorbis clips (none ships: every clip is a WAV) are decoded with libvorbisfile, opened at the first.
struct Vorbis {
    decltype(&ov_fopen) open;
    decltype(&ov_info) info;
    decltype(&ov_read) read;
    decltype(&ov_clear) clear;
};
const Vorbis* vorbis() {
    // The library is looked up once, and a failure is remembered too: later calls return the same
    // null without trying again.
    static const Vorbis* api = []() -> const Vorbis* {
        void* lib = dlopen("libvorbisfile.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static Vorbis v;
        v.open = reinterpret_cast<decltype(v.open)>(dlsym(lib, "ov_fopen"));
        v.info = reinterpret_cast<decltype(v.info)>(dlsym(lib, "ov_info"));
        v.read = reinterpret_cast<decltype(v.read)>(dlsym(lib, "ov_read"));
        v.clear = reinterpret_cast<decltype(v.clear)>(dlsym(lib, "ov_clear"));
        return v.open && v.info && v.read && v.clear ? &v : nullptr;
    }();
    return api;
}

// 16-bit samples of an Ogg Vorbis file, freed with SDL_FreeWAV as SDL_LoadWAV's are.
bool loadOgg(const char* file, SDL_AudioSpec& spec, Uint8*& data, Uint32& length) {
    const Vorbis* v = vorbis();
    if (!v) {
        SDL_SetError("libvorbisfile.so.3 not found for %s", file);
        return false;
    }
    OggVorbis_File vf;
    if (v->open(file, &vf) != 0) {
        SDL_SetError("%s is not an Ogg Vorbis file", file);
        return false;
    }
    const vorbis_info* info = v->info(&vf, -1);
    spec = SDL_AudioSpec{};
    spec.freq = info ? static_cast<int>(info->rate) : 0;
    spec.channels = info ? static_cast<Uint8>(info->channels) : 0;
    spec.format = AUDIO_S16SYS;
    data = nullptr;
    length = 0;
    Uint32 room = 0;
    bool ok = spec.freq > 0 && spec.channels > 0;
    for (int section = 0; ok;) {
        if (room - length < 4096) {
            // Grows to 65536 bytes at first, then 196608, then 458752, so that long files need few
            // reallocations.
            room = room * 2 + 65536;
            auto* grown = static_cast<Uint8*>(SDL_realloc(data, room));
            if (!grown) break;
            data = grown;
        }
        // Asks for signed 16-bit samples in the machine's own byte order, to match the
        // AUDIO_S16SYS set above.
        const long n = v->read(&vf, reinterpret_cast<char*>(data + length), static_cast<int>(room - length),
                               SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
        if (n == 0) break;
        // A negative result marks a damaged stream; the whole clip is then refused and the samples
        // decoded so far are freed.
        if (n < 0) ok = false;
        if (n > 0) length += static_cast<Uint32>(n);
    }
    v->clear(&vf);
    if (!ok) {
        SDL_free(data);
        SDL_SetError("%s: its Ogg Vorbis stream is broken", file);
    }
    return ok;
}

bool isOgg(const char* file) {
    // The name must be longer than the extension itself, and case does not matter.
    const size_t n = std::strlen(file);
    return n > 4 && SDL_strcasecmp(file + n - 4, ".ogg") == 0;
}

}  // namespace

int OpenAudio(int frequency, uint16_t format, int channels, int chunksize) {
    // A second call succeeds without looking at its arguments; the device keeps its first format.
    if (g_device) return 0;
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = format;
    want.channels = static_cast<Uint8>(channels);
    want.samples = static_cast<Uint16>(chunksize);
    want.callback = mixInto;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &g_spec, SDL_AUDIO_ALLOW_ANY_CHANGE);
    if (!g_device) return -1;
    // SDL opens a device paused, so the channels can be filled without the lock as long as this
    // comes before the unpausing.
    g_channels.assign(MIX_CHANNELS, Channel{});
    SDL_PauseAudioDevice(g_device, 0);
    return 0;
}

void CloseAudio() {
    if (!g_device) return;
    // Closing comes first: once it returns the callback no longer runs, so the channels can be
    // cleared unlocked.
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    g_channels.clear();
}

int QuerySpec(int* frequency, uint16_t* format, int* channels) {
    if (!g_device) return 0;
    if (frequency) *frequency = g_spec.freq;
    if (format) *format = g_spec.format;
    if (channels) *channels = g_spec.channels;
    return 1;
}

int AllocateChannels(int numchans) {
    if (numchans < 0) return static_cast<int>(g_channels.size());
    // Resizing may move the slots in memory, which must not happen while the device's thread walks
    // them. Slots that remain keep their state.
    Locked lock;
    g_channels.resize(static_cast<size_t>(numchans));
    return numchans;
}

Mix_Chunk* LoadWAV(const char* file) {
    if (!g_device) {
        SDL_SetError("Audio device hasn't been opened");
        return nullptr;
    }
    SDL_AudioSpec spec;
    Uint8* data = nullptr;
    Uint32 length = 0;
    if (isOgg(file) ? !loadOgg(file, spec, data, length) : !SDL_LoadWAV(file, &spec, &data, &length))
        return nullptr;
    SDL_AudioCVT cvt;
    // Negative means no conversion exists, 0 that the clip already has the device's format, and 1
    // that it must be converted.
    const int built = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, g_spec.format,
                                        g_spec.channels, g_spec.freq);
    if (built < 0) {
        SDL_FreeWAV(data);
        return nullptr;
    }
    Uint8* samples = nullptr;
    Uint32 bytes = length;
    if (built == 0) {
        samples = static_cast<Uint8*>(SDL_malloc(length > 0 ? length : 1));
        if (samples) std::memcpy(samples, data, length);
    } else {
        cvt.len = static_cast<int>(length);
        // The conversion works in place, so the buffer needs room for its largest stage. For
        // example, 1000 bytes of 8-bit mono become 4000 of 16-bit stereo at the same rate, and
        // len_cvt then gives the final size.
        cvt.buf = static_cast<Uint8*>(SDL_malloc(static_cast<size_t>(cvt.len) * cvt.len_mult));
        if (cvt.buf) {
            std::memcpy(cvt.buf, data, length);
            if (SDL_ConvertAudio(&cvt) == 0) {
                samples = cvt.buf;
                bytes = static_cast<Uint32>(cvt.len_cvt);
            } else {
                SDL_free(cvt.buf);
            }
        }
    }
    SDL_FreeWAV(data);
    if (!samples) return nullptr;
    auto* chunk = static_cast<Mix_Chunk*>(SDL_malloc(sizeof(Mix_Chunk)));
    if (!chunk) {
        SDL_free(samples);
        SDL_OutOfMemory();
        return nullptr;
    }
    chunk->allocated = 1;
    chunk->abuf = samples;
    chunk->alen = bytes;
    chunk->volume = MIX_MAX_VOLUME;
    return chunk;
}

void FreeChunk(Mix_Chunk* chunk) {
    if (!chunk) return;
    {
        // Channels are stopped under the lock and the memory is freed after it, so the device's
        // thread is never still reading the samples.
        Locked lock;
        for (Channel& c : g_channels)
            if (c.chunk == chunk) c.playing = false;
    }
    if (chunk->allocated) SDL_free(chunk->abuf);
    SDL_free(chunk);
}

// Channel -1 takes the first idle one, or fails with -1 when all are busy; a named channel is
// restarted even if it is playing. Loops counts the repeats, so 2 plays the clip three times.
int PlayChannel(int channel, Mix_Chunk* chunk, int loops) {
    if (!chunk) return -1;
    Locked lock;
    if (channel == -1) {
        auto it =
            std::find_if(g_channels.begin(), g_channels.end(), [](const Channel& c) { return !c.playing; });
        if (it == g_channels.end()) return -1;
        channel = static_cast<int>(it - g_channels.begin());
    }
    if (!valid(channel)) return -1;
    Channel& c = g_channels[static_cast<size_t>(channel)];
    c.chunk = chunk;
    c.position = 0;
    c.loops = loops;
    c.playing = true;
    c.started = ++g_plays;
    return channel;
}

int HaltChannel(int channel) {
    Locked lock;
    for (int i = 0; i < static_cast<int>(g_channels.size()); ++i)
        if (channel == -1 || i == channel) g_channels[static_cast<size_t>(i)].playing = false;
    return 0;
}

// Here -1 is an ordinary tag, the one ungrouped channels have, whereas GroupAvailable and
// GroupOldest take it to mean any channel.
int HaltGroup(int tag) {
    Locked lock;
    for (Channel& c : g_channels)
        if (c.tag == tag) c.playing = false;
    return 0;
}

int GroupChannel(int which, int tag) {
    Locked lock;
    if (!valid(which)) return 0;
    g_channels[static_cast<size_t>(which)].tag = tag;
    return 1;
}

// Both ends are included, and the result counts only the channels that exist.
int GroupChannels(int from, int to, int tag) {
    int n = 0;
    for (int i = from; i <= to; ++i) n += GroupChannel(i, tag);
    return n;
}

int GroupAvailable(int tag) {
    Locked lock;
    for (int i = 0; i < static_cast<int>(g_channels.size()); ++i) {
        const Channel& c = g_channels[static_cast<size_t>(i)];
        if ((tag == -1 || c.tag == tag) && !c.playing) return i;
    }
    return -1;
}

// The lowest play number is the oldest; -1 when nothing in the group is playing.
int GroupOldest(int tag) {
    Locked lock;
    int oldest = -1;
    for (int i = 0; i < static_cast<int>(g_channels.size()); ++i) {
        const Channel& c = g_channels[static_cast<size_t>(i)];
        if ((tag == -1 || c.tag == tag) && c.playing &&
            (oldest < 0 || c.started < g_channels[static_cast<size_t>(oldest)].started))
            oldest = i;
    }
    return oldest;
}

int Playing(int channel) {
    Locked lock;
    if (channel >= 0) return valid(channel) && g_channels[static_cast<size_t>(channel)].playing ? 1 : 0;
    return static_cast<int>(
        std::count_if(g_channels.begin(), g_channels.end(), [](const Channel& c) { return c.playing; }));
}

// Returns the volume from before the call; a negative volume only asks. A negative channel applies
// to all and returns their average, so 128 and 64 give 96.
int Volume(int channel, int volume) {
    Locked lock;
    auto set = [volume](Channel& c) {
        const int was = c.volume;
        if (volume >= 0) c.volume = std::min(volume, MIX_MAX_VOLUME);
        return was;
    };
    if (channel >= 0) return valid(channel) ? set(g_channels[static_cast<size_t>(channel)]) : 0;
    int total = 0;
    for (Channel& c : g_channels) total += set(c);
    return g_channels.empty() ? 0 : total / static_cast<int>(g_channels.size());
}

void Pause(bool paused) {
    if (g_device) SDL_PauseAudioDevice(g_device, paused ? 1 : 0);
}

// Mixes on the caller's thread and moves the channels on just as the device's callback does, so
// those bytes are not heard again from the device.
void Fill(uint8_t* stream, int len) {
    Locked lock;
    mixInto(nullptr, stream, len);
}

}  // namespace engine::wav_mixer
#endif
