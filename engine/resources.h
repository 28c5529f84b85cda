// Packaged resources found by a path without extension under the asset root.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/texture.h"

namespace engine {

class Font;
using FontPtr = std::shared_ptr<Font>;

void setAssetRoot(const std::string& dir);
const std::string& assetRoot();

// Tries .png then .svg; null when missing or undecodable.
TexturePtr loadTexture(const std::string& path);
// Starts decoding the pictures at these paths on worker threads, so that the loadTexture calls that follow
// find them decoded or wait only for what is left. Only the upload stays on the calling thread.
// At most `threads` workers: one leaves the cores to frames that are being drawn meanwhile. Those of
// `afterFirstFrame` start once the first frame is drawn, so that they leave the cores to the pictures it
// shows; a picture needed before a worker reached it is decoded where it is needed.
void prefetchTextures(const std::vector<std::string>& paths, int threads = 4, bool afterFirstFrame = false);
// On while the app runs its rules alone (a replay), from before it starts to its end: nothing is drawn or
// heard. A PNG is only sized when loaded, and decoded only if its pixels are read; a texture holds no pixels
// until they are read or written, and what they then hold is unspecified (rules never read a pixel);
// uploads, spare canvases and the audio device are skipped. Sizes, durations and layouts are unchanged.
// What an app started meanwhile loaded is no use to a drawing one: start it again after.
void setRulesOnly(bool on);
bool rulesOnly();
// Tries .wav then .ogg; null when missing.
ClipPtr loadClip(const std::string& path);
// Tries .ttf then .otf; null when missing.
FontPtr loadFont(const std::string& path);
// The file a resource path resolves to, or empty.
std::string resolve(const std::string& path, const char* const* extensions);

class AudioClip {
  public:
    ~AudioClip();
    double seconds() const;
    struct Impl;
    Impl* impl() const { return impl_.get(); }
    explicit AudioClip(std::unique_ptr<Impl> impl);

  private:
    std::unique_ptr<Impl> impl_;
};

class Font {
  public:
    explicit Font(std::string file) : file_(std::move(file)) {}
    ~Font();
    const std::string& file() const { return file_; }
    struct Sizes;  // TTF_Font handles per pixel size, renderer use only
    Sizes* sizes();

  private:
    std::string file_;
    std::shared_ptr<Sizes> sizes_;  // shared so the inline constructor needs no complete type
};

}  // namespace engine
