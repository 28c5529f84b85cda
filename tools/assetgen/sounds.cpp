// Sound recipes: every sound of the app, made by the synthesiser of synth.h. Each recipe is one function;
// the table at the end ties it to its path in paths/AssetPaths.h.
#include <cmath>
#include <functional>

#include "paths/AssetPaths.h"
#include "tools/assetgen/assetgen.h"
#include "tools/assetgen/synth.h"
#include "tools/assetgen/wav.h"

namespace assetgen {
namespace {

using namespace synth;

// Adds src to dst at time at; shorthand for the recipes.
void put(Buffer& dst, const Buffer& src, double at, float gain = 1.f) {
    mixInto(dst, src, at, gain);
}

// The empty track that most recipes mix their parts into. Its length should reach the end of the
// last part: dog asks for 0.62 s, and its second bark ends at 0.54 s.
Buffer silence(double seconds) {
    return Buffer(frames(seconds), 0.f);
}

// A short decaying click of filtered noise (ticks, stick attacks, claps).
Buffer click(double seconds, double hz, double q, double tau, uint32_t seed) {
    // The filter carries its state from one sample to the next, so it is set up once and fed in
    // order. Dividing i by kRate gives the time in seconds for the envelope.
    Buffer out(frames(seconds), 0.f);
    Noise n(seed);
    Biquad bp;
    bp.bandpass(hz, q);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(hit(double(i) / kRate, 0.0005, tau)) * bp.process(n.next());
    return out;
}

// Glass or small-bell partials, for chimes and dings.
Buffer glass(double hz, double seconds) {
    // The third number of each partial grows with seconds, so a longer glass sound keeps its
    // proportions: for 0.8 s they are 0.36, 0.144 and 0.064.
    return struck(hz, seconds,
                  {{1.0, 1.0, seconds * 0.45}, {2.756, 0.35, seconds * 0.18}, {5.404, 0.12, seconds * 0.08}},
                  0.0015);
}

// Wooden knock (ball against a wall).
Buffer knock(double hz) {
    Buffer b = struck(hz, 0.3, {{1.0, 1.0, 0.07}, {2.32, 0.45, 0.03}, {4.25, 0.2, 0.012}}, 0.001);
    // The click gives the contact noise on top of the tone. Its band lies at four times the pitch,
    // and the pitch is also its seed: note 72, about 523 Hz, gives a band near 2093 Hz and seed
    // 523.
    put(b, click(0.02, hz * 4, 1.5, 0.003, uint32_t(hz)), 0, 0.5f);
    return b;
}

// ---- menu and shared sounds

Buffer intro() {
    // 8 bars at 120 bpm = 16 s: C, Am, F, G, two bars each; pad, bass, mallet melody, soft brushes.
    const double beat = 0.5, bar = 4 * beat, loop = 8 * bar;
    // The 4 s beyond the loop hold the tails of the last notes until foldLoop brings them back to
    // the start.
    Buffer mix = silence(loop + 4.0);
    // Note numbers are MIDI, 60 being middle C. Row c of chords, entry c of bass and row c of
    // melody belong together; the bass plays the root of its chord.
    const int chords[4][3] = {{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}};
    const int bass[4] = {48, 45, 41, 43};
    for (int c = 0; c < 4; ++c) {
        // Two bars last 4 s, so the chords begin at 0, 4, 8 and 12 s.
        const double t0 = c * 2 * bar;
        for (int k = 0; k < 3; ++k) {
            // Soft pad: two detuned triangles, swelling in and fading across the chord change.
            const double hz = midiHz(chords[c][k]);
            // One second longer than the two bars, so the pad still fades while the next chord
            // swells in.
            Buffer pad(frames(2 * bar + 1.0), 0.f);
            Osc a(0.1 * k), b(0.3 + 0.1 * k);
            Biquad lp;
            lp.lowpass(1400, 0.6);
            for (size_t i = 0; i < pad.size(); ++i) {
                const double t = double(i) / kRate;
                // The second triangle is 0.4 % higher. At middle C, about 262 Hz, the two drift
                // against each other roughly once a second, which gives the pad slow movement.
                pad[i] = float(ar(t, 0.8, 1.0, 2 * bar + 1.0)) *
                         lp.process(0.5f * (a.triangle(hz) + b.triangle(hz * 1.004)));
            }
            put(mix, pad, t0, 0.16f);
        }
        // Every other beat of the eight: the bass sounds 0, 1, 2 and 3 s after the chord begins.
        for (int beatN = 0; beatN < 8; beatN += 2) {
            Buffer bs =
                struck(midiHz(bass[c]), 1.2, {{1.0, 1.0, 0.5}, {2.0, 0.35, 0.2}, {3.0, 0.1, 0.1}}, 0.008);
            put(mix, bs, t0 + beatN * beat, 0.5f);
        }
    }
    // Melody in eighths, one row per two bars (0 is a rest).
    const int melody[4][16] = {{72, 0, 76, 79, 0, 76, 74, 72, 74, 0, 76, 0, 79, 0, 0, 0},
                               {76, 0, 72, 69, 0, 72, 74, 76, 72, 0, 69, 0, 64, 0, 0, 0},
                               {69, 0, 72, 77, 0, 76, 74, 72, 74, 0, 72, 0, 69, 0, 0, 0},
                               {71, 0, 74, 79, 0, 77, 76, 74, 71, 0, 74, 0, 67, 0, 0, 0}};
    for (int c = 0; c < 4; ++c)
        for (int e = 0; e < 16; ++e)
            if (melody[c][e]) put(mix, mallet(midiHz(melody[c][e]), 1.4), c * 2 * bar + e * beat / 2, 0.42f);
    // Brushes on the off-beats and a soft kick on beats 1 and 3.
    for (int b = 0; b < 32; ++b) {
        // A different seed for each beat keeps the brush strokes from being identical.
        put(mix, click(0.08, 7000, 0.7, 0.018, 100 + b), b * beat + beat / 2, 0.10f);
        if (b % 2 == 0)
            put(mix, glide(0.3, Curve{{0, 120}, {0.08, 55}, {0.3, 45}}, Curve{{0, 0}, {0.004, 1}, {0.3, 0}}),
                b * beat, 0.35f);
    }
    // The last pad runs from 12 to 17 s; its final second is laid over the first, where the
    // opening chord swells in. The end of the loop thus leads into its beginning.
    foldLoop(mix, frames(loop));
    return mix;
}

Buffer bloop() {
    Buffer b = glide(0.16, Curve{{0, 260}, {0.05, 700}, {0.16, 880}},
                     Curve{{0, 0}, {0.004, 1}, {0.06, 0.6}, {0.16, 0}}, 0.25);
    return b;
}

// Two rising blips, seven semitones apart. The second starts at 0.07 s, just before the first ends
// at 0.08 s, so no gap is heard.
Buffer menuSelect() {
    Buffer out = silence(0.25);
    put(out, glide(0.08, Curve(midiHz(88)), Curve{{0, 0}, {0.003, 1}, {0.08, 0}}, 0.4), 0);
    put(out, glide(0.14, Curve(midiHz(95)), Curve{{0, 0}, {0.003, 1}, {0.14, 0}}, 0.4), 0.07);
    return out;
}

Buffer bigBell() {
    return bell(midiHz(60), 3.5);
}

// i must be 0 to 7, as the table is read without a check. The recipes tie note i to kSndNotes[i].
Buffer note(int i) {
    const int scale[8] = {72, 74, 76, 77, 79, 81, 83, 84};  // C major, C5 to C6
    return mallet(midiHz(scale[i]), 0.9);
}

Buffer deepTam() {
    // Dozens of close inharmonic modes give the tam-tam's roar; a noise bloom swells after the strike.
    Buffer out = silence(4.5);
    // The generator serves here as a source of random numbers with a fixed seed, to shift the
    // modes off an even spacing.
    Noise r(4242);
    for (int k = 0; k < 28; ++k) {
        // The modes lie about 25 Hz apart, 0.41 * 62, each shifted a little at random, so they
        // form no harmonic series and no clear pitch.
        const double ratio = 1.0 + 0.41 * k + 0.15 * r.next();
        const double f = 62.0 * ratio;
        // Higher modes are quieter and have a smaller third number: the level falls from 1 at k =
        // 0 to about 0.13 at k = 27, and the third number from 3.2 to 1.04.
        Buffer p = struck(f, 4.5, {{1.0, 1.0 / (1.0 + 0.25 * k), 3.2 - 0.08 * k}}, 0.004 + 0.002 * k);
        put(out, p, 0);
    }
    put(out,
        noiseSweep(4.0, Curve{{0, 300}, {0.6, 900}, {4.0, 400}}, 1.2, Curve{{0, 0}, {0.5, 0.35}, {4.0, 0}},
                   99),
        0.05, 1.f);
    Buffer thud = glide(0.4, Curve{{0, 90}, {0.4, 55}}, Curve{{0, 0}, {0.003, 1}, {0.4, 0}});
    put(out, thud, 0, 1.5f);
    return out;
}

Buffer alarmLoop() {
    // Two pitches alternating four times a second: the 1 s loop folds its ramps so it repeats seamlessly.
    const double loop = 1.0, seg = 0.25;
    Buffer mix = silence(loop + 0.1);
    // Four tones of 0.25 s fill the second exactly, 988 Hz first and 740 Hz second, so the last
    // one leads back to the first when the loop repeats.
    for (int k = 0; k < 4; ++k) {
        const double hz = k % 2 ? 740 : 988;
        // Each tone has its own ramps of 6 ms at both ends. A square wave cut off at full level
        // would click at every change of pitch.
        Buffer tone(frames(seg), 0.f);
        Osc o;
        Biquad lp;
        lp.lowpass(3200, 0.7);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(ar(double(i) / kRate, 0.006, 0.006, seg)) * lp.process(o.square(hz, 0.5));
        put(mix, tone, k * seg);
    }
    foldLoop(mix, frames(loop));
    return mix;
}

// Curves are lists of time and value. The band rises to 1900 Hz at 0.2 s while the level peaks at
// 0.18 s, so the sound is brightest about where it is loudest, as if something flew past.
Buffer whoosh() {
    return noiseSweep(0.45, Curve{{0, 350}, {0.2, 1900}, {0.45, 650}}, 1.6,
                      Curve{{0, 0}, {0.18, 1}, {0.45, 0}}, 3290);
}

Buffer bump(bool bright) {
    // The mat's "boing": a pitch that jumps up and sags, over a soft thump.
    Buffer out = bright ? glide(0.32, Curve{{0, 170}, {0.025, 330}, {0.32, 250}},
                                Curve{{0, 0}, {0.003, 1}, {0.1, 0.5}, {0.32, 0}}, 0.7)
                        : glide(0.36, Curve{{0, 80}, {0.03, 165}, {0.36, 115}},
                                Curve{{0, 0}, {0.004, 1}, {0.12, 0.5}, {0.36, 0}}, 0.35);
    // Only the bright bump gets this click at the moment of contact; the dark one stays soft.
    if (bright) put(out, click(0.03, 3000, 1.0, 0.004, 77), 0, 0.35f);
    return out;
}

Buffer aww(double seconds, int voices) {
    // A disappointed crowd: several voices sliding down from "aa" to "oo".
    Buffer out = silence(seconds + 0.15);
    // One pitch per voice, so voices must not exceed 6. The long sound uses all six and the short
    // one the first three.
    const double pitches[6] = {165, 230, 195, 275, 145, 250};
    for (int k = 0; k < voices; ++k) {
        Voice v;
        v.seconds = seconds;
        const double p = pitches[k];
        // The times are fractions of seconds, so both lengths keep the same shape. The voice at
        // 165 starts near 173 Hz, rises to 178 and sinks to 119.
        v.f0 = Curve{{0, p * 1.05}, {seconds * 0.25, p * 1.08}, {seconds, p * 0.72}};
        v.amp = Curve{{0, 0}, {seconds * 0.12, 1}, {seconds * 0.7, 0.8}, {seconds, 0}};
        v.f1 = Curve{{0, 760}, {seconds * 0.5, 640}, {seconds, 420}};
        v.f2 = Curve{{0, 1220}, {seconds * 0.5, 1000}, {seconds, 820}};
        // Small differences in the third resonance, the vibrato rate and the seed keep the voices
        // apart, so they sound like several people.
        v.f3 = Curve(2500 + 120 * k);
        v.breath = Curve(0.12);
        v.vibratoHz = 4.5 + 0.4 * k;
        v.vibratoDepth = 0.015;
        v.tilt = 0.3;
        v.seed = 11 + k;
        // The voices enter 30 ms apart. The sixth starts 0.15 s late, which is what the extra
        // length of out allows for.
        put(out, voice(v), 0.03 * k);
    }
    return out;
}

Buffer tada() {
    Buffer out = silence(1.8);
    // A short G major chord leads into the long C major one. It lasts 0.17 s and the next begins
    // at 0.21 s, leaving a brief gap before the main chord.
    for (int n : {67, 71, 74}) put(out, brass(midiHz(n), 0.17), 0, 0.5f);
    for (int n : {72, 76, 79, 84}) put(out, brass(midiHz(n), 1.4), 0.21, 0.5f);
    put(out, noiseSweep(1.5, Curve(8000), 0.8, Curve{{0, 0}, {0.01, 0.25}, {1.5, 0}}, 5), 0.21);
    return out;
}

Buffer applause() {
    // Hundreds of single claps (band-passed noise bursts) at random moments, swelling then dying away.
    const double len = 3.2;
    Buffer out = silence(len);
    Noise r(2024);
    // Claps per second over time, used both for the spacing of the claps and for their loudness.
    const Curve density{{0, 0}, {0.25, 70}, {1.8, 60}, {3.0, 0}};
    for (double t = 0; t < len - 0.05;) {
        // The curve is 0 at both ends, and dividing by it would give an endless step. The floor of
        // 2 keeps t moving.
        const double d = std::max(2.0, density.at(t));
        // The random factor runs from 0.2 to 1.8 and averages 1, so the density holds on average.
        // At t = 1 it is about 65, which makes a mean step of 15 ms.
        t += (0.2 + 1.6 * r.uniform01()) / d;
        const double hz = 900 + 1800 * r.uniform01();
        // The seed comes from the clap's time, so claps at different moments get different noise;
        // adding 1 keeps it above 0.
        put(out, click(0.04, hz, 1.1, 0.006 + 0.004 * r.uniform01(), uint32_t(t * 10000) + 1), t,
            float((0.4 + 0.6 * r.uniform01()) * std::min(1.0, density.at(t) / 60.0 + 0.1)));
    }
    return out;
}

Buffer snareStroke(float accent, uint32_t seed, double tau) {
    Buffer s = click(tau * 6, 3800, 0.6, tau, seed);
    Biquad hp;
    hp.highpass(1200);
    // The high-pass runs before the drum's body is mixed in. Done afterwards, it would take away
    // most of the 190 Hz tone.
    for (float& v : s) v = hp.process(v);
    put(s, struck(190, tau * 4, {{1.0, 0.5, tau * 0.8}, {1.6, 0.25, tau * 0.5}}, 0.0005), 0);
    // The accent comes last, so noise and body keep their balance at every loudness.
    for (float& v : s) v *= accent;
    return s;
}

Buffer snareRoll() {
    // 24 strokes a second, alternating hands; one second folded into a seamless loop.
    const double loop = 1.0;
    const int strokes = 24;
    // The last stroke starts at 0.958 s and rings until about 1.14 s. The spare 0.3 s catch that
    // tail for foldLoop to lay over the beginning.
    Buffer mix = silence(loop + 0.3);
    Noise r(81);
    // Every second stroke is weaker, like the other hand, with a small random change on top. Each
    // has its own seed, as equal strokes would sound mechanical.
    for (int k = 0; k < strokes; ++k)
        put(mix, snareStroke(float((k % 2 ? 0.8 : 1.0) * (0.9 + 0.1 * r.uniform01())), 500 + k, 0.03),
            k * loop / strokes);
    foldLoop(mix, frames(loop));
    return mix;
}

Buffer snareEnd() {
    // The closing hit: a full snare crack with a crash cymbal.
    Buffer out = silence(1.8);
    put(out, snareStroke(1.0f, 9, 0.09), 0, 1.2f);
    Buffer crash(frames(1.7), 0.f);
    Noise n(1234);
    Biquad hp, bp;
    hp.highpass(4500, 0.7);
    bp.bandpass(7500, 0.8);
    // Oscillators and filters keep their state between samples, so they live outside the loop, one
    // oscillator for each metal frequency.
    Osc m[6];
    const double metal[6] = {3140, 4120, 5220, 6330, 7410, 8570};
    for (size_t i = 0; i < crash.size(); ++i) {
        const double t = double(i) / kRate;
        // Noise and six square waves with unrelated frequencies make the metallic sound. The
        // high-pass and the band-pass leave only the bright part, and the envelope lets it die
        // away.
        float v = n.next();
        for (int k = 0; k < 6; ++k) v += 0.15f * m[k].square(metal[k]);
        crash[i] = float(hit(t, 0.002, 0.45)) * bp.process(hp.process(v));
    }
    put(out, crash, 0, 0.9f);
    return out;
}

// Two glass tones five semitones apart, the second entering while the first still rings.
// chimeDescending uses the same tones in a falling chord.
Buffer chime() {
    Buffer out = silence(1.0);
    put(out, glass(midiHz(88), 0.8), 0, 0.8f);
    put(out, glass(midiHz(93), 0.9), 0.09, 0.8f);
    return out;
}

// tic picks the higher pair of pitches. The two variants differ in pitch and seed only, so they
// pass for the two halves of a clock's beat.
Buffer tick(bool tic) {
    Buffer out = click(0.06, tic ? 3600 : 2100, 4.0, 0.006, tic ? 1 : 2);
    put(out, struck(tic ? 2500 : 1500, 0.05, {{1.0, 0.5, 0.008}}, 0.0005), 0);
    return out;
}

Buffer flanSit() {
    // A sad falling brass phrase through a sweeping flanger.
    Buffer dry = silence(1.9);
    const int notes[4] = {65, 64, 63, 62};
    // Each note is a semitone below the one before and starts 0.3 s after it. The last is held for
    // 1 s from 0.9 s on, which fills the 1.9 s exactly.
    for (int k = 0; k < 4; ++k) put(dry, brass(midiHz(notes[k]), k == 3 ? 1.0 : 0.28, 0.6), k * 0.3);
    // The result goes to a buffer of its own, because later samples still need the unchanged
    // input.
    Buffer out(dry.size(), 0.f);
    for (size_t i = 0; i < dry.size(); ++i) {
        const double t = double(i) / kRate;
        // The delay swings between 1.5 and 6 ms, 0.6 times a second, and is counted in samples
        // here. Mixed with the direct sound it makes notches that move through the spectrum.
        const double delay = (0.0015 + 0.0045 * 0.5 * (1 - std::cos(2 * kPi * 0.6 * t))) * kRate;
        const double pos = double(i) - delay;
        float d = 0;
        // In the first milliseconds the delayed position lies before the start of the sound, so
        // nothing is added.
        if (pos >= 0) {
            // The delay is rarely a whole number of samples. Mixing the two neighbours by the
            // fraction avoids the steps that rounding would make in a moving delay.
            const size_t p0 = size_t(pos);
            const double fr = pos - p0;
            d = float(dry[p0] * (1 - fr) + (p0 + 1 < dry.size() ? dry[p0 + 1] : 0.f) * fr);
        }
        out[i] = 0.6f * (dry[i] + d);
    }
    return out;
}

Buffer downer() {
    // Game over: one tone falling two octaves, with a wobble.
    const double len = 0.95;
    Buffer out(frames(len), 0.f);
    Osc o, vib;
    Biquad lp;
    lp.lowpass(2200, 0.8);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        // The power makes the fall even to the ear: 640 Hz at the start, 320 halfway and 160 at
        // the end. The wobble shifts this by 2 % either way, seven times a second.
        const double hz = 640.0 * std::pow(0.25, t / len) * (1 + 0.02 * vib.sine(7));
        out[i] = float(ar(t, 0.01, 0.2, len)) * lp.process(0.7f * o.square(hz, 0.35));
    }
    return out;
}

Buffer sword() {
    Buffer out = noiseSweep(0.34, Curve{{0, 1500}, {0.11, 6200}, {0.34, 2600}}, 2.2,
                            Curve{{0, 0}, {0.09, 1}, {0.34, 0}}, 777);
    // The ringing blade starts at 0.08 s, just before the hiss is loudest, so swing and ring blend
    // into one sound.
    put(out, struck(2950, 0.55, {{1.0, 0.25, 0.2}, {1.47, 0.18, 0.14}, {2.31, 0.1, 0.08}}, 0.01), 0.08);
    return out;
}

Buffer ding() {
    return glass(midiHz(91), 1.3);
}

Buffer bongs() {
    Buffer out = silence(2.4);
    // Both strokes share these partials, so they sound like one kind of gong. The second is struck
    // at 147 Hz, a fourth below the first.
    const std::initializer_list<Partial> gong = {
        {1.0, 1.0, 0.7}, {1.52, 0.45, 0.45}, {2.02, 0.3, 0.35}, {2.74, 0.2, 0.2}};
    put(out, struck(196, 1.8, gong, 0.003), 0);
    put(out, struck(147, 1.9, gong, 0.003), 0.45);
    return out;
}

Buffer magicWand() {
    // Fast rising pentatonic pings over a glittering hiss.
    Buffer out = silence(1.4);
    const int pent[5] = {0, 2, 4, 7, 9};
    for (int k = 0; k < 14; ++k) {
        // Five notes to the octave, then twelve semitones up. k = 7 gives 84 + 12 + 4 = 100, and
        // the last, k = 13, gives 84 + 24 + 7 = 115.
        const int n = 84 + 12 * (k / 5) + pent[k % 5];
        put(out, struck(midiHz(n), 0.5, {{1.0, 1.0, 0.12}, {2.0, 0.2, 0.05}}, 0.001), k * 0.045, 0.55f);
    }
    put(out, noiseSweep(1.2, Curve{{0, 6000}, {1.2, 10000}}, 1.5, Curve{{0, 0}, {0.3, 0.35}, {1.2, 0}}, 31),
        0);
    return out;
}

Buffer bottle() {
    Buffer out = glide(0.3, Curve{{0, 520}, {0.04, 690}, {0.3, 705}},
                       Curve{{0, 0}, {0.002, 1}, {0.08, 0.35}, {0.3, 0}}, 0.15);
    // Narrow-band noise at 700 Hz, close to where the tone settles, adds breath without a pitch of
    // its own.
    put(out, noiseSweep(0.25, Curve(700), 9.0, Curve{{0, 0.8}, {0.25, 0}}, 41), 0, 0.6f);
    return out;
}

Buffer floomp() {
    // The falling pitch and the falling noise band move together, which makes one soft plop of the
    // two layers.
    Buffer out = glide(0.38, Curve{{0, 320}, {0.3, 85}}, Curve{{0, 0}, {0.012, 1}, {0.38, 0}}, 0.3);
    put(out, noiseSweep(0.32, Curve{{0, 900}, {0.32, 200}}, 0.8, Curve{{0, 0.4}, {0.32, 0}}, 52), 0);
    return out;
}

Buffer chimeDescending() {
    Buffer out = silence(1.6);
    const int notes[4] = {96, 91, 88, 84};
    // C, G, E and C downwards. The tones start 0.12 s apart but last a second, so they ring
    // together as a chord.
    for (int k = 0; k < 4; ++k) put(out, glass(midiHz(notes[k]), 1.0), k * 0.12, 0.7f);
    return out;
}

// ---- animal calls (formant voices)

Buffer cow() {
    Voice v;
    v.seconds = 1.7;
    // f0 is the pitch over time, while f1 to f3 are the resonances that shape the vowel. For the
    // cow f1 opens from 260 to 420 in the first 0.4 s, as a mouth does going from "m" to "oo".
    v.f0 = Curve{{0, 95}, {0.35, 120}, {1.2, 112}, {1.7, 88}};
    v.amp = Curve{{0, 0}, {0.15, 0.6}, {0.45, 1}, {1.35, 0.9}, {1.7, 0}};
    v.f1 = Curve{{0, 260}, {0.4, 420}, {1.7, 360}};
    v.f2 = Curve{{0, 900}, {0.4, 820}, {1.7, 700}};
    v.f3 = Curve(2400);
    v.tilt = 0.35, v.breath = Curve(0.08), v.rough = 0.01, v.vibratoHz = 4, v.vibratoDepth = 0.01;
    return voice(v);
}

Buffer dogBark(uint32_t seed) {
    Voice v;
    v.seconds = 0.2;
    // The pitch jumps up within 40 ms and drops, and f1 opens and closes along with it. This quick
    // movement makes it a bark instead of a short tone.
    v.f0 = Curve{{0, 390}, {0.04, 470}, {0.2, 250}};
    v.amp = Curve{{0, 0}, {0.008, 1}, {0.08, 0.8}, {0.2, 0}};
    v.f1 = Curve{{0, 500}, {0.04, 950}, {0.2, 520}};
    v.f2 = Curve{{0, 950}, {0.04, 1450}, {0.2, 950}};
    v.f3 = Curve(2600);
    v.breath = Curve{{0, 0.35}, {0.04, 0.15}, {0.2, 0.5}};
    v.rough = 0.03, v.seed = seed;
    return voice(v);
}

Buffer dog() {
    Buffer out = silence(0.62);
    put(out, dogBark(3), 0);
    // The second bark has another seed and is a little quieter, so it does not sound like a
    // repeat.
    put(out, dogBark(4), 0.34, 0.9f);
    return out;
}

Buffer cat() {
    Voice v;
    v.seconds = 1.0;
    v.f0 = Curve{{0, 480}, {0.3, 720}, {0.6, 660}, {1.0, 420}};
    v.amp = Curve{{0, 0}, {0.08, 0.5}, {0.3, 1}, {0.8, 0.7}, {1.0, 0}};
    // f1 opens and closes while f2 below falls from 2300 to 850, which moves the vowel from "ee"
    // through "ah" to "oo": a miaow.
    v.f1 = Curve{{0, 400}, {0.25, 750}, {0.5, 950}, {0.8, 650}, {1.0, 420}};
    v.f2 = Curve{{0, 2300}, {0.25, 1950}, {0.5, 1550}, {0.8, 1050}, {1.0, 850}};
    v.f3 = Curve(3300);
    v.bw1 = 120, v.bw2 = 160, v.bw3 = 250;
    v.vibratoHz = 6, v.vibratoDepth = 0.015, v.breath = Curve(0.08);
    return voice(v);
}

Buffer sheep() {
    Voice v;
    v.seconds = 1.1;
    v.f0 = Curve{{0, 255}, {0.1, 300}, {1.1, 265}};
    v.amp = Curve{{0, 0}, {0.05, 1}, {0.9, 0.8}, {1.1, 0}};
    v.f1 = Curve{{0, 380}, {0.06, 800}, {1.1, 740}};
    v.f2 = Curve{{0, 1000}, {0.06, 1320}, {1.1, 1250}};
    v.f3 = Curve(2650);
    // Loudness and pitch tremble at the same rate, which turns a steady vowel into a bleat. The
    // goat uses the same means, faster and deeper.
    v.tremoloHz = 7.5, v.tremoloDepth = 0.7, v.vibratoHz = 7.5, v.vibratoDepth = 0.04;
    v.breath = Curve(0.1);
    return voice(v);
}

Buffer goat() {
    Voice v;
    v.seconds = 0.95;
    v.f0 = Curve{{0, 420}, {0.12, 480}, {0.95, 380}};
    v.amp = Curve{{0, 0}, {0.04, 1}, {0.75, 0.8}, {0.95, 0}};
    v.f1 = Curve{{0, 300}, {0.05, 560}, {0.95, 540}};
    v.f2 = Curve{{0, 1600}, {0.05, 1950}, {0.95, 1850}};
    v.f3 = Curve(2800);
    // Both rates are equal here as well; change them together, or the bleat falls apart into two
    // separate tremblings.
    v.tremoloHz = 9.5, v.tremoloDepth = 0.9, v.vibratoHz = 9.5, v.vibratoDepth = 0.06;
    v.rough = 0.02, v.breath = Curve(0.12);
    return voice(v);
}

Buffer wolf() {
    Voice v;
    v.seconds = 2.3;
    // The howl climbs slowly to 570 Hz at 1.2 s and sinks again. The loudness peaks at the same
    // moment.
    v.f0 = Curve{{0, 280}, {0.4, 430}, {1.2, 570}, {1.8, 530}, {2.3, 380}};
    v.amp = Curve{{0, 0}, {0.35, 0.8}, {1.2, 1}, {1.9, 0.7}, {2.3, 0}};
    v.f1 = Curve{{0, 330}, {1.0, 500}, {2.3, 330}};
    v.f2 = Curve{{0, 800}, {1.0, 920}, {2.3, 750}};
    v.f3 = Curve(2500);
    v.tilt = 0.6, v.breath = Curve(0.06), v.vibratoHz = 5, v.vibratoDepth = 0.012;
    return voice(v);
}

Buffer chicken() {
    // "Bok, bok, bok, ba-gawk".
    Buffer out = silence(1.25);
    // Three short clucks start at 0, 0.17 and 0.34 s, each with its own seed. The long cry follows
    // at 0.62 s after a pause.
    for (int k = 0; k < 3; ++k) {
        Voice v;
        v.seconds = 0.1;
        v.f0 = Curve{{0, 430}, {0.1, 360}};
        v.amp = Curve{{0, 0}, {0.01, 1}, {0.1, 0}};
        v.f1 = Curve(850), v.f2 = Curve(1600), v.f3 = Curve(3000);
        v.rough = 0.03, v.breath = Curve(0.2), v.seed = 20 + k;
        put(out, voice(v), k * 0.17);
    }
    Voice v;
    v.seconds = 0.55;
    // The pitch leaps from 470 to 760 Hz between 0.08 and 0.12 s, just after the loudness dips at
    // 0.07 s. This splits the one voice into "ba" and "gawk".
    v.f0 = Curve{{0, 480}, {0.08, 470}, {0.12, 760}, {0.55, 600}};
    v.amp = Curve{{0, 0}, {0.01, 0.8}, {0.07, 0.2}, {0.12, 1}, {0.45, 0.8}, {0.55, 0}};
    v.f1 = Curve{{0, 800}, {0.12, 1000}, {0.55, 850}};
    v.f2 = Curve{{0, 1500}, {0.12, 1700}, {0.55, 1400}};
    v.f3 = Curve(3000);
    v.rough = 0.05, v.breath = Curve(0.2), v.vibratoHz = 9, v.vibratoDepth = 0.02;
    put(out, voice(v), 0.62);
    return out;
}

Buffer cock() {
    // "Cock-a-doodle-doo": two short syllables, a rising one, and a long falling one.
    Voice v;
    v.seconds = 1.9;
    v.f0 = Curve{{0, 520},   {0.15, 540}, {0.2, 640},  {0.35, 660},
                 {0.4, 700}, {0.9, 830},  {0.95, 830}, {1.9, 600}};
    // One voice carries the whole call, and the dips at 0.17, 0.37, 0.66 and 0.94 s cut it into
    // syllables. The pitch steps of f0 lie at or near three of these dips, so move both curves
    // together.
    v.amp = Curve{{0, 0},       {0.02, 1}, {0.13, 0.8}, {0.17, 0.05}, {0.21, 1}, {0.33, 0.8},
                  {0.37, 0.05}, {0.41, 1}, {0.62, 0.9}, {0.66, 0.3},  {0.7, 1},  {0.9, 0.9},
                  {0.94, 0.2},  {0.98, 1}, {1.6, 0.8},  {1.9, 0}};
    v.f1 = Curve{{0, 750}, {0.2, 950}, {0.4, 800}, {1.0, 850}, {1.9, 650}};
    v.f2 = Curve{{0, 1300}, {0.2, 1700}, {0.4, 1400}, {1.0, 1500}, {1.9, 1100}};
    v.f3 = Curve(3100);
    v.rough = 0.04, v.breath = Curve(0.15), v.vibratoHz = 8, v.vibratoDepth = 0.02;
    return voice(v);
}

Buffer parrot() {
    Buffer out = silence(0.8);
    for (int k = 0; k < 2; ++k) {
        Voice v;
        v.seconds = 0.3;
        v.f0 = Curve{{0, 700}, {0.1, 1050}, {0.3, 820}};
        v.amp = Curve{{0, 0}, {0.02, 1}, {0.22, 0.8}, {0.3, 0}};
        v.f1 = Curve(1250), v.f2 = Curve(2300), v.f3 = Curve(3600);
        // The bandwidths are wider than the cat's, which blurs the vowel; with the strong
        // roughness this gives a squawk.
        v.bw1 = 220, v.bw2 = 320, v.bw3 = 420, v.g3 = 0.5;
        v.rough = 0.12, v.breath = Curve(0.3), v.seed = 60 + k;
        put(out, voice(v), k * 0.42);
    }
    return out;
}

Buffer horse() {
    Voice v;
    v.seconds = 1.6;
    v.f0 = Curve{{0, 850}, {0.2, 1100}, {0.8, 820}, {1.6, 430}};
    v.amp = Curve{{0, 0}, {0.06, 1}, {1.2, 0.7}, {1.6, 0}};
    v.f1 = Curve{{0, 420}, {1.6, 700}};
    v.f2 = Curve{{0, 2200}, {1.6, 1600}};
    v.f3 = Curve(3000);
    // A fast tremble of pitch and loudness at 11 Hz over a falling pitch makes the whinny.
    v.vibratoHz = 11, v.vibratoDepth = 0.08, v.tremoloHz = 11, v.tremoloDepth = 0.5;
    v.breath = Curve(0.15), v.rough = 0.02;
    return voice(v);
}

Buffer elephant() {
    // A trumpet: two harsh, bright voices a hair apart.
    Buffer out = silence(1.35);
    for (int k = 0; k < 2; ++k) {
        Voice v;
        v.seconds = 1.3;
        // The second voice is 1.2 % higher. At 660 Hz that is about 8 Hz apart, which is heard as
        // a harsh beating.
        const double m = k ? 1.012 : 1.0;
        v.f0 = Curve{{0, 360 * m}, {0.2, 620 * m}, {0.9, 660 * m}, {1.3, 460 * m}};
        v.amp = Curve{{0, 0}, {0.1, 1}, {1.0, 0.9}, {1.3, 0}};
        v.f1 = Curve(720), v.f2 = Curve(1850), v.f3 = Curve(3000);
        v.g2 = 0.8, v.g3 = 0.6, v.rough = 0.08, v.breath = Curve(0.2), v.seed = 70 + k;
        put(out, voice(v), 0);
    }
    return out;
}

Buffer monkey() {
    // "Ooh ooh aah aah aah", rising.
    Buffer out = silence(1.3);
    const double pitch[5] = {400, 480, 580, 700, 800};
    for (int k = 0; k < 5; ++k) {
        Voice v;
        v.seconds = 0.17;
        v.f0 = Curve{{0, pitch[k] * 0.9}, {0.08, pitch[k] * 1.1}, {0.17, pitch[k]}};
        v.amp = Curve{{0, 0}, {0.02, 1}, {0.12, 0.8}, {0.17, 0}};
        // The first two calls use the resonances of "oo", the other three the more open "aah".
        const bool oo = k < 2;
        v.f1 = Curve(oo ? 380 : 950), v.f2 = Curve(oo ? 850 : 1500), v.f3 = Curve(2900);
        v.breath = Curve(0.12), v.rough = 0.02, v.seed = 80 + k;
        put(out, voice(v), k * 0.22);
    }
    return out;
}

Buffer owl() {
    // "Hoo, hoo-hoo, hooo": soft, almost pure hoots.
    Buffer out = silence(1.75);
    // Start and length of each hoot. They end at 0.35, 0.70, 0.91 and 1.70 s, so none overlaps the
    // next and the track of 1.75 s holds them all.
    const double at[4] = {0, 0.55, 0.76, 1.0}, len[4] = {0.35, 0.15, 0.15, 0.7};
    for (int k = 0; k < 4; ++k) {
        Voice v;
        v.seconds = len[k];
        v.f0 = Curve{{0, 390}, {len[k] * 0.3, 400}, {len[k], 360}};
        v.amp = Curve{{0, 0}, {len[k] * 0.25, 1}, {len[k] * 0.7, 0.8}, {len[k], 0}};
        v.f1 = Curve(320), v.f2 = Curve(700), v.f3 = Curve(2400);
        v.g2 = 0.2, v.g3 = 0.05, v.tilt = 0.9, v.breath = Curve(0.12), v.seed = 90 + k;
        put(out, voice(v), at[k]);
    }
    return out;
}

// The call shared by goose and duck. Each resonance moves from its a value to its b value in the
// first fifth and settles halfway between: the duck's f1 goes 500, 900, 700.
Buffer honk(double f0, double seconds, double f1a, double f1b, double f2a, double f2b, double rough,
            uint32_t seed) {
    Voice v;
    v.seconds = seconds;
    v.f0 = Curve{{0, f0}, {seconds * 0.2, f0 * 1.18}, {seconds, f0 * 0.8}};
    // The attack is a fixed 12 ms and does not scale with seconds, so seconds has to be long
    // enough for the next point, at 70 % of it, to come later.
    v.amp = Curve{{0, 0}, {0.012, 1}, {seconds * 0.7, 0.8}, {seconds, 0}};
    v.f1 = Curve{{0, f1a}, {seconds * 0.2, f1b}, {seconds, (f1a + f1b) / 2}};
    v.f2 = Curve{{0, f2a}, {seconds * 0.2, f2b}, {seconds, (f2a + f2b) / 2}};
    v.f3 = Curve(2700);
    v.bw1 = 70, v.bw2 = 90, v.g2 = 0.9, v.g3 = 0.6;
    v.rough = rough, v.breath = Curve(0.08), v.seed = seed;
    return voice(v);
}

Buffer goose() {
    Buffer out = silence(0.75);
    put(out, honk(330, 0.26, 550, 650, 1400, 1550, 0.04, 100), 0);
    put(out, honk(350, 0.3, 550, 650, 1400, 1550, 0.04, 101), 0.36);
    return out;
}

Buffer duck() {
    Buffer out = silence(0.62);
    // Compared with the goose, the pitch is lower and the resonances move much further, which
    // turns the honk into a quack.
    put(out, honk(240, 0.2, 500, 900, 1200, 1700, 0.08, 110), 0);
    put(out, honk(225, 0.22, 500, 900, 1200, 1700, 0.08, 111), 0.3);
    return out;
}

Buffer tiger() {
    // A roar: a low rough voice with heavy breath and a subharmonic underneath.
    Buffer out = silence(1.55);
    for (int k = 0; k < 2; ++k) {
        Voice v;
        v.seconds = 1.5;
        // The second voice runs at half the pitch, an octave lower, with the same resonances, and
        // is mixed in at 0.6 to add depth without covering the first.
        const double m = k ? 0.5 : 1.0;
        v.f0 = Curve{{0, 75 * m}, {0.3, 115 * m}, {0.9, 98 * m}, {1.5, 62 * m}};
        v.amp = Curve{{0, 0}, {0.25, 1}, {1.0, 0.8}, {1.5, 0}};
        v.f1 = Curve{{0, 600}, {0.5, 720}, {1.5, 450}};
        v.f2 = Curve{{0, 1150}, {1.5, 800}};
        v.f3 = Curve(2300);
        v.rough = 0.15, v.breath = Curve{{0, 0.45}, {0.3, 0.25}, {1.5, 0.5}}, v.tilt = 0.2, v.seed = 120 + k;
        put(out, voice(v), 0, k ? 0.6f : 1.f);
    }
    return out;
}

// Ties an asset path, without extension, to the function that makes its sound. Nothing is computed
// until make is called.
struct Recipe {
    const char* path;
    std::function<Buffer()> make;
};

}  // namespace

std::vector<std::string> generateSounds(const Options& opt) {
    // Recipes with arguments are wrapped in lambdas so that all entries have the same form. A new
    // sound needs its path in kAllSoundPaths too, as the paths returned here are compared with
    // that table.
    const std::vector<Recipe> recipes = {
        {kSndIntro, intro},
        {kSndBut1, bloop},
        {kSndBut2, menuSelect},
        {kSndRecord, bigBell},
        {kSndNotes[0], [] { return note(0); }},
        {kSndNotes[1], [] { return note(1); }},
        {kSndNotes[2], [] { return note(2); }},
        {kSndNotes[3], [] { return note(3); }},
        {kSndNotes[4], [] { return note(4); }},
        {kSndNotes[5], [] { return note(5); }},
        {kSndNotes[6], [] { return note(6); }},
        {kSndNotes[7], [] { return note(7); }},
        {kSndDeepTam, deepTam},
        {kSndAlarmLoop, alarmLoop},
        {kSndThrow, whoosh},
        {kSndBump, [] { return bump(false); }},
        {kSndBump2, [] { return bump(true); }},
        {kSndAwwLong, [] { return aww(1.9, 6); }},
        {kSndTada, tada},
        {kSndApplause, applause},
        {kSndSnareRoll, snareRoll},
        {kSndSnareEnd, snareEnd},
        {kSndChime, chime},
        {kSndTic, [] { return tick(true); }},
        {kSndTac, [] { return tick(false); }},
        {kSndAww, [] { return aww(0.8, 3); }},
        {kSndSpeed[0], [] { return knock(midiHz(72)); }},
        {kSndSpeed[1], [] { return knock(midiHz(76)); }},
        {kSndSpeed[2], [] { return knock(midiHz(79)); }},
        {kSndFlanSit, flanSit},
        {kSndDowner, downer},
        {kSndSword, sword},
        {kSndDing, ding},
        {kSndBongs, bongs},
        {kSndMagicWand, magicWand},
        {kSndBottle, bottle},
        {kSndFloomp, floomp},
        {kSndChimeDec, chimeDescending},
        {kSndAnimals[0], goat},
        {kSndAnimals[1], wolf},
        {kSndAnimals[2], chicken},
        {kSndAnimals[3], cow},
        {kSndAnimals[4], tiger},
        {kSndAnimals[5], cat},
        {kSndAnimals[6], cock},
        {kSndAnimals[7], parrot},
        {kSndAnimals[8], dog},
        {kSndAnimals[9], sheep},
        {kSndAnimals[10], horse},
        {kSndAnimals[11], elephant},
        {kSndAnimals[12], monkey},
        {kSndAnimals[13], owl},
        {kSndAnimals[14], goose},
        {kSndAnimals[15], duck},
    };
    std::vector<std::string> written;
    for (const auto& r : recipes) {
        Buffer b = r.make();
        bool looped = false;
        // Compares the text of the paths, because two pointers to equal text need not be equal.
        for (const char* l : kLoopedSoundPaths) looped |= std::string(l) == r.path;
        if (looped) {
            // Already folded; only centre it (a high-pass would reintroduce a seam, so subtract the mean).
            double mean = 0;
            for (float v : b) mean += v;
            mean /= double(b.size());
            for (float& v : b) v -= float(mean);
        } else {
            // A sound played once starts and ends in silence, so it is faded in over 2 ms and out
            // over 20 ms. On a looped sound these fades would be heard as a gap at each repeat.
            removeDc(b);
            fadeEdges(b, 0.002, 0.02);
        }
        // Comes last because the steps before it change the peak level.
        normalize(b, 0.89f);
        writeWav(opt.out / (std::string(r.path) + kSoundFileExt), b);
        written.push_back(r.path);
    }
    return written;
}

}  // namespace assetgen
