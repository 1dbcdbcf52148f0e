/*
 * The running timer is the only state: while it runs the button reads as copied, and its first
 * tick stops it and restores the caption.
 */
#include "libvq/ui/CopyTextButton.h"

namespace vq
{
CopyTextButton::CopyTextButton() : juce::TextButton (copyText)
{
}

CopyTextButton::~CopyTextButton()
{
    stopTimer();
}

void CopyTextButton::showCopied()
{
    if (isTimerRunning())
        return;

    setButtonText (copiedText);
    startTimer (copiedMilliseconds);
}

bool CopyTextButton::isShowingCopied() const
{
    return isTimerRunning();
}

void CopyTextButton::timerCallback()
{
    stopTimer();
    setButtonText (copyText);
}
} // namespace vq
