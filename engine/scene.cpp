// Scene objects, their hierarchy and the one scene.
#include "engine/scene.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/internal.h"

namespace engine {

namespace {
// Scene owns the objects in one flat list, and raw pointers link parents and children. World
// transforms and visibility are worked out on demand by walking up those links, so moving a parent
// needs no update of its children. Adding a drawing component or destroying an object flags the
// cached draw list, which forEachDrawable rebuilds on its next run. Text setters store their value
// and mark the mesh dirty when it differs.
constexpr float kDegToRad = 3.14159265358979f / 180.f;
}

// ---------------------------------------------------------------- TextMesh

void TextMesh::setFont(FontPtr font) {
    if (font != font_) dirty_ = true;
    font_ = std::move(font);
}

void TextMesh::setText(const std::string& utf8) {
    if (utf8 != text_) dirty_ = true;
    text_ = utf8;
}

void TextMesh::setFontSize(float size) {
    if (size != fontSize_) dirty_ = true;
    fontSize_ = size;
}

void TextMesh::setMaxWidth(float units, TextOverflow how) {
    if (units != maxWidth_ || how != overflow_) dirty_ = true;
    maxWidth_ = units;
    overflow_ = how;
}

void TextMesh::setScreenMargin(float units) {
    if (units != screenMargin_) dirty_ = true;
    screenMargin_ = units;
}

namespace {
int g_ahead = 0;  // texts waiting to be rendered ahead
}

void TextMesh::renderAhead() {
    // Counts each mesh once however often it is asked; the destructor gives the count back if
    // ahead_ is still set.
    if (!ahead_) ++g_ahead;
    ahead_ = true;
}
int TextMesh::aheadPending() {
    return g_ahead;
}
// Leaves ahead_ alone, being static: the caller must reset the mesh's flag, or its destructor
// counts it off again.
void TextMesh::noteAheadDone() {
    if (g_ahead > 0) --g_ahead;
}

TextMesh::Cache* TextMesh::cache() {
    if (!cache_) cache_ = std::make_unique<Cache>();
    return cache_.get();
}

TextMesh::~TextMesh() {
    if (ahead_) noteAheadDone();
    // SDL frees a renderer's textures along with it, so a texture from an earlier generation must
    // not be destroyed again.
    if (cache_ && cache_->tex && cache_->generation == detail::rendererGeneration()) {
        SDL_DestroyTexture(cache_->tex);
    }
}

// ---------------------------------------------------------------- SceneObject

SceneObject::SceneObject(std::string name) : name_(std::move(name)), order_(0) {}

SceneObject::~SceneObject() = default;

bool SceneObject::activeInHierarchy() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void SceneObject::setParent(SceneObject* parent) {
    if (parent == parent_ || parent == this) return;
    // A cycle would make every walk up parent_ endless.
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    if (parent_) {
        auto& c = parent_->children_;
        c.erase(std::remove(c.begin(), c.end(), this), c.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
}

// Scales, rotates, then shifts by the parent; z is only added. With a parent at (1, 0), scale 2
// and rotation 90, local (1, 0) becomes (2, 0), then (0, 2), and ends at (1, 2).
Vec3 SceneObject::worldPosition() const {
    if (!parent_) return localPosition;
    const Vec3 pp = parent_->worldPosition();
    const Vec2 ps = parent_->worldScale();
    const float a = parent_->worldRotation() * kDegToRad;
    const float x = localPosition.x * ps.x, y = localPosition.y * ps.y;
    const float c = std::cos(a), s = std::sin(a);
    return {pp.x + c * x - s * y, pp.y + s * x + c * y, pp.z + localPosition.z};
}

float SceneObject::worldRotation() const {
    float r = 0;
    for (const SceneObject* o = this; o; o = o->parent_) r += o->localRotation;
    return r;
}

Vec2 SceneObject::worldScale() const {
    Vec2 s{1, 1};
    for (const SceneObject* o = this; o; o = o->parent_) {
        s.x *= o->localScale.x;
        s.y *= o->localScale.y;
    }
    return s;
}

SpriteRenderer* SceneObject::addSpriteRenderer() {
    if (!sprite_) sprite_ = std::make_unique<SpriteRenderer>();
    Scene::get().drawablesChanged_ = true;
    return sprite_.get();
}

TextMesh* SceneObject::addTextMesh() {
    if (!text_) text_ = std::make_unique<TextMesh>();
    Scene::get().drawablesChanged_ = true;
    return text_.get();
}

LineRenderer* SceneObject::addLineRenderer() {
    if (!line_) line_ = std::make_unique<LineRenderer>();
    Scene::get().drawablesChanged_ = true;
    return line_.get();
}

AudioPlayer* SceneObject::addAudioPlayer() {
    if (!audio_) audio_ = std::make_unique<AudioPlayer>();
    // No redraw flag here, since the draw list ignores audio.
    return audio_.get();
}

// ---------------------------------------------------------------- Scene

Scene& Scene::get() {
    static Scene scene;
    return scene;
}

SceneObject* Scene::create(const std::string& name) {
    auto obj = std::make_unique<SceneObject>(name);
    obj->order_ = nextOrder_++;
    obj->slot_ = objects_.size();
    objects_.push_back(std::move(obj));
    return objects_.back().get();
}

void Scene::destroy(SceneObject* obj) {
    // Reads obj->slot_, so a non-null obj must still be alive. An object not made by create()
    // fails the pointer comparison.
    if (!obj || obj->slot_ >= objects_.size() || objects_[obj->slot_].get() != obj) return;
    // Children first; each removes itself from obj->children_.
    while (!obj->children_.empty()) destroy(obj->children_.back());
    obj->setParent(nullptr);
    // Read only after the children are gone, as their removal can move obj: with obj last in slot
    // 2 and its child in slot 0, obj now sits in slot 0.
    const size_t slot = obj->slot_;
    if (slot + 1 != objects_.size()) {
        // Frees obj here when it isn't last, leaving an empty pointer for pop_back. The list thus
        // loses creation order, which is why find compares order_.
        objects_[slot] = std::move(objects_.back());
        objects_[slot]->slot_ = slot;
    }
    objects_.pop_back();  // frees obj
    drawablesChanged_ = true;
}

SceneObject* Scene::find(const std::string& name) const {
    // The oldest object of that name, as a scene search would find it first.
    SceneObject* best = nullptr;
    for (const auto& o : objects_)
        if (o->name_ == name && (!best || o->order_ < best->order_)) best = o.get();
    return best;
}

void Scene::forEachObject(const std::function<void(SceneObject&)>& fn) {
    // fn must not create or destroy objects, as that changes the list being walked.
    for (const auto& o : objects_) fn(*o);
}

void Scene::forEachDrawable(const std::function<void(const SceneObject&)>& fn) {
    if (drawablesChanged_) {
        drawOrder_.clear();
        for (const auto& o : objects_)
            if (o->sprite_ || o->text_ || o->line_) drawOrder_.push_back({0.f, o.get()});
        drawablesChanged_ = false;
        sorted_ = false;
    }
    // Refresh the keys; re-sort only when the cached order no longer holds.
    bool inOrder = sorted_;
    // Keys 5, 3, 1 keep the cached order; if the last becomes 4, it belongs before 3 and forces a
    // sort.
    for (size_t i = 0; i < drawOrder_.size(); ++i) {
        drawOrder_[i].z = drawOrder_[i].obj->worldPosition().z;
        if (inOrder && i > 0 && before(drawOrder_[i], drawOrder_[i - 1])) inOrder = false;
    }
    if (!inOrder) {
        std::sort(drawOrder_.begin(), drawOrder_.end(), before);
        ++sorts_;
        sorted_ = true;
    }
    for (const auto& e : drawOrder_)
        if (e.obj->activeInHierarchy()) fn(*e.obj);
}

bool Scene::before(const DrawEntry& a, const DrawEntry& b) {
    if (a.z != b.z) return a.z > b.z;  // farther first
    // order_ is unique, so equal depths still sort the same way each time.
    return a.obj->order_ < b.obj->order_;
}

void Scene::clear() {
    objects_.clear();
    drawOrder_.clear();
    // nextOrder_ keeps counting, so creation indices are not reused.
    drawablesChanged_ = true;
    camera_.orthographicSize = 5.f;
    camera_.background = Color{0, 0, 0, 1};
}

}  // namespace engine
