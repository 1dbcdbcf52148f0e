/*
 * Converts between sRGB bytes and L*C*h, and picks colours from a ring of hue stops. Going in,
 * bytes become linear light, then white-relative XYZ, then Lab, whose a and b turn into chroma and
 * hue; coming back reverses these steps and ends in clamped bytes. Between two stops the ring
 * lookup blends only lightness and chroma, takes the hue straight from the position, and hands all
 * three to the reverse conversion.
 */
#include "ui/controls/LchColour.h"

#include <cmath>

namespace
{
constexpr float epsilon = 0.008856452f;

float toLinear (juce::uint8 channel)
{
    const float c = (float) channel;
    const float v = c / 255.0f;

    if (v > 0.04045f)
        return std::pow ((c / 255.0f + 0.055f) / 1.055f, 2.4f);

    return c / (255.0f * 12.92f);
}

float labF (float t)
{
    if (t > epsilon)
        return std::cbrt (t);

    return 7.787037f * t + 16.0f / 116.0f;
}

float labFInverse (float t)
{
    // The test is on the cube, so it switches at the same point as labF, where both branches there
    // give about 0.2069.
    const float cube = t * t * t;

    if (cube > epsilon)
        return cube;

    return t * 0.12841853f - 0.017712902f;
}

float toEncoded (float v)
{
    if (v > 0.0031308f)
        return 1.055f * std::pow (v, 0.41666666f) - 0.055f;

    return 12.92f * v;
}

juce::uint8 toByte (float v)
{
    // Casting a NaN to a byte is undefined, and v <= 0 is false for one, so it needs its own test.
    if (std::isnan (v) || v <= 0.0f)
        return 0;

    if (v >= 1.0f)
        return 255;

    // Halves go to the even neighbour (the default rounding mode).
    return (juce::uint8) std::nearbyint (v * 255.0f);
}

float wrapDegrees (float x)
{
    auto h = std::fmod (x, 360.0f);

    if (h < 0.0f)
        h += 360.0f;

    return h;
}
} // namespace

LchColour colourToLch (juce::Colour colour)
{
    const float r = toLinear (colour.getRed());
    const float g = toLinear (colour.getGreen());
    const float b = toLinear (colour.getBlue());

    // The trailing factors on x and z divide by the white point, so white gives about 1 in all
    // three and a lightness of 100.
    const float x = (0.4124564f * r + 0.3575761f * g + 0.1804375f * b) * 1.0521111f;
    const float y = 0.2126729f * r + 0.7151522f * g + 0.0721750f * b;
    const float z = (0.0193339f * r + 0.1191920f * g + 0.9503041f * b) * 0.91841704f;

    const float fx = labF (x);
    const float fy = labF (y);
    const float fz = labF (z);

    const float lightness = 116.0f * fy - 16.0f;
    const float a = 500.0f * (fx - fy);
    const float bb = 200.0f * (fy - fz);

    float hue = std::atan2 (bb, a) * 57.295776f;

    if (hue < 0.0f)
        hue += 360.0f;

    return { lightness, std::sqrt (a * a + bb * bb), hue };
}

juce::Colour lchToColour (float lightness, float chroma, float hueDegrees)
{
    const float a = chroma * std::cos (hueDegrees * 0.017453292f);
    const float b = chroma * std::sin (hueDegrees * 0.017453292f);

    const float fy = (lightness + 16.0f) / 116.0f;
    const float fx = fy + a / 500.0f;
    const float fz = fy - b / 200.0f;

    const float xr = labFInverse (fx);
    const float yr = labFInverse (fy);
    const float zr = labFInverse (fz);

    // These rows already contain the white point, so the white-relative values go in unscaled;
    // three ones give about 1 in each channel.
    const float r = 3.0799544f * xr - 1.5371385f * yr - 0.5428159f * zr;
    const float g = -0.9212582f * xr + 1.8760108f * yr + 0.0452474f * zr;
    const float bl = 0.0528874f * xr - 0.2040259f * yr + 1.1511385f * zr;

    return juce::Colour (toByte (toEncoded (r)), toByte (toEncoded (g)), toByte (toEncoded (bl)));
}

juce::Colour colourAtHue (const std::vector<HueStop>& stops, float position)
{
    if (stops.empty())
        return juce::Colour (0xff000000);

    if (stops.size() == 1)
        return lchToColour (stops.front().lightness, stops.front().chroma, stops.front().hue);

    float x = juce::jlimit (0.0f, 1.0f, position) * 360.0f;

    // For stops at 30, 150 and 270, position 0.05 gives 18, which becomes 378 and lies 0.9 of the
    // way from 270 to 390; wrapping returns the hue to 18.
    if (x < stops.front().hue)
        x += 360.0f;

    const auto count = stops.size();

    for (size_t i = 0; i < count; ++i)
    {
        const auto& from = stops[i];
        HueStop to = (i + 1 < count) ? stops[i + 1] : stops.front();

        // The last segment closes the ring onto the first stop, one turn on.
        if (i + 1 == count)
            to.hue += 360.0f;

        if (from.hue <= x && x <= to.hue)
        {
            const float span = to.hue - from.hue;
            const float fraction = span > 0.0f ? (x - from.hue) / span : 0.0f;

            return lchToColour (from.lightness + (to.lightness - from.lightness) * fraction,
                                from.chroma + (to.chroma - from.chroma) * fraction,
                                wrapDegrees (x));
        }
    }

    // A NaN position ends here, as it fails each range test.
    const auto& last = stops.back();
    return lchToColour (last.lightness, last.chroma, wrapDegrees (last.hue));
}
