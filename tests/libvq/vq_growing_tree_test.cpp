/*
 * Drives the growing tree by hand, one clock step and one timer callback at a time, so its phases
 * run without a message loop, and then checks the viewport that hosts it by its pixels. A cycle
 * passes from resting through growing, pausing, selecting a child and shifting to the origin, then
 * back to resting. The nodes sit in one vector and name their parents by index, with -1 for the
 * root, so whatever removes nodes must also renumber those links. A node's x is a fraction of the
 * width, while its y is in pixels up from the bottom edge. Some tests skip the clock, set nodes
 * and indices directly and call a single step of the cycle.
 */
#include "libvq/VqUiTestSupport.h"
#include "libvq/ui/GrowingTreeAnimation.h"
#include "libvq/ui/Viewport.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <cmath>

// The growing tree, stepped through its clock with a seeded generator, and
// the viewport's card, fades and cap, read back from painted images.
namespace
{
using vq::GrowingTreeAnimation;
using vq::VqLookAndFeel;
using Phase = GrowingTreeAnimation::Phase;

// A tree in a parent of the given size, started with a fixed seed.
struct Tree
{
    explicit Tree (int width = 300, int height = 400, juce::int64 seed = 42)
    {
        parent.setSize (width, height);
        parent.addChildComponent (animation);
        animation.setBounds (parent.getLocalBounds());
        // Seeded before the animation is started, so every random choice of a run repeats. The
        // checks on branch counts and positions then see the same tree each time.
        animation.random.setSeed (seed);
    }

    // One timer tick after `ms` milliseconds.
    void tick (juce::uint32 ms)
    {
        // The clock must move before the callback, which works out its step from the time since
        // the previous tick.
        clock.advance (ms);
        animation.timerCallback();
    }

    // Declared first, so the clock is there before the animation is constructed and is still there
    // when it is destroyed.
    vquitest::SteppedClock clock;
    juce::Component parent;
    GrowingTreeAnimation animation;
};

TEST (GrowingTree, StartsWithOneRootAtTheAnchorAndRepeatedSwitchesChangeNothing)
{
    Tree tree;
    auto& a = tree.animation;
    EXPECT_EQ (a.phase, Phase::stopped);
    EXPECT_EQ (a.currentNode, -1);

    a.setActive (false); // already stopped
    EXPECT_EQ (a.phase, Phase::stopped);
    EXPECT_FALSE (a.isTimerRunning());

    // The root stands in the middle of the width and a quarter of the height up: 0.25 x 400 = 100
    // px.
    a.setActive (true);
    ASSERT_EQ (a.nodes.size(), 1u);
    EXPECT_FLOAT_EQ (a.nodes[0].x, 0.5f);
    EXPECT_FLOAT_EQ (a.nodes[0].y, 100.0f);
    EXPECT_EQ (a.nodes[0].parent, -1);
    EXPECT_FLOAT_EQ (a.nodes[0].radius, 6.0f);
    EXPECT_EQ (a.phase, Phase::resting);
    EXPECT_TRUE (a.isTimerRunning());

    // The first tick only notes the time, so its 10 ms do not count. The next one brings 1600 ms,
    // more than the 1500 ms of the resting phase, and growth begins.
    tree.tick (10);
    tree.tick (1600); // into growing
    ASSERT_EQ (a.phase, Phase::growing);
    const auto branches = a.growingBranches.size();
    const auto progress = a.phaseProgress;

    // Switching on a running tree must not restart it, so the phase, the branches and the progress
    // all have to stay as noted above.
    a.setActive (true);
    EXPECT_EQ (a.phase, Phase::growing);
    EXPECT_EQ (a.growingBranches.size(), branches);
    EXPECT_FLOAT_EQ (a.phaseProgress, progress);

    a.setActive (false);
    EXPECT_EQ (a.phase, Phase::stopped);
    EXPECT_TRUE (a.nodes.empty());
    EXPECT_TRUE (a.growingBranches.empty());
    EXPECT_FALSE (a.isTimerRunning());
}

TEST (GrowingTree, TheFirstTickOnlyRecordsTheTime)
{
    Tree tree;
    auto& a = tree.animation;
    a.setActive (true);

    // The 5000 ms would be enough to finish the resting phase three times over. That the progress
    // stays at 0 shows that time from before the first tick is dropped, so a late first callback
    // cannot make the tree jump.
    tree.tick (5000);
    EXPECT_EQ (a.phase, Phase::resting);
    EXPECT_FLOAT_EQ (a.phaseProgress, 0.0f);
    EXPECT_EQ (a.lastTickMs, tree.clock.now);
    EXPECT_FALSE (a.firstTick);

    // Half of the resting phase: 750 / 1500 = 0.5. The second 750 ms completes it, and the phase
    // changes in that same tick.
    tree.tick (750);
    EXPECT_EQ (a.phase, Phase::resting);
    EXPECT_NEAR (a.phaseProgress, 0.5f, 1e-6f);

    tree.tick (750);
    EXPECT_EQ (a.phase, Phase::growing);
}

TEST (GrowingTree, TheCounterWrappingGivesAShortStep)
{
    Tree tree;
    auto& a = tree.animation;
    tree.clock.now = 0xffffffffu - 100u;
    a.setActive (true);
    // Uses up the first tick, so that the next callback has a starting time just below the top of
    // the 32-bit counter.
    tree.tick (0);
    tree.clock.now = 199; // 300 ms later, across the wrap
    a.timerCallback();
    // The step is counted as 100 up to 0xffffffff plus 199 from zero, 299 in all. The tolerance is
    // tight enough to tell this from 300 / 1500 = 0.2.
    EXPECT_NEAR (a.phaseProgress, 299.0f / 1500.0f, 1e-6f);
}

TEST (GrowingTree, AZeroSizedAnimationTakesItsParentsSize)
{
    juce::Component parent;
    parent.setSize (320, 400);
    GrowingTreeAnimation inside;
    parent.addChildComponent (inside);
    // The animation has no bounds of its own here, so starting it has to look up the parent's
    // size, and the anchor follows from that: 400 / 4 = 100.
    inside.setActive (true);
    EXPECT_EQ (inside.areaWidth, 320);
    EXPECT_EQ (inside.areaHeight, 400);
    EXPECT_FLOAT_EQ (inside.nodes[0].y, 100.0f);

    // With neither bounds nor a parent the height stays 0. A quarter of that would put the root on
    // the bottom edge, so the lower limit of 30 px applies.
    GrowingTreeAnimation alone;
    alone.setActive (true);
    EXPECT_EQ (alone.areaHeight, 0);
    EXPECT_FLOAT_EQ (alone.nodes[0].y, 30.0f); // never lower than 30 px

    // Nothing is drawn into an area without pixels.
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    inside.doPaint (g, 0, 400);
    inside.doPaint (g, 10, 0);
    EXPECT_EQ (vquitest::maxAlpha (image), 0);
    inside.setActive (false);
    alone.setActive (false);
}

TEST (GrowingTree, EveryCycleBringsTheChosenTipBackToTheAnchor)
{
    // The two heights cover both ways of placing the anchor: 400 gives 100 px, while 100 would
    // give 25 px and is raised to 30.
    for (const auto height : { 400, 100 })
    {
        Tree tree (300, height, 7 + height);
        auto& a = tree.animation;
        a.setActive (true);
        tree.tick (0);

        int cycles = 0;
        int previousPhase = a.phase;
        std::vector<int> branchCounts;

        // The limit is 2954 steps of 33 ms, about 97 s on the stepped clock, or 25 stretches of
        // 3900 ms for the 20 cycles wanted. If a phase gets stuck, the loop still ends and the
        // count after it fails.
        for (int step = 0; step < 25 * 3900 / 33 && cycles < 20; ++step)
        {
            tree.tick (33);

            // Changes of phase are found by comparing the phase before and after a tick. At this
            // one the branches have just become nodes, one for each branch, at the end of the
            // vector from firstNewNode on.
            if (previousPhase == Phase::growing && a.phase == Phase::pausing)
            {
                EXPECT_EQ (a.firstNewNode + (int) branchCounts.back(), (int) a.nodes.size());
                for (int i = a.firstNewNode; i < (int) a.nodes.size(); ++i)
                {
                    const auto& parent = a.nodes[(size_t) a.nodes[(size_t) i].parent];
                    // A new node lies one level nearer or deeper than its parent, never on the
                    // same level.
                    EXPECT_NEAR (std::abs (a.nodes[(size_t) i].depth - parent.depth), 1.0f, 1e-5f);
                    EXPECT_GE (a.nodes[(size_t) i].x, 0.05f);
                    EXPECT_LE (a.nodes[(size_t) i].x, 0.95f);
                    // A branch rises by a quarter to a half of the height, so 100 to 200 px at 400
                    // and 25 to 50 px at 100. The small margins allow for float rounding.
                    EXPECT_GE (a.nodes[(size_t) i].y - parent.y, 0.25f * (float) height - 1e-3f);
                    EXPECT_LE (a.nodes[(size_t) i].y - parent.y, 0.5f * (float) height + 1e-3f);
                }
            }

            if (previousPhase == Phase::resting && a.phase == Phase::growing)
            {
                // Noted when growth starts, because the check at its end needs the number of
                // branches that were growing. The first growth also follows a rest, so the list is
                // not empty when that check reads its last entry.
                branchCounts.push_back (a.growingBranches.size());
                EXPECT_GE (a.growingBranches.size(), 1u);
                EXPECT_LE (a.growingBranches.size(), 5u);
            }

            if (previousPhase == Phase::selectingChild && a.phase == Phase::shiftingToOrigin)
            {
                // The chosen one is the shallowest of the new nodes.
                for (int i = a.firstNewNode; i < (int) a.nodes.size(); ++i)
                    EXPECT_LE (a.nodes[(size_t) a.selectedChild].depth, a.nodes[(size_t) i].depth);
            }

            if (previousPhase == Phase::shiftingToOrigin && a.phase == Phase::resting)
            {
                ++cycles;
                // Checked with an assertion because the value is used as an index on the next
                // line.
                ASSERT_GE (a.currentNode, 0);
                const auto& current = a.nodes[(size_t) a.currentNode];
                EXPECT_NEAR (current.x, 0.5f, 1e-5f);
                EXPECT_NEAR (current.y, juce::jmax (30.0f, 0.25f * (float) height), 1e-3f);
                // The shift moves depth as well as position. The new current node therefore starts
                // the next cycle at depth 0, and depths do not drift from cycle to cycle.
                EXPECT_NEAR (current.depth, 0.0f, 1e-5f);
                EXPECT_EQ (a.selectedChild, -1);
            }

            previousPhase = a.phase;
        }

        EXPECT_EQ (cycles, 20) << height;
        a.setActive (false);
    }
}

TEST (GrowingTree, CrowdedDirectionsGiveFewerBranchesAndNoBranchSelectsTheLastNode)
{
    // In an area one pixel wide every direction points straight up, so the
    // first branch crowds out all the others.
    Tree tree (1, 400);
    auto& a = tree.animation;
    a.setActive (true);
    a.generateBranches();
    EXPECT_EQ (a.growingBranches.size(), 1u);

    // A generation that added nothing: the last node is taken.
    a.growingBranches.clear();
    // The values are x, y, depth, radius and parent. The node is added by hand, not through a
    // branch, so the tree has two nodes but no new generation.
    a.nodes.push_back ({ 0.3f, 50.0f, 2.0f, 6.0f, 0 });
    a.finalizeGrowingLines();
    // One past the last index, which marks an empty range of new nodes. The selection has nothing
    // to compare there and falls back to index 1, the last node.
    EXPECT_EQ (a.firstNewNode, 2);
    a.startSelectChildPhase();
    EXPECT_EQ (a.selectedChild, 1);

    // An invalid current node grows nothing.
    a.currentNode = 17;
    // Index 17 lies beyond the two nodes, so it has to be rejected before the node is read.
    a.generateBranches();
    EXPECT_TRUE (a.growingBranches.empty());
    a.setActive (false);
}

TEST (GrowingTree, PruningKeepsTheCurrentChainAndWhatIsNearTheArea)
{
    Tree tree (300, 100);
    auto& a = tree.animation;
    a.setActive (true);
    a.nodes.clear();

    // A chain of 150 nodes far below the area (ending in the chosen node),
    // 40 far-below leaves hanging off it, and 30 nodes still near the area.
    for (int i = 0; i < 150; ++i)
        a.nodes.push_back ({ 0.5f, -1000.0f - (float) i, 0.0f, 6.0f, i - 1 });
    for (int i = 0; i < 40; ++i)
        a.nodes.push_back ({ 0.2f, -500.0f, 1.0f, 6.0f, i * 3 });
    // At -150 to -121 these nodes are below the visible area but above the limit of -200. The
    // first hangs on node 60 and each later one on the node before it, so their links cross the
    // gap that the dropped leaves will leave.
    for (int i = 0; i < 30; ++i)
        a.nodes.push_back ({ 0.7f, -150.0f + (float) i, 1.0f, 6.0f, i == 0 ? 60 : 190 + i - 1 }); // off the chain's 61st node
    a.nodes.push_back ({ 0.4f, -1200.0f, -1.0f, 6.0f, 149 }); // the chosen one, below the floor
    ASSERT_EQ (a.nodes.size(), 221u);

    // With no offset and no depth shift the nodes stay where they were put, so only the pruning
    // changes the tree.
    a.selectedChild = 220;
    a.shiftOffset = {};
    a.shiftDepth = 0.0f;
    a.finalizeShift();

    // Kept: the chain 0..149 and the chosen node, and the 30 near nodes;
    // dropped: the 40 leaves (y -500 is below -2 x 100).
    ASSERT_EQ (a.nodes.size(), 181u);
    // Removing the 40 leaves, indices 150 to 189, moves everything behind them down by 40: the
    // near nodes from 190 to 150 and the chosen one from 220 to 180.
    ASSERT_EQ (a.currentNode, 180);
    int steps = 0;
    // Follows the parents up to the root. The 151 steps are the chosen node and the 150 of the
    // chain, so no link was lost or left with its old number.
    for (int i = a.currentNode; i != -1; i = a.nodes[(size_t) i].parent)
    {
        ASSERT_LT (i, (int) a.nodes.size());
        ++steps;
    }
    EXPECT_EQ (steps, 151);
    EXPECT_EQ (a.nodes[150].parent, 60); // the first near node still hangs on the chain
    for (int i = 151; i < 180; ++i)
        EXPECT_EQ (a.nodes[(size_t) i].parent, i - 1);

    // At 200 nodes or fewer nothing goes.
    a.nodes.resize (181);
    // The chosen node is named again by its new index, since 220 is now past the end.
    a.selectedChild = a.currentNode;
    a.finalizeShift();
    EXPECT_EQ (a.nodes.size(), 181u);
    a.setActive (false);
}

TEST (GrowingTree, DepthShadingHalvesOrDoublesAndIsCapped)
{
    struct Case { float depth, offset, factor; };
    // Going deeper, brightness falls by half the depth down to 0.5, so 0.5 gives 0.75. Coming
    // nearer, it rises by the full amount up to 2, so -0.25 gives 1.25.
    const Case cases[] = { { 0.0f, 0.0f, 1.0f }, { 1.0f, 0.0f, 0.5f }, { 3.0f, 0.0f, 0.5f }, { 0.5f, 0.0f, 0.75f },
                           { -1.0f, 0.0f, 2.0f }, { -4.0f, 0.0f, 2.0f }, { -0.25f, 0.0f, 1.25f }, { 2.0f, 1.0f, 0.5f } };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (GrowingTreeAnimation::brightnessFactor (c.depth, c.offset), c.factor) << c.depth << " " << c.offset;

    // The current node is filled in the leaf colour shaded by its depth.
    const auto leaf = juce::Colour::fromHSV (0.3f, 0.6f, 0.4f, 1.0f);

    for (const auto depth : { 0.0f, 1.0f, 5.0f, -1.0f, -5.0f })
    {
        Tree tree (200, 200);
        auto& a = tree.animation;
        a.setColour (VqLookAndFeel::treeLeafColourId, leaf);
        a.setActive (true);
        a.nodes[0].depth = depth;
        const auto image = vquitest::paintImage (200, 200, [&] (juce::Graphics& g) { a.doPaint (g, 200, 200); });
        const auto expected = leaf.withMultipliedBrightness (GrowingTreeAnimation::brightnessFactor (depth, 0.0f));
        // The root is at half the width and 50 px up, which is pixel (100, 150) in an image 200 px
        // high.
        EXPECT_TRUE (vquitest::nearColour (image.getPixelAt (100, 150), expected)) << depth;
        a.setActive (false);
    }
}

// The number of separate inked pieces (8-connected pixels of clear ink).
int countDashes (const juce::Image& image)
{
    const auto w = image.getWidth();
    const auto h = image.getHeight();
    std::vector<int> seen ((size_t) (w * h), 0);
    int pieces = 0;

    for (int start = 0; start < w * h; ++start)
    {
        if (seen[(size_t) start] || image.getPixelAt (start % w, start / w).getAlpha() < 128)
            continue;

        ++pieces;
        std::vector<int> stack { start };
        // Pixels are marked when they are put on the stack, not when they are taken off, so none
        // is stacked twice and each piece is counted once.
        seen[(size_t) start] = 1;

        while (! stack.empty())
        {
            const auto at = stack.back();
            stack.pop_back();

            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const auto x = at % w + dx;
                    const auto y = at / w + dy;
                    // Has to come before the index is formed. With x = -1 the index would mean the
                    // last pixel of the row above and could join pieces at opposite edges.
                    if (x < 0 || y < 0 || x >= w || y >= h)
                        continue;
                    const auto next = y * w + x;
                    if (! seen[(size_t) next] && image.getPixelAt (x, y).getAlpha() >= 128)
                    {
                        seen[(size_t) next] = 1;
                        stack.push_back (next);
                    }
                }
        }
    }

    return pieces;
}

TEST (GrowingTree, DashedRingsHaveOneDashPerTenPixels)
{
    // The circumference divided by 10 and rounded down: a radius of 10 gives 62.8 and 6 dashes, 20
    // gives 125.7 and 12. A radius of 10 / 2 pi, about 1.59, is the smallest that gets a dash,
    // hence the pair of checks just above and below it.
    EXPECT_EQ (GrowingTreeAnimation::dashCount (10.0f), 6);
    EXPECT_EQ (GrowingTreeAnimation::dashCount (20.0f), 12);
    EXPECT_EQ (GrowingTreeAnimation::dashCount (10.0f / juce::MathConstants<float>::twoPi + 0.01f), 1);
    EXPECT_EQ (GrowingTreeAnimation::dashCount (10.0f / juce::MathConstants<float>::twoPi - 0.01f), 0);
    EXPECT_EQ (GrowingTreeAnimation::dashCount (0.0f), 0);
    // Radii that are not a number or far too large count as no dashes, so a drawing loop over the
    // count does not run.
    EXPECT_EQ (GrowingTreeAnimation::dashCount (std::nanf ("")), 0);
    EXPECT_EQ (GrowingTreeAnimation::dashCount (1.0e9f), 0);

    GrowingTreeAnimation a;
    a.setColour (VqLookAndFeel::treeLeafColourId, juce::Colours::white);

    for (const auto radius : { 10.0f, 30.0f })
    {
        const auto image = vquitest::paintImage (100, 100, [&] (juce::Graphics& g) {
            a.drawDashedCircle (g, { 50.0f, 50.0f }, radius, 0.3f, 1.0f, 1.0f);
        });
        EXPECT_EQ (countDashes (image), GrowingTreeAnimation::dashCount (radius)) << radius;
    }

    // A radius of 1.5 has a circumference of 9.4 and so no dash. The other two calls have a usable
    // radius, but a centre or an angle value that is not finite, and must leave the image empty as
    // well.
    const auto nothing = vquitest::paintImage (100, 100, [&] (juce::Graphics& g) {
        a.drawDashedCircle (g, { 50.0f, 50.0f }, 1.5f, 0.0f, 1.0f, 1.0f);
        a.drawDashedCircle (g, { std::nanf (""), 50.0f }, 10.0f, 0.0f, 1.0f, 1.0f);
        a.drawDashedCircle (g, { 50.0f, 50.0f }, 10.0f, INFINITY, 1.0f, 1.0f);
    });
    EXPECT_EQ (vquitest::maxAlpha (nothing), 0);
}

//==============================================================================
struct ViewportFixture
{
    ViewportFixture()
    {
        viewport.setColour (VqLookAndFeel::viewportGradientStartColourId, start);
        viewport.setColour (VqLookAndFeel::viewportGradientEndColourId, end);
        content.setSize (300, 1000);
        // The content is not handed over to the viewport (false), so the fixture keeps ownership.
        // As it is declared before the viewport, it is also destroyed after it.
        viewport.setViewedComponent (&content, false);
        // No scroll bar is shown, which leaves the full width to the card, but vertical scrolling
        // stays allowed.
        viewport.setScrollBarsShown (false, false, true, false);
        viewport.setSize (300, 200);
    }

    juce::Image paint() { return vquitest::paintAll (viewport); }

    juce::Colour start { 0xff305050 };
    juce::Colour end { 0xff102020 };
    juce::Component content;
    vq::Viewport viewport;
};

TEST (Viewport, TheCardSpansItsMarginsUnderARoundedCapAndFades)
{
    ViewportFixture f;
    EXPECT_FALSE (f.viewport.animation.isVisible());
    EXPECT_EQ (f.viewport.animation.getBounds(), f.viewport.getLocalBounds());
    // Setting up only marks the gradient as out of date. It is built while painting, which clears
    // the mark.
    EXPECT_TRUE (f.viewport.gradientStale);

    const auto image = f.paint();
    EXPECT_FALSE (f.viewport.gradientStale);

    // Outside the card: the end colour; the card's top edge: the start
    // colour; down the card the gradient reaches the end colour at half
    // height.
    EXPECT_TRUE (vquitest::sameColour (image.getPixelAt (5, 60), f.end));
    EXPECT_TRUE (vquitest::sameColour (image.getPixelAt (294, 60), f.end));
    EXPECT_TRUE (vquitest::sameColour (image.getPixelAt (150, 11), f.start)); // the cap
    EXPECT_TRUE (vquitest::sameColour (image.getPixelAt (150, 6), f.start));
    EXPECT_TRUE (vquitest::sameColour (image.getPixelAt (150, 5), f.end));
    EXPECT_TRUE (vquitest::sameColour (image.getPixelAt (6, 6), f.end)); // the cap's rounded corner
    EXPECT_TRUE (vquitest::sameColour (image.getPixelAt (293, 6), f.end));
    EXPECT_TRUE (vquitest::nearColour (image.getPixelAt (6, 12), f.start));
    EXPECT_TRUE (vquitest::nearColour (image.getPixelAt (150, 120), f.end));
    EXPECT_TRUE (vquitest::nearColour (image.getPixelAt (150, 198), f.end)); // the bottom margin
    // The gradient ends at y = 100, half of 200, so y = 40 must lie strictly between the two
    // colours. Green is compared because it differs clearly, 0x50 against 0x20.
    const auto middle = image.getPixelAt (150, 40);
    EXPECT_GT (middle.getGreen(), f.end.getGreen());
    EXPECT_LT (middle.getGreen(), f.start.getGreen());
}

TEST (Viewport, NewSizesAndColoursRebuildTheGradient)
{
    ViewportFixture f;
    // This first paint clears the mark, so finding it set after the resize shows that the resize
    // did it.
    f.paint();
    f.viewport.setSize (300, 400);
    EXPECT_TRUE (f.viewport.gradientStale);
    auto image = f.paint();
    // The gradient now ends at 200 rather than 100.
    EXPECT_FALSE (vquitest::nearColour (image.getPixelAt (150, 150), f.end));
    EXPECT_TRUE (vquitest::nearColour (image.getPixelAt (150, 250), f.end));

    const juce::Colour newStart (0xff806000);
    f.viewport.setColour (VqLookAndFeel::viewportGradientStartColourId, newStart);
    image = f.paint();
    EXPECT_TRUE (vquitest::sameColour (image.getPixelAt (150, 8), newStart));
    EXPECT_EQ (f.viewport.gradientStartColour, newStart);
}

TEST (Viewport, AnActiveTreeIsDrawnOnTheCardUnderTheContent)
{
    ViewportFixture f;
    vquitest::SteppedClock clock;
    f.viewport.animation.setColour (VqLookAndFeel::treeLeafColourId, juce::Colours::white);
    // Painted before the tree starts, to show that the white pixel comes from the tree and not
    // from the card.
    const auto before = f.paint();

    f.viewport.animation.setActive (true);
    const auto after = f.paint();
    // The root sits at the anchor: half the width, a quarter of the height up.
    EXPECT_TRUE (vquitest::sameColour (after.getPixelAt (150, 150), juce::Colours::white));
    EXPECT_FALSE (vquitest::sameColour (before.getPixelAt (150, 150), juce::Colours::white));
    // Stopped while the clock still exists, since the clock is declared after the fixture and
    // destroyed before it.
    f.viewport.animation.setActive (false);
}
} // namespace
