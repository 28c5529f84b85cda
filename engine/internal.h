// Engine-private glue between the engine's source files. Only forward declarations of SDL types, so
// that this header, like every engine header, stays free of SDL includes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ads.h"
#include "engine/audio.h"
#include "engine/input.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/texture.h"
#include "engine/types.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
struct Mix_Chunk;
struct _TTF_Font;

namespace engine {

// What one row of a texture holds, for drawing it in bands: nothing, opaque pixels only, or pixels
// that must be blended. Outside [from, to) the row is fully transparent. A blended row whose ink is all
// one colour is `solid`: SDL's blend of it is one function of each screen byte (blendSolid).
struct InkRow {
    enum Kind : uint8_t { Empty, Opaque, Blended };
    Kind kind = Empty;
    int from = 0, to = 0;
    bool solid = false;
    uint32_t colour = 0;  // ARGB8888, when solid
    // Rows of one kind and span go in one band; a solid band needs rows of one colour as well.
    bool sameBand(const InkRow& o) const {
        return kind == o.kind && from == o.from && to == o.to && solid == o.solid && colour == o.colour;
    }
};

// Copies of a source texture at the size it is drawn, with its tint baked in, for SDL's software
// renderer: its scaled or tinted blits go pixel by pixel through generic code (about 3 ms for a full
// screen), an unscaled untinted blit takes its fast path, and rows that are fully transparent are skipped.
// Drawn at its own size and untinted, the source needs no copy: only its rows are classified.
struct ScaledCopy;
class ScaledCopies {
  public:
    ScaledCopies();
    ~ScaledCopies();
    ScaledCopies(const ScaledCopies&) = delete;
    ScaledCopies& operator=(const ScaledCopies&) = delete;
    // Stored rows [first, end) of the source changed (rows of a scrolled texture are stored as a ring).
    void touchStoredRows(int first, int end, int height);
    // The stored row of the source's top row; a change makes every copy stale.
    void setOrigin(int storedTop);
    void clear();
    std::vector<std::unique_ptr<ScaledCopy>> list;
    int origin = 0;
    // The source's own rows in stored order, classified for drawing it at 1:1; rows [inkDirtyFirst,
    // inkDirtyEnd) are stale.
    std::vector<InkRow> sourceInk;
    int inkDirtyFirst = 0, inkDirtyEnd = 0;
};

// What the renderer holds for a texture. The SDL texture (ARGB8888, the software renderer's own format)
// belongs to the renderer of `generation`; `shadow` keeps the uploaded pixels, converted, while no
// renderer exists (or before the SDL texture is made).
struct Texture::Gpu {
    SDL_Texture* tex = nullptr;
    uint64_t generation = 0;
    std::vector<uint32_t> shadow;
    bool uploaded = false;  // some upload happened: the texture shows shadow / tex
    int origin = 0;         // stored row of the top row at the last upload
    ScaledCopies copies;
};

struct TextMesh::Cache {
    SDL_Texture* tex = nullptr;
    uint64_t generation = 0;
    int w = 0, h = 0;
    ScaledCopies copies;
    // What tex was rendered from.
    const Font* font = nullptr;
    std::string text;
    int pixels = 0;
    uint64_t layout = 0;  // textLayoutGeneration() of the render
    // The last fit: for this text, size and room (pixels), the text and size drawn.
    std::string fitIn, fitText;
    int fitInPixels = 0, fitRoom = 0, fitPixels = 0;
    uint64_t fitLayout = 0;
};

struct Font::Sizes {
    std::map<int, _TTF_Font*> fonts;
    ~Sizes();
};

struct ClipDecode;  // a decode handed to the audio worker

struct AudioClip::Impl {
    std::string file;
    Mix_Chunk* chunk = nullptr;
    bool triedLoad = false;
    double seconds = 0;
    std::shared_ptr<ClipDecode> decode;  // under way: the chunk is taken from it once it is done
    ~Impl();
};

namespace detail {

// The live renderer (null without a Runtime) and its generation: SDL frees every texture of a
// renderer with it, so a texture whose generation differs is gone.
SDL_Renderer* renderer();
uint64_t rendererGeneration();
void setRenderer(SDL_Renderer* r);
bool windowSystemFound();  // after SDL_Init: a driver that shows windows, or the one asked for
int screenWidth();         // logical render size
int screenHeight();
int screenColumnX();  // render pixels left of the app's column (useScreenColumn)

// The picture in file decoded again, when it is still width x height; false otherwise.
bool decodePicture(const std::string& file, int width, int height, std::vector<Pixel>& pixels);

// Work done after a frame's present, one piece per frame, so that a game's first frame finds it done: a
// spare texture asked for by keepSpareTextures, or else a picture decoded ahead (prefetchTextures) taken
// in, so that its loadTexture only hands it over. Each returns whether it did something.
bool makeSpareAhead();
bool takePictureAhead();
void startLaterDecodes();  // those of prefetchTextures(..., afterFirstFrame)
// Starts the threads that decode pictures ahead before anything else starts a thread of its own that
// loads a library (creating a thread waits while the dynamic loader works).
void startPictureWorkers();
// Ends the start's heap settings (the warmed heap of Runtime's start) once the work ahead is done.
void settleHeap();
inline void workAhead() {
    startLaterDecodes();
    if (!makeSpareAhead() && !takePictureAhead()) settleHeap();
}

// The SDL texture showing t as last uploaded, created on first use; null without a renderer.
SDL_Texture* textureFor(Texture& t);

// A TTF font of f at the given pixel size (opened on demand); null on failure.
_TTF_Font* fontAt(Font& f, int pixels);
// Whether the live renderer is SDL's software one.
bool softwareRenderer();
// Whether the live renderer is SDL's software one drawing at unit scale from the window's corner.
bool softwareUnitScale();
// Draws rectangle src (top-left origin) of tex, a streaming ARGB8888 texture, into dst tinted by
// r, g, b, a, through a copy made for that size and tint; false when it cannot (the caller draws).
bool drawScaledCopy(ScaledCopies& copies, SDL_Texture* tex, const RectI& src, const RectI& dst,
                    const uint8_t mod[4]);
// Draws rectangle src of tex, a streaming ARGB8888 texture, untinted at its own size with its top-left
// corner at dst, in bands of rows classified on tex itself; false when it cannot (the caller draws).
// Rows of src count from the top row of the picture, which tex stores at row copies.origin.
bool drawUnscaled(ScaledCopies& copies, SDL_Texture* tex, const RectI& src, int dstX, int dstY);
// Whether an unrotated draw of src into dst goes straight onto the screen rather than through a copy: a
// copy of a picture enlarged over an eighth of the screen or more costs as much memory as that part.
bool drawnWithoutCopy(const RectI& src, const RectI& dst);
// The same copy for a draw that SDL rotates or flips itself; null when there is none.
SDL_Texture* scaledCopyTexture(ScaledCopies& copies, SDL_Texture* tex, const RectI& src, const RectI& dst,
                               const uint8_t mod[4]);
// Blends rectangle `area` of the screen (clipped here to the screen) as SDL's software renderer blits tex
// at its own size, in its blend mode and tint, were all its pixels `argb`. Changes the screen's bytes
// directly with SDL's own arithmetic, found once per colour; false when that cannot be done here (the caller
// lets SDL draw).
bool blendSolid(SDL_Texture* tex, uint32_t argb, const RectI& area);
// The surface SDL's software renderer r draws on, when it draws at unit scale straight onto the whole window
// (a rectangle drawn is then the same rectangle of the surface); null otherwise.
SDL_Surface* screenSurface(SDL_Renderer* r);
// Blends rectangle src of tex (streaming ARGB8888, untinted, blended) onto the screen with its top-left
// corner at (x, y) as SDL's software renderer's blit would, several pixels at a time, once a blit of a test
// pattern has shown that the arithmetic here is SDL's; false when it cannot (the caller lets SDL draw).
bool blendOntoScreen(SDL_Texture* tex, const RectI& src, int x, int y);
// Whether blendRowOntoScreen gives the bytes SDL's blit of a blended ARGB8888 picture gives on that screen
// (checked once per renderer and format by a blit of a test pattern), and screen blends are allowed.
bool screenBlendsExact(SDL_Surface* screen);
// Blends n ARGB8888 pixels onto a row of the screen, as SDL's blit would once screenBlendsExact says so.
void blendRowOntoScreen(const uint32_t* src, uint32_t* dst, int n);
// Tests: whether blendSolid may draw (it may unless told), and how many rectangles it has drawn.
void allowSolidLayers(bool on);
uint64_t solidLayersDrawn();
// Tests: the same for blendOntoScreen.
void allowScreenBlends(bool on);
uint64_t screenBlendsDrawn();
// One RGBA8 row converted to ARGB8888 into dst; returns whether any pixel differed from what dst held.
bool convertRow(const Pixel* src, uint32_t* dst, int n);

// Text layout (text_layout.cpp): per-character font fallback, shaping, right-to-left runs. The
// generation changes with the fallback chain, so texts are laid out again.
uint64_t textLayoutGeneration();
float pixelsPerUnit();                                                                // of the current view
SDL_Surface* renderTextSurface(_TTF_Font* own, int pixels, const std::string& utf8);  // white
int textWidthPixels(_TTF_Font* own, int pixels, const std::string& utf8);
std::string cutWithEllipsis(_TTF_Font* own, int pixels, const std::string& utf8, int maxPixels);

// Renders text in white to a new streaming ARGB8888 SDL texture; null on failure or empty text.
SDL_Texture* renderWhiteText(Font& f, int pixels, const std::string& utf8, int* w, int* h);

void drawScene();
// The frame's clear is put off until the first draw, which may cover the whole screen with opaque
// pixels and make it unnecessary. Every draw of the scene calls this first; `opaqueCover` is true
// when that draw paints every pixel of the screen opaquely.
void clearIfPending(bool opaqueCover);
// The same for a draw that paints the rectangle `opaque` of the screen opaquely (empty for none): only
// the screen around it is cleared (a background a column short of the screen still spares the clear).
void clearIfPending(const RectI& opaque);

// Platform frame settings asked for by the app.
int targetFrameRate();
bool vsyncWanted();
bool touchesAsMouse();

// Audio: lazily opened mixer; generation changes when the mixer closes. prepareAudio starts loading
// the mixer's library in the background, so that its first use finds it loaded.
void prepareAudio();
// Opens the mixer, waiting for its library if it is still loading.
bool audioReady();
// True while the mixer's library is still loading: clips and plays asked for meanwhile wait for it in
// audioFrame, so that no frame waits for the loader.
bool audioLoading();
uint64_t audioGeneration();
void closeAudio();  // waits for the decode under way; the queued ones are dropped
// Starts decoding c on the audio worker, or once the mixer's library has loaded; without threads (the
// page) it is decoded on its first play.
void startDecode(AudioClip& c);
// The decoded clip, or null while it is still being decoded or when it cannot be; never waits.
Mix_Chunk* chunkOf(AudioClip& c);
bool decoding(const AudioClip& c);
// Waits for the mixer's library and until every clip handed to the worker is decoded (tests).
void finishDecodes();

// An interstitial whose show() fails (the "fail" SDK's kind), for tests.
std::shared_ptr<Interstitial> makeFailingInterstitial();

// Overlays drawn after the scene.
void drawAds();
void drawTextField();
// Removes from the app's input the rest of the gesture whose press closed the text field.
void withholdTakenGesture(InputState& in);

// Pixel conversion between bottom-left and top-left origins.
inline float flipY(float yBottom) {
    return static_cast<float>(screenHeight()) - 1.f - yBottom;
}

}  // namespace detail
}  // namespace engine
