// A small synthesiser for the game's sounds: oscillators, envelopes, noise, filters and formant voices.
// Everything is deterministic (own noise generator, fixed seeds), so a build always writes the same files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace synth {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
using Buffer = std::vector<float>;

inline int frames(double seconds) {
    return static_cast<int>(seconds * kRate + 0.5);
}
double midiHz(double note);  // 69 = A4 = 440 Hz

// White noise from a fixed seed.
class Noise {
  public:
    explicit Noise(uint32_t seed) : s_(seed ? seed : 1) {}
    float next();       // uniform in [-1, 1)
    float uniform01();  // uniform in [0, 1)

  private:
    uint32_t s_;
};

// A piecewise-linear curve over time (seconds, or 0..1 when used as a shape).
class Curve {
  public:
    Curve(std::initializer_list<std::pair<double, double>> points) : pts_(points) {}
    explicit Curve(double constant) : pts_{{0.0, constant}} {}
    double at(double t) const;

  private:
    std::vector<std::pair<double, double>> pts_;
};

// Attack then exponential decay (time constant tau), the shape of every struck sound here.
double hit(double t, double attack, double tau);
// Attack, hold at 1, release to 0 at len: sustained tones.
double ar(double t, double attack, double release, double len);

// Band-limited oscillator (polyBLEP for the edges), phase kept between calls.
class Osc {
  public:
    explicit Osc(double phase = 0.0) : ph_(phase) {}
    float sine(double hz);
    float saw(double hz);
    float square(double hz, double duty = 0.5);
    float triangle(double hz);

  private:
    double ph_;
    float tri_ = 0.f;
};

// Biquad filters (RBJ cookbook).
class Biquad {
  public:
    void lowpass(double hz, double q = 0.707);
    void highpass(double hz, double q = 0.707);
    void bandpass(double hz, double q);  // 0 dB at the centre
    float process(float x);

  private:
    void set(double b0, double b1, double b2, double a0, double a1, double a2);
    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double z1_ = 0, z2_ = 0;
};

// Mixing helpers.
void mixInto(Buffer& dst, const Buffer& src, double atSeconds, float gain = 1.f);
void normalize(Buffer& b, float peak = 0.89f);
void fadeEdges(Buffer& b, double inSeconds, double outSeconds);
void removeDc(Buffer& b);
// Folds everything past loopFrames back onto the start, so the loop's end runs into its start.
void foldLoop(Buffer& b, int loopFrames);

// ---- instruments

// Struck metal: a sum of partials (ratio, gain, decay seconds) on a fundamental.
struct Partial {
    double ratio, gain, decay;
};
Buffer struck(double hz, double seconds, std::initializer_list<Partial> partials, double attack = 0.002);
Buffer bell(double hz, double seconds, double brightness = 1.0);
// A soft mallet note (marimba-like): the scale notes and melodies.
Buffer mallet(double hz, double seconds);
// Filtered noise with an envelope; bandpass centre moves along the curve (Hz over seconds).
Buffer noiseSweep(double seconds, const Curve& centreHz, double q, const Curve& amp, uint32_t seed);
// A sine whose pitch follows a curve (Hz over seconds) with an amplitude curve.
Buffer glide(double seconds, const Curve& hz, const Curve& amp, double harmonics = 0.0);
// Brass-like note: saw through a lowpass that opens with the attack.
Buffer brass(double hz, double seconds, double brightness = 1.0);

// A formant voice: a glottal buzz (saw) plus breath noise through three vowel resonances.
struct Voice {
    double seconds = 1.0;
    Curve f0{200.0};                              // pitch, Hz over seconds
    Curve amp{{0.0, 1.0}};                        // loudness over seconds
    Curve f1{700.0}, f2{1200.0}, f3{2500.0};      // formant centres, Hz over seconds
    double bw1 = 90, bw2 = 120, bw3 = 180;        // formant bandwidths, Hz
    double g2 = 0.6, g3 = 0.3;                    // formant gains relative to the first
    Curve breath{0.05};                           // share of noise in the source, 0..1
    double vibratoHz = 5.0, vibratoDepth = 0.01;  // depth as a fraction of the pitch
    double tremoloHz = 0.0, tremoloDepth = 0.0;   // amplitude wobble (bleats)
    double rough = 0.0;                           // random pitch/amplitude jitter (growls, squawks)
    double tilt = 0.0;                            // 0 bright buzz .. 1 soft (lowpassed) source
    uint32_t seed = 7;
};
Buffer voice(const Voice& v);

}  // namespace synth
