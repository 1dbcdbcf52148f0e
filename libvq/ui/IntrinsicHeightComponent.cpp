/*
 * Defines the abstract base's defaulted constructor and destructor out of line.
 */
#include "libvq/ui/IntrinsicHeightComponent.h"

namespace vq
{
IntrinsicHeightComponent::IntrinsicHeightComponent() = default;
IntrinsicHeightComponent::~IntrinsicHeightComponent() = default;
} // namespace vq
