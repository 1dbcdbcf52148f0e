#include "libvq/dataset/DatasetInfoModel.h"

// GCC 12 takes the iterator juce::ListenerList keeps on the stack while it
// calls listeners for a dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__) && __GNUC__ >= 12
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

namespace vq
{
void DatasetInfoModel::reset()
{
    name.clear();
    description.clear();
    sendChanged();
}

bool DatasetInfoModel::isNextAllowed() const
{
    return name.isNotEmpty();
}

void DatasetInfoModel::sendChanged()
{
    listeners.call ([] (Listener& l) { l.datasetDetailsChanged(); });
}
} // namespace vq
