#include "ui/editor/LoneUIPage.h"

#include "ui/controls/UiScale.h"

#include <cmath>
#include <limits>

// The control page's geometry: an input column on the left, an output
// column on the right and between them a middle area of seven equal
// columns holding, from the bottom up, the tone strip, the tone headings,
// the signal-flow row, the knob sections and the Radar. Every length taken
// from what remains is clamped to it, so a page of any size lays out
// without a negative size.
namespace crv::Zestrel
{
namespace
{
// A design length at the current scale: the single-precision product,
// truncated.
struct Scaled
{
    float s;
    int operator() (float length) const { return (int) (length * s); }
};

int ceilWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

void LoneUIPage::place (juce::Component& child, int x, int y, int width, int height)
{
    smallestRequestedSize = juce::jmin (smallestRequestedSize, width, height);
    child.setBounds (x, y, width, height);
}

void LoneUIPage::place (juce::Component& child, juce::Rectangle<int> bounds)
{
    place (child, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight());
}

void LoneUIPage::resized()
{
    using juce::jmax;
    using juce::jmin;

    const int W = getWidth(), H = getHeight();
    const float s = uiScaleOf (uiScale);
    smallestRequestedSize = std::numeric_limits<int>::max();
    const Scaled k { s };

    const int t14 = k (14), k10 = k (10), k70 = k (70), k4 = k (4), k19 = k (19), k6 = k (6), k39 = k (39),
              k5 = k (5), k15 = k (15), k100 = k (100), k20 = k (20), k13 = k (13);
    const int kR = (int) (87.0f * s + 10.0f);

    // Input column.
    const int L = jmin (W, k70);
    const int Lw = L - jmin (L, k10);
    const int th = jmin (H, t14);
    place (inputTitle, 0, 0, Lw, th);

    int d = H - th;
    const int e = jmin (d, k4);
    const int kh = jmin (d - e, k19);

    // The small knobs draw inside their inset; the inner area is what the
    // column gives them.
    const int m = inputGainKnob.margin;
    place (inputGainKnob, -m, th + e - m, jmax (0, Lw + 2 * m), jmax (0, kh + 2 * m));

    d -= e + kh;
    const int g6 = jmin (d, k6);
    const int meterTop = th + e + kh + g6;
    const int meterHeight = d - g6;
    place (inputMeter, 0, meterTop, Lw, meterHeight);

    // Left divider.
    int r = W - L;
    const int a = jmin (r, k10);
    const int x1 = L + a;
    const int vy = jmin (H, k39);
    const int vh = (H - vy) - jmin (H - vy, k5);
    place (inputDivider, L, vy, a, vh);
    r -= a;

    // Output column.
    const int R = jmin (r, kR);
    const int b = jmin (R, k10);
    const int Rx = W + b - R;
    const int Rw = R - b;
    place (outputTitle, Rx, 0, Rw, th);

    const int ow = Rw - jmin (Rw, k15);
    const int mo = outputGainKnob.margin;
    place (outputGainKnob, Rx - mo, th + e - mo, jmax (0, ow + 2 * mo), jmax (0, kh + 2 * mo));
    place (outputMeter, Rx, meterTop, Rw, meterHeight);
    r -= R;

    // Right divider; what is left is the middle area.
    const int c = jmin (r, k10);
    place (outputDivider, x1 + r - c, vy, c, vh);
    r -= c;
    const int G0 = r;

    // Seven columns; half the remainder goes to the left.
    const int col = G0 / 7;
    const int t = jmin (G0, (int) std::floor ((double) (G0 - 7 * col) * 0.5));
    const int x0 = x1 + t;
    const int G = G0 - t;
    const int hc = G0 / 14;
    const int two = 2 * col;
    const int knob = (int) std::floor ((double) (col + 8) + 0.22 * (double) col);
    const int k22 = (int) std::floor (0.22 * (double) col);
    const int mixHeight = (int) std::floor (0.66 * (double) col + 16.0);

    // Tone strip, above a fixed bottom margin.
    int y = H - jmin (H, 8);
    const int bh = jmin (y, k100);
    y -= bh;

    for (auto* bands : { &sensitivityBands, &exciterBands, &toneBands })
        place (*bands, x0, y, G, bh);

    // Tone headings: switch and title centred as one group.
    const int hh = jmin (y, k20);
    y -= hh;

    const std::pair<CorvellLabel*, ParameterToggleButton*> headings[] = {
        { &sensitivityTitle, &sensitivitySwitch }, { &exciterTitle, &exciterSwitch }, { &toneTitle, &toneSwitch }
    };

    for (const auto& [title, toggle] : headings)
    {
        place (*title, x0, y, G, hh);
        const int tw = title->getTextWidth();

        const int a5 = jmin (G, k5);
        const int w = G - a5;
        const int lead = jmin (w, (G - tw - 5 * k5 - k13) / 2);
        const int p = jmin (w - lead, k5);
        const int sx = x0 + a5 + lead + p;
        int q = w - lead - p;
        const int sw = jmin (q, k13);
        place (*toggle, sx, y, sw, hh);

        q -= sw;
        const int c5 = jmin (q, k5);
        place (*title, sx + sw + c5, y, jmin (q - c5, tw), hh);
    }

    // Signal-flow row.
    const int F = jmin (y, k70);
    const int ft = y - F;
    const int D = jmin (F, k10);
    place (flowTopBracket, x0, ft, G, D);
    const int E = jmin (F - D, k20);
    const int ry = ft + D + E;
    const int rh = jmin (F - D - E, k20);

    place (dynamicsLabel, x0, ry, G, rh);
    const int dw = dynamicsLabel.getTextWidth();

    const auto selectorFont = dynamicsLabel.getLookAndFeel().getLabelFont (dynamicsLabel);
    const int w0 = ceilWidth (selectorFont, "SENSITIVITY");
    const int w1 = ceilWidth (selectorFont, "INPUT EXCITER");
    const int w2 = ceilWidth (selectorFont, "OUTPUT TONE");

    const int rowLead = jmin (G, (G - 3 * k20 - w1 - w0 - dw - w2) / 2);
    int x = x0 + rowLead;
    int J = G - rowLead;

    const auto take = [&] (juce::Component& item, int wanted, int top, int height)
    {
        const int width = jmin (J, wanted);
        place (item, x, top, width, height);
        x += width;
        J -= width;
    };

    const int arrowHeight = jmax (0, rh - 2 * k5);
    take (sensitivitySelector, w0, ry, rh);
    take (selectorDivider, k20, ry, rh);
    take (exciterSelector, w1, ry, rh);
    take (arrowIn, k20, ry + k5, arrowHeight);
    take (dynamicsLabel, dw, ry, rh);
    take (arrowOut, k20, ry + k5, arrowHeight);
    take (toneSelector, w2, ry, rh);

    // Each thumbnail sits in the free band above its selector.
    place (sensitivityPath, sensitivitySelector.getBounds().translated (0, -k20));
    place (exciterPath, exciterSelector.getBounds().translated (0, -k20));
    place (tonePath, toneSelector.getBounds().translated (0, -k20));

    // Below the row: a step from each selector to the middle, and the rule
    // across the whole area.
    const int Fr = F - D - E - rh;
    const int N = jmin (Fr, k10);
    const int cx = x0 + G / 2;
    const auto centreOf = [] (const juce::Component& item) { return item.getX() + item.getWidth() / 2; };
    const int c0 = centreOf (sensitivitySelector), c1 = centreOf (exciterSelector), c2 = centreOf (toneSelector);

    place (sensitivityBracket, c0, sensitivitySelector.getBottom(), jmax (0, cx - c0), N);
    place (exciterBracket, c1, exciterSelector.getBottom(), jmax (0, cx - c1), N);
    place (toneBracket, cx, toneSelector.getBottom(), jmax (0, c2 - cx), N);
    place (flowBottomBracket, x0, ry + rh + N, G, jmin (Fr - N, k10));

    const int lc = centreOf (dynamicsLabel);
    place (flowStemBracket, cx, ft + D, jmax (0, jmin (G - G / 2, lc - cx)), E);

    // Knob sections, hanging from just above the signal-flow row.
    const int ub = ft - jmin (ft, k10);
    const int S = jmin (ub, (int) (14.0f * s + 2.0f * (float) knob));
    const int ly = ub - S;
    const int U = jmin (S, t14);
    const int A = S - U;

    const int V = jmin (A, knob);
    const int y2 = ly + U + A - V;
    const int V2 = jmin (A - V, knob);
    const int y1 = y2 - V2;

    // Level detector over its waveform.
    const int R2 = jmin (G, two);
    place (levelDetectorTitle, x0, ly, R2, U);
    place (waveformDisplay, x0, ly + U, R2, A);

    const int c1w = jmin (R2, col);
    const int c2w = jmin (R2 - c1w, col);
    place (attackKnob, x0, y1, c1w, V2);
    place (releaseKnob, x0 + c1w, y1, c2w, V2);
    place (antiPumpKnob, x0, y2, c1w, V);
    place (linkKnob, x0 + c1w, y2, c2w, V);

    // Mix column.
    const int xA = x0 + R2;
    int rr = G - R2;
    const int dv = jmin (rr, hc);
    place (detectorDivider, xA, ly, dv, S);
    rr -= dv;
    const int xB = xA + dv;
    const int mw = jmin (rr, two);
    place (mixKnob, xB, ly, mw, S);
    rr -= mw;

    // Its contents are two columns wide whatever the mix knob got; the
    // small gaps are fixed pixels.
    int h = mixHeight;
    int cy = ly + 2 * col;
    const int hb = jmin (h, k22);
    place (compensateButton, xB, cy, two, hb);
    h -= hb;
    cy += hb;

    const int stem = jmin (h, 4);
    place (compensateLine, xB, cy, two, stem);
    h -= stem;
    cy += stem;

    const int join = jmin (h, 4);
    place (compensateBracket, xB, cy, two, join);
    h -= join;
    cy += join;

    const int hr = jmin (h, k22);
    const int kw = jmax (0, jmin (two, (int) std::floor ((double) (two - 8) / 2.0)));
    const int gap = jmin (two - kw, 8);
    place (nominalLevelKnob, xB, cy, kw, hr);
    place (learnLine, xB + kw, cy, gap, hr);
    place (learnButton, xB + kw + gap, cy, two - kw - gap, hr);

    h -= hr;
    const int g8 = jmin (h, 8);
    place (muteDryButton, xB, cy + hr + g8, two, jmin (h - g8, k22));

    // Curve section over its transfer curve; GATE sits half a column in,
    // one row lower.
    const int cv = jmin (rr, hc);
    place (curveDivider, xB + mw, ly, cv, S);
    rr -= cv;
    const int xC = xB + mw + cv;
    const int cw = jmin (rr, two);
    place (curveTitle, xC, ly, cw, U);
    place (curveDisplay, xC, ly + U, cw, A);

    const int cm = jmin (cw, col);
    place (shapeKnob, xC, y1, cm, V2);
    place (squashKnob, xC + cm, y1, jmin (cw - cm, col), V2);
    const int ch = jmin (cw, hc);
    place (gateKnob, xC + ch, y2, jmin (cw - ch, col), V);

    // The Radar fills the rest above the sections.
    place (radar, x0, 0, G, ly - jmin (ly, 16));
}
} // namespace crv::Zestrel
