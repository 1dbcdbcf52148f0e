#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <stdexcept>
#include <vector>

// How the server records read one parsed JSON value. A missing key or a
// null is never an error: texts become empty, integers 0, optional
// integers absent. Only a value that must be a list and is something else
// fails the decoding of the whole answer.
namespace vq
{
// Thrown when an answer cannot be decoded; the endpoints report it as
// "Could not decode object. Payload malformed or incomplete".
class DecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The value's text form: a number gives its decimal text, true and false
// the digits 1 and 0.
juce::String textField (const juce::var& json, const juce::Identifier& key);

// The value's integer form: a text gives its leading integer (0 when it has
// none), a fraction is cut off.
int intField (const juce::var& json, const juce::Identifier& key);

// Present exactly when the value is an object that has the key, whatever
// it holds (a null gives a present 0).
std::optional<int> optionalIntField (const juce::var& json, const juce::Identifier& key);

// The elements of a list, each as text. A missing key or a null gives an
// empty list; any other value that is not a list throws DecodeError with
// the message given.
std::vector<juce::String> textListField (const juce::var& json, const juce::Identifier& key, const char* malformedMessage);
} // namespace vq
