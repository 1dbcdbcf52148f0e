#pragma once

namespace vq
{
class DatasetBuilder;

// The model of one step of the dataset builder.
class DatasetBuilderStepModel
{
public:
    explicit DatasetBuilderStepModel (DatasetBuilder& owner) : builder (owner) {}
    virtual ~DatasetBuilderStepModel() = default;

    // Back to the state in which the user starts the builder; tells the
    // model's own listeners.
    virtual void reset() = 0;

    // Whether the user may leave this step forwards.
    virtual bool isNextAllowed() const = 0;

    // Moves the builder on from its current step, whichever model this is
    // called on; nothing when the current step's model does not allow it.
    void next();

    DatasetBuilder& builder;

    DatasetBuilderStepModel (const DatasetBuilderStepModel&) = delete;
    DatasetBuilderStepModel& operator= (const DatasetBuilderStepModel&) = delete;
};
} // namespace vq
