/*
 * Builds a window full of controls in fixed states and takes a snapshot of it for each scheme and
 * scale that forEachSchemeAndScale passes in. Showcase places its controls in coordinates for
 * scale 1 and multiplies them through r(), while the look-and-feel and the labels get the scale as
 * a parameter. Tool tips and menus are drawn by a Painter that calls the look-and-feel's methods
 * directly. The automatic checks cover the window, the image width, one background pixel and the
 * saving of the file, so wrong drawing elsewhere shows up only to someone who opens the images.
 */
#include "ui/controls/CorvellHyperlinkLabel.h"
#include "ui/controls/CorvellLabel.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellSectionHeader.h"
#include "ui/controls/CorvellSortLabel.h"

#include "UiTestSupport.h"
#include "tests/ui/GuiTestSupport.h"

// Every drawing override in a window, in each colour scheme at UI scales 1
// and 2, saved as PNG files in the build folder for a person to look at.

namespace
{
// A component that paints through a function (tool tips and menus are
// drawn by the look-and-feel without a component of their own).
class Painter : public juce::Component
{
public:
    // The function also receives the Painter itself, so it can read the component's size at the
    // time of painting.
    explicit Painter (std::function<void (juce::Graphics&, Painter&)> paintFunction) : function (std::move (paintFunction)) {}
    void paint (juce::Graphics& g) override { function (g, *this); }

private:
    std::function<void (juce::Graphics&, Painter&)> function;
};

// The shapes share edges and fill an area 9 wide and 11 high: the stem spans x 4 to 5, overlapping
// the note head, and the flag starts at x 5.
juce::Path noteIcon()
{
    juce::Path icon;
    icon.addEllipse (0.0f, 7.0f, 5.0f, 4.0f);
    icon.addRectangle (4.0f, 0.0f, 1.0f, 9.0f);
    icon.addTriangle (5.0f, 0.0f, 9.0f, 2.0f, 5.0f, 4.0f);
    return icon;
}

class Showcase : public juce::Component
{
public:
    // `scale` must equal the value held by `uiScale`: the first sizes the layout, the second goes
    // to the labels. With different values the text would no longer match its bounds.
    Showcase (CorvellLookAndFeel& lookAndFeel, CorvellParameterFloat* uiScale, float scale)
        : lnf (lookAndFeel), s (scale)
    {
        // Set before any child is added, because a JUCE component without a look-and-feel of its
        // own uses its parent's.
        setLookAndFeel (&lnf);
        setSize (r (760), r (600));

        // Sliders.
        add (slider (juce::Slider::LinearHorizontal, 0.3), 20, 30, 200, 20);
        // With the range 0 to 1 set in slider(), the second argument is both the value and the
        // proportion of the track.
        add (slider (juce::Slider::LinearBar, 0.9), 20, 60, 200, 20);
        add (slider (juce::Slider::LinearHorizontal, 0.5), 20, 90, 200, 48);
        add (slider (juce::Slider::LinearVertical, 0.6), 240, 20, 40, 160);
        add (slider (juce::Slider::LinearBarVertical, 0.2), 290, 20, 20, 160);
        add (slider (juce::Slider::Rotary, 0.35), 330, 20, 80, 80);
        add (slider (juce::Slider::Rotary, 0.9), 420, 20, 120, 80);
        // The two ends of the range, where the value arc is empty or complete.
        add (slider (juce::Slider::Rotary, 0.0), 330, 110, 60, 60);
        add (slider (juce::Slider::Rotary, 1.0), 400, 110, 60, 60);

        // Combo boxes: the look-and-feel's own and the value read-out's.
        for (auto* box : { &combo, &valueCombo })
        {
            // Ids count up from 1, so id 3 selects "TANDEM GLOW".
            box->addItemList ({ "CORVELL", "MODERN", "TANDEM GLOW" }, 1);
            box->setSelectedId (3, juce::dontSendNotification);
        }

        valueCombo.setLookAndFeel (&lnf.valueLookAndFeel);
        add (combo, 560, 20, 180, 24);
        add (valueCombo, 560, 54, 180, 24);

        // Toggle buttons, on and off, square and wide.
        for (int i = 0; i < 3; ++i)
        {
            auto& button = own (std::make_unique<juce::ToggleButton> ("toggle"));
            // Gives on, off, on. The third button is the wide one, at x 640 and 40 wide.
            button.setToggleState (i != 1, juce::dontSendNotification);
            add (button, 560 + i * 40, 90, i == 2 ? 40 : 20, 20);
        }

        // Text editor and scroll bars.
        // The editor colours text as it is typed, so the text goes in once
        // the look-and-feel is there.
        add (editor, 560, 124, 180, 28);
        editor.setText ("Preset name", false);

        for (auto* bar : { &verticalBar, &horizontalBar })
        {
            bar->setRangeLimits (0.0, 100.0);
            // The arguments are start and size, so the thumb covers 20 to 50 of the 0 to 100
            // range.
            bar->setCurrentRange (20.0, 30.0);
        }

        add (verticalBar, 730, 170, 10, 160);
        add (horizontalBar, 560, 340, 160, 10);

        // Labels.
        const auto label = [&] (std::unique_ptr<CorvellLabel> l, int x, int y, int w, int h) -> CorvellLabel&
        {
            // The reference stays valid as `owned` grows, since the vector moves pointers and not
            // the labels.
            auto& ref = own (std::move (l));
            add (ref, x, y, w, h);
            return ref;
        };

        label (std::make_unique<CorvellLabel> ("", "Plain label", uiScale), 20, 200, 140, 24);
        label (std::make_unique<CorvellLabel> ("", "Highlighted", uiScale), 170, 200, 140, 24).highlighted = true;

        // The label's own enabled flag is left alone. JUCE reports a component as disabled when
        // its parent is, and that is the case drawn here.
        disabled.setEnabled (false);
        add (disabled, 320, 200, 140, 24);
        disabledLabel = std::make_unique<CorvellLabel> ("", "Disabled", uiScale);
        disabled.addAndMakeVisible (*disabledLabel);
        // The parent's bounds have already been through r(), so they are not scaled again.
        disabledLabel->setBounds (disabled.getLocalBounds());

        auto& quorral = label (std::make_unique<CorvellLabel> ("", "-12.5 dB", uiScale), 20, 234, 140, 24);
        // Font heights are passed as they are at every scale, unlike the bounds, which r()
        // multiplies.
        quorral.setFont (lnf.getFont ("Quorral", {}, 18.0f));
        quorral.setFontHeight (18.0f);

        auto& value = label (std::make_unique<CorvellLabel> ("", "0.00 dB", uiScale), 170, 234, 140, 24);
        value.setLookAndFeel (&lnf.valueLookAndFeel);

        auto& bold = label (std::make_unique<CorvellLabel> ("", "Bold and Narrow", uiScale), 320, 234, 140, 24);
        bold.setFont (juce::Font (15.0f, juce::Font::bold));
        bold.setFontHeight (15.0f);

        auto& narrow = label (std::make_unique<CorvellLabel> ("", "NARROW", uiScale), 470, 234, 80, 24);
        narrow.setFont (juce::Font ("Lato", "Narrow", 15.0f));
        narrow.setFontHeight (15.0f);

        label (std::make_unique<CorvellHyperlinkLabel> (juce::URL ("https://corvell.example/author"), "", "", uiScale),
               20, 268, 240, 24);
        // label() returns the base type, so a cast is needed to reach `hovered`. A cast to a
        // reference throws if the type is wrong, so no null check is needed.
        auto& hovered = dynamic_cast<CorvellHyperlinkLabel&> (
            label (std::make_unique<CorvellHyperlinkLabel> (juce::URL ("https://corvell.example/hover"), "", "", uiScale),
                   270, 268, 240, 24));
        // Set by hand, so the hover drawing does not depend on where the mouse is.
        hovered.hovered = true;

        // Text, sort state, x and width. The states 0, 1 and 2 all occur, and 1 occurs at both
        // widths.
        const std::tuple<const char*, int, int, int> sortLabels[] = {
            { "", 0, 20, 40 }, { "", 1, 70, 40 }, { "Name", 1, 120, 140 }, { "Author", 2, 270, 140 }, { "Bank", 0, 420, 140 }
        };

        for (const auto& [text, state, x, w] : sortLabels)
            dynamic_cast<CorvellSortLabel&> (label (std::make_unique<CorvellSortLabel> ("", text, noteIcon(), uiScale),
                                                    x, 302, w, 24)).sortState = state;

        label (std::make_unique<CorvellSectionHeader> ("", "Graphics", uiScale), 20, 340, 300, 20);

        // A tool tip where the look-and-feel puts it, and two menus.
        tooltip = std::make_unique<Painter> ([this] (juce::Graphics& g, Painter& p)
        {
            lnf.drawTooltip (g, tipText, p.getWidth(), p.getHeight());
        });
        // Only the width and height are used, and without r(): the size is the look-and-feel's own
        // answer for this text.
        const auto tip = lnf.getTooltipBounds (tipText, { 0, 0 }, { 0, 0, 2000, 2000 });
        addAndMakeVisible (*tooltip);
        tooltip->setBounds (r (20), r (380), tip.getWidth(), tip.getHeight());

        // Added with no size, only a position. The size follows below from the items as each
        // look-and-feel measures them.
        add (menu = menuPainter (lnf), 340, 380, 0, 0);
        add (valueMenu = menuPainter (lnf.valueLookAndFeel), 540, 380, 0, 0);
        menu->setSize (menuSize (lnf).getWidth(), menuSize (lnf).getHeight());
        valueMenu->setSize (menuSize (lnf.valueLookAndFeel).getWidth(), menuSize (lnf.valueLookAndFeel).getHeight());
    }

    // Lets go of the look-and-feel while the children still exist. JUCE asserts when a
    // look-and-feel is deleted while components still refer to it, and some children had one set
    // directly.
    ~Showcase() override
    {
        for (auto* child : getChildren())
            child->setLookAndFeel (nullptr);

        // This label is a child of `disabled`, not of the showcase, so the loop above does not
        // reach it.
        disabledLabel->setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
    }

private:
    // Cuts off any fraction. Whole scales are exact: 760 at scale 2 is 1520.
    int r (int v) const { return (int) ((float) v * s); }

    // Takes the reference before the move, after which `component` is null. The object lives as
    // long as the showcase.
    template <typename T>
    T& own (std::unique_ptr<T> component)
    {
        auto& ref = *component;
        owned.push_back (std::move (component));
        return ref;
    }

    juce::Slider& slider (juce::Slider::SliderStyle style, double proportion)
    {
        auto& sl = own (std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox));
        sl.setRange (0.0, 1.0);
        sl.setValue (proportion, juce::dontSendNotification);
        return sl;
    }

    // Takes coordinates for scale 1; callers must not scale them first.
    void add (juce::Component& component, int x, int y, int w, int h)
    {
        addAndMakeVisible (component);
        component.setBounds (r (x), r (y), r (w), r (h));
    }

    template <typename T>
    void add (std::unique_ptr<T>& component, int x, int y, int w, int h) { add (*component, x, y, w, h); }

    // An empty entry becomes a separator, through the isEmpty() checks in menuSize() and
    // menuPainter().
    static inline const juce::StringArray menuItems { "CORVELL", "MODERN", "", "TANDEM GLOW" };

    // Takes the widest item plus 30 and the sum of the heights. Three items of 21 and a separator
    // of 10 would give a height of 73.
    static juce::Rectangle<int> menuSize (juce::LookAndFeel& lookAndFeel)
    {
        int width = 0, height = 0;

        for (const auto& item : menuItems)
        {
            int w = 0, h = 0;
            lookAndFeel.getIdealPopupMenuItemSize (item, item.isEmpty(), 0, w, h);
            width = juce::jmax (width, w + 30);
            height += h;
        }

        return { width, height };
    }

    // The function keeps a reference to the look-and-feel, which must therefore outlive the
    // Painter.
    static std::unique_ptr<Painter> menuPainter (juce::LookAndFeel& lookAndFeel)
    {
        return std::make_unique<Painter> ([&lookAndFeel] (juce::Graphics& g, Painter& p)
        {
            lookAndFeel.drawPopupMenuBackground (g, p.getWidth(), p.getHeight());
            int y = 0;

            for (int i = 0; i < menuItems.size(); ++i)
            {
                const auto& item = menuItems[i];
                int w = 0, h = 0;
                // Measured with the same arguments as in menuSize(), so the rows fill the
                // component exactly.
                lookAndFeel.getIdealPopupMenuItemSize (item, item.isEmpty(), 0, w, h);
                // Item 1, "MODERN", is drawn highlighted and item 3, "TANDEM GLOW", ticked. All
                // are active and none has a submenu.
                lookAndFeel.drawPopupMenuItem (g, { 0, y, p.getWidth(), h }, item.isEmpty(), true, i == 1, i == 3,
                                               false, item, {}, nullptr, nullptr);
                y += h;
            }
        });
    }

    CorvellLookAndFeel& lnf;
    const float s;
    const juce::String tipText { "Morphs between compression, limiting and distortion while it adds loudness" };

    std::vector<std::unique_ptr<juce::Component>> owned;
    juce::ComboBox combo, valueCombo;
    juce::TextEditor editor;
    juce::ScrollBar verticalBar { true }, horizontalBar { false };
    juce::Component disabled;
    std::unique_ptr<CorvellLabel> disabledLabel;
    std::unique_ptr<Painter> tooltip, menu, valueMenu;
};

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

} // namespace

TEST (LookAndFeelGui, EveryOverrideInEachSchemeAndScale)
{
    guitest::ignoreXErrors();
    // Also succeeds when the folder is already there from an earlier run.
    ASSERT_TRUE (screenshotFolder().createDirectory());

    // A failing ASSERT inside the lambda returns from the lambda only, not from the whole test.
    guitest::forEachSchemeAndScale ([] (int scheme, float scale, const juce::String& stem)
    {
        auto uiScale = uitest::makeUiScale (scale);
        CorvellLookAndFeel lnf (uiScale.get());
        // The scheme comes before the showcase, whose text editor fixes its text colour when the
        // text goes in.
        lnf.setColourScheme (scheme);

        Showcase showcase (lnf, uiScale.get(), scale);
        showcase.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        showcase.setVisible (true);
        ASSERT_TRUE (guitest::waitFor ([&] { return showcase.isShowing() && showcase.getPeer() != nullptr; }));

        // Factor 1 keeps one image pixel per component pixel. The UI scale is already in the
        // layout and must not be applied twice.
        const auto image = showcase.createComponentSnapshot (showcase.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (image.getWidth(), showcase.getWidth());

        // The scheme's background shows where nothing else is drawn.
        EXPECT_TRUE (uitest::nearColour (image.getPixelAt (image.getWidth() - 3, image.getHeight() - 3),
                                         lnf.findColour (CorvellLookAndFeel::backgroundColourId), 0));

        // `stem` has to differ for each scheme and scale, or a later image would replace an
        // earlier one.
        const auto file = screenshotFolder().getChildFile ("lookandfeel-" + stem + ".png");
        EXPECT_TRUE (guitest::savePng (image, file)) << file.getFullPathName();

        showcase.removeFromDesktop();
    });
}
