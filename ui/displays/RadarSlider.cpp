#include "ui/displays/RadarSlider.h"

#include "ui/displays/AlphaByte.h"

#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/GUIContext.h"
#include "ui/controls/UiScale.h"

#include "processor/parameters/CorvellParameterBool.h"
#include "processor/parameters/CorvellParameterFloat.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
// The glow reaches full strength at this much gain reduction.
constexpr float fullGlowReductionDb = 18.0f;

// The hit zone reaches this far beyond the arc and below the apex; fixed
// pixels, not scaled.
constexpr int hitZoneReach = 50;
constexpr int hitZoneDrop = 25;

juce::Colour withScaledAlpha (juce::Colour colour, float factor)
{
    return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (factor * (float) colour.getAlpha())));
}

juce::String tickText (int gainDb)
{
    return (gainDb == 0 ? juce::String ("0") : "+" + juce::String (gainDb)) + "dB";
}
} // namespace

RadarSlider::RadarSlider (CorvellParameterFloat* gain, CorvellParameterFloat* morph, CorvellParameterFloat* mix,
                          const GUIContext& guiContext)
    : ManagedTimer (guiContext.timerSource),
      gainSlider (gain, guiContext.timerSource),
      morphSlider (morph, guiContext.timerSource),
      mixSlider (mix, guiContext.timerSource),
      context (&guiContext),
      compressLabel ("COMPRESS", "COMPRESS", guiContext.uiScale),
      limitLabel ("LIMIT", "LIMIT", guiContext.uiScale),
      overdriveLabel ("OVERDRIVE", "OVERDRIVE", guiContext.uiScale),
      glow (findColour (CorvellLookAndFeel::accentColourId), 0.0f, 0.0f,
            findColour (CorvellLookAndFeel::accentColourId).withAlpha ((juce::uint8) 0x1a), 0.0f, 300.0f, true),
      leftAxis (guiContext.uiScale),
      rightAxis (guiContext.uiScale),
      gainParameter (gain)
{
    for (auto* label : { &compressLabel, &limitLabel, &overdriveLabel })
        addAndMakeVisible (*label);

    leftAxis.side = 0;
    rightAxis.side = 1;

    for (auto* axis : { &leftAxis, &rightAxis })
    {
        axis->resized();
        axis->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*axis);
    }
}

RadarSlider::~RadarSlider() = default;

float RadarSlider::uiScaleValue() const
{
    return uiScaleOf (context->uiScale);
}

bool RadarSlider::hasArea() const
{
    return innerHeight > 0 && innerWidth > 0;
}

float RadarSlider::radiusForGain (float gainDb) const
{
    float n = gainParameter->getNormalisableRange().convertTo0to1 (gainDb);
    n = std::isfinite (n) ? juce::jlimit (0.0f, 1.0f, n) : 0.0f;

    const float inner = innerFraction * (float) radius;
    return inner + ((float) radius - inner) * n;
}

juce::Point<float> RadarSlider::pointAt (float distance, float angle) const
{
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

void RadarSlider::updateHandlePosition()
{
    const float gain = (float) gainSlider.getValue();
    const float morph = (float) morphSlider.getValue();
    const float r = (float) radius * ((1.0f - innerFraction) * gain + innerFraction);
    handlePosition = pointAt (r, startAngle + (endAngle - startAngle) * morph);
}

void RadarSlider::resized()
{
    const float s = uiScaleValue();

    topMargin = (int) (18.0f * s);
    sideMargin = (int) (26.0f * s);
    bottomMargin = (int) (15.0f * s);

    top = topMargin;
    bottom = getHeight() - bottomMargin;
    innerHeight = bottom - top;
    left = sideMargin;
    right = getWidth() - sideMargin;
    innerWidth = right - left;
    centreX = innerWidth / 2 + left;
    radius = juce::jmin (innerHeight, innerWidth);
    centre = { (float) centreX, (float) bottom };

    wedge.clear();
    hitZone.clear();
    deadZone.clear();
    glowMap.valid = false;

    dashLengths[0] = dashLengths[1] = 5.0f * s;
    handleDiameter = 15.0f * s;

    if (! hasArea())
    {
        // Nothing to draw or edit; the angles and tick positions would
        // divide by the radius.
        startAngle = endAngle = 0.0f;
        handlePosition = centre;

        for (juce::Component* child : { (juce::Component*) &compressLabel, (juce::Component*) &limitLabel,
                                        (juce::Component*) &overdriveLabel, (juce::Component*) &leftAxis,
                                        (juce::Component*) &rightAxis })
        {
            child->setTransform ({});
            child->setBounds ({});
        }

        repaint();
        return;
    }

    const float r = (float) radius;
    const float half = std::asin ((float) juce::jmin (juce::jmax (innerWidth, 0), 2 * radius) * 0.5f / r);
    startAngle = -half;
    endAngle = half;

    wedge.addPieSegment ((float) centreX - r, (float) bottom - r, 2.0f * r, 2.0f * r, startAngle, endAngle, 0.0f);
    hitZone.addPieSegment ((float) (centreX - radius - hitZoneReach), (float) (bottom - radius - hitZoneDrop),
                           (float) (2 * radius + 2 * hitZoneReach), (float) (2 * radius + 2 * hitZoneReach),
                           startAngle, endAngle, 0.0f);

    const int d = (int) ((float) radius * innerFraction);
    deadZone.addPieSegment ((float) (centreX - d), (float) (bottom - d), (float) (2 * d), (float) (2 * d),
                            startAngle, endAngle, 0.0f);

    updateHandlePosition();
    layOutLabels (s);
    layOutAxes (s);
    repaint();
}

void RadarSlider::layOutLabels (float s)
{
    // The labels are as high as the top margin, which is already scaled:
    // scaling them again would push LIMIT half out of the Radar at scales
    // above 1 and shrink all three below the text at scales under 1.
    const float lhf = (float) topMargin;
    const int lh = topMargin;

    const auto widthAt = [lh] (CorvellLabel& label)
    {
        label.setTransform ({});
        label.setBounds (0, 0, 0, lh);
        return label.getTextWidth();
    };

    const int compressWidth = widthAt (compressLabel);
    const int compressY = (int) ((float) bottom - 3.0f * s - std::cos (startAngle) * ((float) radius + lhf));
    compressLabel.setBounds (left, compressY, compressWidth, lh);
    compressLabel.setTransform (juce::AffineTransform::rotation (0.9f * startAngle, (float) left, (float) (compressY + lh)));

    const int limitWidth = widthAt (limitLabel);
    limitLabel.setBounds (centreX - limitWidth / 2, (int) ((float) top - lhf), limitWidth, lh);

    const int overdriveWidth = widthAt (overdriveLabel);
    const int overdriveY = (int) ((float) bottom - 3.0f * s - std::cos (endAngle) * ((float) radius + lhf));
    overdriveLabel.setBounds (right - overdriveWidth, overdriveY, overdriveWidth, lh);
    overdriveLabel.setTransform (juce::AffineTransform::rotation (0.9f * endAngle, (float) right, (float) (overdriveY + lh)));
}

void RadarSlider::layOutAxes (float s)
{
    const auto& range = gainParameter->getNormalisableRange();
    const int longTick = (int) (8.0f * s);
    const int shortTick = (int) (4.0f * s);

    for (auto* axis : { &leftAxis, &rightAxis })
    {
        // Without bounds each added tick skips its layout; the axis lays
        // itself out once when it gets its bounds below.
        axis->setTransform ({});
        axis->setBounds ({});
        axis->topPadding = 0;
        axis->bottomPadding = 0;
        axis->showTicks = true;
        axis->repaint();
        axis->clearTicks();
    }

    for (int i = (int) range.start; i <= (int) range.end; ++i)
    {
        const float proportion = radiusForGain ((float) i) / (float) radius;
        const bool labelled = i % 6 == 0;
        const auto text = labelled ? tickText (i) : juce::String();
        const int length = labelled ? longTick : shortTick;

        leftAxis.addTick (length, text, proportion);
        rightAxis.addTick (length, text, proportion);
    }

    const int w = (int) (50.0f * s);
    leftAxis.setBounds (centreX - w, bottom - radius, w, radius);
    leftAxis.setTransform (juce::AffineTransform::rotation (startAngle, (float) centreX, (float) bottom));
    rightAxis.setBounds (centreX, bottom - radius, w, radius);
    rightAxis.setTransform (juce::AffineTransform::rotation (endAngle, (float) centreX, (float) bottom));
    leftAxis.fitLabelsWithin (*this);
    rightAxis.fitLabelsWithin (*this);
}

void RadarSlider::paint (juce::Graphics& g)
{
    if (! hasArea())
        return;

    const auto bg = findColour (juce::Slider::backgroundColourId);
    const auto outline = findColour (CorvellLookAndFeel::foregroundColourId);
    const auto accent = findColour (CorvellLookAndFeel::accentColourId);
    const auto handle = findColour (CorvellLookAndFeel::secondaryAccentColourId);
    const float r = (float) radius;

    if (glowEnabled && metersShown)
        paintGlow (g);

    g.setColour (outline);
    g.strokePath (wedge, juce::PathStrokeType (1.0f));

    // Rings every half grid step, the whole steps brighter.
    const auto& range = gainParameter->getNormalisableRange();

    // Each stroke fills an edge table as tall as the Radar. Rings three
    // pixels or more apart share no pixel, so then the whole steps are
    // filled as one path and the half steps as another: the same pixels as
    // a stroke each. Closer rings are filled one by one.
    std::vector<std::pair<juce::Path, bool>> rings;
    bool apart = joinApartFills;
    float lastRadius = -1.0e6f;

    for (float v = (float) (int) range.start; v < range.end; v = (float) (int) (v + gridStep * 0.5f))
    {
        juce::Path ring;
        const float ringRadius = radiusForGain (v);
        ring.addCentredArc (centre.x, centre.y, ringRadius, ringRadius, 0.0f, startAngle, endAngle, true);

        // What Graphics::strokePath fills.
        juce::Path stroke;
        juce::PathStrokeType (0.5f).createStrokedPath (stroke, ring, {}, g.getInternalContext().getPhysicalPixelScaleFactor());
        rings.emplace_back (std::move (stroke), (int) v % 2 == 0);

        apart = apart && std::abs (ringRadius - lastRadius) >= 3.0f;
        lastRadius = ringRadius;
    }

    const auto ringColour = [&bg] (bool wholeStep) { return bg.withAlpha ((juce::uint8) (wholeStep ? 255 : 128)); };

    if (apart)
    {
        for (const bool wholeStep : { true, false })
        {
            juce::Path joined;

            for (const auto& [stroke, whole] : rings)
                if (whole == wholeStep)
                    joined.addPath (stroke);

            g.setColour (ringColour (wholeStep));
            g.fillPath (joined);
        }
    }
    else
    {
        for (const auto& [stroke, whole] : rings)
        {
            g.setColour (ringColour (whole));
            g.fillPath (stroke);
        }
    }

    g.setColour (bg);
    g.setOpacity (0.5f);

    for (int spoke = 1; spoke <= 3; ++spoke)
    {
        const auto end = pointAt (r, startAngle + (endAngle - startAngle) * (float) spoke / 3.0f);
        g.drawLine ({ centre, end });
    }

    // The morph pointer: dashes from the apex to the arc.
    const float morph = (float) morphSlider.getValue();
    const auto pointer = pointAt (r, startAngle + (endAngle - startAngle) * morph);
    g.setColour (withScaledAlpha (accent, 0.75f));
    g.setOpacity (0.5f);

    const float distance = centre.getDistanceFrom (pointer);

    // Dashes of no length would never reach the arc.
    if (distance >= 0.1f && dashLengths[0] > 0.0f && dashLengths[1] > 0.0f)
    {
        // Dashes three pixels or more apart share no pixel: then they are
        // filled as one path, the same pixels as a line each for one edge
        // table instead of one per dash.
        const bool oneFill = joinApartFills && dashLengths[1] >= 3.0f;
        juce::Path dashes;
        float t = 0.0f, t1 = 0.0f;
        int k = 0;

        do
        {
            t1 = t + dashLengths[k] / distance;

            if (k == 0)
            {
                const juce::Line<float> line { centre + (pointer - centre) * t, centre + (pointer - centre) * juce::jmin (t1, 1.0f) };

                // Graphics::drawLine fills this same segment.
                if (oneFill)
                    dashes.addLineSegment (line, 1.0f);
                else
                    g.drawLine (line);
            }

            k = 1 - k;
            t = t1;
        }
        while (t1 < 1.0f);

        if (oneFill)
            g.fillPath (dashes);
    }

    // The distance arc through the handle.
    const float handleDistance = centre.getDistanceFrom (handlePosition);
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, handleDistance, handleDistance, 0.0f, startAngle, endAngle, true);
    const float dash = handleDistance * 10.0f / r + 0.001f;
    const float dashes[] = { dash, dash };
    juce::Path dashedArc;
    juce::PathStrokeType (0.5f).createDashedStroke (dashedArc, arc, dashes, 2);
    g.strokePath (dashedArc, juce::PathStrokeType (0.5f));

    g.setColour (withScaledAlpha (accent, 0.75f));
    g.fillPath (deadZone);

    g.setColour (withScaledAlpha (accent, 0.05f));
    g.fillPath (wedge);

    const juce::Rectangle<float> handleArea (handlePosition.x - handleDiameter / 2.0f, handlePosition.y - handleDiameter / 2.0f,
                                             handleDiameter, handleDiameter);
    g.setColour (handle.interpolatedWith (bg, 1.0f - (float) mixSlider.getValue()));
    g.fillEllipse (handleArea);
    g.setColour (accent);
    g.drawEllipse (handleArea, 2.0f);
}

void RadarSlider::paintGlow (juce::Graphics& g)
{
    auto& target = g.getInternalContext();

    // The kept pixels are the software renderer's at one pixel per unit;
    // any other target (OpenGL, a high-density screen) fills the wedge.
    if (glow.getNumColours() < 2 || dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&target) == nullptr
        || target.getPhysicalPixelScaleFactor() != 1.0f)
    {
        g.setGradientFill (glow);
        g.fillPath (wedge);
        return;
    }

    juce::HeapBlock<juce::PixelARGB> table;
    const int entries = glow.createLookupTable ({}, table);

    const bool rebuilt = ! glowMap.valid || glowMap.from != glow.point1 || glowMap.to != glow.point2 || glowMap.entries != entries;

    if (rebuilt)
        buildGlowMap (entries);

    if (glowMap.area.isEmpty())
        return;

    const auto origin = glowMap.area.getPosition();

    if (glowLayer.getBounds() != glowMap.area.withZeroOrigin())
        glowLayer = juce::Image (juce::Image::ARGB, glowMap.area.getWidth(), glowMap.area.getHeight(), true,
                                 juce::SoftwareImageType());
    else if (rebuilt)
        glowLayer.clear (glowLayer.getBounds());

    {
        // The renderer's blends into transparent pixels; the layer is then
        // laid over the target with the blend the renderer would have
        // used there, which gives the same pixels. Each pixel of the spans
        // is written once per paint, as that blend into a clear pixel, and
        // the pixels outside them stay clear, so the layer is cleared only
        // when the spans are worked out again.
        const juce::Image::BitmapData pixels (glowLayer, juce::Image::BitmapData::readWrite);
        const auto* entry = glowMap.entriesOfPixels.data();

        for (const auto& span : glowMap.spans)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (span.x - glowMap.area.getX(),
                                                                                      span.y - glowMap.area.getY()));

            if (span.level >= 256)
            {
                for (int i = 0; i < span.width; ++i)
                    *pixel++ = table[*entry++];
            }
            else
            {
                for (int i = 0; i < span.width; ++i)
                {
                    juce::PixelARGB blended (0, 0, 0, 0);
                    blended.blend (table[*entry++], (juce::uint32) span.level);
                    *pixel++ = blended;
                }
            }
        }
    }

    // Only the bands hold the wedge's pixels; the rest of the layer is
    // clear and would blend to nothing.
    for (const auto& band : glowMap.bands)
        g.drawImageAt (glowLayer.getClippedImage (band - origin), band.getX(), band.getY());
}

void RadarSlider::buildGlowMap (int entries)
{
    glowMap.from = glow.point1;
    glowMap.to = glow.point2;
    glowMap.entries = entries;
    glowMap.spans.clear();
    glowMap.entriesOfPixels.clear();
    glowMap.valid = true;
    glowMap.area = wedge.getBounds().getSmallestIntegerContainer().expanded (1).getIntersection (getLocalBounds());

    if (glowMap.area.isEmpty())
        return;

    // The renderer's radial gradient: its centre half a pixel up and left
    // of the gradient's first point, a pixel's entry from its distance
    // (the last entry from the radius on), in the renderer's own number
    // types.
    const auto diff = glow.point1 - glow.point2;
    const double maxDist = diff.x * diff.x + diff.y * diff.y;
    const int lastEntry = entries - 1;
    const double invScale = lastEntry / std::sqrt (maxDist);
    const double gx1 = glow.point1.x - 0.5f;
    const double gy1 = glow.point1.y - 0.5f;

    // The wedge's coverage as the renderer's edge table gives it, one call
    // per pixel or run of pixels.
    struct Collect
    {
        GlowMap& map;
        const double gx1, gy1, maxDist, invScale;
        const int lastEntry;
        int y = 0;
        double dy = 0.0;

        void setEdgeTableYPos (int row) noexcept
        {
            y = row;
            dy = row - gy1;
            dy *= dy;
        }

        juce::uint16 entryAt (int px) const noexcept
        {
            auto x = px - gx1;
            x *= x;
            x += dy;
            return (juce::uint16) (x >= maxDist ? lastEntry : juce::roundToInt (std::sqrt (x) * invScale));
        }

        void add (int x, int width, int level)
        {
            if (width <= 0 || level <= 0)
                return;

            map.spans.push_back ({ y, x, width, level });

            for (int i = 0; i < width; ++i)
                map.entriesOfPixels.push_back (entryAt (x + i));
        }

        void handleEdgeTablePixel (int x, int level) { add (x, 1, level); }
        void handleEdgeTablePixelFull (int x) { add (x, 1, 256); }
        void handleEdgeTableLine (int x, int width, int level) { add (x, width, level < 0xff ? level : 256); }
        void handleEdgeTableLineFull (int x, int width) { add (x, width, 256); }

        void handleEdgeTableRectangle (int x, int top, int width, int height, int level)
        {
            for (int row = top; row < top + height; ++row)
            {
                setEdgeTableYPos (row);
                handleEdgeTableLine (x, width, level);
            }
        }

        void handleEdgeTableRectangleFull (int x, int top, int width, int height)
        {
            handleEdgeTableRectangle (x, top, width, height, 256);
        }
    } collect { glowMap, gx1, gy1, maxDist, invScale, lastEntry };

    juce::EdgeTable table (getLocalBounds(), wedge, {});
    table.clipToRectangle (glowMap.area);
    table.iterate (collect);

    // Bands of rows, each from the leftmost to the rightmost pixel of the
    // spans in it: about half the wedge's bounding box is outside the
    // wedge.
    constexpr int rowsPerBand = 16;
    glowMap.bands.clear();

    for (const auto& span : glowMap.spans)
    {
        const int top = glowMap.area.getY() + (span.y - glowMap.area.getY()) / rowsPerBand * rowsPerBand;
        const juce::Rectangle<int> piece (span.x, span.y, span.width, 1);

        if (! glowMap.bands.empty() && glowMap.bands.back().getY() == top)
            glowMap.bands.back() = glowMap.bands.back().getUnion (piece);
        else
            glowMap.bands.push_back (piece.withY (top).withHeight (span.y - top + 1));
    }
}

bool RadarSlider::isMixPress (const juce::ModifierKeys& mods)
{
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isRightButtonDown();
}

void RadarSlider::mouseMove (const juce::MouseEvent&) {}
void RadarSlider::mouseEnter (const juce::MouseEvent&) {}
void RadarSlider::mouseExit (const juce::MouseEvent&) {}

void RadarSlider::mouseDown (const juce::MouseEvent& e)
{
    // A second button pressed during a drag ends the drag before it starts
    // another.
    if (dragKind != DragKind::none)
        mouseUp (e);

    if (isMixPress (e.mods))
    {
        dragKind = DragKind::mix;
        mixSlider.startedDragging();
        mixAtMouseDown = (float) mixSlider.getValue();
        mouseDownPosition = e.mouseDownPosition;
        return;
    }

    dragKind = DragKind::position;
    gainSlider.startedDragging();
    morphSlider.startedDragging();
    updateFromMouse (e);
}

void RadarSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (dragKind == DragKind::mix)
    {
        // Half the Radar's height moves the mix across its whole range.
        const int halfHeight = getHeight() / 2;

        if (halfHeight > 0)
        {
            const float mix = (mouseDownPosition.y - e.position.y) / (float) halfHeight + mixAtMouseDown;
            mixSlider.setValue (juce::jlimit (0.0f, 1.0f, mix), juce::sendNotificationAsync);
        }
    }
    else if (dragKind == DragKind::position)
    {
        updateFromMouse (e);
    }
}

void RadarSlider::mouseUp (const juce::MouseEvent&)
{
    mixSlider.stoppedDragging();
    gainSlider.stoppedDragging();
    morphSlider.stoppedDragging();
    dragKind = DragKind::none;
}

void RadarSlider::updateFromMouse (const juce::MouseEvent& e)
{
    if (! hasArea())
        return;

    auto p = e.position;

    const auto nearestOnWedge = [this] (juce::Point<float> point)
    {
        juce::Point<float> nearest;
        wedge.getNearestPoint (point, nearest);
        return nearest;
    };

    if (hitZone.contains (p))
    {
        if (! wedge.contains (p))
            p = nearestOnWedge (p);
    }
    else if (hitZone.contains (e.mouseDownPosition))
    {
        // A drag that began in the zone keeps tracking along the outline.
        p = nearestOnWedge (p);
    }
    else
    {
        return;
    }

    float gain = (float) gainSlider.getValue();
    float morph = (float) morphSlider.getValue();
    const bool lockDistance = e.mods.isAltDown();
    const bool lockAngle = e.mods.isCommandDown();

    if (lockDistance && lockAngle)
        return;

    if (! lockDistance)
    {
        const float span = 1.0f - innerFraction;
        gain = juce::jlimit (0.0f, span, centre.getDistanceFrom (p) / (float) radius - innerFraction) / span;
        gainSlider.setValue (gain, juce::sendNotificationAsync);
    }

    if (! lockAngle)
    {
        const float angle = std::atan2 (p.x - centre.x, centre.y - p.y);
        morph = juce::jlimit (0.0f, 1.0f, (angle - startAngle) / (endAngle - startAngle));
        morphSlider.setValue (morph, juce::sendNotificationAsync);
    }

    const float r = (float) radius * ((1.0f - innerFraction) * gain + innerFraction);
    handlePosition = pointAt (r, startAngle + (endAngle - startAngle) * morph);
    repaint();
}

void RadarSlider::managedTimerCallback()
{
    updateHandlePosition();

    metersShown = context->showMeters == nullptr
               || context->showMeters->value.load (std::memory_order_relaxed) >= 0.5f;

    const float brightness = context->meterBrightness != nullptr
                                 ? context->meterBrightness->value.load (std::memory_order_relaxed)
                                 : 100.0f;

    if (! lastBrightness.has_value() || *lastBrightness != brightness)
    {
        lastBrightness = brightness;
        brightnessFactor = brightness * 0.01f;
        glowEnabled = brightness >= 1.0f;
    }

    if (glowEnabled && metersShown)
        updateGlow();

    repaintWhenMoved();
}

void RadarSlider::repaintWhenMoved()
{
    // What a paint draws beyond the layout and the colours (whose changes
    // repaint by themselves): the handle, the morph pointer, the mix fill
    // and the glow. A Radar whose values and glow rest is not drawn again.
    const bool glowShown = glowEnabled && metersShown;
    const Shown now { handlePosition, morphSlider.getValue(), mixSlider.getValue(), glowShown,
                      glowShown && glow.getNumColours() > 0 ? glow.getColour (0).getARGB() : 0u };

    if (shown.has_value() && *shown == now)
        return;

    shown = now;
    repaint();
}

void RadarSlider::updateGlow()
{
    float level = 0.0f;

    if (! sources.empty() && sources.front() != nullptr)
        level = getMinimumOf (*sources.front(), meterReadPosition) * (-1.0f / fullGlowReductionDb);

    level = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;

    glow.point1 = handlePosition;
    glow.point2 = handlePosition + juce::Point<float> (0.0f, (float) getHeight());

    if (glow.getNumColours() > 0)
        glow.setColour (0, findColour (CorvellLookAndFeel::accentColourId)
                               .withAlpha (alphaByteOf (std::sqrt (level) * brightnessFactor)));
}

void RadarSlider::lookAndFeelChanged()
{
    const auto colour = findColour (CorvellLookAndFeel::meterMarkColour3Id);

    if (glow.getNumColours() > 0)
        glow.setColour (0, colour);

    if (glow.getNumColours() > 1)
        glow.setColour (1, colour.withAlpha ((juce::uint8) 0));
}
