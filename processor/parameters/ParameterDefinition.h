#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <span>

class CorvellParameter;

// One host parameter as the plug-in declares it: every parameter a host
// sees (the common ones, the effect's and the product's own) is a row of a
// table of these, and is made from its row by create. Float rows give the
// range, default and skew in real units; Bool rows the default as 0 or 1;
// Choice rows the texts and the default index. Every ID carries version
// hint 1.
struct ParameterDefinition
{
    enum class Kind
    {
        floatValue,
        boolValue,
        choiceValue
    };

    const char* id;
    const char* name;
    Kind kind;
    float minimum;
    float maximum;
    float defaultValue;
    float skew;
    const char* label;
    std::span<const char* const> choices;

    static constexpr ParameterDefinition floatParameter (const char* id, const char* name,
                                                         float minimum, float maximum, float defaultValue,
                                                         float skew, const char* label)
    {
        return { id, name, Kind::floatValue, minimum, maximum, defaultValue, skew, label, {} };
    }

    static constexpr ParameterDefinition boolParameter (const char* id, const char* name, bool defaultOn)
    {
        return { id, name, Kind::boolValue, 0.0f, 1.0f, defaultOn ? 1.0f : 0.0f, 1.0f, "", {} };
    }

    static constexpr ParameterDefinition choiceParameter (const char* id, const char* name,
                                                          std::span<const char* const> choices, int defaultIndex)
    {
        return { id, name, Kind::choiceValue, 0.0f, (float) choices.size() - 1.0f, (float) defaultIndex, 1.0f, "", choices };
    }

    // The parameter of this row. With a prefix, the ID is the prefix
    // followed directly by the row's ID, and the name the prefix, one space
    // and the row's name.
    std::unique_ptr<CorvellParameter> create (const juce::String& prefix = {}) const;
};
