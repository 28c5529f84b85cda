// The synthesiser's building blocks; see synth.h.
#include "tools/assetgen/synth.h"

#include <algorithm>
#include <cmath>

namespace synth {

// Note 69 is 440 Hz and every 12 notes double the frequency, so 81 gives 880 and 60 about 261.6.
// Fractions of a note are accepted.
double midiHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

float Noise::next() {
    return uniform01() * 2.f - 1.f;
}

float Noise::uniform01() {
    // xorshift32: tiny, fast and the same on every machine.
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    // The top 24 bits are divided by 2^24. A float holds 24 bits exactly, so the result cannot
    // round up to 1 and stays in [0, 1). The state must not be 0, because the shifts above would
    // keep it there.
    return static_cast<float>(s_ >> 8) / 16777216.f;
}

double Curve::at(double t) const {
    // Outside its points the curve holds the first or last value, so a one-point curve is a
    // constant. It needs at least one point, with times in rising order.
    if (t <= pts_.front().first) return pts_.front().second;
    for (size_t i = 1; i < pts_.size(); ++i)
        if (t <= pts_[i].first) {
            const auto& [t0, v0] = pts_[i - 1];
            const auto& [t1, v1] = pts_[i];
            // Straight-line interpolation: between {0, 120} and {0.08, 55}, t = 0.04 gives 87.5.
            return t1 > t0 ? v0 + (v1 - v0) * (t - t0) / (t1 - t0) : v1;
        }
    return pts_.back().second;
}

double hit(double t, double attack, double tau) {
    if (t < 0) return 0;
    // With an attack of 0 this test is never true, so the division is not reached and the level
    // starts at 1.
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / tau);
}

double ar(double t, double attack, double release, double len) {
    if (t < 0 || t > len) return 0;
    // Either ramp is skipped when its time is 0. The two are multiplied, so if attack and release
    // together exceed len they overlap and the level never reaches 1.
    double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
    double r = release > 0 ? std::min(1.0, (len - t) / release) : 1.0;
    return a * r;
}

namespace {
// polyBLEP residual that rounds off a jump at phase 0 (t in [0, 1), dt the phase step).
double blep(double t, double dt) {
    // Covers the first step after the jump, running from -1 back to 0. The second branch covers
    // the step before it, from 0 to 1. Callers scale the result by the sign of their own jump.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}
}  // namespace

float Osc::sine(double hz) {
    float v = static_cast<float>(std::sin(2.0 * kPi * ph_));
    // Phase is accumulated and not computed from time, so hz may change on every call without a
    // break in the wave. Wrapping it keeps precision over long sounds.
    ph_ += hz / kRate;
    ph_ -= std::floor(ph_);
    return v;
}

float Osc::saw(double hz) {
    // Limiting the step to half a cycle keeps the two correction zones of blep from overlapping.
    const double dt = std::min(0.5, hz / kRate);
    double v = 2.0 * ph_ - 1.0 - blep(ph_, dt);
    ph_ += dt;
    ph_ -= std::floor(ph_);
    return static_cast<float>(v);
}

float Osc::square(double hz, double duty) {
    const double dt = std::min(0.5, hz / kRate);
    double v = ph_ < duty ? 1.0 : -1.0;
    v += blep(ph_, dt);
    // The falling edge sits at phase duty, so its correction needs the phase measured from there,
    // wrapped to [0, 1): phase 0.1 with duty 0.5 gives 0.6. It is subtracted because this jump
    // goes down.
    double t2 = ph_ - duty;
    t2 -= std::floor(t2);
    v -= blep(t2, dt);
    ph_ += dt;
    ph_ -= std::floor(ph_);
    return static_cast<float>(v);
}

float Osc::triangle(double hz) {
    // A leaky integral of the band-limited square.
    const float sq = square(hz);
    // Half a cycle is kRate / (2 * hz) samples, so steps of 4 * hz / kRate add up to 2, the
    // distance from -1 to 1 at any pitch. The 0.999 leak drains any offset that would otherwise
    // stay.
    tri_ = tri_ * 0.999f + sq * static_cast<float>(4.0 * hz / kRate);
    return tri_;
}

void Biquad::set(double b0, double b1, double b2, double a0, double a1, double a2) {
    // Dividing by a0 here saves process() from doing it for every sample. The delay values z1_ and
    // z2_ are left alone, so a filter can be retuned in the middle of a sound.
    b0_ = b0 / a0, b1_ = b1 / a0, b2_ = b2 / a0, a1_ = a1 / a0, a2_ = a2 / a0;
}

void Biquad::lowpass(double hz, double q) {
    // The upper limit keeps the cutoff below half the sample rate, where these formulas stop
    // giving a usable filter. The other two filter types use the same limits.
    hz = std::clamp(hz, 10.0, kRate * 0.45);
    const double w = 2 * kPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::highpass(double hz, double q) {
    hz = std::clamp(hz, 10.0, kRate * 0.45);
    const double w = 2 * kPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

void Biquad::bandpass(double hz, double q) {
    hz = std::clamp(hz, 10.0, kRate * 0.45);
    const double w = 2 * kPi * hz / kRate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
    set(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
}

float Biquad::process(float x) {
    // Transposed direct form II.
    const double y = b0_ * x + z1_;
    // The order matters: z1_ needs the z2_ of the previous sample, so z2_ is updated after it.
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return static_cast<float>(y);
}

void mixInto(Buffer& dst, const Buffer& src, double atSeconds, float gain) {
    // A negative time is treated as 0. dst and src must be different buffers, as the resize below
    // would also change the src being read.
    const size_t at = static_cast<size_t>(std::max(0, frames(atSeconds)));
    if (dst.size() < at + src.size()) dst.resize(at + src.size(), 0.f);
    for (size_t i = 0; i < src.size(); ++i) dst[at + i] += gain * src[i];
}

void normalize(Buffer& b, float peak) {
    float m = 0;
    for (float v : b) m = std::max(m, std::fabs(v));
    // A silent or empty buffer is left as it is, which avoids dividing by zero. Otherwise quiet
    // sounds are raised just as loud ones are lowered.
    if (m <= 0) return;
    const float k = peak / m;
    for (float& v : b) v *= k;
}

void fadeEdges(Buffer& b, double inSeconds, double outSeconds) {
    const int n = static_cast<int>(b.size());
    // Fades are capped at the buffer length. A fade of 0 frames skips its loop and so its
    // division, while a longer one sets the outermost sample to exactly 0.
    const int fi = std::min(n, frames(inSeconds)), fo = std::min(n, frames(outSeconds));
    for (int i = 0; i < fi; ++i) b[i] *= static_cast<float>(i) / fi;
    for (int i = 0; i < fo; ++i) b[n - 1 - i] *= static_cast<float>(i) / fo;
}

void removeDc(Buffer& b) {
    // A gentle high-pass at about 10 Hz keeps the waveform centred without touching what is heard.
    double prevX = 0, prevY = 0;
    const double r = 1.0 - 2 * kPi * 10.0 / kRate;
    for (float& v : b) {
        // The output follows changes in the input and leaks by r each sample, so a constant offset
        // dies away. prevX has to take v before v is overwritten with the result.
        const double y = v - prevX + r * prevY;
        prevX = v;
        prevY = y;
        v = static_cast<float>(y);
    }
}

void foldLoop(Buffer& b, int loopFrames) {
    if (static_cast<int>(b.size()) < loopFrames) b.resize(loopFrames, 0.f);
    // The modulo wraps tails longer than a whole loop: with 100 loop frames, sample 230 is added
    // to sample 30. Targets lie below loopFrames and sources above, so nothing is added twice.
    // loopFrames must be greater than 0.
    for (size_t i = loopFrames; i < b.size(); ++i) b[(i - loopFrames) % loopFrames] += b[i];
    b.resize(loopFrames);
}

Buffer struck(double hz, double seconds, std::initializer_list<Partial> partials, double attack) {
    Buffer out(frames(seconds), 0.f);
    int k = 0;
    for (const auto& p : partials) {
        const double f = hz * p.ratio;
        // Partials too close to half the sample rate are dropped, since they would fold back as
        // false lower tones.
        if (f >= kRate * 0.45) continue;
        Osc o(0.13 * k++);  // spread phases so the onset is not one spike
        for (size_t i = 0; i < out.size(); ++i) {
            const double t = double(i) / kRate;
            out[i] += static_cast<float>(p.gain * hit(t, attack, p.decay)) * o.sine(f);
        }
    }
    return out;
}

Buffer bell(double hz, double seconds, double brightness) {
    // Church-bell partials: hum, prime, minor third, fifth, nominal and the upper ones, each dying at its own
    // rate.
    const double b = brightness;
    return struck(hz, seconds,
                  {{0.5, 0.35, seconds * 0.55},
                   {1.0, 1.0, seconds * 0.35},
                   {1.183, 0.5 * b, seconds * 0.25},
                   {1.506, 0.35 * b, seconds * 0.2},
                   {2.0, 0.55 * b, seconds * 0.18},
                   {2.514, 0.25 * b, seconds * 0.12},
                   {2.662, 0.2 * b, seconds * 0.1},
                   {3.011, 0.18 * b, seconds * 0.08},
                   {4.166, 0.1 * b, seconds * 0.05},
                   {5.433, 0.06 * b, seconds * 0.035}},
                  0.001);
}

Buffer mallet(double hz, double seconds) {
    // Marimba: strong fundamental, the bar's 4th and 10th partials fading fast, a tiny knock at the start.
    Buffer out =
        struck(hz, seconds, {{1.0, 1.0, seconds * 0.3}, {3.93, 0.25, 0.05}, {9.2, 0.08, 0.015}}, 0.003);
    // The seed derives from the pitch, 4400 for 440 Hz, so a repeated note has an identical knock.
    Noise n(static_cast<uint32_t>(hz * 10));
    Biquad bp;
    bp.bandpass(hz * 3, 2.0);
    const int knock = std::min<int>(out.size(), frames(0.012));
    for (int i = 0; i < knock; ++i) out[i] += 0.3f * bp.process(n.next()) * float(1.0 - double(i) / knock);
    return out;
}

Buffer noiseSweep(double seconds, const Curve& centreHz, double q, const Curve& amp, uint32_t seed) {
    Buffer out(frames(seconds), 0.f);
    Noise n(seed);
    // Two equal filters in series give steeper sides than one, so the sweep is heard more clearly
    // as a pitch.
    Biquad bp, bp2;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        // Retuning needs a sine and a cosine, so it is done every 32 samples. Sample 0 is
        // included, so the filters are set before their first use.
        if (i % 32 == 0) {
            bp.bandpass(centreHz.at(t), q);
            bp2.bandpass(centreHz.at(t), q);
        }
        out[i] = static_cast<float>(amp.at(t)) * bp2.process(bp.process(n.next()));
    }
    return out;
}

Buffer glide(double seconds, const Curve& hz, const Curve& amp, double harmonics) {
    Buffer out(frames(seconds), 0.f);
    Osc o, o2, o3;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double f = hz.at(t);
        float v = o.sine(f);
        // With harmonics at 0.4 the second harmonic has a level of 0.2 and the third 0.1. Their
        // frequencies are exact multiples of f, so they stay in step through the glide.
        if (harmonics > 0) v += float(harmonics) * (0.5f * o2.sine(2 * f) + 0.25f * o3.sine(3 * f));
        out[i] = static_cast<float>(amp.at(t)) * v;
    }
    return out;
}

Buffer brass(double hz, double seconds, double brightness) {
    Buffer out(frames(seconds), 0.f);
    Osc a, b, vib;
    Biquad lp;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        // The envelope drives both the loudness and the cutoff. At a brightness of 0.6 the cutoff
        // moves from 1.5 times the pitch in silence to 4.5 times at full level.
        const double env = ar(t, 0.03, 0.12, seconds);
        // Brass brightens as it gets louder: the cutoff follows the envelope.
        if (i % 16 == 0) lp.lowpass(hz * (1.5 + 5.0 * brightness * env), 0.9);
        // Vibrato of 0.4 percent grows in over the first quarter second, so short notes stay
        // almost steady.
        const double f = hz * (1.0 + 0.004 * vib.sine(5.5) * std::min(1.0, t * 4));
        const float v = 0.5f * (a.saw(f) + b.saw(f * 1.003));
        out[i] = static_cast<float>(env) * lp.process(v);
    }
    return out;
}

// A sawtooth mixed with noise stands for the throat. It is darkened by the tilt filter, passes
// three formant filters side by side and is then shaped by the amplitude, tremolo and growl.
Buffer voice(const Voice& v) {
    Buffer out(frames(v.seconds), 0.f);
    Osc glottis, vib, trem;
    // The jitter seed is derived from the first but differs, so the roughness does not follow the
    // breath noise.
    Noise noise(v.seed), jitter(v.seed * 31 + 1);
    Biquad r1, r2, r3, tiltLp;
    tiltLp.lowpass(std::max(400.0, 6000.0 * (1.0 - v.tilt)), 0.6);
    double jit = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        if (i % 16 == 0) {
            // A band's q is its centre divided by its width, so a formant keeps its width in Hz as
            // it moves. The floor of 0.7 stops low formants from becoming too broad.
            r1.bandpass(v.f1.at(t), std::max(0.7, v.f1.at(t) / v.bw1));
            r2.bandpass(v.f2.at(t), std::max(0.7, v.f2.at(t) / v.bw2));
            r3.bandpass(v.f3.at(t), std::max(0.7, v.f3.at(t) / v.bw3));
        }
        // Slow random drift for roughness: smoothed noise.
        jit = jit * 0.995 + 0.005 * jitter.next();
        const double f0 = v.f0.at(t) * (1.0 + v.vibratoDepth * vib.sine(v.vibratoHz) + v.rough * 8.0 * jit);
        const double br = std::clamp(v.breath.at(t), 0.0, 1.0);
        float src = static_cast<float>((1.0 - br) * glottis.saw(f0) + br * 1.5 * noise.next());
        if (v.tilt > 0) src = tiltLp.process(src);
        double a = v.amp.at(t);
        if (v.tremoloDepth > 0) a *= 1.0 - v.tremoloDepth * 0.5 * (1.0 + trem.sine(v.tremoloHz));
        // Growl: a wavering amplitude flutter near 27 Hz whose depth grows with the roughness.
        if (v.rough > 0) {
            // Roughness 0.15 gives a depth of 0.45, so the level flutters between 0.55 and 1. The
            // cap of 0.8 keeps the voice from cutting out completely.
            const double depth = std::min(0.8, v.rough * 3.0);
            a *= 1.0 - depth * 0.5 * (1.0 + std::sin(2 * kPi * 27.0 * t + 40.0 * jit));
        }
        const float y = r1.process(src) + float(v.g2) * r2.process(src) + float(v.g3) * r3.process(src);
        out[i] = static_cast<float>(a) * y;
    }
    return out;
}

}  // namespace synth
