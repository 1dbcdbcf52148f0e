#include "ui/editor/PathDisplay.h"

#include "ui/controls/GUIContext.h"
#include "ui/displays/PathSource.h"

#include <cmath>

PathDisplay::PathDisplay (PathSource* pathSource, const GUIContext& context)
    : ManagedTimer (context.timerSource),
      source (pathSource)
{
    PathDisplay::resized();
}

PathDisplay::~PathDisplay() = default;

void PathDisplay::resized()
{
    const auto bounds = source->getPathBounds (0);
    transform = juce::AffineTransform::scale ((float) getWidth() / (float) bounds.getWidth(),
                                              (float) getHeight() / (float) bounds.getHeight());
}

void PathDisplay::managedTimerCallback()
{
    // The source changes its curve only when its settings move; a
    // thumbnail whose path and colour rest is not drawn again.
    auto path = source->getPath (0);
    const auto colour = source->getPathColour (0);

    if (taken && path == shownPath && colour == shownColour)
        return;

    taken = true;
    shownPath = std::move (path);
    shownColour = colour;
    repaint();
}

void PathDisplay::paint (juce::Graphics& g)
{
    // A source without an extent yet (laid out after this display) gives
    // no usable scale; a path through it would have no finite points.
    if (! (std::isfinite (transform.mat00) && std::isfinite (transform.mat11)))
        return;

    // What the last tick took; before any tick, the source as it is.
    auto path = taken ? shownPath : source->getPath (0);
    path.applyTransform (transform);

    g.setColour (taken ? shownColour : source->getPathColour (0));
    g.strokePath (path, juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
