#include "libvq/api/PlanEntry.h"

#include "libvq/api/RecordJson.h"

namespace vq
{
std::optional<Plan> decodePlan (const juce::var& answer)
{
    const auto* elements = answer["plan"].getArray();

    if (elements == nullptr)
        return std::nullopt;

    Plan plan;
    plan.reserve ((size_t) elements->size());

    for (const auto& element : *elements)
    {
        // Stricter than the records' lists: a missing or null list of
        // parameters is as malformed as a text in its place.
        const auto* parameters = element["parameters"].getArray();

        if (parameters == nullptr)
            throw DecodeError ("malformed Plan json");

        auto entry = std::make_shared<PlanEntry> (PlanEntry { textField (element, "section"),
                                                              textField (element, "workerPrompt"),
                                                              {} });
        entry->parameters.reserve ((size_t) parameters->size());

        for (const auto& parameter : *parameters)
            entry->parameters.push_back (parameter.toString());

        plan.push_back (std::move (entry));
    }

    return plan;
}
} // namespace vq
