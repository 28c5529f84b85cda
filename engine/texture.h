// RGBA8 textures kept on the CPU and uploaded to the renderer on request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/types.h"

namespace engine {

namespace detail {
bool makeSpareAhead();
}

// Pixels live in a CPU buffer, row 0 at the TOP. Writes are invisible on screen until upload() or
// uploadRows() copies them to the renderer; only the rows asked for are sent.
class Texture {
  public:
    Texture(int width, int height);                             // fully transparent
    Texture(int width, int height, std::vector<Pixel> pixels);  // width x height pixels, rows from the top
    // A picture of that size still being decoded: `arrive` hands over its pixels (waiting for them if need
    // be; false when the picture cannot be had) at its first draw or read, or once `ready` says they are
    // there (takeArrivedPictures), and it is then uploaded and kept as keepOnRendererOnly(file) keeps it.
    // Meanwhile nothing waits.
    static std::shared_ptr<Texture> arriving(int width, int height, std::function<bool()> ready,
                                             std::function<bool(std::vector<Pixel>&)> arrive,
                                             std::string file);
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    Pixel* row(int yFromTop) {
        if (pixels_.empty()) [[unlikely]]
            restorePixels();
        return pixels_.data() + static_cast<size_t>(storedRow(yFromTop)) * width_;
    }
    const Pixel* row(int yFromTop) const {
        if (pixels_.empty()) [[unlikely]]
            restorePixels();
        return pixels_.data() + static_cast<size_t>(storedRow(yFromTop)) * width_;
    }
    Pixel& at(int x, int yFromTop) { return row(yFromTop)[x]; }
    const Pixel& at(int x, int yFromTop) const { return row(yFromTop)[x]; }
    void fill(Pixel p);

    // Moves the whole picture down by `rows` (up when negative): rows pushed out at one edge are gone, rows
    // moved in at the other are transparent. No pixel is moved, so it costs only the rows moved in. Like a
    // write it shows after the next upload, which also sends the rows moved in.
    void scrollRows(int rows);

    void upload();                                // the whole buffer
    void uploadRows(int firstRow, int endRow);    // rows [firstRow, endRow), counted from the top
    int uploadCount() const { return uploads_; }  // number of uploads so far (tests, benchmarks)

    // For a picture that is only shown: after an upload to SDL's software renderer, whose copy can be read
    // back, the CPU buffer is let go. Reading or writing the pixels brings it back, from the renderer's copy
    // or, once that renderer is gone, from `file`.
    void keepOnRendererOnly(std::string file);
    bool pixelsKept() const { return !pixels_.empty(); }
    bool pixelsArriving() const { return static_cast<bool>(arriving_); }
    // The pixels of an arriving picture taken in and uploaded now; nothing when there are none to wait for.
    void takeArrivedPixels() {
        if (arriving_) settle(false);
    }

    // Nearest-neighbour is the default and the only filter the app uses; kept for completeness.
    void setFilterNearest(bool nearest);
    bool filterNearest() const { return nearest_; }

    // What the renderer currently holds (after the last upload); used by the renderer only.
    struct Gpu;
    Gpu* gpu() const { return gpu_.get(); }
    // Rows are stored as a ring: row y lives in stored row (y + origin) mod height, so that a scroll only
    // moves the origin. The renderer keeps the same layout with the origin of the last upload.
    int storedRow(int yFromTop) const {
        const int r = yFromTop + origin_;
        return r >= height_ ? r - height_ : r;
    }

  private:
    friend std::shared_ptr<Texture> blankTexture(int width, int height);
    friend bool detail::makeSpareAhead();
    void makeBlank();                       // transparent again, as if new and uploaded
    bool pristine_ = false;                 // blank and never handed out since
    void uploadStored(int first, int end);  // stored rows [first, end)
    void restorePixels() const;
    void settle(bool keepPixels) const;
    int width_, height_;
    int origin_ = 0;
    int scrolledFirst_ = 0, scrolledEnd_ = 0;  // rows moved in by scrolls since the last upload
    mutable std::vector<Pixel> pixels_;        // empty only while kept on the renderer alone
    std::string file_;
    mutable std::function<bool(std::vector<Pixel>&)> arriving_;
    std::function<bool()> arrived_;
    friend void takeArrivedPictures();
    bool nearest_ = true;
    int uploads_ = 0;
    std::unique_ptr<Gpu> gpu_;
};

using TexturePtr = std::shared_ptr<Texture>;

// Takes in every arriving picture whose pixels are there, never waiting for the others. The renderer calls it
// after each frame's drawing, so that a picture first shown later (a game's help) finds its upload done.
void takeArrivedPictures();

// A transparent texture of that size, as if new and uploaded. Made from one the app has let go when there
// is one, since a big texture's first touch of its memory (its pixels and the renderer's copy) costs about a
// millisecond per 2 MB: a screen-sized canvas made at a game's start then costs one clear, or nothing when
// it was made ahead and never used.
TexturePtr blankTexture(int width, int height);
// Up to `count` blank textures of that size may be asked for at once: until that many exist, one more is
// made after each frame's drawing, so that a game's first canvases are ready when it starts.
void keepSpareTextures(int width, int height, int count);

// A rectangle of a texture shown by a sprite renderer. rect counts rows from the BOTTOM of the texture
// (x, y is the bottom-left texel). Pivot at the centre; pixelsPerUnit texels make one scene unit.
struct Sprite {
    TexturePtr texture;
    RectI rect;
    float pixelsPerUnit = 100.f;
};

using SpritePtr = std::shared_ptr<Sprite>;

// A sprite showing the whole texture.
SpritePtr makeSprite(const TexturePtr& texture, float pixelsPerUnit = 100.f);

}  // namespace engine
