#pragma once

#include <juce_core/juce_core.h>

// Small operations on JSON object values, shared by the preset files and the
// processor's state code.

// The property `name` of the object the value holds, or `fallback` when the
// value holds no object or the object has no such property.
juce::var getObjectProperty (const juce::var& object, const juce::String& name, const juce::var& fallback);

// Sets the property `name` on the object the value holds: a new name is
// appended, an existing one replaced where it stands. Does nothing when the
// value holds no object.
void setObjectProperty (juce::var& object, const juce::String& name, const juce::var& value);

// The value as a number, as juce::var reads it (text is read as a number,
// true is 1, anything else 0), but safe for text of any digits (see
// BoundedJson::readNumber). Values from a file or a host's project are read
// through this.
double numberOf (const juce::var& value);

// A new object with every non-object value of the object and of its nested
// objects. A nested value is named by the name of its nearest enclosing
// object followed directly by its own name ({"g": {"h": {"y": 3}}} gives
// "hy"); a name met again replaces the earlier value in place. Arrays are
// values and are copied, not walked. A value holding no object gives an
// empty object.
juce::var flattenObject (const juce::var& object);
