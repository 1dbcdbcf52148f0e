/*
 * Hands the base editor its pages: each create method makes a new page around the same processor
 * and editor, and the caller owns it. The constructor installs the page builders first, because
 * the main page asks for its control page while it is itself being constructed.
 */
#include "ui/editor/ZestrelEditor.h"

#include "processor/ZestrelProcessor.h"
#include "ui/editor/ZestrelMainPage.h"
#include "ui/editor/ZestrelPageBuilders.h"
#include "ui/editor/ZestrelSettingsPage.h"

ZestrelEditor::ZestrelEditor (ZestrelProcessor& productProcessor)
    : CorvellAudioProcessorEditor<ZestrelProcessor> (productProcessor),
      processor (productProcessor)
{
    // The main page asks the effect's parameter set for its control page.
    installZestrelPageBuilders();
}

ZestrelEditor::~ZestrelEditor() = default;

std::unique_ptr<CorvellPage> ZestrelEditor::createMainPage (bool usingOpenGL)
{
    return std::make_unique<ZestrelMainPage> (processor, *this, usingOpenGL);
}

std::unique_ptr<CorvellPage> ZestrelEditor::createMainPagePreview()
{
    // OpenGL is off here whatever the editor uses, so a preview paints its own background.
    return std::make_unique<ZestrelMainPage> (processor, *this, false, ZestrelMainPage::Kind::preview);
}

std::unique_ptr<CorvellPage> ZestrelEditor::createSettingsPage()
{
    return std::make_unique<ZestrelSettingsPage> (processor, *this);
}
