#pragma once

#include "ui/controls/CorvellLabel.h"

// A section title of the settings page, drawn between two short rules.
class CorvellSectionHeader : public CorvellLabel
{
public:
    using CorvellLabel::CorvellLabel;
    ~CorvellSectionHeader() override;

    void paint (juce::Graphics&) override;
};
