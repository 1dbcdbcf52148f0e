/*
 * Turns a web address fixed at build time into a juce::URL.
 */
#include "libvq/signin/AccountPage.h"

#ifndef VQ_ACCOUNT_PAGE_URL
 #define VQ_ACCOUNT_PAGE_URL ""
#endif

namespace vq
{
juce::URL accountPageUrl()
{
    return juce::URL (juce::String (VQ_ACCOUNT_PAGE_URL));
}
} // namespace vq
