// Scene objects, their components and the orthographic camera. Scene units: the camera shows
// 2 * orthographicSize units vertically, centred on the origin, y up. Objects are drawn back to front
// by world z (larger z is farther), ties in creation order.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/texture.h"
#include "engine/types.h"

namespace engine {

class Font;
using FontPtr = std::shared_ptr<Font>;

class SpriteRenderer {
  public:
    SpritePtr sprite;    // null: draws nothing
    Color color;         // multiplies the texture, alpha included
    bool flipY = false;  // mirror upside down
};

enum class TextAlign { Left, Center, Right };
// What a text wider than its room does: drawn at a smaller size, or cut with an ellipsis ("…").
enum class TextOverflow { Shrink, Ellipsis };

// A single line of text, laid out in a rectangle of rectWidth scene units centred on the object;
// vertically centred. fontSize s draws s / 10 scene units per em. The object's scale stretches it.
// The glyph texture is re-rendered only when text, font, size or room change; colour is applied at
// draw time. Characters the font lacks come from the fallback chain (engine/fallback_fonts.h).
class TextMesh {
  public:
    void setFont(FontPtr font);
    void setText(const std::string& utf8);
    void setFontSize(float size);
    void setAlign(TextAlign a) { align_ = a; }
    void setRectWidth(float units) { rectWidth_ = units; }
    void setColor(Color c) { color_ = c; }
    // Room for the text: at most `units` scene units wide (0: no limit), and, with a margin of zero or
    // more, inside the view with that margin at both sides (a text anchored off the view is left alone).
    void setMaxWidth(float units, TextOverflow how);
    void setScreenMargin(float units);

    const FontPtr& font() const { return font_; }
    const std::string& text() const { return text_; }
    float fontSize() const { return fontSize_; }
    TextAlign align() const { return align_; }
    float maxWidth() const { return maxWidth_; }
    TextOverflow overflow() const { return overflow_; }
    float screenMargin() const { return screenMargin_; }
    float rectWidth() const { return rectWidth_; }
    Color color() const { return color_; }
    int renderCount() const { return renders_; }  // glyph texture renders so far
    // Renders the text with the next frame's drawing even while its object is hidden, so that showing it
    // later costs nothing (a first render of a label takes about a millisecond).
    void renderAhead();
    static int aheadPending();
    static void noteAheadDone();

    struct Cache;
    Cache* cache();  // renderer use only
    void noteRendered() { ++renders_; }
    ~TextMesh();

  private:
    FontPtr font_;
    std::string text_;
    float fontSize_ = 1.f;
    TextAlign align_ = TextAlign::Center;
    float rectWidth_ = 4.8f;
    float maxWidth_ = 0.f;
    TextOverflow overflow_ = TextOverflow::Shrink;
    float screenMargin_ = -1.f;
    Color color_;
    int renders_ = 0;
    bool dirty_ = true;
    bool ahead_ = false;
    std::unique_ptr<Cache> cache_;
    friend class Renderer;
};

// A thick polyline in scene coordinates (world space), closed only by its own points.
// Blended with premultiplied alpha.
class LineRenderer {
  public:
    std::vector<Vec3> points;
    float width = 0.01f;  // scene units
    Color color;
};

class SceneObject {
  public:
    explicit SceneObject(std::string name = {});
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    const std::string& name() const { return name_; }

    // Transform relative to the parent (or the scene). Rotation in degrees, counterclockwise on screen.
    Vec3 localPosition;
    float localRotation = 0.f;
    Vec3 localScale{1.f, 1.f, 1.f};

    void setActive(bool a) { active_ = a; }
    bool active() const { return active_; }
    bool activeInHierarchy() const;

    // Keeps the local transform as it is (the child moves with its new parent).
    void setParent(SceneObject* parent);
    SceneObject* parent() const { return parent_; }

    Vec3 worldPosition() const;
    float worldRotation() const;
    Vec2 worldScale() const;

    SpriteRenderer* spriteRenderer() const { return sprite_.get(); }
    SpriteRenderer* addSpriteRenderer();
    TextMesh* textMesh() const { return text_.get(); }
    TextMesh* addTextMesh();
    LineRenderer* lineRenderer() const { return line_.get(); }
    LineRenderer* addLineRenderer();
    AudioPlayer* audioPlayer() const { return audio_.get(); }
    AudioPlayer* addAudioPlayer();

    uint64_t creationIndex() const { return order_; }

  private:
    std::string name_;
    bool active_ = true;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::unique_ptr<SpriteRenderer> sprite_;
    std::unique_ptr<TextMesh> text_;
    std::unique_ptr<LineRenderer> line_;
    std::unique_ptr<AudioPlayer> audio_;
    uint64_t order_;
    size_t slot_ = 0;  // index in the scene's object list
    friend class Scene;
};

class Camera {
  public:
    float orthographicSize = 5.f;  // half of the visible height in scene units
    Color background{0, 0, 0, 1};
    AudioPlayer& audioPlayer() { return audio_; }

  private:
    AudioPlayer audio_;
};

// The one scene of the app.
class Scene {
  public:
    static Scene& get();

    SceneObject* create(const std::string& name = {});
    // Destroys the object, its components and its children; the pointer is invalid afterwards.
    void destroy(SceneObject* obj);
    SceneObject* find(const std::string& name) const;
    size_t objectCount() const { return objects_.size(); }

    Camera& mainCamera() { return camera_; }

    // Visits every object, active or not, in creation order.
    void forEachObject(const std::function<void(SceneObject&)>& fn);
    // Visits the drawable (active in hierarchy) objects back to front.
    void forEachDrawable(const std::function<void(const SceneObject&)>& fn);

    void clear();                             // tests: drop every object
    int sortCount() const { return sorts_; }  // times the draw order was re-sorted (tests, benchmarks)

  private:
    Scene() = default;
    struct DrawEntry {
        float z;
        SceneObject* obj;
    };
    static bool before(const DrawEntry& a, const DrawEntry& b);
    std::vector<std::unique_ptr<SceneObject>> objects_;
    Camera camera_;
    uint64_t nextOrder_ = 0;
    // Cached draw order: objects with a drawing component, back to front.
    std::vector<DrawEntry> drawOrder_;
    bool drawablesChanged_ = true;
    bool sorted_ = false;
    int sorts_ = 0;
    friend class SceneObject;
};

}  // namespace engine
