// The desktop's mixer for WAV clips on SDL's audio device, with the signatures of the SDL2_mixer functions
// the players use (engine/audio.cpp): the page links SDL2_mixer itself.
#pragma once

#include <cstdint>

struct Mix_Chunk;

namespace engine::wav_mixer {

int OpenAudio(int frequency, uint16_t format, int channels, int chunksize);
void CloseAudio();
int QuerySpec(int* frequency, uint16_t* format, int* channels);
int AllocateChannels(int numchans);
// Decodes and converts to the open device's format; callable from another thread than the players'.
Mix_Chunk* LoadWAV(const char* file);
void FreeChunk(Mix_Chunk* chunk);
int PlayChannel(int channel, Mix_Chunk* chunk, int loops);
int HaltChannel(int channel);
int HaltGroup(int tag);
int GroupChannel(int which, int tag);
int GroupChannels(int from, int to, int tag);
int GroupAvailable(int tag);
int GroupOldest(int tag);
int Playing(int channel);
int Volume(int channel, int volume);
// Holds the device's output (paused) or lets it go on; while it is held, Fill gives the next len bytes
// the device would play, as its thread would have mixed them.
void Pause(bool paused);
void Fill(uint8_t* stream, int len);

}  // namespace engine::wav_mixer
