#pragma once

#include "ui/controls/FilledToggleButton.h"

#include <memory>

class CorvellParameterBool;
class CorvellParameterFloat;
class ManagedTimerSource;

// The preset pages' ACTIVE switch in their navigation strips: bound to the
// processor's "active" parameter, drawn without a body over the bar. Null
// when the page was given no parameter.
std::unique_ptr<FilledToggleButton> makeActiveToggle (CorvellParameterBool* activeParameter, ManagedTimerSource* timers,
                                                      CorvellParameterFloat* uiScale);
