// GO: the display object. Every picture, label, canvas, solid rectangle and outline of the app is one,
// positioned in logical units (x right, y down, 480 wide) and mapped onto one engine scene object.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/scene.h"
#include "engine/texture.h"

class GO {
  public:
    // ---- object fields, in declaration order --------------------------------------------------------
    engine::SceneObject* gameObj = nullptr;
    engine::SpriteRenderer* sprRend = nullptr;
    engine::TextMesh* label = nullptr;
    int32_t group = 0;
    int32_t imgn = 0;
    float x = 0, y = 0;
    float width = 0;
    int32_t w = 0;
    float height = 0;
    int32_t h = 0;
    uint32_t color = 0;
    float alpha = 1;
    float rotation = 0;
    float ax = 0.5f, ay = 0.5f;
    bool visible = false;
    bool enabled = true;
    float spx = 0, spy = 0;
    engine::TexturePtr drawt;  // canvas texture; its CPU buffer is the canvas pixel buffer
    engine::Pixel* drawc = nullptr;
    bool drawUpdated = true;

    // ---- registry and screen ------------------------------------------------------------------------
    static int32_t dy;
    static int32_t gameWidth;
    static int32_t gameHeight;
    static uint32_t bgColor;
    static engine::SceneObject* miniScr;
    static int32_t MGScrWidth, MGScrHeight;
    static int32_t nobj;
    static std::vector<GO*> obj;  // grows past 2048 instead of overflowing
    static int32_t sgroup;
    static double present_z;
    // The depth argument that asks for the next automatic depth (present_z): an object created with it lies
    // over every object placed automatically before it.
    static constexpr float kAutoDepth = 1234;

    // ---- creation -----------------------------------------------------------------------------------
    void create(float _z = kAutoDepth);
    static GO* _create(float _z = kAutoDepth);
    static void create(GO*& o, float _z = kAutoDepth);
    // An instance, not created yet, that is the caller's until the next fresh start (resetAll) makes it a
    // new object for whoever asks next.
    static GO* newInstance();
    static size_t ownedInstances();  // made by the three above since the last fresh start
    void setDefault0();
    void createObject();

    // The visibility argument `st` of many setters: HIDE and SHOW set it, KEEP (like any other value, such
    // as setPosition's default -1) leaves it as it is. The bool overloads show (true) or hide (false).
    enum Visibility : int { HIDE = 0, SHOW = 1, KEEP = 2 };

    // ---- position and size --------------------------------------------------------------------------
    void setPosition();
    void setPosition(float _x, float _y, int st = -1);
    void setPosition(float _x, float _y, bool st);
    void setPosition(const GO& _obj, int st = KEEP);
    void setX(float _x);
    void setY(float _y);
    void setX(const GO& _obj);
    void setY(const GO& _obj);
    void setSize();
    void setSize(float _width, float _height);
    void setSize(float _size);
    void setWidth(float _width);
    void setHeight(float _height);
    void setWH();
    void setAnchorPoint(float _ax, float _ay);
    void setAnchorPoint(float _ax, float _ay, float _width, float _height);
    void setAnchorPoint();
    void adjustPositionByAnchor(float& _x, float& _y) const;
    static void convertPosition(float& _x, float& _y);

    // ---- depth --------------------------------------------------------------------------------------
    void setZ(float _z = kAutoDepth);
    void setZOrder(float _z);
    static void setInitialZ(double _z = 0.5);

    // ---- appearance ---------------------------------------------------------------------------------
    void setColor(uint32_t _color, int st = KEEP);
    void setColor(uint32_t _color, bool st);
    void setAlpha(float _alpha);
    void setAlpha();
    void setRotation(float _rotation);
    void setRotation();
    void setAll(float _x, float _y, uint32_t _color, float fsize = -1, float _ax = 0.5f, float _ay = 0.5f,
                int st = KEEP);
    static engine::Color UIntToColor(uint32_t c);
    static void setBgColor(uint32_t c);
    static float getBgColorBright();

    // ---- visibility and groups ----------------------------------------------------------------------
    void setVisible();
    void setVisible(bool st);
    void setVisible(int st);
    bool isVisible() const { return visible; }
    static void setGroup(int32_t g) { sgroup = g; }
    static int32_t getGroup() { return sgroup; }
    static void setGroupVisible(int32_t g, bool st);
    void destroy();
    static void adjustAfterDestroy();
    static void destroyGroup(int32_t g);

    // ---- hit test and mini-screen -------------------------------------------------------------------
    bool isOver(float _x, float _y, float _dw = 0, float _dh = 0) const;
    static void setMiniScreen(engine::SceneObject* scr, engine::Vec2 scrSize);

    // ---- images -------------------------------------------------------------------------------------
    static std::vector<engine::SpritePtr> jsImage;  // the image table (1024 places, grows if needed)
    static int32_t imageNum;
    static std::unordered_map<std::string, int32_t> imageIndexByPath;  // a path loaded again reuses its slot
    static int32_t loadImages(const std::string& imagename, int qty0 = 1, int i = 1);
    void setImage(int32_t _imgn, float _w = -1, float _h = -1);
    void updateSize();
    void setImage(int32_t _imgn, float _x, float _y, float _w, float _h, float _alpha = 1);
    void setImageR(int32_t _imgn, float _w = -1, float _h = -1, float _x = 0, float _y = 0, float _alpha = 1);
    void setImageR(int32_t _imgn, int x0, int y0, int w0, int h0, float _width, float _height, float _x = 0,
                   float _y = 0, float _alpha = 1);
    void setFlipY(bool st);

    // ---- labels -------------------------------------------------------------------------------------
    static std::vector<engine::FontPtr> fonts;
    static float fontSizeFactor;
    static constexpr float FSMULT = 1.0f;
    static int32_t loadFont(const std::string& fontname);
    static void setFontSizeFactor(float fsf) { fontSizeFactor = fsf; }
    void createLabel(int32_t fontnum, float _x, float _y, const std::string& text, float fsize,
                     uint32_t _color, float _z = kAutoDepth);
    void createLabelTextMesh();
    void setText(const std::string& s, int st = KEEP);
    void setText(const std::string& s, bool st);
    void setText(const char* s, int st = KEEP) { setText(std::string(s), st); }
    void setText(const char* s, bool st) { setText(std::string(s), st); }
    template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
    void setText(T v, int st = KEEP) {
        setText(numberText(v), st);
    }
    template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
    void setText(T v, bool st) {
        setText(numberText(v), st);
    }
    void setTextColor(uint32_t _color);
    // Has the label's text rendered with the next frame even while hidden, for a label shown later.
    void renderAhead();
    void setFontSize(float fsize);
    void setTextWidth(float _width);
    // Width of the text as drawn at its size, in logical units.
    float textWidth() const;
    // Height of its line (the font's ascent and descent, stretched as the label is), in logical units.
    float textHeight() const;
    // At most _width logical units wide (0: no limit): a longer text is cut with an ellipsis, or drawn
    // smaller. Every label also keeps inside the screen with kLabelScreenMargin at each side.
    void setTextMaxWidth(float _width, bool ellipsis);
    static constexpr float kLabelScreenMargin = 8;
    void setTextAlignmentLeft();
    void setTextAlignmentCenter();
    void setTextAlignmentRight();

    // ---- canvases, solid rectangles, outlines -------------------------------------------------------
    void createDraw2(float _z = kAutoDepth);
    // Screen-sized canvas textures made ahead, after the first frames, as many as a game uses at once
    // (two), so that the canvases a game makes need no new memory touched in the frame that shows them.
    static void prepareCanvas();
    void drawSolidRect2(float x1, float y1, float x2, float y2, uint32_t _color, bool update = false);
    void clearDraw2(bool update = false);
    void updateDraw2();
    // Moves everything drawn on the canvas down by `rows` logical rows (up when negative), box included:
    // what leaves the canvas is gone, the rows moved in are transparent. Costs only the rows moved in.
    void scrollDraw2(int32_t rows);
    void TextureFill(const std::vector<uint32_t>& _colors, float x1 = -1, float y1 = -1, float x2 = -1,
                     float y2 = -1, bool update = false);
    void clearDraw();
    void createSolidRect(float x1, float y1, float x2, float y2, uint32_t _color);
    void drawSolidRect(float x1, float y1, float x2, float y2, uint32_t _color, int st = KEEP);
    void colorSolidRect(uint32_t _color);
    static void FillTexture(engine::Texture& texture, uint32_t _color);
    void createDraw(float lineWidth = 1, float _z = kAutoDepth);
    void drawRegPoly(float xc, float yc, float radius, float angle, int nSides, uint32_t _color,
                     float thick = 0, float sx = 1, float sy = 1);
    void drawRegPoly2(float xc, float yc, float radius, float angle, int nSides, uint32_t _color,
                      float thick = 0, float sx = 1, float sy = 1);

    // ---- blinking and frame animation ---------------------------------------------------------------
    static constexpr int BLINK_NMAX = 8;
    static GO* blink_obj[BLINK_NMAX];
    static uint32_t blink_c1[BLINK_NMAX], blink_c2[BLINK_NMAX];
    static uint32_t blink_t1[BLINK_NMAX], blink_t2[BLINK_NMAX];
    static int32_t blink_st[BLINK_NMAX];
    static int32_t blink_n;
    // The app's millisecond clock that blinking follows (GlobalVar::_timeMs, wired in by the app's static
    // initialisation: the display layer knows nothing above it).
    static const int32_t* blinkClock;
    void blinkColor(uint32_t c1, uint32_t c2, uint32_t t1, uint32_t t2);
    static void blinkTimer();
    void blinkStop();
    static void blinkStopAll();

    static constexpr int ANIM_NMAX = 16;
    static GO* anim_objn[ANIM_NMAX];
    static int32_t anim_imgn[ANIM_NMAX], anim_imgq[ANIM_NMAX], anim_fint[ANIM_NMAX], anim_fcnt[ANIM_NMAX],
        anim_last[ANIM_NMAX], anim_mode[ANIM_NMAX];
    void setAnimation(int32_t _imgn, int32_t imgq, int32_t fint, int32_t last, int32_t mode);
    static void frameAnimation();

    // ---- motion and geometry ------------------------------------------------------------------------
    void mov(float _x, float _y);
    void movX(float _x);
    void movY(float _y);
    void mov();
    void movX();
    void movY();
    void movf(float f);
    void movfX(float f);
    void movfY(float f);
    void movW(float _w);
    void movH(float _h);
    void movA(float _da);
    void movR(float _dr);
    void setRotationR(float _rotation);
    void movRR(float _dr);
    float getRotationR() const;
    float dist(float x2, float y2) const;
    float dist(const GO& _obj) const;
    float distX(float x2) const;
    float distX(const GO& _obj) const;
    float distY(const GO& _obj) const;
    bool colidRect(int32_t _x, int32_t _y, int32_t _w, int32_t _h) const;
    bool colidCircle(const GO& _obj, float _dr) const;

    // A fresh start: forget every object, image, font and slot (the scene is cleared separately), and make
    // the instances the creators above made new objects, to be handed out again. Whoever keeps one of their
    // pointers clears it first.
    static void resetAll();

  private:
    void fillRect(uint32_t _color, float x1, float y1, float x2, float y2,
                  bool update);  // TextureFill, one colour
    void growBox(float x1, float y1, float x2, float y2);
    void emptyBox();
    void markCanvasRows(int first, int end);
    void markInkRows(int first, int end);
    int dirtyFirst_ = 0, dirtyEnd_ = 0;  // canvas rows written since the last upload
    int inkFirst_ = 0, inkEnd_ = 0;      // canvas rows that may hold a non-transparent pixel
    bool scrolled_ = false;              // scrolled since the last upload
    template <typename T>
    static std::string numberText(T v) {
        if constexpr (std::is_floating_point_v<T>)
            return floatText(static_cast<double>(v));
        else
            return std::to_string(v);
    }
    static std::string floatText(double v, bool toChars);

  public:
    // The text of a number label. floatTextPortable writes it without std::to_chars, as the browser
    // build must (its libc++ has none for floating point); tests hold the two to the same text.
    static std::string floatText(double v);
    static std::string floatTextPortable(double v);
};
