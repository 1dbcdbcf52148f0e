/*
 * Shows one component full of controls in a real window, drives it with X pointer and key events,
 * and checks the parameters, counters and pixels that result. Showcase builds and lays out the
 * controls; interact() and learnWithTheRightButton() send the input and wait, through
 * eventually(), until the message loop has delivered its effect. One processor and one timer
 * source serve all rounds of scheme and scale, while the look-and-feel and the Showcase are built
 * anew in each. The checks therefore compare with values read just before an action, since a
 * parameter may still hold what an earlier round left in it.
 */
#include "processor/MidiMappingHolder.h"
#include "processor/parameters/CorvellParameterChoice.h"
#include "ui/controls/AdjustableTableHeader.h"
#include "ui/controls/CorvellClosedPathButton.h"
#include "ui/controls/CorvellComboBox.h"
#include "ui/controls/CorvellExitButton.h"
#include "ui/controls/CorvellLookAndFeel.h"
#include "ui/controls/CorvellOpenPathButton.h"
#include "ui/controls/CorvellTextEditor.h"
#include "ui/controls/FilledButton.h"
#include "ui/controls/FilledRadioButton.h"
#include "ui/controls/FilledToggleButton.h"
#include "ui/controls/HorizontalLine.h"
#include "ui/controls/ManagedTimerSource.h"
#include "ui/controls/ParameterToggleButton.h"
#include "ui/controls/TextOverlayComponent.h"
#include "ui/controls/VerticalLine.h"

#include "ControlTestSupport.h"
#include "tests/ui/GuiTestSupport.h"
#include "tests/ui/XTestInput.h"

// Every control of the buttons family in a real window on a private X
// server, in each colour scheme at UI scales 1 and 2, clicked, dragged and
// typed into through real X input events; screenshots go into the build
// folder for a person to look at.

namespace
{
using guitest::XTestInput;

// Reads a switch from the parameter's value, with exactly 0.5 counting as on.
bool bool01 (CorvellParameter& parameter) { return parameter.getValue() >= 0.5f; }

std::unique_ptr<juce::Drawable> houseIcon()
{
    // The path is filled with solid black, the same colour that HOME and METERS are given along
    // with the icon. The literal has to stay well-formed XML, because the parse result is
    // dereferenced at once.
    const auto xml = juce::parseXML (R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">)"
                                     R"(<path d="M8 1 L15 8 L13 8 L13 15 L10 15 L10 10 L6 10 L6 15 L3 15 L3 8 L1 8 Z" fill="#000000"/></svg>)");
    return juce::Drawable::createFromSVG (*xml);
}

juce::Path heart()
{
    juce::Path path;
    // The outline starts and ends at the lower tip (5, 9) and passes through the notch at (5, 2).
    // The control points mirror each other about x = 5, for example -2 against 12 and 1 against 9,
    // so changing one side alone makes the heart lopsided.
    path.startNewSubPath (5.0f, 9.0f);
    path.cubicTo (-2.0f, 4.0f, 1.0f, -1.5f, 5.0f, 2.0f);
    path.cubicTo (9.0f, -1.5f, 12.0f, 4.0f, 5.0f, 9.0f);
    path.closeSubPath();
    return path;
}

juce::Path arrow()
{
    juce::Path path;
    // Shaft and head are two separate sub-paths and neither is closed, so the shape is meant for
    // stroking; closing the head would turn it into a triangle.
    path.startNewSubPath (0.0f, 5.0f);
    path.lineTo (10.0f, 5.0f);
    path.startNewSubPath (6.0f, 1.0f);
    path.lineTo (10.0f, 5.0f);
    path.lineTo (6.0f, 9.0f);
    return path;
}

// Stands in for a display under the overlays.
class FakeDisplay : public juce::Component
{
public:
    void paint (juce::Graphics& g) override
    {
        // The colours are looked up on each paint and come from the parent's look-and-feel, so the
        // gradient follows the scheme of the round.
        const auto accent = findColour (CorvellLookAndFeel::accentColourId);
        g.setGradientFill ({ accent, 0.0f, 0.0f, findColour (CorvellLookAndFeel::tertiaryAccentColourId),
                             (float) getWidth(), (float) getHeight(), false });
        g.fillAll();
    }
};

// Records what the header reports. The counts only grow, so a test notes the size before a click
// and waits for one more.
struct HeaderClicks : public AdjustableTableHeader::Listener
{
    void tableHeaderWidthsChanged (AdjustableTableHeader&) override { ++widthChanges; }
    void tableHeaderColumnClicked (AdjustableTableHeader& header, int column) override
    {
        clicked.add (column);
        // A clicked column without mark 1 gets mark 1, and one that has it gets mark 2, so
        // repeated clicks alternate 1, 2, 1.
        header.setSortMark (column, header.columnLabels[(size_t) column]->sortState == 1 ? 2 : 1);
    }
    void tableHeaderIconClicked (AdjustableTableHeader&, int column) override { iconClicked.add (column); }

    int widthChanges = 0;
    juce::Array<int> clicked, iconClicked;
};

// Holds the controls at fixed places given in design units, which r() and at() multiply by the
// scale. The controls are members and the parent only refers to them, so their lifetime is that of
// this object.
class Showcase : public juce::Component
{
public:
    // The ids must name parameters of the types asked for: dynamic_cast gives null otherwise, and
    // interact() reads straight through several of these pointers. The scale given here must equal
    // the value of the uiscale parameter, because the layout uses the one and the controls receive
    // the other.
    Showcase (controltest::TestProcessor& processor, ManagedTimerSource& timers, CorvellLookAndFeel& lookAndFeel, float scale)
        : lnf (lookAndFeel), s (scale),
          uiScale (dynamic_cast<CorvellParameterFloat*> (processor.findParameter ("uiscale"))),
          active (dynamic_cast<CorvellParameterBool*> (processor.findParameter ("active"))),
          showMeters (dynamic_cast<CorvellParameterBool*> (processor.findParameter ("showmeters"))),
          useOpenGL (dynamic_cast<CorvellParameterBool*> (processor.findParameter ("useOGL"))),
          colourScheme (dynamic_cast<CorvellParameterChoice*> (processor.findParameter ("colorscheme"))),
          save ("SAVE", uiScale),
          library ("LIBRARY", uiScale),
          disabled ("DISABLED", uiScale),
          home ("HOME", houseIcon(), juce::Colours::black, uiScale, true),
          bare ("NO OUTLINE", nullptr, juce::Colours::transparentBlack, uiScale, false),
          clip (processor.clip, &timers),
          plainToggle (useOpenGL, &timers),
          activeToggle (active, &timers, uiScale),
          dimToggle (processor.clip, &timers, uiScale),
          metersToggle (showMeters, &timers, uiScale),
          scheme (colourScheme, &timers),
          favourite (heart(), 2, uiScale),
          favouriteSet (heart(), 2, uiScale),
          next (arrow(), 3, uiScale),
          exit (3, uiScale),
          name (uiScale),
          header ({ { "", 30, true, heart() }, { "NAME", 170, false, arrow() }, { "CATEGORY", 170, false, arrow() },
                    { "AUTHOR", 110, false, arrow() }, { "BANK", 100, false, arrow() } },
                  uiScale),
          bypassed ("BYPASSED"),
          dim ({}),
          tooNarrow ("BYPASSED")
    {
        setLookAndFeel (&lnf);
        setSize (r (640), r (420));

        // LIBRARY stays lit so that the screenshot can be checked for the same fill on it and on
        // the held SAVE button.
        library.setLit (true);
        disabled.setEnabled (false);
        save.onClick = [this] { ++saveClicks; };
        exit.onClick = [this] { ++exitClicks; };
        favourite.onClick = [this] { favourite.setHighlighted (! favourite.highlighted); };
        favouriteSet.setHighlighted (true);

        activeToggle.setButtonText ("ACTIVE");
        // Of the toggles only this one is given the MIDI mappings. That is why a right press on it
        // arms learning, while a right click on plainToggle flips its parameter.
        activeToggle.midiLearn = processor.midiMappings.get();
        activeToggle.setTooltip ("Processing on or off");
        dimToggle.setButtonText ("CLIP");
        // This toggle shares the clip parameter with the small clip button, so a click on one has
        // to show up on the other.
        dimToggle.offText = "NO CLIP";
        dimToggle.bright = false;
        metersToggle.setButtonText ("METERS");
        metersToggle.icon = houseIcon();
        metersToggle.iconColour = juce::Colours::black;

        auto* oversampling = processor.oversampling;

        for (int i = 0; i < 3; ++i)
        {
            // Each button stands for one index of the same choice parameter. They are held by
            // pointer because the parent keeps their addresses, which must not change when the
            // vector grows.
            radios.push_back (std::make_unique<FilledRadioButton> (oversampling, i, 3, &timers, uiScale));
            radios.back()->setButtonText (oversampling->choices[i]);
        }

        name.setText ("Warm Bus Glue", false);
        header.addListener (&headerClicks);

        // The first rule keeps its default fade, so the picture shows both kinds one above the
        // other.
        rules[1].fade = 0.5f;
        column.fade = 0.25f;
        tooNarrow.washAlpha = 0.8f;

        add (save, 20, 20, 100, 28);
        add (library, 130, 20, 100, 28);
        add (disabled, 240, 20, 100, 28);
        add (home, 350, 20, 40, 28);
        add (bare, 400, 20, 110, 28);

        add (clip, 20, 66, 24, 24);
        add (plainToggle, 54, 66, 40, 24);
        add (activeToggle, 110, 64, 100, 28);
        add (dimToggle, 220, 64, 100, 28);
        add (metersToggle, 330, 64, 110, 28);

        add (scheme, 20, 110, 180, 28);

        // A pitch of 90 with a width of 84 leaves 6 design units between the buttons, which start
        // at 220, 310 and 400.
        for (int i = 0; i < 3; ++i)
            add (*radios[(size_t) i], 220 + 90 * i, 110, 84, 28);

        add (favourite, 20, 156, 30, 30);
        add (favouriteSet, 60, 156, 30, 30);
        add (next, 100, 156, 30, 30);
        add (exit, 140, 161, 20, 20);

        add (name, 20, 200, 250, 28);
        // The width of 580 is the sum of the five column widths, 30 + 170 + 170 + 110 + 100, and
        // the clicks in interact() rely on columns starting at these places.
        add (header, 20, 244, 580, 24);

        add (rules[0], 20, 278, 580, 9);
        add (rules[1], 20, 290, 580, 9);
        add (column, 615, 20, 9, 280);

        // The display is added before the overlays because later children are drawn on top. The
        // overlays cover it side by side: 280 + 200 + 120 = 600.
        add (display, 20, 310, 600, 90);
        add (bypassed, 20, 310, 280, 90);
        add (dim, 300, 310, 200, 90);
        add (tooNarrow, 500, 310, 120, 90);
    }

    // Runs before any member is destroyed, so the header lets go of its listener while both still
    // exist. The look-and-feel belongs to the caller and has to be detached before it goes.
    ~Showcase() override
    {
        header.removeListener (&headerClicks);
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (CorvellLookAndFeel::backgroundColourId));
    }

    // Cuts off fractions, which changes nothing at scales 1 and 2; at() keeps them for pointer
    // positions.
    int r (int v) const { return (int) ((float) v * s); }

    // A point of a child in the child's own design units.
    juce::Point<float> at (float x, float y) const { return { x * s, y * s }; }

    CorvellLookAndFeel& lnf;
    const float s;
    // Members are initialised in the order of declaration, so these pointers must stay above the
    // controls whose constructors receive them.
    CorvellParameterFloat* uiScale;
    CorvellParameterBool* active;
    CorvellParameterBool* showMeters;
    CorvellParameterBool* useOpenGL;
    CorvellParameterChoice* colourScheme;

    FilledButton save, library, disabled, home, bare;
    ParameterToggleButton clip, plainToggle;
    FilledToggleButton activeToggle, dimToggle, metersToggle;
    CorvellComboBox scheme;
    std::vector<std::unique_ptr<FilledRadioButton>> radios;
    CorvellClosedPathButton favourite, favouriteSet;
    CorvellOpenPathButton next;
    CorvellExitButton exit;
    CorvellTextEditor name;
    AdjustableTableHeader header;
    HorizontalLine rules[2];
    VerticalLine column;
    FakeDisplay display;
    TextOverlayComponent bypassed, dim, tooNarrow;

    HeaderClicks headerClicks;
    int saveClicks = 0, exitClicks = 0;

private:
    // Takes design units: at scale 2, SAVE with 20, 20, 100, 28 ends up at 40, 40 with a size of
    // 200 by 56.
    void add (juce::Component& component, int x, int y, int w, int h)
    {
        addAndMakeVisible (component);
        component.setBounds (r (x), r (y), r (w), r (h));
    }
};

juce::File screenshotFolder()
{
    return juce::File (CORVELL_SCREENSHOT_DIR);
}

// Waits for what a click or a key should bring about. Events from the X
// server reach a window late on a loaded machine, so the deadline is a
// generous one; it is reached only when the event was lost.
bool eventually (const std::function<bool()>& condition)
{
    return controltest::pumpUntil (condition, 60000);
}

// A full click on a component: move there, press, release, and let the
// window see each step.
void click (XTestInput& input, juce::Component& component, juce::Point<float> local, XTestInput::Button button = XTestInput::left)
{
    input.moveTo (component, local);
    // A condition that never holds makes pumpUntil() use up its whole time, so the window can
    // handle the move before the button goes down.
    controltest::pumpUntil ([] { return false; }, 30);
    input.press (button);
    controltest::pumpUntil ([] { return false; }, 30);
    // Nothing is pumped after the release; the caller waits for the effect it expects.
    input.release (button);
}

void clickCentre (XTestInput& input, juce::Component& component, XTestInput::Button button = XTestInput::left)
{
    click (input, component, component.getLocalBounds().getCentre().toFloat(), button);
}

// The open popup menu's window, or null.
juce::Component* popupMenu()
{
    auto& desktop = juce::Desktop::getInstance();

    // JUCE opens a menu as a desktop window of its own with the name "menu", so it is not found
    // among the Showcase's children. The test for showing passes over a window that is no longer
    // visible.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window->getName() == "menu" && window->isShowing())
            return window;

    return nullptr;
}

// The menu's item rows from top to bottom.
std::vector<juce::Component*> menuItems (juce::Component& menu)
{
    std::vector<juce::Component*> items;

    for (auto* child : menu.getChildren())
        if (child->isVisible() && child->getHeight() > 0)
            items.push_back (child);

    // Callers pick a row by its index, so the order has to be the one on screen, whatever the
    // order of the children.
    std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
    return items;
}

// Works through the controls one after another, each step waiting for its effect before the next
// input is sent. Most checks are EXPECTs, so a control that fails does not keep the later ones
// from being tried.
void interact (Showcase& showcase, XTestInput& input, controltest::TestProcessor& processor)
{

    // Push buttons: a click calls the owner; the exit button too.
    const int saves = showcase.saveClicks;
    clickCentre (input, showcase.save);
    EXPECT_TRUE (eventually ([&] { return showcase.saveClicks == saves + 1; }));

    const int exits = showcase.exitClicks;
    clickCentre (input, showcase.exit);
    EXPECT_TRUE (eventually ([&] { return showcase.exitClicks == exits + 1; }));

    // Toggles write their parameters; without MIDI learn a right click is a
    // click like any other.
    const bool clipWas = bool01 (*processor.clip);
    clickCentre (input, showcase.clip);
    EXPECT_TRUE (eventually ([&] { return bool01 (*processor.clip) != clipWas; }));

    const bool openGlWas = bool01 (*showcase.useOpenGL);
    clickCentre (input, showcase.plainToggle, XTestInput::right);
    EXPECT_TRUE (eventually ([&] { return bool01 (*showcase.useOpenGL) != openGlWas; }));

    const bool metersWere = bool01 (*showcase.showMeters);
    clickCentre (input, showcase.metersToggle);
    EXPECT_TRUE (eventually ([&] { return bool01 (*showcase.showMeters) != metersWere; }));

    // The other toggle of the clip parameter follows within a tick.
    EXPECT_TRUE (eventually ([&] { return showcase.dimToggle.getToggleState() == bool01 (*processor.clip); }));

    // Radio buttons: the highest band, then the lowest.
    for (const int index : { 2, 0 })
    {
        // Index 2 comes first so that the click on 0 has a change to make, even if the parameter
        // stood at 0 on entry.
        clickCentre (input, *showcase.radios[(size_t) index]);
        EXPECT_TRUE (eventually ([&] { return juce::roundToInt (processor.oversampling->index.load()) == index; }));
    }

    EXPECT_TRUE (eventually ([&] { return showcase.radios[0]->getToggleState() && ! showcase.radios[2]->getToggleState(); }));

    // The combo box: open its menu and pick the next scheme.
    const int target = (juce::roundToInt (showcase.colourScheme->index.load()) + 1) % 3;
    // The target differs from the current scheme in each case: index 0 gives 1, 1 gives 2, and 2
    // gives (2 + 1) % 3 = 0.
    clickCentre (input, showcase.scheme);

    const bool menuOpened = eventually ([] { return popupMenu() != nullptr; });
    EXPECT_TRUE (menuOpened);

    if (menuOpened)
    {
        // A menu ignores releases in its first quarter second.
        const auto opened = juce::Time::getMillisecondCounter();
        controltest::pumpUntil ([&] { return juce::Time::getMillisecondCounter() > opened + 300; });

        const auto items = menuItems (*popupMenu());
        EXPECT_EQ (items.size(), 3u);

        // EXPECT_EQ carries on after a failure, so the row is only indexed once the count is known
        // to fit.
        if (items.size() == 3)
        {
            clickCentre (input, *items[(size_t) target]);
            EXPECT_TRUE (eventually ([&] { return juce::roundToInt (showcase.colourScheme->index.load()) == target; }));
            // Item ids start at 1, because JUCE uses 0 for "nothing selected"; scheme 0 therefore
            // has id 1.
            EXPECT_TRUE (eventually ([&] { return showcase.scheme.getSelectedId() == target + 1; }));
        }

        // An open menu would take the next click as one outside itself, so it has to be gone
        // before the heart is clicked.
        eventually ([] { return popupMenu() == nullptr; });
    }

    // Path buttons: the owner turns the heart on.
    const bool heartWas = showcase.favourite.highlighted;
    clickCentre (input, showcase.favourite);
    EXPECT_TRUE (eventually ([&] { return showcase.favourite.highlighted != heartWas; }));

    // The text field takes typed keys, after its text.
    showcase.name.setText ("Warm Bus Glue", false);
    // The click lands 5 pixels from the right edge, past the end of the short text, which puts the
    // caret after the last letter.
    click (input, showcase.name, { (float) showcase.name.getWidth() - 5.0f, (float) showcase.name.getHeight() / 2.0f });
    // Keys go to whatever has the focus, so typing must wait until the field has it.
    EXPECT_TRUE (eventually ([&] { return showcase.name.hasKeyboardFocus (true); }));
    input.type (" plus");
    EXPECT_TRUE (eventually ([&] { return showcase.name.getText() == "Warm Bus Glue plus"; })) << showcase.name.getText();

    // The table header: a click on a title, one on its icon, and the border
    // after NAME dragged 30 design units to the left.
    auto& header = showcase.header;
    const int clicks = showcase.headerClicks.clicked.size();
    // NAME covers 30 to 200 design units, so x = 100 falls into column 1; y = 12 is half the
    // header's height.
    click (input, header, showcase.at (100.0f, 12.0f));
    EXPECT_TRUE (eventually ([&] { return showcase.headerClicks.clicked.size() == clicks + 1; }));
    EXPECT_EQ (showcase.headerClicks.clicked.getLast(), 1);

    const int icons = showcase.headerClicks.iconClicked.size();
    // x = 36 is 6 units inside the NAME column, where its icon sits.
    click (input, header, showcase.at (36.0f, 12.0f));
    EXPECT_TRUE (eventually ([&] { return showcase.headerClicks.iconClicked.size() == icons + 1; }));

    const int nameWidth = header.columns[1].width;
    const float border = (float) (header.columns[0].width + header.columns[1].width);
    input.moveTo (header, showcase.at (border, 12.0f));
    controltest::pumpUntil ([] { return false; }, 30);
    input.press (XTestInput::left);
    controltest::pumpUntil ([] { return false; }, 30);

    // With widths of 30 and 170 the border is at 200, and the pointer goes through 190 and 180 to
    // 170, which leaves NAME at 140. Small steps with a pause let the header see a drag and not a
    // single jump.
    for (int step = 1; step <= 3; ++step)
    {
        input.moveTo (header, showcase.at (border - 10.0f * (float) step, 12.0f));
        controltest::pumpUntil ([] { return false; }, 30);
    }

    input.release (XTestInput::left);
    EXPECT_TRUE (eventually ([&] { return header.columns[1].width == nameWidth - 30; })) << header.columns[1].width;
    EXPECT_GT (showcase.headerClicks.widthChanges, 0);
}

// Right-press on the learnable toggle, a controller moved, and the
// arming's end a second after the release.
void learnWithTheRightButton (Showcase& showcase, XTestInput& input, controltest::TestProcessor& processor)
{
    auto& toggle = showcase.activeToggle;
    auto& learn = processor.midiMappings->learn;
    // Arming must not switch the toggle, so its state is kept for comparison at the end.
    const bool stateBefore = toggle.getToggleState();

    input.moveTo (toggle, toggle.getLocalBounds().getCentre().toFloat());
    controltest::pumpUntil ([] { return false; }, 30);
    input.press (XTestInput::right);
    ASSERT_TRUE (eventually ([&] { return learn.armedParameter.load() == showcase.active; }));
    EXPECT_TRUE (toggle.learnHighlight);

    input.release (XTestInput::right);
    // The controller has to move while the parameter is still armed, so the messages follow the
    // release without a wait in between.
    processortest::sendControllers (processor, { { 31, 0 }, { 31, 100 } });
    EXPECT_TRUE (eventually ([&] { return showcase.active->midiCC.load() == 31; }));
    EXPECT_TRUE (eventually ([&] { return toggle.getTooltip() == "Processing on or off [CC# 31]"; })) << toggle.getTooltip();

    EXPECT_TRUE (eventually ([&] { return learn.armedParameter.load() == nullptr; }));
    EXPECT_FALSE (toggle.learnHighlight);
    EXPECT_EQ (toggle.getToggleState(), stateBefore);
}
} // namespace

TEST (ButtonsGui, EveryControlClickedInEachSchemeAndScale)
{
    auto& server = guitest::privateXServer();
    ASSERT_TRUE (server.isRunning()) << "Xvfb did not start";
    guitest::ignoreXErrors();

    XTestInput input;
    ASSERT_TRUE (input.isAvailable()) << "no XTEST on " << server.name();
    // An existing folder also counts as success, so repeated runs pass here.
    ASSERT_TRUE (screenshotFolder().createDirectory());

    uitest::FixedDisplayScale display;
    controltest::TestProcessor processor;
    auto* uiScale = dynamic_cast<CorvellParameterFloat*> (processor.findParameter ("uiscale"));

    // Declared before the rounds because the controls of each Showcase hold a pointer to it;
    // without its ticks they would not follow their parameters.
    ManagedTimerSource timers;
    timers.startTimer (ManagedTimerSource::intervalMs);

    guitest::forEachSchemeAndScale ([&] (int scheme, float scale, const juce::String& stem)
    {
        // setValueNotifyingHost() takes a value from 0 to 1, so the scale is converted first. It
        // is set before the controls are built with this parameter.
        uiScale->setValueNotifyingHost (uiScale->convertTo0to1 (scale));

        // Must be declared before the Showcase, whose destructor still detaches from it.
        CorvellLookAndFeel lnf (uiScale);
        lnf.setColourScheme (scheme);

        Showcase showcase (processor, timers, lnf, scale);
        showcase.setTopLeftPosition (40, 40);
        showcase.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        showcase.setVisible (true);
        // A failed ASSERT leaves only this lambda, so it ends the round and not the test function.
        ASSERT_TRUE (guitest::waitFor ([&] { return showcase.isShowing() && showcase.getPeer() != nullptr; }));
        showcase.toFront (true);

        interact (showcase, input, processor);

        if (scheme == 0 && scale == 1.0f)
            learnWithTheRightButton (showcase, input, processor);

        // The screenshot shows SAVE held down.
        input.moveTo (showcase.save, showcase.save.getLocalBounds().getCentre().toFloat());
        controltest::pumpUntil ([] { return false; }, 30);
        input.press (XTestInput::left);
        ASSERT_TRUE (eventually ([&] { return showcase.save.isDown(); }));

        // Taken between press and release, and at a factor of 1, so that positions in the Showcase
        // are also pixel positions in the image.
        const auto image = showcase.createComponentSnapshot (showcase.getLocalBounds(), true, 1.0f);

        input.release (XTestInput::left);
        eventually ([&] { return ! showcase.save.isDown(); });

        // Pressed SAVE looks like lit LIBRARY: both filled with the accent.
        const auto accent = lnf.findColour (juce::ToggleButton::tickColourId);
        EXPECT_TRUE (uitest::sameColour (image.getPixelAt (showcase.save.getX() + 3, showcase.save.getBottom() - 3), accent));
        EXPECT_TRUE (uitest::sameColour (image.getPixelAt (showcase.library.getX() + 3, showcase.library.getBottom() - 3), accent));

        EXPECT_TRUE (guitest::savePng (image, screenshotFolder().getChildFile ("buttons-" + stem + ".png")));

        // The window is closed while the Showcase and its look-and-feel are still alive.
        showcase.removeFromDesktop();
    });

    timers.stopTimer();
}
