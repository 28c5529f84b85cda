// Pictures: SVG sources rasterised with SDL2_image, animal silhouettes from the colour emoji font, the icon
// sheet, and the contact sheet for looking at all of them.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "paths/AssetPaths.h"
#include "tools/assetgen/assetgen.h"

namespace assetgen {
namespace fs = std::filesystem;

namespace {

// Turns SVG files and glyphs of a colour emoji font into PNG pictures, an icon sheet, page icons
// and a contact sheet, and copies the fonts. Pictures travel as owned Surface pointers in RGBA32,
// the layout that pixel access and stretching rely on: renderSvg or EmojiSilhouettes::render makes
// one, the copy, shrink and blit steps combine them, and savePng or IMG_SavePNG writes the result.
// A helper that fails throws instead of returning a null Surface. SDL, SDL_ttf and SDL_image must
// be initialised first, and the contact sheet reads PNGs that have to be under opt.out already.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Reads SDL's error text at the moment of the call, so build this before another SDL call can
// replace the text. SDL_ttf and SDL_image report through the same text.
std::runtime_error sdlError(const std::string& what) {
    return std::runtime_error(what + ": " + SDL_GetError());
}

Surface newSurface(int w, int h) {
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!s) throw sdlError("surface");
    // Zero is transparent black in RGBA32. Callers rely on it: whatever they do not draw over
    // stays clear.
    SDL_FillRect(s.get(), nullptr, 0);
    return s;
}

// Takes ownership of raw, which is freed whether or not the conversion works. A null raw is
// accepted so that a loader's result can be passed straight in; it becomes an exception made of
// what and SDL's error.
Surface toRgba(SDL_Surface* raw, const std::string& what) {
    if (!raw) throw sdlError(what);
    Surface owned(raw);
    Surface conv(SDL_ConvertSurfaceFormat(owned.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!conv) throw sdlError(what);
    return conv;
}

// Copies pixels as they are (alpha included), no blending.
void copyInto(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
    // A surface with an alpha channel blends by default, and then transparent source pixels would
    // leave dst unchanged. The mode stays set on src after the copy, so code that blits src with
    // blending later has to set that mode itself.
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_Rect r{x, y, src->w, src->h};
    if (SDL_BlitSurface(src, nullptr, dst, &r) != 0) throw sdlError("blit");
}

// Bilinear resize to exactly w x h.
Surface resized(SDL_Surface* src, int w, int h) {
    Surface dst = newSurface(w, h);
    // The linear stretch takes 32-bit surfaces of one common format, so src has to be RGBA32 like
    // dst.
    if (SDL_SoftStretchLinear(src, nullptr, dst.get(), nullptr) != 0) throw sdlError("stretch");
    return dst;
}

// Repeated halving before the last step keeps strong reductions smooth (bilinear alone skips pixels).
Surface shrinkTo(SDL_Surface* src, int w, int h) {
    // The same-size copy gives the loop a surface of its own to replace, while src stays with the
    // caller.
    Surface cur = resized(src, src->w, src->h);
    while (cur->w >= 2 * w && cur->h >= 2 * h) cur = resized(cur.get(), cur->w / 2, cur->h / 2);
    // Both sides had to be at least double the target for a halving, so cur is never smaller than
    // the target after one. From 1024 to 48 the sides go 512, 256, 128, 64, and this step makes
    // 48. A target larger than src skips the loop and is enlarged here.
    return resized(cur.get(), w, h);
}

// Address of one pixel's four bytes, in the order red, green, blue, alpha on every platform. Rows
// are pitch bytes apart, which may be more than 4 * width. x and y must lie inside the surface, as
// nothing checks them.
Uint8* px(SDL_Surface* s, int x, int y) {
    return static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
}

Surface renderSvg(const fs::path& file, int w, int h) {
    SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb");
    if (!rw) throw sdlError("open " + file.string());
    // The loader fits the drawing into w x h and keeps its aspect, so one side can come out
    // shorter than asked.
    Surface s = toRgba(IMG_LoadSizedSVG_RW(rw, w, h), "rasterise " + file.string());
    // The SVG loader leaves the stream open, so it is closed here once the picture is in memory.
    SDL_RWclose(rw);
    if (s->w == w && s->h == h) return s;
    // The SVG's own aspect may round to a pixel off; centre it on the exact canvas.
    if (std::abs(s->w - w) > 2 || std::abs(s->h - h) > 2)
        throw std::runtime_error(file.string() + ": aspect does not match " + std::to_string(w) + "x" +
                                 std::to_string(h) + " (got " + std::to_string(s->w) + "x" +
                                 std::to_string(s->h) + ")");
    // Up to two pixels of difference are made up with transparent edge. With one pixel missing the
    // offset is 1 / 2 = 0, so the clear line falls on the right or bottom; with two it is one on
    // each side.
    Surface exact = newSurface(w, h);
    copyInto(s.get(), exact.get(), (w - s->w) / 2, (h - s->h) / 2);
    return exact;
}

// Rows unfiltered and deflated at zlib's fastest level: the game decodes these files at its start, and
// they decode three times as fast as with adaptive filters (for about 8 % more bytes).
bool writePngRows(png_structp png, png_infop info, FILE* f, const SDL_Surface* rgba) {
    // libpng reports an error by jumping back to this point, where setjmp then returns nonzero.
    // The jump runs no destructors, so keep objects that own something out of this function; the
    // caller frees png, info and the file.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rgba->w), static_cast<png_uint_32>(rgba->h), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // Filter and compression level have to be set before the first row is written.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (int y = 0; y < rgba->h; ++y)
        png_write_row(png, static_cast<png_const_bytep>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch);
    // Writes the closing chunk, without which the PNG is incomplete.
    png_write_end(png, info);
    return true;
}

// Writes s as a PNG at assetPath below outRoot. assetPath carries no extension and may contain
// directories, which are made as needed.
void savePng(SDL_Surface* s, const fs::path& outRoot, const std::string& assetPath) {
    fs::path file = outRoot / (assetPath + kImageFileExt);
    fs::create_directories(file.parent_path());
    // writePngRows declares 8-bit RGBA and hands the rows over as they lie in memory, so the
    // surface must have exactly that layout.
    Surface rgba(SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) throw sdlError("convert " + file.string());
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + file.string());
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // If png could not be made, info stays null too; ok then becomes false without a write, and
    // the destroy call below accepts the null pointers.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = png && info && writePngRows(png, info, f, rgba.get());
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only on closing, so a full disk can first show up here.
    if (std::fclose(f) != 0) ok = false;
    if (!ok) throw std::runtime_error("cannot write " + file.string());
}

// Pixel size of each picture: two to four times its size on screen so phones show it sharp.
struct SvgPicture {
    // Asset path without extension, relative to the output tree.
    const char* path;
    const char* source;  // under assets/images/
    // Must match the SVG's aspect to within two pixels, or renderSvg throws.
    int w, h;
};

// A new entry needs its path in kAllImagePaths as well, since the program compares the two after
// generating and stops on a difference.
const SvgPicture kPictures[] = {
    {kImgBtSoundOff, "btSoundOff.svg", 144, 144},
    {kImgBtSoundOn, "btSoundOn.svg", 144, 144},
    {kImgBtMusicOff, "btMusicOff.svg", 144, 144},
    {kImgBtMusicOn, "btMusicOn.svg", 144, 144},
    {kImgBtBack, "btBack.svg", 128, 128},
    {kImgBtPause, "btPause.svg", 192, 192},
    {kImgZOIcon512, "ZOIcon512.svg", 512, 512},
    {kImgLangFlags[0], "flags/pt.svg", 252, 168},
    {kImgLangFlags[1], "flags/en.svg", 252, 168},
    {kImgLangFlags[2], "flags/es.svg", 252, 168},
    {kImgLangFlags[3], "flags/fr.svg", 252, 168},
    {kImgLangFlags[4], "flags/de.svg", 252, 168},
    {kImgLangFlags[5], "flags/it.svg", 252, 168},
    {kImgLangFlags[6], "flags/eo.svg", 252, 168},
    {kImgAndroidW, "androidW.svg", 112, 112},
    {kImgIphone, "iphone.svg", 112, 112},
    {kImgWww, "www.svg", 112, 112},
    {kImgBtPlay, "btPlay.svg", 224, 192},
    {kImgTrophy, "trophy.svg", 400, 308},
    {kImgAccelerometer, "accelerometer.svg", 420, 640},
    {kImgWhite, "white.svg", 32, 32},
    {kImgCoronaVirus, "corona_virus.svg", 104, 104},
    {kImgBall3dLgray, "ball3d_lgray.svg", 120, 120},
    {kImgMjbar, "mjbar.svg", 360, 160},
    {kImgMjbarup, "mjbarup.svg", 360, 80},
    {kImgBallWhite, "ballWhite.svg", 480, 480},
    {kImgTriangWhite, "TriangWhite.svg", 320, 32},
    {kImgBtPedal, "btPedal.svg", 180, 270},
    {kImgXadrez, "xadrez.svg", 128, 128},
};

// Reads one "NAME U+XXXX" pair per line into out and returns the names in file order. Blank lines
// and text after '#' are skipped. A name given twice keeps its last code point.
std::vector<std::string> readAnimalList(const fs::path& file, std::map<std::string, Uint32>& out) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::string line;
    std::vector<std::string> order;
    int n = 0;
    while (std::getline(in, line)) {
        // Counts skipped lines too, so the number in the error message is the line in the file.
        ++n;
        auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream ls(line);
        std::string name, cp;
        if (!(ls >> name)) continue;
        if (!(ls >> cp) || cp.size() < 3 || cp.compare(0, 2, "U+") != 0)
            throw std::runtime_error(file.string() + ":" + std::to_string(n) + ": expected NAME U+XXXX");
        // The digits after "U+" are hexadecimal: "U+1F408" gives 0x1F408, or 128008. Text with no
        // hex digit at its start makes stoul throw.
        out[name] = static_cast<Uint32>(std::stoul(cp.substr(2), nullptr, 16));
        order.push_back(name);
    }
    return order;
}

// Animal shapes from the colour emoji font, kept as their alpha and filled with one colour.
class EmojiSilhouettes {
  public:
    // Reads the list before opening the font: if the list is bad, the constructor throws while
    // there is no font to close, and the destructor does not run for a half-built object.
    explicit EmojiSilhouettes(const Options& opt) {
        readAnimalList(opt.src / "animals.txt", codes_);
        // A CBDT font has one bitmap strike; 109 selects it (136 x 128 glyphs).
        font_ = TTF_OpenFont(opt.fontEmoji.c_str(), 109);
        if (!font_) throw sdlError("open " + opt.fontEmoji.string());
    }
    // The object must be gone before TTF_Quit. The functions here keep it as a local, so it is.
    ~EmojiSilhouettes() { TTF_CloseFont(font_); }
    // A copy would hold the same font pointer, and both destructors would close it.
    EmojiSilhouettes(const EmojiSilhouettes&) = delete;
    EmojiSilhouettes& operator=(const EmojiSilhouettes&) = delete;

    // The animal centred on a side x side square, margin pixels clear on every edge.
    Surface render(const std::string& name, int side, int margin, Uint8 r, Uint8 g, Uint8 b) {
        // find rather than [], which would add a missing name with code point 0.
        auto it = codes_.find(name);
        if (it == codes_.end()) throw std::runtime_error("animals.txt lacks " + name);
        if (!TTF_GlyphIsProvided32(font_, it->second))
            throw std::runtime_error("emoji font lacks the glyph for " + name);
        // Only the alpha of this rendering is used further on, so its colours do not matter.
        Surface glyph = toRgba(TTF_RenderGlyph32_Blended(font_, it->second, SDL_Color{255, 255, 255, 255}),
                               "render " + name);
        // Crop to the drawn pixels so every animal fills its square the same way.
        int x0 = glyph->w, y0 = glyph->h, x1 = -1, y1 = -1;
        // Finds the smallest box round all pixels with alpha above 8; fainter ones count as empty,
        // so a barely visible fringe cannot widen the box.
        for (int y = 0; y < glyph->h; ++y)
            for (int x = 0; x < glyph->w; ++x)
                if (px(glyph.get(), x, y)[3] > 8) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        // x1 still has its start value of -1 when no pixel passed the test, and the box would have
        // no valid size.
        if (x1 < 0) throw std::runtime_error("empty glyph for " + name);
        const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
        Surface crop = newSurface(cw, ch);
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) px(crop.get(), x, y)[3] = px(glyph.get(), x0 + x, y0 + y)[3];
        const int inner = side - 2 * margin;
        // The smaller of the two scales makes the longer side fill the inner square. A 136 x 100
        // crop with side 128 and margin 4 has inner 120 and k = 0.882, giving 120 x 88 placed at
        // (4, 20).
        const double k = std::min(double(inner) / cw, double(inner) / ch);
        // Rounds to the nearest pixel; the lower bound of 1 stops a very thin shape from
        // vanishing.
        const int sw = std::max(1, int(cw * k + 0.5)), sh = std::max(1, int(ch * k + 0.5));
        Surface scaled = resized(crop.get(), sw, sh);
        Surface out = newSurface(side, side);
        copyInto(scaled.get(), out.get(), (side - sw) / 2, (side - sh) / 2);
        // Only the shape counts: one colour everywhere, so tinting and blending show no dark fringe.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // The alpha byte d[3] is left alone, as it holds the shape.
                Uint8* d = px(out.get(), x, y);
                d[0] = r, d[1] = g, d[2] = b;
            }
        return out;
    }

  private:
    std::map<std::string, Uint32> codes_;
    TTF_Font* font_ = nullptr;
};

}  // namespace

namespace {

// "Dizi Vedered": pairs of black animals and the one without a twin in red, as the game ends a round.
void drawAnimalIcon(const Options& opt, SDL_Surface* icon) {
    // x and y are the centre of the animal's square on the icon, and side is its full width.
    struct Place {
        const char* name;
        int x, y, side;
        bool odd;
    };
    // The horse stands last on purpose: its square overlaps those of its neighbours, and later
    // entries are drawn on top.
    const Place places[] = {{"cat", 66, 68, 76, false},
                            {"duck", 190, 68, 76, false},
                            {"duck", 66, 184, 76, false},
                            {"cat", 190, 186, 76, false},
                            {"horse", 128, 126, 84, true}};
    EmojiSilhouettes emoji(opt);
    for (const auto& p : places) {
        Surface s =
            p.odd ? emoji.render(p.name, p.side, 2, 230, 20, 20) : emoji.render(p.name, p.side, 2, 0, 0, 0);
        // With blending, the clear part of each square lets the icon and the earlier animals show
        // through.
        SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
        // Turns centre into top left corner: the first cat, at 66, 68 with side 76, starts at 28,
        // 30.
        SDL_Rect r{p.x - p.side / 2, p.y - p.side / 2, p.side, p.side};
        SDL_BlitSurface(s.get(), nullptr, icon, &r);
    }
}

}  // namespace

// Writes the pictures of kPictures and then the icon sheet, and returns their asset paths. The
// animal pictures come from generateAnimalPictures.
std::vector<std::string> generatePictures(const Options& opt) {
    std::vector<std::string> written;
    const fs::path dir = opt.src / "images";
    for (const auto& p : kPictures) {
        Surface s = renderSvg(dir / p.source, p.w, p.h);
        savePng(s.get(), opt.out, p.path);
        written.push_back(p.path);
    }

    // The icon sheet: one 256 x 256 source per game, placed by game number.
    const int rows = (kGameCount + kGameIconsPerRow - 1) / kGameIconsPerRow;
    Surface sheet = newSurface(kGameIconSize * kGameIconsPerRow, kGameIconSize * rows);
    for (int g = 1; g <= kGameCount; ++g) {
        Surface icon =
            renderSvg(dir / "icons" / ("game" + std::to_string(g) + ".svg"), kGameIconSize, kGameIconSize);
        // The animals come from the emoji font, not from the SVG, so they are drawn over the
        // rendered background. appIcon repeats this step for the page's icons.
        if (g == 9) drawAnimalIcon(opt, icon.get());
        // Games count from 1 and cells from 0, hence g - 1: game 1 lies top left, and a row is
        // filled before the next begins.
        copyInto(icon.get(), sheet.get(), ((g - 1) % kGameIconsPerRow) * kGameIconSize,
                 ((g - 1) / kGameIconsPerRow) * kGameIconSize);
    }
    savePng(sheet.get(), opt.out, kImgGameIcons);
    written.push_back(kImgGameIcons);
    return written;
}

std::vector<std::string> generateAnimalPictures(const Options& opt) {
    // One object serves all sixteen animals, so the list is read and the font opened once.
    EmojiSilhouettes emoji(opt);
    std::vector<std::string> written;
    for (int i = 0; i < 16; ++i) {
        // Name and path share the index i, so kAnimalNames and kImgAnimals must keep the same
        // order.
        Surface out = emoji.render(kAnimalNames[i], 128, 4, 255, 255, 255);
        savePng(out.get(), opt.out, kImgAnimals[i]);
        written.push_back(kImgAnimals[i]);
    }
    return written;
}

std::vector<std::string> copyFonts(const Options& opt) {
    const std::pair<const char*, fs::path> fonts[] = {{kFontVerdanab, opt.fontBold},
                                                      {kFontMyfont, opt.fontRound}};
    std::vector<std::string> written;
    for (const auto& [path, from] : fonts) {
        // Refuse a file SDL2_ttf cannot open rather than ship it.
        TTF_Font* f = TTF_OpenFont(from.c_str(), 24);
        if (!f) throw sdlError("open " + from.string());
        TTF_CloseFont(f);
        fs::path to = opt.out / (std::string(path) + kFontFileExt);
        fs::create_directories(to.parent_path());
        // Without overwrite_existing a second run into the same tree would throw.
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        written.push_back(path);
    }
    return written;
}

// Works like copyFonts, but takes its list from kFallbackFonts, with each source file looked up
// below opt.fallbackFonts.
std::vector<std::string> copyFallbackFonts(const Options& opt) {
    std::vector<std::string> written;
    for (const FallbackFontAsset& f : kFallbackFonts) {
        const fs::path from = opt.fallbackFonts / f.debianFile;
        TTF_Font* font = TTF_OpenFont(from.c_str(), 24);
        if (!font) throw sdlError("open " + from.string());
        TTF_CloseFont(font);
        fs::path to = opt.out / (std::string(f.path) + kFontFileExt);
        fs::create_directories(to.parent_path());
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        written.push_back(f.path);
    }
    return written;
}

// Loads every path of kAllImagePaths from opt.out, so a picture that is not there yet ends the
// sheet with an exception.
void writeContactSheet(const Options& opt, const fs::path& file) {
    constexpr int kCell = 200, kLabel = 22, kCols = 8, kPad = 10;
    const int n = int(assetCount(kAllImagePaths));
    // Rounds up, so a last row that is only partly filled still gets its height: 33 pictures need
    // 5 rows.
    const int rows = (n + kCols - 1) / kCols;
    Surface sheet = newSurface(kCols * kCell, rows * (kCell + kLabel));
    // A checkerboard of two greys shows white, black and transparent parts alike.
    for (int y = 0; y < sheet->h; ++y)
        for (int x = 0; x < sheet->w; ++x) {
            Uint8* d = px(sheet.get(), x, y);
            const Uint8 v = ((x / 10 + y / 10) % 2) ? 96 : 128;
            d[0] = d[1] = d[2] = v;
            d[3] = 255;
        }
    TTF_Font* font = TTF_OpenFont(opt.fontBold.c_str(), 13);
    if (!font) throw sdlError("open " + opt.fontBold.string());
    for (int i = 0; i < n; ++i) {
        // Picture 10 goes to column 2 of row 1, at x = 400 and y = 222, since each row is a cell
        // plus a label high.
        const int cx = (i % kCols) * kCell, cy = (i / kCols) * (kCell + kLabel);
        const std::string path = kAllImagePaths[i];
        fs::path png = opt.out / (path + kImageFileExt);
        Surface img = toRgba(IMG_Load(png.c_str()), "load " + png.string());
        const int box = kCell - 2 * kPad;
        // Fits the picture into the 180-pixel box with its aspect kept. One of 420 x 640 has k =
        // 0.28125 and becomes 118 x 180; one of 32 x 32 is enlarged to 180 x 180.
        const double k = std::min(double(box) / img->w, double(box) / img->h);
        const int w = std::max(1, int(img->w * k)), h = std::max(1, int(img->h * k));
        Surface small = k < 1 ? shrinkTo(img.get(), w, h) : resized(img.get(), w, h);
        // Lets the checkerboard show through the transparent parts.
        SDL_SetSurfaceBlendMode(small.get(), SDL_BLENDMODE_BLEND);
        SDL_Rect r{cx + (kCell - w) / 2, cy + (kCell - h) / 2, w, h};
        SDL_BlitSurface(small.get(), nullptr, sheet.get(), &r);
        SDL_Rect band{cx, cy + kCell, kCell, kLabel};
        // Also covers the end of a long label from the cell to the left, as cells are drawn from
        // left to right.
        SDL_FillRect(sheet.get(), &band, SDL_MapRGBA(sheet->format, 20, 20, 20, 255));
        // Drops the first directory of the path. Without a slash, npos + 1 wraps to 0 and the
        // whole path stays.
        std::string label =
            path.substr(path.find('/') + 1) + " " + std::to_string(img->w) + "x" + std::to_string(img->h);
        SDL_Surface* t = TTF_RenderUTF8_Blended(font, label.c_str(), SDL_Color{255, 255, 255, 255});
        // A label that cannot be rendered is left out; the sheet is still worth having.
        if (t) {
            // A label wider than its cell gives a negative offset; the minimum of 2 keeps its
            // beginning readable.
            SDL_Rect tr{cx + std::max(2, (kCell - t->w) / 2), cy + kCell + 3, t->w, t->h};
            SDL_BlitSurface(t, nullptr, sheet.get(), &tr);
            SDL_FreeSurface(t);
        }
    }
    TTF_CloseFont(font);
    if (IMG_SavePNG(sheet.get(), file.c_str()) != 0) throw sdlError("write " + file.string());
    std::printf("assetgen: contact sheet %s (%d pictures)\n", file.c_str(), n);
}

// ---- the page's icons ----

namespace {

// The nine game icons, three by three, on the main menu's blue. A maskable icon fills its square and keeps
// the grid inside the circle every launcher's mask leaves; the others have rounded corners.
Surface appIcon(const Options& opt, int size, bool maskable) {
    // Everything is drawn at this size and shrunk at the end, which smooths edges and keeps the
    // layout the same for every size.
    constexpr int kBig = 1024;
    Surface big = newSurface(kBig, kBig);
    const double radius = maskable ? 0 : kBig * 0.18;
    for (int y = 0; y < kBig; ++y)
        for (int x = 0; x < kBig; ++x) {
            // cx, cy is the point nearest to the pixel's centre in the square inset by radius. The
            // pixel is inside the rounded shape while its distance to that point stays within
            // radius.
            const double cx = std::clamp(double(x) + 0.5, radius, kBig - radius);
            const double cy = std::clamp(double(y) + 0.5, radius, kBig - radius);
            const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            // The half pixel makes a soft edge one pixel wide. With radius 184.32, the corner
            // pixel is about 260 away and gets 0, while a pixel halfway down the left side is
            // 183.82 away and gets 1.
            const double cover = std::clamp(radius + 0.5 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            Uint8* d = px(big.get(), x, y);
            d[0] = 0;
            // Green falls from 170 in the top row to 137 in the bottom one, a slight darkening
            // downwards.
            d[1] = static_cast<Uint8>(170 - 34 * y / kBig);
            d[2] = 255;
            // With radius 0 the distance is 0 and cover would be 0.5, making a maskable icon half
            // transparent; hence the separate 255.
            d[3] = static_cast<Uint8>(radius > 0 ? cover * 255 + 0.5 : 255);
        }
    // The circle of a maskable icon's safe zone has a radius of 40 % of the side.
    const int grid = maskable ? int(kBig * 0.8 / std::sqrt(2.0)) : int(kBig * 0.84);
    // A rounded icon has grid 860, cell 286, side 262 and origin 94. A maskable one has grid 579,
    // cell 193, side 176 and origin 230, so its outermost corner is about 399 from the centre,
    // inside the circle's 409.6.
    const int cell = grid / 3, side = cell * 11 / 12, origin = (kBig - grid) / 2 + (cell - side) / 2;
    const fs::path dir = opt.src / "images" / "icons";
    for (int g = 1; g <= kGameCount; ++g) {
        Surface icon = renderSvg(dir / ("game" + std::to_string(g) + ".svg"), kGameIconSize, kGameIconSize);
        if (g == 9) drawAnimalIcon(opt, icon.get());
        Surface small = shrinkTo(icon.get(), side, side);
        SDL_SetSurfaceBlendMode(small.get(), SDL_BLENDMODE_BLEND);
        SDL_Rect r{origin + (g - 1) % 3 * cell, origin + (g - 1) / 3 * cell, side, side};
        if (SDL_BlitSurface(small.get(), nullptr, big.get(), &r) != 0) throw sdlError("blit");
    }
    return shrinkTo(big.get(), size, size);
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    // A file that did not open has its fail state set without end of file, and so throws. An empty
    // file gives an empty string.
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + file.string());
    return s.str();
}

// Appends the low bytes of v, lowest first, as .ico files store numbers: 1 in two bytes becomes 01
// 00.
void putLe(std::string& out, unsigned v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// An .ico file of PNG images (every browser since 2008 reads those).
void writeIco(const fs::path& file, const std::vector<std::pair<int, std::string>>& pngs) {
    std::string out;
    putLe(out, 0, 2);
    putLe(out, 1, 2);  // an icon
    putLe(out, unsigned(pngs.size()), 2);
    // The image data starts behind the 6-byte header and one 16-byte entry per image: 54 for three
    // images. Each entry then moves the offset on by the size of its PNG.
    unsigned offset = unsigned(6 + 16 * pngs.size());
    for (const auto& [side, png] : pngs) {
        // Width and height have one byte each, where 0 stands for 256.
        putLe(out, side >= 256 ? 0 : unsigned(side), 1);
        putLe(out, side >= 256 ? 0 : unsigned(side), 1);
        putLe(out, 0, 2);   // no palette
        putLe(out, 1, 2);   // planes
        putLe(out, 32, 2);  // bits per pixel
        putLe(out, unsigned(png.size()), 4);
        putLe(out, offset, 4);
        offset += unsigned(png.size());
    }
    // The data must follow in the order of the entries, because the offsets were added up that
    // way.
    for (const auto& p : pngs) out += p.second;
    std::ofstream f(file, std::ios::binary);
    f << out;
    if (!f) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

void writeWebIcons(const Options& opt, const fs::path& dir) {
    fs::create_directories(dir);
    auto save = [&](SDL_Surface* s, const std::string& name) {
        const fs::path file = dir / name;
        if (IMG_SavePNG(s, file.c_str()) != 0) throw sdlError("write " + file.string());
        return file;
    };
    // The sizes launchers, stores and browsers ask for.
    for (int side : {48, 72, 96, 128, 144, 192, 256, 384, 512}) {
        Surface s = appIcon(opt, side, false);
        save(s.get(), "icon-" + std::to_string(side) + ".png");
    }
    for (int side : {192, 512}) {
        Surface s = appIcon(opt, side, true);
        save(s.get(), "icon-maskable-" + std::to_string(side) + ".png");
    }
    // iOS rounds the corners itself and shows transparency as black.
    Surface apple = appIcon(opt, 180, true);
    save(apple.get(), "apple-touch-icon.png");
    std::vector<std::pair<int, std::string>> pngs;
    for (int side : {16, 32, 48}) {
        Surface s = appIcon(opt, side, false);
        // The PNG goes through a temporary file in dir, is read back as bytes and then removed, so
        // only favicon.ico remains of the three.
        const fs::path file = save(s.get(), "favicon-" + std::to_string(side) + ".png");
        pngs.emplace_back(side, readAll(file));
        fs::remove(file);
    }
    writeIco(dir / "favicon.ico", pngs);
}

}  // namespace assetgen
