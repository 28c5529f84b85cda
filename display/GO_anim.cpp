// GO blinking (two colours on the app's millisecond clock) and frame animation (runs of table images).
#include "display/GO.h"

// Runs two effects from static tables shared by all objects: blinking between two colours, and
// playing runs of table images. blinkTimer() compares the clock with each blink entry and sets a
// colour only on a change of phase, while frameAnimation() counts its own calls. Blink entries
// stay packed at the front, up to blink_n; animation slots may have gaps, a null object marking a
// free one. The tables hold plain pointers and own nothing.
GO* GO::blink_obj[BLINK_NMAX] = {};
uint32_t GO::blink_c1[BLINK_NMAX] = {}, GO::blink_c2[BLINK_NMAX] = {};
uint32_t GO::blink_t1[BLINK_NMAX] = {}, GO::blink_t2[BLINK_NMAX] = {};
int32_t GO::blink_st[BLINK_NMAX] = {};
int32_t GO::blink_n = 0;
namespace {
const int32_t kStoppedClock = 0;
}  // namespace
// Until this is pointed at a running clock, the time reads 0 and a newly added blink keeps its
// present colour.
const int32_t* GO::blinkClock = &kStoppedClock;

GO* GO::anim_objn[ANIM_NMAX] = {};
int32_t GO::anim_imgn[ANIM_NMAX] = {}, GO::anim_imgq[ANIM_NMAX] = {}, GO::anim_fint[ANIM_NMAX] = {},
        GO::anim_fcnt[ANIM_NMAX] = {}, GO::anim_last[ANIM_NMAX] = {}, GO::anim_mode[ANIM_NMAX] = {};

// ---- blinking -------------------------------------------------------------------------------------

void GO::blinkColor(uint32_t c1, uint32_t c2, uint32_t t1, uint32_t t2) {
    if (blink_n >= BLINK_NMAX) return;
    const int i = blink_n++;
    blink_obj[i] = this;
    blink_c1[i] = c1;
    blink_c2[i] = c2;
    blink_t1[i] = t1;
    blink_t2[i] = t2;
    blink_st[i] = 0;  // the present colour stays until the first switch to c2
}

void GO::blinkTimer() {
    const auto T = static_cast<int64_t>(*blinkClock);
    for (int i = 0; i < blink_n; ++i) {
        // Summed in 64 bits, as two large 32-bit times could wrap. With t1 = 300 and t2 = 200,
        // phases 0 to 299 give c1 and 301 to 499 give c2; at exactly 300 nothing changes.
        const int64_t period = static_cast<int64_t>(blink_t1[i]) + blink_t2[i];
        const int64_t phase = period > 0 ? T % period : 0;
        const auto t1 = static_cast<int64_t>(blink_t1[i]);
        if (blink_st[i] != 0 && phase < t1) {
            blink_st[i] = 0;
            blink_obj[i]->setColor(blink_c1[i], KEEP);
        } else if (blink_st[i] != 1 && phase > t1) {
            blink_st[i] = 1;
            blink_obj[i]->setColor(blink_c2[i], KEEP);
        }
    }
}

void GO::blinkStop() {
    int i = 0;
    while (i < blink_n && blink_obj[i] != this) ++i;
    if (i == blink_n) return;
    // The colour goes back to c1 before the shift below overwrites slot i.
    setColor(blink_c1[i], KEEP);
    for (int k = i + 1; k < blink_n; ++k) {
        blink_obj[k - 1] = blink_obj[k];
        blink_c1[k - 1] = blink_c1[k];
        blink_c2[k - 1] = blink_c2[k];
        blink_t1[k - 1] = blink_t1[k];
        blink_t2[k - 1] = blink_t2[k];
        blink_st[k - 1] = blink_st[k];
    }
    --blink_n;
    blink_obj[blink_n] = nullptr;
}

void GO::blinkStopAll() {
    for (int i = 0; i < blink_n; ++i) {
        blink_obj[i]->setColor(blink_c1[i], KEEP);
        blink_obj[i] = nullptr;
    }
    blink_n = 0;
}

// ---- frame animation ------------------------------------------------------------------------------

void GO::setAnimation(int32_t _imgn, int32_t imgq, int32_t fint, int32_t last, int32_t mode) {
    int slot = -1;
    // An object's own slot is looked for first, so a new run replaces its old one instead of
    // playing beside it. With no slot free the request is dropped.
    for (int i = 0; i < ANIM_NMAX && slot < 0; ++i)
        if (anim_objn[i] == this) slot = i;
    for (int i = 0; i < ANIM_NMAX && slot < 0; ++i)
        if (!anim_objn[i]) slot = i;
    if (slot < 0) return;
    anim_objn[slot] = this;
    anim_imgn[slot] = _imgn;
    anim_imgq[slot] = imgq;
    anim_fint[slot] = fint;
    anim_fcnt[slot] = 1;  // the first image shows at the next step
    anim_last[slot] = last;
    anim_mode[slot] = mode;
}

void GO::frameAnimation() {
    for (int i = 0; i < ANIM_NMAX; ++i) {
        GO* o = anim_objn[i];
        if (!o) continue;
        if (--anim_fcnt[i] > 0) continue;
        // With first image 10, quantity 3, interval 2 and last -1, steps 1, 3 and 5 show images
        // 10, 11 and 12, and step 7 hides the object and frees the slot.
        if (--anim_imgq[i] < 0) {
            if (anim_last[i] < 0)
                o->setVisible(false);
            else
                o->setImage(anim_last[i]);
            anim_objn[i] = nullptr;
        } else {
            o->setImage(anim_imgn[i]);
            o->setVisible(true);
            ++anim_imgn[i];
            anim_fcnt[i] = anim_fint[i];
        }
    }
}
