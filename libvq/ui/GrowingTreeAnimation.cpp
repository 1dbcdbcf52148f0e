/*
 * Runs a looping state machine on a timer: each tick adds the elapsed share of the phase's
 * duration to a progress value, and at 1 the step into the next phase changes the tree. Branches
 * grow towards random targets and become nodes, the new node of least depth is selected, and a
 * shift brings it to the anchor, where the loop begins again. Painting reads the same nodes,
 * progress and shift without changing them. Nodes name their parents by index into the node list,
 * so code that removes or reorders nodes must renumber them.
 */
#include "libvq/ui/GrowingTreeAnimation.h"

#include "libvq/ui/LogoClock.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>
#include <limits>

namespace vq
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Branches of one generation keep at least this angle between them, so a
// generation fans out instead of bundling.
constexpr float minBranchAngle = 0.2617994f;
// A branch that finds no free direction in this many tries is dropped, so a crowded generation
// gets fewer branches.
constexpr int triesPerBranch = 50;

constexpr float dashLength = 6.0f;
// A dash and the gap after it, in pixels along the ring: 6 drawn, 4 open.
constexpr float dashPeriod = 10.0f;
constexpr int maxDashes = 1000;

// A late tick can push the progress past 1; without the clamp u would turn negative and the branch
// would overshoot its target.
float cubicEaseOut (float t)
{
    const auto u = 1.0f - juce::jmin (t, 1.0f);
    return 1.0f - u * u * u;
}

float cubicEaseInOut (float t)
{
    if (t < 0.5f)
        return 4.0f * t * t * t;

    const auto u = 2.0f - 2.0f * t;
    return 1.0f - u * u * u / 2.0f;
}

// The shorter way round between two directions: 3.0 and -3.0 are 6.0 apart, which is more than pi,
// so the result is about 0.28.
float angleBetween (float a, float b)
{
    auto d = std::abs (a - b);
    d = std::fmod (d, twoPi);
    return d > pi ? twoPi - d : d;
}

bool isFinite (float v) { return std::isfinite (v); }
} // namespace

int GrowingTreeAnimation::getPhaseDurationMs (int p)
{
    switch (p)
    {
        case resting: return 1500;
        case growing: return 300;
        case pausing: return 500;
        case selectingChild: return 800;
        case shiftingToOrigin: return 800;
        default: return 0;
    }
}

GrowingTreeAnimation::GrowingTreeAnimation()
{
    random.setSeedRandomly();
}

GrowingTreeAnimation::~GrowingTreeAnimation() = default;

// Each start begins with a fresh tree; a call that repeats the current state leaves the running
// one alone.
void GrowingTreeAnimation::setActive (bool shouldBeActive)
{
    if (shouldBeActive == active)
        return;

    active = shouldBeActive;

    if (active)
    {
        nodes.clear();
        growingBranches.clear();

        // The size is taken once per start. Growing and shifting use this copy, while painting
        // uses the size it is given.
        areaHeight = getHeight();
        areaWidth = getWidth();

        // A component not yet laid out has no size, so the parent's stands in for the missing
        // dimension.
        if (auto* parent = getParentComponent())
        {
            if (areaHeight < 1)
                areaHeight = parent->getHeight();
            if (areaWidth < 1)
                areaWidth = parent->getWidth();
        }

        // The root sits at the anchor with depth 0 and no parent, just where every later current
        // node ends up after its shift.
        nodes.push_back ({ 0.5f, anchorY (areaHeight), 0.0f, nodeRadius, -1 });
        currentNode = 0;
        selectedChild = -1;
        shiftOffset = {};
        shiftDepth = 0.0f;
        firstNewNode = 0;
        firstTick = true;
        phase = resting;
        phaseProgress = 0.0f;
        startTimer (tickIntervalMs);
    }
    else
    {
        phase = stopped;
        stopTimer();
        nodes.clear();
        growingBranches.clear();
        repaintArea();
    }
}

// Invalidates the part of the parent that this component covers, and nothing if it lies wholly
// outside the parent.
void GrowingTreeAnimation::repaintArea()
{
    if (auto* parent = getParentComponent())
    {
        const auto area = getBounds().getIntersection (parent->getLocalBounds());
        if (! area.isEmpty())
            parent->repaint (area);
    }
    else
    {
        repaint();
    }
}

void GrowingTreeAnimation::timerCallback()
{
    if (! active)
    {
        stopTimer();
        return;
    }

    const auto now = LogoClock::now();

    // The first tick only sets the time base. Measured against the old value, the elapsed time
    // could be large enough to skip the resting phase.
    if (firstTick)
    {
        lastTickMs = now;
        firstTick = false;
        repaint();
        return;
    }

    // The counter wraps after about 49 days; the step across the wrap
    // stays a short one.
    const auto elapsed = now >= lastTickMs ? now - lastTickMs
                                           : (std::numeric_limits<juce::uint32>::max() - lastTickMs) + now;
    lastTickMs = now;

    const auto duration = getPhaseDurationMs (phase);
    if (duration == 0)
        return;

    // A 33 ms step adds 0.11 while growing (300 ms) but only 0.022 while resting (1500 ms).
    phaseProgress += (float) elapsed / (float) duration;

    if (phase == growing)
        for (auto& branch : growingBranches)
            branch.growth = cubicEaseOut (phaseProgress);

    if (phaseProgress >= 1.0f)
    {
        // Time beyond the end of a phase is dropped, not carried over, so one tick moves on by at
        // most one phase.
        phaseProgress = 0.0f;

        switch (phase)
        {
            case resting:
                phase = growing;
                generateBranches();
                break;
            case growing:
                finalizeGrowingLines();
                phase = pausing;
                break;
            case pausing:
                startSelectChildPhase();
                break;
            case selectingChild:
                startShiftToOriginPhase();
                break;
            case shiftingToOrigin:
                finalizeShift();
                phase = resting;
                break;
            default:
                break;
        }
    }

    repaintArea();
}

void GrowingTreeAnimation::generateBranches()
{
    growingBranches.clear();

    if (! isValidNode (currentNode))
        return;

    const auto p = nodes[(size_t) currentNode];
    const auto H = (float) areaHeight;
    const auto W = (float) areaWidth;
    // Three to five branches are attempted.
    const auto attempts = 3 + random.nextInt (3);

    std::vector<float> acceptedDirections;

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        for (int tries = 0; tries < triesPerBranch; ++tries)
        {
            const auto targetX = 0.05f + 0.9f * random.nextFloat();
            // A target lies between a quarter and half of the area's height above its parent: 100
            // to 200 pixels for a height of 400.
            const auto targetY = p.y + 0.25f * H + 0.25f * H * random.nextFloat();
            // The angle from straight up, with x scaled to pixels to match y. From x 0.5 to 0.75
            // at a width of 400 is 100 pixels, so a rise of 100 gives pi / 4.
            const auto direction = std::atan2 ((targetX - p.x) * W, targetY - p.y);

            bool crowded = false;
            for (auto accepted : acceptedDirections)
                if (angleBetween (direction, accepted) < minBranchAngle)
                    crowded = true;

            if (crowded)
                continue;

            acceptedDirections.push_back (direction);
            const auto targetDepth = random.nextBool() ? p.depth + 1.0f : p.depth - 1.0f;
            growingBranches.push_back ({ 0.0f, currentNode, targetX, targetY, targetDepth });
            break;
        }
    }
}

void GrowingTreeAnimation::finalizeGrowingLines()
{
    // Must be read before the new nodes are appended: it marks where this generation starts, for
    // the selection that follows.
    firstNewNode = (int) nodes.size();

    for (const auto& branch : growingBranches)
        nodes.push_back ({ branch.targetX, branch.targetY, branch.targetDepth, nodeRadius, branch.parent });

    growingBranches.clear();
}

void GrowingTreeAnimation::startSelectChildPhase()
{
    phase = selectingChild;
    phaseProgress = 0.0f;

    selectedChild = -1;
    // The least depth, and so the brightest node, wins; on a tie the earliest one stays. Depths 1,
    // -1, -1 select the second.
    for (int i = juce::jmax (0, firstNewNode); i < (int) nodes.size(); ++i)
        if (selectedChild < 0 || nodes[(size_t) i].depth < nodes[(size_t) selectedChild].depth)
            selectedChild = i;

    // When nothing grew, the last node is taken, or -1 if there are no nodes.
    if (selectedChild < 0)
        selectedChild = (int) nodes.size() - 1;
}

void GrowingTreeAnimation::startShiftToOriginPhase()
{
    phase = shiftingToOrigin;
    phaseProgress = 0.0f;

    if (isValidNode (selectedChild))
    {
        const auto& s = nodes[(size_t) selectedChild];
        // x is a fraction to add and y is pixels to move down. With an area height of 400 the
        // anchor is at 100, so a tip at (0.7, 250) gives (-0.2, 150).
        shiftOffset = { 0.5f - s.x, s.y - anchorY (areaHeight) };
        shiftDepth = s.depth;
    }
    else
    {
        shiftOffset = {};
        shiftDepth = 0.0f;
    }
}

// Writes the finished glide into the nodes and clears the offsets, so the resting picture
// continues where the glide ended. The selected node becomes the current one, at the anchor with
// depth 0.
void GrowingTreeAnimation::finalizeShift()
{
    for (auto& node : nodes)
    {
        node.x += shiftOffset.x;
        node.y -= shiftOffset.y;
        node.depth -= shiftDepth;
    }

    currentNode = selectedChild;
    selectedChild = -1;
    shiftOffset = {};
    shiftDepth = 0.0f;

    if (nodes.size() <= pruneThreshold)
        return;

    // Keep the chain from the current node down to the root, so the lines
    // that lead to it stay, and whatever is still near the visible area.
    std::vector<bool> keep (nodes.size(), false);
    // The walk ends at the root; the keep test and the guard also end it should the parents ever
    // form a loop.
    for (int i = currentNode, guard = 0; isValidNode (i) && ! keep[(size_t) i] && guard < (int) nodes.size(); ++guard)
    {
        keep[(size_t) i] = true;
        i = nodes[(size_t) i].parent;
    }

    // Two area heights below the bottom edge: for a height of 400, nodes at -800 or lower go
    // unless they are on the chain.
    const auto floor = -2.0f * (float) areaHeight;
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].y > floor)
            keep[i] = true;

    // Maps old indices to new ones, -1 for a dropped node. If nodes 0 and 2 of three are kept, it
    // holds 0, -1, 1.
    std::vector<int> newIndex (nodes.size(), -1);
    std::vector<Node> kept;
    kept.reserve (nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (keep[i])
        {
            newIndex[i] = (int) kept.size();
            kept.push_back (nodes[i]);
        }
    }

    const auto mapIndex = [&newIndex] (int index) { return index >= 0 && index < (int) newIndex.size() ? newIndex[(size_t) index] : -1; };

    // A node whose parent was dropped gets -1 and is drawn without a line.
    for (auto& node : kept)
        node.parent = mapIndex (node.parent);

    // firstNewNode needs no mapping, because the next generation sets it again before it is read.
    currentNode = mapIndex (currentNode);
    nodes = std::move (kept);
}

// With an offset of 0, depth 0.5 gives 0.75 and depth -0.5 gives 1.5.
float GrowingTreeAnimation::brightnessFactor (float depth, float depthOffset)
{
    const auto delta = depth - depthOffset;
    return delta >= 0.0f ? 1.0f - 0.5f * juce::jmin (delta, 1.0f) : 1.0f + juce::jmin (-delta, 1.0f);
}

int GrowingTreeAnimation::dashCount (float radius)
{
    if (! isFinite (radius) || radius <= 0.0f)
        return 0;

    // Counts dash periods, not pixels: a radius of 10 gives about 6.28, cut to 6 dashes, and the
    // remainder widens the last gap. The limit is tested before the cast, since converting a
    // double too large for int is undefined.
    const auto circumference = (double) twoPi * (double) radius / (double) dashPeriod;
    if (circumference >= (double) maxDashes + 1.0)
        return 0;

    const auto n = (int) circumference;
    return n >= 1 && n <= maxDashes ? n : 0;
}

void GrowingTreeAnimation::drawDashedCircle (juce::Graphics& g, juce::Point<float> centre, float radius,
                                             float startAngle, float alpha, float brightness) const
{
    if (! isFinite (centre.x) || ! isFinite (centre.y) || ! isFinite (startAngle))
        return;

    const auto n = dashCount (radius);
    if (n == 0)
        return;

    const auto colour = findColour (VqLookAndFeel::treeLeafColourId).withMultipliedBrightness (brightness);
    g.setColour (colour.withMultipliedAlpha (alpha));

    juce::Path dashes;
    // Arc length divided by radius is the angle in radians: 6 pixels at radius 10 are 0.6.
    const auto dashAngle = dashLength / radius;
    const auto stepAngle = dashPeriod / radius;

    for (int i = 0; i < n; ++i)
    {
        const auto from = startAngle + (float) i * stepAngle;
        juce::Path arc;
        // The final true starts a new sub-path, which keeps the dash separate from the one before.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, from + dashAngle, true);
        dashes.addPath (arc);
    }

    g.strokePath (dashes, juce::PathStrokeType (lineThickness));
}

void GrowingTreeAnimation::paint (juce::Graphics& g)
{
    doPaint (g, getWidth(), getHeight());
}

void GrowingTreeAnimation::doPaint (juce::Graphics& g, int width, int height)
{
    if (width < 1 || height < 1 || nodes.empty())
        return;

    juce::Point<float> offset;
    float depthOffset = 0.0f;

    if (phase == shiftingToOrigin)
    {
        const auto e = cubicEaseInOut (phaseProgress);
        offset = shiftOffset * e;
        depthOffset = shiftDepth * e;
    }

    const auto W = (float) width;
    const auto H = (float) height;
    // Turns heights above the bottom edge into screen y, which grows downwards. In a 400 x 400
    // area the node (0.7, 250) is drawn at (280, 150); with the full offset (-0.2, 150) it reaches
    // (200, 300), the anchor.
    const auto toScreen = [&] (float x, float y) { return juce::Point<float> ((x + offset.x) * W, H - y + offset.y); };
    const auto shade = [depthOffset] (juce::Colour c, float depth) { return c.withMultipliedBrightness (brightnessFactor (depth, depthOffset)); };

    const auto lineColour = findColour (VqLookAndFeel::treeBranchColourId);
    const auto circleColour = findColour (VqLookAndFeel::treeLeafColourId);

    const auto strokeLine = [&g] (juce::Point<float> from, juce::Colour fromColour, juce::Point<float> to, juce::Colour toColour) {
        g.setGradientFill (juce::ColourGradient (fromColour, from, toColour, to, false));
        juce::Path line;
        line.startNewSubPath (from);
        line.lineTo (to);
        g.strokePath (line, juce::PathStrokeType (lineThickness));
    };

    // Lines come before circles, so the current node's filled disc covers the line ends that meet
    // in it.
    for (const auto& node : nodes)
    {
        if (! isValidNode (node.parent))
            continue;

        const auto& parent = nodes[(size_t) node.parent];
        strokeLine (toScreen (parent.x, parent.y), shade (lineColour, parent.depth),
                    toScreen (node.x, node.y), shade (lineColour, node.depth));
    }

    for (const auto& branch : growingBranches)
    {
        if (! isValidNode (branch.parent))
            continue;

        const auto& parent = nodes[(size_t) branch.parent];
        const auto from = toScreen (parent.x, parent.y);
        const auto to = toScreen (branch.targetX, branch.targetY);
        // The tip moves along the straight line to its target, and its depth is blended by the
        // same share, so the shade has no jump when the branch becomes a node.
        const auto tip = from + (to - from) * branch.growth;
        const auto tipDepth = parent.depth + (branch.targetDepth - parent.depth) * branch.growth;
        const auto alpha = 0.3f + 0.7f * branch.growth;

        strokeLine (from, shade (lineColour, parent.depth).withMultipliedAlpha (alpha),
                    tip, shade (lineColour, tipDepth).withMultipliedAlpha (alpha));

        // The ring at the tip fades in from growth 0.1: at 0.55 its alpha is 0.5.
        if (branch.growth > 0.1f && branch.growth < 1.0f)
        {
            const auto r = nodeRadius * branch.growth;
            g.setColour (shade (circleColour, tipDepth).withMultipliedAlpha ((branch.growth - 0.1f) / 0.9f));
            g.drawEllipse (tip.x - r, tip.y - r, 2.0f * r, 2.0f * r, lineThickness);
        }
    }

    for (int i = 0; i < (int) nodes.size(); ++i)
    {
        const auto& node = nodes[(size_t) i];
        const auto centre = toScreen (node.x, node.y);
        const auto r = node.radius;

        // Skips circles wholly outside the area. Lines get no such test, as one can cross the area
        // with both ends outside.
        if (centre.x < -r || centre.x > W + r || centre.y < -r || centre.y > H + r)
            continue;

        g.setColour (shade (circleColour, node.depth));
        if (i == currentNode)
            g.fillEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);
        else
            g.drawEllipse (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, lineThickness);
    }

    if (isValidNode (currentNode))
    {
        const auto& node = nodes[(size_t) currentNode];
        // Seconds, folded in double so that the float keeps its fine steps. The ring turns once a
        // second, and 1000 seconds are whole turns, so the fold does not make it jump.
        const auto s = (float) std::fmod ((double) LogoClock::now() / 1000.0, 1000.0);
        drawDashedCircle (g, toScreen (node.x, node.y), node.radius + 4.0f, twoPi * s,
                          0.4f + 0.6f * (0.5f + 0.5f * std::sin (4.0f * s)),
                          brightnessFactor (node.depth, depthOffset));
    }

    if (phase == selectingChild && isValidNode (selectedChild))
    {
        const auto& node = nodes[(size_t) selectedChild];
        // Over the phase the ring makes two turns and fades in from nothing.
        drawDashedCircle (g, toScreen (node.x, node.y), node.radius + 4.0f, 2.0f * twoPi * phaseProgress,
                          phaseProgress, brightnessFactor (node.depth, depthOffset));
    }
}
} // namespace vq
