/*
 * Builds the sign-in panel at a given size around a given Auth, and lets a test read its status
 * text and which buttons it shows.
 */
#pragma once

// The sign-in panel under the library's look-and-feel, for its tests.

#include "libvq/VqUiTestSupport.h"
#include "libvq/signin/LoginComponent.h"
#include "libvq/ui/VqLookAndFeel.h"

#include <memory>

namespace vqtest
{
struct Panel
{
    explicit Panel (vq::Auth& auth, int w = 500, int h = 600) : component (auth)
    {
        component.setLookAndFeel (&lookAndFeel);
        component.setBounds (0, 0, w, h);
    }

    ~Panel() { component.setLookAndFeel (nullptr); }

    vq::LoginComponent::AccountComponent& account() { return component.account; }
    juce::String status() { return account().statusLabel.getText(); }

    // The names of the visible buttons of the account line.
    juce::StringArray visibleButtons()
    {
        juce::StringArray names;

        // The cast gives the braced list a single element type, which the loop needs; the names
        // come back in this order.
        for (auto* button : { static_cast<juce::TextButton*> (&account().copyAddressButton), &account().signInButton, &account().signOutButton,
                              &account().cancelButton, &account().dismissButton })
            if (button->isVisible())
                names.add (button->getButtonText() + (button->isEnabled() ? "" : " (disabled)"));

        return names;
    }

    // Declared before the component so that it is destroyed after it.
    vq::VqLookAndFeel lookAndFeel;
    vq::LoginComponent component;
};
} // namespace vqtest
