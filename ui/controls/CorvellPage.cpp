/*
 * Links a page to its host: pageShown() stores the host, pageHidden() clears it, and in between
 * the page's navigation requests are forwarded to it.
 */
#include "ui/controls/CorvellPage.h"

#include "ui/controls/CorvellPageHost.h"

CorvellPage::NavigationComponent::NavigationComponent() = default;
CorvellPage::NavigationComponent::~NavigationComponent() = default;

int CorvellPage::NavigationComponent::getPreferredWidth()
{
    return -1;
}

CorvellPage::CorvellPage() = default;
CorvellPage::~CorvellPage() = default;

void CorvellPage::returnToMainPage()
{
    if (editor != nullptr)
        editor->showMainPage();
}

void CorvellPage::showPage (CorvellPage* page)
{
    // The host calls pageHidden() during the switch, so `editor` may be null afterwards.
    if (editor != nullptr)
        editor->setCurrentPage (page);
}

void CorvellPage::pageShown (CorvellPageHost* editorShowingThePage)
{
    editor = editorShowingThePage;
}

void CorvellPage::pageHidden (CorvellPageHost*)
{
    editor = nullptr;
}
