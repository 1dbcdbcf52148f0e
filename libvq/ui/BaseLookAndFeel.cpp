/*
 * Defines the defaulted constructor and destructor of the abstract base class.
 */
#include "libvq/ui/BaseLookAndFeel.h"

namespace vq
{
BaseLookAndFeel::BaseLookAndFeel() = default;
BaseLookAndFeel::~BaseLookAndFeel() = default;
} // namespace vq
