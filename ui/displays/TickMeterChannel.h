#pragma once

#include "ui/controls/CorvellLabel.h"
#include "ui/displays/MeterDisplayBase.h"

#include "dsp/DisplayChannelBase.h"

#include <array>
#include <limits>
#include <optional>
#include <memory>

// One source of a tick meter: where the meter has read its ring up to, the
// value it last read, what it holds until the user resets it, and the
// read-out label above its column.
struct TickMeterChannel
{
    // Kind 0 is a level (the bar grows up from the bottom and the hold
    // keeps the highest value); the others are reductions (the bar grows
    // down from the 0 dB mark and the hold keeps the lowest value).
    TickMeterChannel (const DisplayChannelMutableBase& source, int column, int isAverage, int kind, int style,
                      std::unique_ptr<CorvellLabel> valueLabel);
    ~TickMeterChannel();

    // A read-out label as the meters make them: no text, no border, no
    // clicks, in the given look-and-feel, shown on the meter.
    static std::unique_ptr<CorvellLabel> makeValueLabel (juce::Component& meter, juce::LookAndFeel& lookAndFeel,
                                                         CorvellParameterFloat* uiScale);

    // Every channel reset (see reset), each with the source of its index.
    template <typename Channels, typename Sources>
    static void resetAll (Channels& channels, const Sources& sources)
    {
        for (int i = 0; i < channels.size(); ++i)
            channels[i]->reset ((size_t) i < sources.size() ? sources[(size_t) i] : nullptr);
    }

    // Where value and held start, and return to on a reset.
    float restValue() const noexcept { return kind == 0 ? -144.0f : 0.0f; }

    // Forgets the hold and the clip, and skips what the writer produced
    // since the last read, so the next read shows the level as it is now.
    // Without a source the read position stays.
    void reset (const DisplayChannelMutableBase* source);

    // Takes a value just read. The hold only ever moves outward: up when it
    // follows the maximum, down otherwise; a reduction's clip is decided
    // afresh by each read.
    void take (float newValue, bool followsMaximum) noexcept;

    // Puts a read-out on the label; the label repaints only what changed.
    void showReadOut (const juce::String& text, juce::Colour colour);

    int readPosition = 0;
    int isAverage = 0;
    int column = 0;
    int barPosition = 0;
    float value = -144.0f;
    float held = -144.0f;
    bool clipped = false;
    int kind = 0;
    int style = 0;
    std::unique_ptr<CorvellLabel> valueLabel;

    // What the meter last asked to have painted, so that a tick repaints a
    // column only when its picture moved: where the bar ends, and whether
    // the clip line shows.
    int shownBarEnd = std::numeric_limits<int>::min();
    bool shownClipLine = false;

    JUCE_DECLARE_NON_COPYABLE (TickMeterChannel)
};

// Reads every source of a tick meter, in order, into its channel: the mean
// for an average bar, else the maximum for a channel whose hold follows the
// maximum and the minimum for the others; then places the channel's bar.
// A null source keeps its channel's last reading.
template <typename Meter, typename FollowsMaximum>
void readTickMeterSources (Meter& meter, FollowsMaximum&& followsMaximum)
{
    const int count = juce::jmin ((int) meter.sources.size(), meter.channels.size());

    for (int i = 0; i < count; ++i)
    {
        const auto* source = meter.sources[(size_t) i];

        if (source == nullptr)
            continue;

        auto& channel = *meter.channels[i];
        const bool maximum = followsMaximum (channel);
        float v;

        if (channel.isAverage != 0)
            v = meter.getAverageOf (*source, channel.readPosition);
        else if (maximum)
            v = meter.getMaximumOf (*source, channel.readPosition);
        else
            v = meter.getMinimumOf (*source, channel.readPosition);

        channel.take (v, maximum);
        channel.barPosition = meter.barPositionFor (v, channel.clipped);
    }
}

// Adds a source to a tick meter as a channel drawn in `column`, with a
// read-out label in the meter's value look-and-feel (sized by `labelScale`,
// none meaning 1). Returns the source's index; -1 for a null source, which
// is refused.
template <typename Meter>
int addTickMeterChannel (Meter& meter, typename Meter::Source* source, int column, int isAverage, int kind, int style,
                         CorvellParameterFloat* labelScale)
{
    if (source == nullptr)
        return -1;

    if (column >= meter.columnCount)
        meter.columnCount = column + 1;

    const int index = meter.addSource (source);
    meter.sourceCount = index + 1;
    meter.channels.add (new TickMeterChannel (*source, column, isAverage, kind, style,
                                              TickMeterChannel::makeValueLabel (meter, meter.valueLookAndFeel, labelScale)));
    return index;
}

// After the ticks moved: every channel's bar placed again from what was
// last read (the clip marks stay as they were), and remembered as shown at
// `barEndOf` of it.
template <typename Meter, typename BarEndOf>
void placeTickMeterBars (Meter& meter, BarEndOf&& barEndOf)
{
    for (auto* channel : meter.channels)
    {
        bool clipped = channel->clipped;
        channel->barPosition = meter.barPositionFor (channel->value, clipped);
        channel->shownBarEnd = barEndOf (*channel);
    }
}

// What a moved column repaints of its `area`: the whole of it, or the part
// that `stretch` covers along its bars (along x for a horizontal meter).
inline juce::Rectangle<int> tickMeterRepaintArea (juce::Rectangle<int> area, std::optional<juce::Range<int>> stretch, bool horizontal)
{
    if (! stretch.has_value())
        return area;

    return area.getIntersection (horizontal ? area.withX (stretch->getStart()).withWidth (stretch->getLength())
                                            : area.withY (stretch->getStart()).withHeight (stretch->getLength()));
}

// Asks for the columns whose picture moved since they were last shown (the
// bar's end, `barEndOf`, or whether the clip line shows, `showsClipLine`)
// to be painted again, each through `repaintColumn (column, stretch)`; a
// meter at rest asks for nothing. Where only bar ends moved, the stretch is
// the span along the bar between where they were and where they are, two
// pixels wider at each end; a column whose clip line came or went, or that
// was never shown, gets no stretch and is painted whole. Columns are few
// (one per channel and the reduction), so a bit each.
template <typename Meter, typename BarEndOf, typename ShowsClipLine, typename RepaintColumn>
void repaintMovedTickMeterColumns (Meter& meter, BarEndOf&& barEndOf, ShowsClipLine&& showsClipLine,
                                   RepaintColumn&& repaintColumn)
{
    juce::uint64 dirtyColumns = 0;
    juce::uint64 wholeColumns = 0;
    std::array<juce::Range<int>, 64> stretches {};
    const int count = juce::jmin ((int) meter.sources.size(), meter.channels.size());

    for (int i = 0; i < count; ++i)
    {
        auto& channel = *meter.channels[i];
        const int end = barEndOf (channel);
        const bool clipLine = showsClipLine (channel);

        if (end != channel.shownBarEnd || clipLine != channel.shownClipLine)
        {
            const int column = juce::jlimit (0, 63, channel.column);
            const auto bit = (juce::uint64) 1 << column;

            if (clipLine != channel.shownClipLine || channel.shownBarEnd == std::numeric_limits<int>::min())
            {
                wholeColumns |= bit;
            }
            else
            {
                const juce::Range<int> moved (juce::jmin (end, channel.shownBarEnd) - 2, juce::jmax (end, channel.shownBarEnd) + 2);
                stretches[(size_t) column] = (dirtyColumns & bit) != 0 ? stretches[(size_t) column].getUnionWith (moved) : moved;
            }

            channel.shownBarEnd = end;
            channel.shownClipLine = clipLine;
            dirtyColumns |= bit;
        }
    }

    for (int column = 0; column < juce::jmin (64, meter.columnCount); ++column)
    {
        const auto bit = (juce::uint64) 1 << column;

        if ((dirtyColumns & bit) != 0)
            repaintColumn (column, (wholeColumns & bit) != 0 ? std::optional<juce::Range<int>>() : stretches[(size_t) column]);
    }
}
