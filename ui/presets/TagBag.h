#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

class CorvellParameterFloat;

// A set of short text chips (categories, authors, tags) that wrap into rows
// inside a vertically scrolling area. A chip can be selected, enabled or
// dimmed, show a count and carry a remove mark; a bag may end with an add
// chip "+". The bag does not decide what a click means: it tells its
// listeners which chip, or which chip's remove mark, or the add chip, was
// clicked.
class TagBag : public juce::Component
{
public:
    enum TagFlags
    {
        selectedFlag = 1,
        enabledFlag = 4,
        removableFlag = 8,
        addButtonFlag = 16
    };

    // What a chip is made from. Larger sort keys come first; a count of -1
    // shows no number.
    struct Tag
    {
        juce::String name;
        int flags = enabledFlag;
        int sortKey = 0;
        int count = -1;
    };

    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tagBagTagClicked (TagBag&, const juce::String& name) = 0;
        virtual void tagBagTagRemoved (TagBag&, const juce::String& name) = 0;
        virtual void tagBagAddClicked (TagBag&) = 0;
    };

    // One chip, painted into a cached image so that scrolling the bag does
    // not redraw it.
    class TagComponent : public juce::Component
    {
    public:
        TagComponent (TagBag* owner, const Tag& tag, CorvellParameterFloat* uiScale);
        ~TagComponent() override;

        // The unscaled size the chip wants: its text's width plus margins,
        // by 18.
        juce::Point<int> getPreferredSize();

        // Whether a position lies on the remove mark, the square at the
        // chip's right end (only a removable chip has one).
        bool hitsRemoveMark (juce::Point<float> position) const;

        // What the chip says: its name, and its count after a space.
        juce::String getDisplayText() const;

        void paint (juce::Graphics&) override;
        void lookAndFeelChanged() override;
        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        TagBag* const owner;
        const juce::String name;
        const int flags;
        const int sortKey;
        const int count;
        CorvellParameterFloat* const uiScale;
        bool removeHovered = false;

    private:
        void updateRemoveHover (juce::Point<float> position);

        // Measuring text is what a large bag's layout spends its time on;
        // the size only changes with the look-and-feel.
        std::optional<juce::Point<int>> preferredSize;

        JUCE_DECLARE_NON_COPYABLE (TagComponent)
    };

    TagBag (CorvellParameterFloat* uiScale, bool withAddButton);
    ~TagBag() override;

    // Adds a chip unless one of exactly that name is there already (which
    // then stays as it is). With `sortNow` the chips are sorted too. Lays
    // the bag out in every case.
    void addTag (const Tag& tag, bool sortNow);

    // Removes every chip but the add chip; lays nothing out.
    void clearTags();

    // The whole set at once: the same chips, order and layout as clearTags,
    // addTag without sorting for each tag, and sortTags, but laid out once
    // rather than after every chip. A chip that shows exactly what a new tag
    // asks for is kept with its cached image.
    void setTags (const std::vector<Tag>& tags);

    void sortTags();

    // Chips other than the add chip.
    int getNumTags() const;

    // The height every row needs at the current width, as of the last
    // layout.
    int getContentHeight() const;

    void addListener (Listener*);
    void removeListener (Listener*);

    // The flow layout of the chips. A bag whose chips, width and scale are
    // those of its last layout only resizes its viewport.
    void resized() override;
    void lookAndFeelChanged() override;

    CorvellParameterFloat* const uiScale;
    juce::Viewport viewport;
    juce::Component content;
    std::vector<std::unique_ptr<TagComponent>> tagComponents;
    std::unique_ptr<TagComponent> addButton;

private:
    void sortChips();
    void layOutChips();

    juce::ListenerList<Listener> listeners;

    bool layoutValid = false;
    int laidOutWidth = 0;
    float laidOutScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (TagBag)
};
