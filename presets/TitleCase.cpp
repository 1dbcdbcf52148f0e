#include "presets/TitleCase.h"

juce::String toTitleCase (const juce::String& text)
{
    juce::StringArray words;
    words.addTokens (text, " ", "\"");

    for (auto& word : words)
    {
        if (word.isEmpty())
            continue;

        // substring counts characters, so a first character of several
        // bytes is taken whole.
        word = word.substring (0, 1).toUpperCase() + word.substring (1).toLowerCase();
    }

    return words.joinIntoString (" ");
}
