#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace vq
{
// The background the assistant shows while it works: a tree grows upwards
// from near the bottom of the area a few branches at a time, one new tip is
// chosen, and the whole tree glides until that tip sits at the anchor again
// (the centre, a quarter of the height up), from where the next branches
// grow. Nodes carry a pseudo depth that makes them brighter or dimmer.
//
// It runs from its own timer and is started and stopped by its owner. The
// clock is LogoClock, and the random generator is public, so tests can
// step the animation and seed it. Message thread only.
class GrowingTreeAnimation : public juce::Component,
                             public juce::Timer
{
public:
    struct Node
    {
        float x = 0.0f;      // fraction of the width, 0 left
        float y = 0.0f;      // pixels above the bottom edge
        float depth = 0.0f;  // 0 for the current node after each shift
        float radius = 6.0f;
        int parent = -1;
    };

    struct GrowingBranch
    {
        float growth = 0.0f;
        int parent = -1;
        float targetX = 0.0f;
        float targetY = 0.0f;
        float targetDepth = 0.0f;
    };

    enum Phase : int
    {
        stopped = 0,
        resting = 1,
        growing = 2,
        pausing = 3,
        selectingChild = 4,
        shiftingToOrigin = 5
    };

    static constexpr int tickIntervalMs = 33;
    static constexpr size_t pruneThreshold = 200;
    static constexpr float nodeRadius = 6.0f;
    static constexpr float lineThickness = 1.5f;

    // The duration of a running phase in milliseconds; 0 for stopped.
    static int getPhaseDurationMs (int phase);

    GrowingTreeAnimation();
    ~GrowingTreeAnimation() override;

    void setActive (bool shouldBeActive);
    bool isActive() const { return active; }

    void doPaint (juce::Graphics&, int width, int height);

    void paint (juce::Graphics&) override;
    void resized() override {}
    void timerCallback() override;

    // The shading factor of a depth against the depth offset: 0.5 one step
    // or more deeper, 2 one step or more nearer.
    static float brightnessFactor (float depth, float depthOffset);

    // The number of dashes a dashed ring of this radius gets (0: no ring).
    static int dashCount (float radius);

    // The anchor's height above the bottom edge for an area this tall.
    static float anchorY (int height) { return juce::jmax (30.0f, 0.25f * (float) height); }

    void generateBranches();
    void finalizeGrowingLines();
    void startSelectChildPhase();
    void startShiftToOriginPhase();
    void finalizeShift();

    void drawDashedCircle (juce::Graphics&, juce::Point<float> centre, float radius, float startAngle,
                           float alpha, float brightness) const;

    bool active = false;
    int phase = stopped;
    float phaseProgress = 0.0f;
    juce::uint32 lastTickMs = 0;
    bool firstTick = false;
    std::vector<Node> nodes;
    std::vector<GrowingBranch> growingBranches;
    int currentNode = -1;
    int selectedChild = -1;
    juce::Point<float> shiftOffset;
    float shiftDepth = 0.0f;
    int areaHeight = 0;
    int areaWidth = 0;
    int firstNewNode = 0;
    juce::Random random;

private:
    void repaintArea();
    bool isValidNode (int index) const { return index >= 0 && index < (int) nodes.size(); }

    JUCE_DECLARE_NON_COPYABLE (GrowingTreeAnimation)
};
} // namespace vq
