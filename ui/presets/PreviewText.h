#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The text rules both preview panels share: what a row shows when its value
// is missing, and how many tags fit into the tags row.
namespace PreviewText
{
// The alpha of a row that shows "empty".
constexpr float placeholderAlpha = 128.0f / 255.0f;

void setItalic (juce::Label& label, bool italic);

// A value upright at full alpha, or "empty" in italics at half alpha.
void showValue (juce::Label& label, const juce::String& value);

// The tags row: "empty" in italics at half alpha without tags; otherwise
// the longest run of tags that fits the label's width, followed by
// " + N more" for the rest (nothing when not even the first fits). The
// tooltip lists every tag.
void showTags (juce::Label& label, const juce::StringArray& tags);
} // namespace PreviewText
