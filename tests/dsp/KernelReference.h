/*
 * Turns stereo frames into processed frames and offers slow forms of the loudness calibration
 * beside them. Kernel is driven by one blockStart per block, which sets targets, and then one
 * frame call per sample pair: the input is split into bands, the side signal drives Detector for a
 * gain, the gain is applied, and tone, dry mix, Clipper and bypass follow. Calibration and
 * trueLoudnessRatio reuse Split, Detector and Gaussian on one channel of seeded noise at 48 kHz.
 * All state lives in the structs, so two runs agree only if they start from the same state and see
 * the same order of calls.
 */
#pragma once

// A plain, frame-by-frame model of the effect's kernel written straight
// from its description: one channel at a time, no vectors, no batching, no
// cached values, the clipper's own table built here. The kernel tests run
// it beside the real kernel and compare. Single precision where the kernel
// keeps float state (controls, filters, detector), double precision where
// the curve, the gate and the clipper are defined in double.

#include "dsp/DspParameters.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace reference
{
using Params = crv::Zestrel::DspParameters<2>;

// The lower bound is applied first, so hi wins if the bounds ever cross. A NaN passes through,
// because both comparisons with it are false.
inline float clampf (float v, float lo, float hi) { return std::min (std::max (v, lo), hi); }

// exp(-2.2 / max(frames, minimum)) the way the modules compute it.
inline float rise (float seconds, float rate, float minimum)
{
    // The result is the share of the old value kept per frame, the opposite sense of
    // onePoleCoefficient, which gives the share of the gap closed per frame.
    return crv::followerCoefficient (seconds, rate, minimum);
}

// Share of the remaining gap to close per frame so that a tenth of it is left after the given
// time; 2.30258509 is ln 10. With 0.01 s at 48000 the time is 480 frames and the result about
// 0.0048. A zero time or rate would divide by zero.
inline float onePoleCoefficient (float seconds, float rate)
{
    return 1.0f - crv::fastPow2 (-2.30258509f / (seconds * rate) * crv::invLn2);
}

//==============================================================================
// The TPT one-pole section and the three-band split.
struct Split
{
    // One state per section. The first two belong to the low crossover, the last three to the high
    // one, so each must keep seeing the same point of the signal.
    float s[5] {};

    // The state holds the integrator already scaled by 1 - G, which is why y needs no division.
    // For a constant input u it settles at (1 - G) * u, where y equals u and the update adds
    // nothing.
    static float section (float G, float u, float& state)
    {
        const float y = G * u + state;
        state = state + 2.0f * G * (u - y);
        return y;
    }

    // With L as one lowpass section, the low crossover gives y2 = L*L*u and a = -(1 - L)*(1 -
    // L)*u. The minus sign in a is what lets the two parts add up to 2*y1 - u, a first-order
    // allpass, instead of leaving a notch at the crossover.
    void process (float u, float Glow, float Ghigh, float& low, float& mid, float& high)
    {
        const float y1 = section (Glow, u, s[0]);
        const float y2 = section (Glow, y1, s[1]);
        const float a = 2.0f * y1 - u - y2;
        const float y3 = section (Ghigh, a, s[2]);
        const float y4 = section (Ghigh, y3, s[3]);
        const float y5 = section (Ghigh, y2, s[4]);
        // The low band never meets the high crossover's split, so it goes through that crossover's
        // allpass, 2L - 1, instead. The mid and high bands together carry the same allpass, so low
        // + mid + high is the input with its phase turned and its magnitude unchanged.
        low = 2.0f * y5 - y2;
        mid = y4;
        high = 2.0f * y3 - a - y4;
    }
};

// Warps the frequency for the trapezoidal integrator and folds the section's feedback into G. At
// 48000, 120 Hz gives g of about 0.00785 and G of about 0.00779; 4000 Hz gives 0.268 and 0.211.
inline float crossoverG (float f, float rate)
{
    // The tangent runs to infinity at half the rate, so the frequency is held just below it.
    f = std::min (f, 0.49f * rate);
    const double g = std::tan (M_PI * (double) f / (double) rate);
    return (float) (g / (1.0 + g));
}

//==============================================================================
// Detector and gain computer for NumChannels channels.
struct Detector
{
    // One or two: the per-channel arrays below have two places. The averaged form needs two, since
    // its total reduction reads both gains.
    int channels;
    float rate;
    bool averaged;   // false: the calibration's static form

    // A smoothed setting: setTargets writes target, and frame moves current towards it by a fixed
    // share of the gap. The curves read current, so a changed setting reaches them gradually.
    struct Control
    {
        float target, current;
    };
    Control G { 1, 1 }, k { 2, 2 }, m { 1, 1 }, link { 1, 1 }, Ms { 0, 0 }, A { 0, 0 }, thr { 0, 0 }, w { 1, 1 };
    // Corner frequencies in the order the side chain uses them: lowpass, second-order highpass,
    // then two first-order highpasses. They glide with a 30 ms time instead of the 10 ms of the
    // other controls.
    Control f[4] { { 12200.0f, 12200.0f }, { 20.6f, 20.6f }, { 107.7f, 107.7f }, { 737.9f, 737.9f } };
    float cControl = 0, cGlide = 0, attack = 0, release = 0, decayChannel = 0, decayTotal = 0;
    int order = 1;

    struct Channel
    {
        float svf[2][2] {};
        float hpIn[2] {}, hpOut[2] {};
        // Starts at full scale rather than silence, so a fresh detector first has to release.
        // Calibration overwrites this with 0.
        float s = 1.0f;
        // The previous frame's level, kept once for the gain curve and once for the gate curve, as
        // the start of the interval each is averaged over.
        double X0 = 0, X0g = 0;
        float held = 0;
    };
    Channel ch[2];
    float heldTotal = 0;

    Detector (int numChannels, float sampleRate, bool averagedForm)
        : channels (numChannels), rate (sampleRate), averaged (averagedForm)
    {
        // These hold from construction on. The attack and release set below are replaced by the
        // first setTargets.
        cControl = onePoleCoefficient (0.01f, rate);
        cGlide = onePoleCoefficient (0.03f, rate);
        decayChannel = rise (0.1f, rate, 1.0f);
        decayTotal = rise (0.1f, rate, 0.001f);
        attack = rise (0.001f, rate, 1.0f);
        release = rise (0.01f, rate, 1.0f);
    }

    // Clamps the parameters and turns them into targets. Attack, release and order take effect at
    // once; everything held in a Control is smoothed by frame. Without withLink the link keeps its
    // old target, which makes no difference to one channel.
    void setTargets (const Params& p, bool withLink)
    {
        G.target = std::pow (10.0f, clampf (p.driveDb, 0, 48) / 20.0f);
        const float M = clampf (p.modeMorph, 0, 2);
        // The morph runs in two halves. From 0 to 1 the direct term m rises while k stays at 4;
        // from 1 to 2 m stays at 1 while k falls to 0. A morph of 1.5 gives k = 2 and m = 1.
        k.target = 4.0f * clampf (2.0f - M, 0, 1);
        m.target = clampf (M, 0, 1);
        w.target = clampf (p.warp, 1, 10);
        // Zero is a legal setting: the time is lifted to a microsecond and then to at least one
        // frame, so the follower still moves in finite steps.
        attack = rise (std::max (clampf (p.rmsAttackMs, 0, 100) * 0.001f, 1e-6f), rate, 1.0f);
        release = rise (std::max (clampf (p.rmsReleaseMs, 0, 1000) * 0.001f, 1e-6f), rate, 1.0f);
        // Scales the four corners together. At 120 Hz u is 0.6, giving 15320, 12.36, 64.62 and
        // 442.74 Hz. At 0 the highpass corners are 0 and the lowpass goes to 20000, or half the
        // rate if that is less.
        const float u = clampf (p.antiPumpHz, 0, 1000) * 0.005f;
        f[0].target = std::min (rate / 2.0f, 20000.0f - 7800.0f * u);
        f[1].target = 20.6f * u;
        f[2].target = 107.7f * u;
        f[3].target = 737.9f * u;
        Ms.target = 1.0f + 0.04f * clampf (p.shapePercent, 0, 100);
        // The gate is an on/off choice smoothed like the rest: below -95 dB its amount goes to 0,
        // otherwise to 1. The default of -100 therefore leaves it out of the gain.
        A.target = clampf (p.gateDb < -95.0f ? 0.0f : 100.0f, 0, 100) * 0.01f;
        thr.target = clampf (p.gateDb, -100, 0);
        order = (int) std::lround (clampf ((float) p.squashOrder, 1, 10));
        if (withLink)
            link.target = clampf (p.linkPercent, 0, 100) * 0.01f;
    }

    // Trapezoidal state-variable filter that yields lowpass and highpass from one pair of states.
    // The damping of 2 puts both poles in the same place, so it does not ring. At 0 Hz g is 0: the
    // states stand still, and with clear states the highpass output equals the input.
    static void svf (float in, float f, float rate, float state[2], float& lp, float& hp)
    {
        f = clampf (f, 0, 20000);
        f = std::min (f, 0.49f * rate);
        const float g = (float) std::tan (M_PI * (double) f / (double) rate) * 1.0000001f;
        const float kk = 2.0f;
        const float h = 1.0f / (1.0f + g * (g + kk));
        hp = h * (in - (g + kk) * state[0] - state[1]);
        const float bp = g * hp + state[0];
        lp = g * bp + state[1];
        // Both updates use hp and bp of this frame, so they must follow the outputs; either output
        // computed after them would see the next frame's state.
        state[0] += 2.0f * g * hp;
        state[1] += 2.0f * g * bp;
    }

    // Offset of the gain curve along the level axis. With order 5, shape 100 (Ms = 5) and 6 dB of
    // drive (G about 1.995) it is about 2.924 * 5 / 1.995 = 7.33. A larger offset puts off the
    // start of the gain reduction.
    double curveA() const
    {
        const double n = order;
        return std::pow (n, (n + 1) / (n + 4)) * (double) Ms.current / (double) G.current;
    }

    // Chosen so that Z(0) comes out as exactly G: adding a^(n+1) leaves a^(n+2) * G over a^(n+2).
    double curveC() const
    {
        const double n = order, a = curveA();
        return std::pow (a, n + 2) * (double) G.current - std::pow (a, n + 1);
    }

    // Static gain for level x. It starts at G for silence and tends to 1 / (a + x) for loud input,
    // so level times gain flattens out towards 1.
    double Z (double x) const
    {
        const double n = order, a = curveA(), C = curveC();
        return (C + std::pow (a + x, n + 1)) / std::pow (a + x, n + 2);
    }

    // An antiderivative of (n + 1) * Z, not of Z itself, which is why frame divides the difference
    // by order + 1 as well.
    double H (double x) const
    {
        const double n = order, a = curveA(), C = curveC();
        return std::log ((n + 1) * std::pow (a + x, n + 1)) - C / std::pow (a + x, n + 1);
    }

    // Turns the threshold in dB into the gate's steepness: 0 dB gives 1 and -20 dB gives 10.
    double q() const { return std::pow (10.0, -(double) thr.current / 20.0); }

    // Gate factor: 0 at silence, tending to 1 for loud input. With q = 10 a level of 0.1 gives
    // (0.1 + 0.1) / 1.1, about 0.18.
    double h (double x) const
    {
        const double qq = q();
        return (std::fabs (x) + qq * x * x) / (1 + qq * x * x);
    }

    // Antiderivative of h for the levels that occur here, which are square roots and so not
    // negative. The logarithm is the part that comes from the linear term of h.
    double Hg (double x) const
    {
        const double qq = q(), sigma = std::sqrt (qq);
        return x - std::atan (sigma * x) / sigma + (x > 0 ? std::log (1 + qq * x * x) / (2 * qq) : 0.0);
    }

    // side: one value per channel. Writes gain and level per channel.
    void frame (const float* side, float* gain, float* level, float& unity)
    {
        // Controls move before anything reads them, so a frame already uses its own first step
        // towards a new target. Moving them afterwards would shift every curve by one frame.
        for (Control* c : { &G, &m, &k, &link, &Ms, &A, &thr, &w })
            c->current += (c->target - c->current) * cControl;
        for (auto& fr : f)
            fr.current += (fr.target - fr.current) * cGlide;

        float r[2];
        for (int c = 0; c < channels; ++c)
        {
            auto& st = ch[c];
            float lp, hp;
            svf (side[c], std::min (rate / 2.0f, f[0].current), rate, st.svf[0], lp, hp);
            float y = lp;
            svf (y, f[1].current, rate, st.svf[1], lp, hp);
            y = hp;
            for (int i = 0; i < 2; ++i)
            {
                // The pole of a first-order highpass. Below 1 it lets a constant input die away;
                // at a corner of 0 it is 1, and the section returns its input unchanged when its
                // states start clear.
                const float coefficient = crv::fastPow2 (-3.14159265f * f[2 + i].current / rate * crv::invLn2);
                const float out = y - st.hpIn[i] + coefficient * st.hpOut[i];
                st.hpIn[i] = y;
                st.hpOut[i] = out;
                y = out;
            }
            // The follower works on a warped power. A steady |y| of 0.25 with w = 2 gives p = 0.25
            // and r = 0.5, and the power 2 * w below brings back 0.0625, the plain square. The
            // warp thus leaves steady levels alone and changes how the follower moves between
            // them.
            const float p = std::pow (std::fabs (y), 2.0f / w.current);
            // The coefficient is the share of the old value that is kept; attack applies while the
            // power is above the follower, release otherwise.
            st.s = p + (p > st.s ? attack : release) * (st.s - p);
            r[c] = std::sqrt (st.s);
        }

        const double Gd = G.current, md = m.current;
        const double unityPower = std::pow (Gd, (md - 1.0) / 3.0);
        // The gain of a silent input with the gate out, since Z(0) is G. It is the reference
        // against which reduction is measured further down.
        unity = G.current * (float) unityPower;
        for (int c = 0; c < channels; ++c)
        {
            // Linking blends each channel's detector value with the mean of both. At full link the
            // detector part is equal in both channels, but the direct side term below remains each
            // channel's own.
            const float e = channels == 2 ? (1.0f - link.current) * r[c] + link.current * ((r[0] + r[1]) / 2.0f) : r[c];
            const float D = std::pow (e, 2.0f * w.current);
            const float morph = std::pow (2.0f * G.current, (1.0f - m.current) / 3.0f);
            // Combines the smoothed power with the instantaneous side signal, which has not been
            // through the side-chain filters. With k = 0 the level is just |side| scaled by the
            // root of m, so attack and release drop out.
            const float X = std::sqrt (std::fabs (k.current * D * morph + m.current * (side[c] * side[c])));
            level[c] = X;
            const double x = X;
            auto& st = ch[c];

            // The averaged form takes the mean of the curve between the last level and this one,
            // which softens aliasing from fast gain changes. Both ends are evaluated with the
            // current settings, so a moving control causes no jump from a stale antiderivative.
            // For steps up to 1e-6 the quotient would lose its digits, so the midpoint stands in.
            double z;
            if (! averaged)
                z = Z (x);
            else if (std::fabs (x - st.X0) > 1e-6)
                z = (H (x) - H (st.X0)) / ((order + 1) * (x - st.X0));
            else
                z = Z ((x + st.X0) / 2);
            st.X0 = x;
            const auto compGain = (float) (z * unityPower);

            double hbar;
            if (! averaged)
                hbar = h (x);
            else if (std::fabs (x - st.X0g) > 1e-6)
                hbar = (Hg (x) - Hg (st.X0g)) / (x - st.X0g);
            else
                hbar = h ((x + st.X0g) / 2);
            st.X0g = x;
            const double a = A.current;
            // The gate amount blends between no gate (a = 0 gives a factor of 1) and the full gate
            // factor.
            gain[c] = (float) ((double) compGain * (a * hbar + (1 - a)));
        }

        if (averaged)
        {
            // Peak-holds the reduction: 0 at the unity gain, 0.5 at half of it. A deeper reduction
            // is taken at once and a shallower one is approached by decay.
            for (int c = 0; c < channels; ++c)
                ch[c].held = std::max (1.0f - gain[c] / unity, ch[c].held * decayChannel);
            heldTotal = std::max (1.0f - std::min (gain[0], gain[1]) / unity, heldTotal * decayTotal);
        }
    }
};

//==============================================================================
// The soft clipper, with its own table.
struct Clipper
{
    // Coefficients of the even powers of y in g, so row[i] belongs to y to the power 2 * i. The
    // curve is stored as output over input, one degree lower than the odd polynomials it comes
    // from.
    double row[14] {};
    // Magnitudes of the last two inputs, while vPrev keeps the sign of the last one. They start at
    // zero, so the first output is 0.
    double x1[2] {}, x2[2] {};
    float vPrev[2] {};

    Clipper()
    {
        // Rows 9 and 10 are (11x - x^11)/10 and (9x - x^9)/8; the float 1.1
        // lies a hair above 11/10, so interpolate between them.
        double r9[14] {}, r10[14] {};
        r9[0] = 11.0 / 10.0;
        r9[5] = -1.0 / 10.0;
        r10[0] = 9.0 / 8.0;
        r10[4] = -1.0 / 8.0;
        const double s = (double) 1.1f;
        // About 9.5e-7: tiny, but enough to show in an exact comparison.
        const double t = (s - r9[0]) / (r10[0] - r9[0]);
        for (int i = 0; i < 14; ++i)
            row[i] = (1 - t) * r9[i] + t * r10[i];
    }

    // Gain of the curve at magnitude y: about 1.1 near 0 and 1 at y = 1. Beyond that 1 / y holds
    // the output at 1. Both polynomials are flat where they meet the ceiling, so the join has no
    // corner.
    double g (double y) const
    {
        if (y > 1)
            return 1 / y;
        double sum = 0;
        for (int i = 0; i < 14; ++i)
            sum += row[i] * std::pow (y, 2 * i);
        return sum;
    }

    // Integral of g from 0 to y, term by term.
    double polyF1 (double y) const
    {
        double sum = 0;
        for (int i = 0; i < 14; ++i)
            sum += row[i] * std::pow (y, 2 * i + 1) / (2 * i + 1);
        return sum;
    }

    // Integral of y * g(y) from 0 to y; each power is one higher than in polyF1.
    double polyF2 (double y) const
    {
        double sum = 0;
        for (int i = 0; i < 14; ++i)
            sum += row[i] * std::pow (y, 2 * i + 2) / (2 * i + 2);
        return sum;
    }

    // Past 1 the integrand is 1 / y, hence the logarithm. In F2 it is y * (1 / y) = 1, hence the
    // straight line. Starting from the value at 1 keeps both continuous.
    double F1 (double y) const { return y <= 1 ? polyF1 (y) : polyF1 (1) + std::log (y); }
    double F2 (double y) const { return y <= 1 ? polyF2 (y) : polyF2 (1) + (y - 1); }

    // Averages the gain over the last three magnitudes with a triangular weight that peaks at the
    // middle one, and applies it to the middle sample. The output is therefore one frame late. A
    // steady input of 2 gives a = b = 0.25 and an output of 1.
    float process (int c, float v)
    {
        const double x = std::fabs ((double) v);
        // Each half tends to g / 2 as its two points meet, and that limit replaces the quotient
        // below 1e-6, where the squared distance would swamp it with rounding error.
        const double a = std::fabs (x - x1[c]) >= 1e-6
                           ? (F2 (x1[c]) - F2 (x) + x * (F1 (x) - F1 (x1[c]))) / ((x - x1[c]) * (x - x1[c]))
                           : g (x) / 2;
        const double b = std::fabs (x1[c] - x2[c]) >= 1e-6
                           ? (F2 (x1[c]) - F2 (x2[c]) - x2[c] * (F1 (x1[c]) - F1 (x2[c]))) / ((x1[c] - x2[c]) * (x1[c] - x2[c]))
                           : g (x2[c]) / 2;
        const float out = (float) (a + b) * vPrev[c];
        x2[c] = x1[c];
        x1[c] = x;
        vPrev[c] = v;
        return out;
    }
};

//==============================================================================
// The minimal-standard generator and the polar method, with the standard
// library's generator as the source.
struct Gaussian
{
    // Seed 1 makes the sequence repeatable. A new Gaussian also drops the cached value, so
    // assigning one restarts the noise completely.
    std::minstd_rand generator { 1 };
    bool cached = false;
    float value = 0;

    // Draws come in pairs: one is returned and the other kept for the next call, so the generator
    // advances on every second call at most.
    float next()
    {
        if (cached)
        {
            cached = false;
            return value;
        }
        for (;;)
        {
            // The generator's smallest value is 1, so the subtraction cannot wrap. The product
            // spans 0 to 2 and u1 spans -1 to 1. The two draws must stay in this order, or the
            // sequence differs.
            const float u1 = (float) (generator() - 1) * (1.0f / 1073741824.0f) - 1.0f;
            const float u2 = (float) (generator() - 1) * (1.0f / 1073741824.0f) - 1.0f;
            const float q = u1 * u1 + u2 * u2;
            // Points outside the unit circle would spoil the distribution, and a radius of 0 has
            // no logarithm. The first pair from seed 1 is about (-0.99996, -0.82994), outside the
            // circle, and is thrown away.
            if (q > 1.0f || q == 0.0f)
                continue;
            const float f = std::sqrt (-2.0f * std::log (q) / q);
            value = u2 * f;
            cached = true;
            return u1 * f;
        }
    }
};

// The gain-compensation calibration at 48 kHz: a window on one set of
// settings from a fixed start (noise at its seed, filters clear, controls
// on their targets, detector at 0), its first 512 samples a warm-up whose
// detector runs with attack and release sped up until the slower settles
// in 3 ms, the ratio over everything after the warm-up. Each band of the
// window's noise is scaled so that the measured part carries the band's
// expected power (its impulse response's energy per unit of white noise).
struct Calibration
{
    static constexpr int window = 8192;
    static constexpr int warmUp = 256;

    Detector detector { 1, 48000.0f, false };
    Split split;
    Gaussian noise;
    Params params {};
    float Glow = 0, Ghigh = 0;
    float bandScale[3] { 1, 1, 1 }, restScale[3] { 1, 1, 1 };
    // Counts the samples already run. Starting at the window's end means run has nothing to do
    // until begin has been called.
    int done = window;
    double sumReference = 0, sumProcessed = 0;

    // Resets everything run depends on, then makes one pass over the whole window to find the band
    // scales. Calling it again discards a calibration in progress.
    void begin (const Params& p)
    {
        params = p;
        detector = Detector { 1, 48000.0f, false };
        detector.setTargets (p, false);
        // Snapped so that the measurement does not include the smoothing of the controls; the
        // corner frequencies follow in the next loop.
        for (Detector::Control* c : { &detector.G, &detector.m, &detector.k, &detector.link, &detector.Ms, &detector.A,
                                      &detector.thr, &detector.w })
            c->current = c->target;
        for (auto& fr : detector.f)
            fr.current = fr.target;
        detector.ch[0].s = 0.0f;
        split = Split {};
        noise = Gaussian {};
        Glow = crossoverG (p.lowCrossoverHz, 48000.0f);
        Ghigh = crossoverG (p.highCrossoverHz, 48000.0f);

        // The first tick's measured samples (512 to 1023) carry the
        // expected power on their own; all measured samples together too.
        Split impulse, noisy;
        // Has the same seed as noise, so the powers measured here are those of the very samples
        // run will use.
        Gaussian windowNoise;
        double expected[3] {}, first[3] {}, rest[3] {};
        for (int i = 0; i < window; ++i)
        {
            float b[3];
            impulse.process (i == 0 ? 1.0f : 0.0f, Glow, Ghigh, b[0], b[1], b[2]);
            // The impulse response's energy is the mean power the band has when white noise of
            // unit power goes in.
            for (int k = 0; k < 3; ++k)
                expected[k] += (double) b[k] * b[k];
            noisy.process (windowNoise.next(), Glow, Ghigh, b[0], b[1], b[2]);
            for (int k = 0; i >= warmUp && k < 3; ++k)
                (i < 1024 ? first : rest)[k] += (double) b[k] * b[k];
        }
        for (int k = 0; k < 3; ++k)
        {
            const double firstPower = expected[k] * (1024 - warmUp) / first[k];
            bandScale[k] = (float) std::sqrt (firstPower);
            // What the first part carries is taken off the expected total, leaving the expected
            // power of the 8192 - 1024 = 7168 samples after it.
            restScale[k] = (float) std::sqrt ((expected[k] * (window - warmUp) - firstPower * first[k]) / rest[k]);
        }

        done = 0;
        sumReference = sumProcessed = 0;
    }

    // count more samples of the window (fewer where it ends); the factor
    // so far.
    float run (int count)
    {
        // Can be called in pieces of any size: done, the sums, the filters and the noise carry
        // over, so the pieces add up to the same result as one long run.
        const Params& p = params;
        const float attack = detector.attack, release = detector.release;
        // The warm-up's coefficients: both steps scaled by one factor.
        const float target = 1.0f - crv::riseTimeCoefficient (0.003f * 48000.0f);
        // One minus a coefficient is the step per frame, so the smaller step belongs to the slower
        // of the two. With 25 ms attack and 12 ms release that is the attack, and scale comes to
        // about 25 / 3. If the slower already meets the target, nothing is sped up.
        const float slower = std::min (1.0f - attack, 1.0f - release);
        const float scale = slower < target ? target / slower : 1.0f;
        // Steps grow by the same factor, which keeps their proportion. A fast side could pass a
        // full step, so the kept share stops at 0, which means following the input at once.
        const auto warm = [scale] (float c) { return std::max (0.0f, 1.0f - (1.0f - c) * scale); };

        for (int i = 0; i < count && done < window; ++i, ++done)
        {
            const bool warming = done < warmUp;
            detector.attack = warming ? warm (attack) : attack;
            detector.release = warming ? warm (release) : release;

            const float n = noise.next() * p.nominalLevel;
            float low, mid, high;
            split.process (n, Glow, Ghigh, low, mid, high);
            // Must switch at the same sample as the split between first and rest in begin.
            const float* sc = done < 1024 ? bandScale : restScale;
            const float wl = p.lowBandWeight * sc[0], wm = p.midBandWeight * sc[1], wh = p.highBandWeight * sc[2];
            const float reference = wl * low + wm * mid + wh * high;
            const float side = p.sensitivityLowGain * p.exciterLowGain * wl * low
                             + p.sensitivityMidGain * p.exciterMidGain * wm * mid
                             + p.sensitivityHighGain * p.exciterHighGain * wh * high;
            const float toned = p.toneLowGain * p.exciterLowGain * wl * low
                              + p.toneMidGain * p.exciterMidGain * wm * mid
                              + p.toneHighGain * p.exciterHighGain * wh * high;
            float gain, level, unity;
            detector.frame (&side, &gain, &level, unity);
            if (warming)
                continue;
            const float processed = gain * toned;
            sumReference += (double) (reference * reference);
            sumProcessed += (double) (processed * processed);
        }
        // Puts back the real coefficients, because the next call reads them as its starting point
        // and would otherwise speed up what is already sped up.
        detector.attack = attack;
        detector.release = release;

        // Both sums are 0 until a sample has been measured, and the quotient is then NaN. The
        // comparison below is false for NaN as well as for infinity, so the cap of 100 is
        // returned.
        const auto ratio = (float) std::sqrt (sumReference / sumProcessed);
        return ratio < 100.0f ? ratio : 100.0f;
    }
};

// The loudness ratio the calibration estimates, measured the long way: the
// same one-channel processing of the same noise, from rest, over `seconds`,
// with the first half second left out.
inline double trueLoudnessRatio (const Params& p, double seconds)
{
    // Unlike the calibration, the controls start from their defaults here and the band scales are
    // left out; the skipped part gives the controls and the follower time to settle. seconds must
    // exceed 0.5, or nothing is summed and the result is NaN.
    Detector detector { 1, 48000.0f, false };
    detector.setTargets (p, false);
    Split split;
    Gaussian noise;
    const float Glow = crossoverG (p.lowCrossoverHz, 48000.0f), Ghigh = crossoverG (p.highCrossoverHz, 48000.0f);
    const int total = (int) (seconds * 48000.0), skip = 24000;
    double sumReference = 0, sumProcessed = 0;

    for (int i = 0; i < total; ++i)
    {
        const float n = noise.next() * p.nominalLevel;
        float low, mid, high;
        split.process (n, Glow, Ghigh, low, mid, high);
        const double reference = p.lowBandWeight * low + p.midBandWeight * mid + p.highBandWeight * high;
        const float side = p.sensitivityLowGain * p.exciterLowGain * p.lowBandWeight * low
                         + p.sensitivityMidGain * p.exciterMidGain * p.midBandWeight * mid
                         + p.sensitivityHighGain * p.exciterHighGain * p.highBandWeight * high;
        const double toned = p.toneLowGain * p.exciterLowGain * p.lowBandWeight * low
                           + p.toneMidGain * p.exciterMidGain * p.midBandWeight * mid
                           + p.toneHighGain * p.exciterHighGain * p.highBandWeight * high;
        float gain, level, unity;
        detector.frame (&side, &gain, &level, unity);
        if (i < skip)
            continue;
        sumReference += reference * reference;
        sumProcessed += (gain * toned) * (gain * toned);
    }

    return std::sqrt (sumReference / sumProcessed);
}

//==============================================================================
// The kernel, frame by frame.
struct Kernel
{
    float rate;
    Detector detector;
    Clipper clipper;
    Split inputSplit[2], toneSplit[4];

    // Moves in a straight line by at most step per frame and lands exactly on the target. Coming
    // down, the last partial step takes the else branch, where min yields the target.
    struct Ramp
    {
        float target = 0, current = 0;
        void advance (float step)
        {
            if (current - step > target)
                current -= step;
            else
                current = std::min (current + step, target);
        }
    };
    // Runs between two points and looks at target only when a segment ends. A new frequency first
    // waits for the current segment to finish and then takes a whole segment to reach.
    struct Interpolator
    {
        float target = 0, output = 0, a = 0, b = 0, position = 0;
        void advance (float increment)
        {
            // Read before position moves, so a segment's first frame gives exactly a. Any
            // overshoot past 1 is dropped.
            output = a + (b - a) * position;
            position += increment;
            if (position >= 1.0f)
            {
                a = b;
                b = target;
                position = 0;
            }
        }
    };

    Ramp onGain, inputGain, outputGain, mix, bandEq, toneEnable, sens[3], exc[3], tone[3];
    float autoGainTarget = 0, autoGain = 0, dryGainTarget = 0, dryGain = 0;
    Interpolator low, high;
    float step, onePole;
    float Glow = 0, Ghigh = 0, lowFrequency = -1, highFrequency = -1;
    float previousMain[2] {};
    // Set from outside, normally from a calibration result; blockStart picks it up as the auto
    // gain target.
    float autogainFactor = 1;

    float learnSum = 0, learnedRms = 0;
    std::uint64_t learnCount = 0;
    bool learning = false, learnSeen = false;

    float inPeak[2] {}, inMs[2] {}, outPeak[2] {}, outMs[2] {};
    float peakDecay, msCoefficient;

    explicit Kernel (float sampleRate)
        : rate (sampleRate), detector (2, sampleRate, true)
    {
        // A change of 1 takes rate / 40 frames, which is 25 ms, or 1200 frames at 48000.
        step = 40.0f / rate;
        onePole = onePoleCoefficient (0.01f, rate);
        peakDecay = crv::riseTimeCoefficient (std::max (0.3f * rate, 1.0f));
        msCoefficient = crv::riseTimeCoefficient (std::max (rate, 1.0f));
    }

    // The ramps that snap and advance work on. A Ramp left out of this list would stay at its
    // initial 0.
    std::vector<Ramp*> ramps()
    {
        return { &onGain, &inputGain, &outputGain, &mix, &bandEq, &toneEnable, &sens[0], &sens[1], &sens[2],
                 &exc[0], &exc[1], &exc[2], &tone[0], &tone[1], &tone[2] };
    }

    struct FrameOutput
    {
        float out[2];
        float side[2], main[2], dryOut[2], mixed[2];
        float gain[2], level[2];
    };

    // Must come before the block's first frame. snap jumps the ramps, gains and crossovers to
    // their targets but leaves the detector's controls gliding.
    void blockStart (const Params& p, bool snap)
    {
        detector.setTargets (p, true);
        autoGainTarget = p.autoGain ? autogainFactor : 1.0f;
        onGain.target = p.active ? 1.0f : 0.0f;
        inputGain.target = p.inputGain;
        outputGain.target = p.outputGain;
        mix.target = p.mix;
        dryGainTarget = p.dryGain;
        low.target = p.lowCrossoverHz;
        high.target = p.highCrossoverHz;
        bandEq.target = p.bandEqEnable;
        toneEnable.target = p.toneEnable;
        const float s[3] = { p.sensitivityLowGain, p.sensitivityMidGain, p.sensitivityHighGain };
        const float e[3] = { p.exciterLowGain, p.exciterMidGain, p.exciterHighGain };
        const float t[3] = { p.toneLowGain, p.toneMidGain, p.toneHighGain };
        for (int i = 0; i < 3; ++i)
        {
            sens[i].target = s[i];
            exc[i].target = e[i];
            tone[i].target = t[i];
        }
        if (snap)
        {
            for (auto* r : ramps())
                r->current = r->target;
            autoGain = autoGainTarget;
            dryGain = dryGainTarget;
            low.output = low.a = low.b = low.target;
            high.output = high.a = high.b = high.target;
        }

        // learnSeen is the flag as of the last processed frame, so these are edges between blocks.
        // A rising edge starts a new measurement; a falling edge stops it and keeps learnedRms.
        if (p.nominalLevelLearn && ! learnSeen)
        {
            learnSum = 0;
            learnCount = 0;
            learnedRms = 0;
            learning = true;
        }
        else if (! p.nominalLevelLearn && learnSeen)
        {
            learning = false;
        }
    }

    FrameOutput frame (const Params& p, float inL, float inR, bool clip)
    {
        learnSeen = p.nominalLevelLearn;
        FrameOutput result {};
        for (auto* r : ramps())
            r->advance (step);
        autoGain += (autoGainTarget - autoGain) * onePole;
        dryGain += (dryGainTarget - dryGain) * onePole;
        low.advance (step);
        high.advance (step);
        // The tangent is needed only when a crossover moves. The initial -1 differs from a real
        // frequency, so the first frame computes it.
        if (low.output != lowFrequency)
        {
            lowFrequency = low.output;
            Glow = crossoverG (lowFrequency, rate);
        }
        if (high.output != highFrequency)
        {
            highFrequency = high.output;
            Ghigh = crossoverG (highFrequency, rate);
        }

        const float input[2] = { inL, inR };
        float x[2], main[2], side[2], allpassed[2];
        const float e = bandEq.current;
        for (int c = 0; c < 2; ++c)
        {
            // Makes up for the clipper's slope of 1.1 at low levels, so a quiet signal leaves at
            // its original level.
            x[c] = input[c] / 1.1f;
            float lo, mi, hi;
            inputSplit[c].process (x[c], Glow, Ghigh, lo, mi, hi);
            main[c] = inputGain.current * ((1 - e) * x[c] + e * (exc[0].current * lo + exc[1].current * mi + exc[2].current * hi));
            // The side signal carries the exciter gains as well as the sensitivities, so boosting
            // a band in the main path also makes the detector react to it.
            side[c] = inputGain.current * ((1 - e) * x[c] + e * (sens[0].current * exc[0].current * lo + sens[1].current * exc[1].current * mi + sens[2].current * exc[2].current * hi));
            // The bare sum of the bands has the crossovers' phase but no gains, and serves as the
            // dry signal that stays in phase with main.
            allpassed[c] = lo + mi + hi;
            result.side[c] = side[c];
            result.main[c] = main[c];
        }

        float gain[2], level[2], unity;
        detector.frame (side, gain, level, unity);

        const float t = toneEnable.current;
        for (int c = 0; c < 2; ++c)
        {
            result.gain[c] = gain[c];
            result.level[c] = level[c];
            // The detector's gain is a mean between the last level and this one, so it is applied
            // to the mean of the last two main samples, which lies at the same half-frame point.
            const float compressed = gain[c] * (main[c] + previousMain[c]) / 2;
            previousMain[c] = main[c];
            const float dry = e * allpassed[c] + (1 - e) * x[c];
            float lc, mc, hc, ld, md, hd;
            // Places 2 and 3 filter the compressed channels, 0 and 1 the dry ones. The dry signal
            // passes the same split even though no tone gains are applied to it, so that both
            // arrive at the mix with the same crossover phase.
            toneSplit[2 + c].process (compressed, Glow, Ghigh, lc, mc, hc);
            toneSplit[c].process (dry, Glow, Ghigh, ld, md, hd);
            const float toned = t * (tone[0].current * lc + tone[1].current * mc + tone[2].current * hc) + (1 - t) * compressed;
            const float dryOut = inputGain.current * (t * (ld + md + hd) + (1 - t) * dry);
            result.dryOut[c] = dryOut;
            const float mixed = mix.current * autoGain * toned + (1 - mix.current) * dryGain * dryOut;
            result.mixed[c] = mixed;
            const float clipped = clipper.process (c, mixed);
            // At onGain 0 this is the untouched input. The rest of the chain has still run, so its
            // states are current when the effect comes back on.
            result.out[c] = input[c] + onGain.current * (clipped * outputGain.current - input[c]);
        }

        if (learning)
        {
            // Learns from the mono sum of the dry signal, after input gain and before compression.
            // The small addend keeps the level of silence near -80 dB instead of minus infinity.
            const float m = (result.dryOut[0] + result.dryOut[1]) / 2;
            learnSum += m * m;
            learnCount += 1;
            learnedRms = std::sqrt (learnSum / (float) learnCount + 1e-8f);
        }

        for (int c = 0; c < 2; ++c)
        {
            // Undoes the division by 1.1, so the input meters read on the scale of the original
            // input. clip affects only the output meters; result.out is returned as computed.
            const float vi = 1.1f * result.dryOut[c];
            inPeak[c] = std::max (vi, inPeak[c] * peakDecay);
            inMs[c] = vi * vi + msCoefficient * (inMs[c] - vi * vi);
            const float vo = clip ? std::min (result.out[c], 1.0f) : result.out[c];
            outPeak[c] = std::max (vo, outPeak[c] * peakDecay);
            outMs[c] = vo * vo + msCoefficient * (outMs[c] - vo * vo);
        }
        return result;
    }

    // Before anything has been learned the RMS is 0 and its logarithm minus infinity, which the
    // clamp turns into -30.
    float learnedDb() const { return clampf (20.0f * std::log10 (learnedRms), -30.0f, -8.0f); }
    // Gain shown for the more reduced channel, with the dry share counted as unreduced. Held
    // reductions of 0.5 and 0.2 give 0.5 at full mix and 0.75 at half mix.
    float outputReduction() const
    {
        const float m = mix.current;
        return (1 - m) + m * std::min (1 - detector.ch[0].held, 1 - detector.ch[1].held);
    }
};
} // namespace reference
