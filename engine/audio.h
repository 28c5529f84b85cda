// Audio clips and players on SDL2_mixer: each player owns a group of mixer channels, one for its own
// (possibly looping) clip and the rest for overlapping one-shots.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace engine {

class AudioClip;
using ClipPtr = std::shared_ptr<AudioClip>;

namespace detail {
void audioFrame();
}

class AudioPlayer {
  public:
    AudioPlayer();
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void setClip(ClipPtr clip) { clip_ = std::move(clip); }
    const ClipPtr& clip() const { return clip_; }
    void setVolume(float v);
    float volume() const { return volume_; }
    void setLoop(bool loop) { loop_ = loop; }
    bool loop() const { return loop_; }

    // A clip still being decoded starts sounding once it is ready, if it has not ended on the app clock.
    void play();             // (re)starts the own clip from its beginning; an empty clip plays nothing
    void stop();             // silences the own clip and every one-shot
    bool isPlaying() const;  // the own clip
    // Plays clip once on a free channel of this player at volume() * volumeScale; the own clip goes on.
    void playOneShot(const ClipPtr& clip, float volumeScale);
    int playingOneShots() const;
    int oneShotsStarted() const { return oneShots_; }  // counter for tests

  private:
    friend void detail::audioFrame();  // starts what waited for its clip
    void startOwn(Mix_Chunk* chunk);
    void startOneShot(Mix_Chunk* chunk, float volumeScale);
    void setWaiting();
    struct WaitingShot {
        ClipPtr clip;
        float volumeScale;
        double end;
    };
    bool ownWaiting_ = false;
    std::vector<WaitingShot> shotsWaiting_;
    ClipPtr clip_;
    float volume_ = 1.f;
    bool loop_ = false;
    bool ensureChannels();  // the player's mixer channels, assigned on first use
    int group_;             // first channel of the block and tag of its one-shot channels; -1: none yet
    uint64_t generation_ = 0;
    int oneShots_ = 0;
    // Logical state on the app clock, kept even when no mixer could open.
    bool playing_ = false;
    double startTime_ = 0, playSeconds_ = 0;
    std::vector<double> shotEnds_;
    float shotScale_[16] = {};
};

// Mixer channels sounding now, of every player (tests).
int channelsSounding();

}  // namespace engine
