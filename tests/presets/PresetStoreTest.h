#pragma once

// The GoogleTest side of the preset store tests. Including this runs all
// tests of the executable inside a TemporaryHome, made before the first test
// and removed after the last.

#include "PresetStoreFixture.h"
#include "TemporaryHome.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace presettest
{
class TemporaryHomeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { home.emplace(); }
    void TearDown() override { home.reset(); }

private:
    std::optional<TemporaryHome> home;
};

[[maybe_unused]] inline auto* const temporaryHomeEnvironment = ::testing::AddGlobalTestEnvironment (new TemporaryHomeEnvironment());

// A processor over "Presets" in a fresh folder, with a RecordingListener
// attached once the start-up work (the scan of the empty folder, and what it
// announces) is over.
template <typename Processor>
class PresetStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = folder.child ("Presets");
        processor = std::make_unique<Processor> (root);
        ASSERT_TRUE (pumpUntil ([this] { return ! store().isScanning(); }, 10000)) << "the start-up scan never ended";
        ASSERT_TRUE (settle());
        store().addListener (&listener);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            store().removeListener (&listener);

        processor.reset();
    }

    CorvellPresetManager& store() { return processor->store(); }

    testsupport::TempFolder folder;
    juce::File root;
    std::unique_ptr<Processor> processor;
    RecordingListener listener;
};
} // namespace presettest
