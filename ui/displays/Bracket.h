#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A rule of three one-pixel lines that groups controls: a box open on one
// side (styles 0 to 5) or a step from one corner to the other (2, 3, 6 and
// 7). Drawn in the foreground colour faded towards the background, like the
// separator lines; any other style draws nothing.
class Bracket : public juce::Component
{
public:
    enum Style
    {
        openTop = 0,
        openBottom = 1,
        stepDown = 2,     // top left down to bottom right, the riser in the middle
        stepUp = 3,       // bottom left up to top right
        openLeft = 4,
        openRight = 5,
        stepRight = 6,    // top left across to bottom right, the riser upright
        stepLeft = 7      // top right across to bottom left
    };

    Bracket();
    ~Bracket() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Set by the owner right after construction.
    int style = openTop;
    // 0 pure foreground, 1 pure background.
    float fade = 0.0f;
};
