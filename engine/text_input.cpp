// The single-line text field drawn over the frame. It consumes typed text while open; Enter or a
// tap outside the field ends editing.
#include "engine/text_input.h"

#include <SDL.h>

#include <algorithm>

#include "engine/device.h"
#include "engine/input.h"
#include "engine/internal.h"
#include "engine/platform.h"
#include "engine/resources.h"
#include "engine/utf8.h"

namespace engine {

namespace {

struct Field {
    bool open = false;
    TextFieldOptions options;
    std::string text;
    std::string composition;
    std::function<void(const std::string&)> onEnd;
    long long openFrame = -1;
    FontPtr font;
    std::string fontPath;
    // The rendered line (white; coloured at draw time).
    SDL_Texture* tex = nullptr;
    uint64_t generation = 0;
    std::string rendered;
    uint64_t layout = 0;  // the text layout's generation when rendered: a fallback font that arrived redraws
    int w = 0, h = 0;
    int composedFrom = -1;  // where the composition starts in the rendered line (pixels), -1: none
};

Field& field() {
    static auto* f = new Field;  // outlives static objects that may close it
    return *f;
}

// The press that ended editing by focus loss belongs to the field: the rest of its gesture (moves and
// the release in later frames) is kept from the app, which would otherwise act on what lies below.
struct TakenGesture {
    bool active = false;
    bool mouse = false;
    int button = 0;
    long long finger = 0;
};
// Set by updateTextField when a press closes the field, used up by withholdTakenGesture once that
// press is released. It outlives the field, which is closed by then.
TakenGesture g_taken;

// Takes y measured from the top, so callers flip input positions first. Right and bottom edges are
// outside: x = 10 with w = 100 covers 10 up to, but not including, 110.
bool inside(const RectI& r, float x, float yTop) {
    return x >= r.x && x < r.x + r.w && yTop >= r.y && yTop < r.y + r.h;
}

// Clearing the rendered text as well makes the next draw render again.
void dropTexture(Field& f) {
    if (f.tex && f.generation == detail::rendererGeneration()) SDL_DestroyTexture(f.tex);
    f.tex = nullptr;
    f.rendered.clear();
}

// The characters of `add` that still fit after `text`, a whole character at a time.
std::string_view fitting(const Field& f, std::string_view add) {
    const size_t chars = utf8::length(f.text);
    const size_t room = f.options.maxChars > static_cast<int>(chars) ? f.options.maxChars - chars : 0;
    add = utf8::firstChars(add, room);
    if (f.options.maxBytes > 0) {
        const size_t bytes = static_cast<size_t>(f.options.maxBytes);
        add = add.substr(0, f.text.size() >= bytes ? 0 : utf8::fitBytes(add, bytes - f.text.size()));
    }
    return add;
}

// The callback and text are taken out first because closeTextField clears onEnd. The callback then
// runs with the field closed, so it may open a new one without that being undone here.
void endEditing() {
    Field& f = field();
    auto cb = std::move(f.onEnd);
    const std::string text = f.text;
    closeTextField();
    if (cb) cb(text);
}

}  // namespace

void openTextField(const TextFieldOptions& options, std::function<void(const std::string&)> onEndEdit) {
    Field& f = field();
    f.open = true;
    f.options = options;
    f.options.maxChars = std::max(options.maxChars, 0);
    f.text.clear();
    f.composition.clear();
    f.text = std::string(fitting(f, options.initialText));
    f.onEnd = std::move(onEndEdit);
    f.openFrame = clock().frame;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Rect r{options.rect.x, options.rect.y, options.rect.w, options.rect.h};
        SDL_SetTextInputRect(&r);
        SDL_StartTextInput();
    }
    detail::platformTextInput(true, options.rect);
}

// The text stays readable through textFieldText until the next opening. Closing a closed field
// does nothing.
void closeTextField() {
    Field& f = field();
    if (!f.open) return;
    f.open = false;
    f.onEnd = nullptr;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    detail::platformTextInput(false, RectI{});
}

bool textFieldOpen() {
    return field().open;
}

const std::string& textFieldText() {
    return field().text;
}

void setTextFieldComposition(const std::string& utf8) {
    field().composition = utf8;
}

const std::string& textFieldComposition() {
    return field().composition;
}

void updateTextField() {
    Field& f = field();
    if (!f.open) return;
    InputState& in = mutableInput();
    if (!in.typedText.empty()) {
        f.composition.clear();  // committed
        f.text += fitting(f, in.typedText);
        in.typedText.clear();  // consumed by the field
    }
    if (in.pressed(Key::Backspace)) utf8::popBack(f.text);
    if (in.pressed(Key::Return)) {
        endEditing();
        return;
    }
    // Focus is lost by a press outside the field (not in the frame that opened it).
    if (clock().frame == f.openFrame) return;
    TakenGesture press;
    bool released = false;  // the closing press was also released in this frame
    const auto& buttons = in.mouseButtons;
    for (size_t i = 0; i < buttons.size() && !press.active; ++i) {
        const MouseButtonEvent& e = buttons[i];
        if (!e.down || e.button > 1 || inside(f.options.rect, e.pos.x, detail::flipY(e.pos.y))) continue;
        press = {true, true, e.button, 0};
        for (size_t j = i + 1; j < buttons.size(); ++j)
            if (buttons[j].button == e.button && !buttons[j].down) released = true;
    }
    for (size_t i = 0; i < in.touches.size() && !press.active; ++i) {
        const Touch& t = in.touches[i];
        if (t.phase != TouchPhase::Began || inside(f.options.rect, t.x, detail::flipY(t.y))) continue;
        press = {true, false, 0, t.id};
        for (size_t j = i + 1; j < in.touches.size(); ++j)
            if (in.touches[j].id == t.id &&
                (in.touches[j].phase == TouchPhase::Ended || in.touches[j].phase == TouchPhase::Canceled))
                released = true;
    }
    if (!press.active) return;
    if (!released) g_taken = press;
    endEditing();
}

namespace detail {

void withholdTakenGesture(InputState& in) {
    TakenGesture& g = g_taken;
    if (!g.active) return;
    if (g.mouse) {
        auto& ev = in.mouseButtons;
        // Removes the button's events up to and including the first release. Whatever follows is a
        // new gesture and stays for the app.
        for (auto it = ev.begin(); it != ev.end();) {
            if (it->button != g.button) {
                ++it;
                continue;
            }
            const bool release = !it->down;
            it = ev.erase(it);
            if (release) {
                g.active = false;
                break;
            }
        }
        // The per-frame flags still count the removed events, so they are rebuilt from those left.
        // After a release and a new press in one frame, only the pressed flag is set.
        in.mousePressed[g.button] = in.mouseReleased[g.button] = false;
        for (const MouseButtonEvent& e : ev)
            if (e.button == g.button) (e.down ? in.mousePressed : in.mouseReleased)[g.button] = true;
        return;
    }
    auto& ts = in.touches;
    // Same rule by finger id: events after the end belong to a new touch, even if it has the same
    // id.
    for (auto it = ts.begin(); it != ts.end();) {
        if (it->id != g.finger) {
            ++it;
            continue;
        }
        const bool end = it->phase == TouchPhase::Ended || it->phase == TouchPhase::Canceled;
        it = ts.erase(it);
        if (end) {
            g.active = false;
            break;
        }
    }
}

}  // namespace detail

namespace detail {

void drawTextField() {
    Field& f = field();
    SDL_Renderer* r = renderer();
    if (!f.open || !r) return;
    const TextFieldOptions& o = f.options;
    auto ch = [](float v) { return static_cast<Uint8>(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f); };
    SDL_Rect box{o.rect.x, o.rect.y, o.rect.w, o.rect.h};
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, ch(o.background.r), ch(o.background.g), ch(o.background.b), ch(o.background.a));
    SDL_RenderFillRect(r, &box);

    if (f.fontPath != o.fontPath) {
        f.fontPath = o.fontPath;
        f.font = loadFont(o.fontPath);
        dropTexture(f);
    }
    const bool empty = f.text.empty() && f.composition.empty();
    const std::string shown = empty ? o.placeholder : f.text + f.composition;
    const Color c = empty ? o.placeholderColor : o.textColor;
    SDL_Rect inner{box.x + o.margin, box.y + o.margin, std::max(box.w - 2 * o.margin, 1),
                   std::max(box.h - 2 * o.margin, 1)};
    if (f.generation != rendererGeneration() || f.rendered != shown || f.layout != textLayoutGeneration() ||
        !f.tex) {
        dropTexture(f);
        const int pixels = std::max(1, static_cast<int>(o.fontPixels + 0.5f));
        if (f.font) f.tex = renderWhiteText(*f.font, pixels, shown, &f.w, &f.h);
        // A name wider than the field (sixteen M) is drawn smaller, so that all of it shows.
        int drawn = pixels;
        if (f.tex && f.w > inner.w) {
            SDL_DestroyTexture(f.tex);
            drawn = std::max(1, pixels * inner.w / f.w);
            f.tex = renderWhiteText(*f.font, drawn, shown, &f.w, &f.h);
        }
        // The composition is underlined, as input methods show it.
        f.composedFrom = -1;
        if (f.tex && !f.composition.empty()) {
            int tw = 0, th = 0;
            SDL_Texture* head = f.text.empty() ? nullptr : renderWhiteText(*f.font, drawn, f.text, &tw, &th);
            if (head) SDL_DestroyTexture(head);
            f.composedFrom = std::min(tw, f.w);
        }
        f.rendered = shown;
        f.generation = rendererGeneration();
        f.layout = textLayoutGeneration();
    }
    if (!f.tex) return;
    // Centred in the box inside the margins; should a text still be wider, its end shows (where typing
    // happens).
    int x = inner.x + (inner.w - f.w) / 2;
    if (f.w > inner.w) x = inner.x + inner.w - f.w;
    SDL_Rect dst{x, inner.y + (inner.h - f.h) / 2, f.w, f.h};
    SDL_SetTextureColorMod(f.tex, ch(c.r), ch(c.g), ch(c.b));
    SDL_SetTextureAlphaMod(f.tex, ch(c.a));
    SDL_RenderSetClipRect(r, &inner);
    SDL_RenderCopy(r, f.tex, nullptr, &dst);
    if (f.composedFrom >= 0) {
        SDL_SetRenderDrawColor(r, ch(c.r), ch(c.g), ch(c.b), ch(c.a));
        const SDL_Rect line{dst.x + f.composedFrom, dst.y + dst.h - 2, dst.w - f.composedFrom, 2};
        SDL_RenderFillRect(r, &line);
    }
    SDL_RenderSetClipRect(r, nullptr);
}

}  // namespace detail
}  // namespace engine
