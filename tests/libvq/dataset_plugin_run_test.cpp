/*
 * Drives a real ZestrelProcessor through the dataset builder and checks the generated examples
 * against rules keyed on the number in a preset's name. The suite writes twelve presets once; the
 * fixture then loads them, deselects the ones a test doesn't want and steps the builder into a
 * run. The run is asynchronous, so results are read only after waitForRunEnd() has pumped it to
 * its end.
 */
#include "libvq/DatasetPluginPresets.h"
#include "libvq/DatasetTestSupport.h"

// Runs of the builder over the real plug-in's presets: each example holds
// the settings of its own preset, read right after the plug-in loaded it.
namespace
{
class DatasetPluginRun : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE (datasettest::writePresetTree (12));
    }

    void SetUp() override
    {
        processor = std::make_unique<ZestrelProcessor>();
        ASSERT_TRUE (datasettest::waitForPresets (*processor, 12));
        // The host is spelled out as a temporary because make_unique cannot deduce a type for the
        // nested {}.
        host = std::make_unique<datasettest::ProcessorHost> (datasettest::ProcessorHost { *processor, {} });
        builder = std::make_unique<vq::DatasetBuilder> (engine, host->settingsReader(), host->presetListReader(), host->presetLoader());
        ASSERT_TRUE (vqtest::pumpUntil ([this] { return builder->contentModel->presets.size() == 12; }, 10000));
    }

    void TearDown() override
    {
        // Reverse order of construction: the builder works through the host's readers, and the
        // host was built on the processor.
        builder.reset();
        host.reset();
        processor.reset();
    }

    // NEXT with all twelve, then only the first `count` of the table.
    void runOver (int count)
    {
        builder->next();

        // With a count of 3, indices 3 to 11 are deselected and 0 to 2 stay in the run.
        for (size_t i = (size_t) count; i < builder->contentModel->presets.size(); ++i)
            builder->contentModel->selectPreset (*builder->contentModel->presets[i], false, false);

        builder->infoModel->name = "Plug-in presets";
        builder->next();
    }

    bool waitForRunEnd()
    {
        return vqtest::pumpUntil ([this] { return ! builder->generateModel->generating; }, 30000);
    }

    vqtest::FakeDatasetEngine engine;
    std::unique_ptr<ZestrelProcessor> processor;
    std::unique_ptr<datasettest::ProcessorHost> host;
    std::unique_ptr<vq::DatasetBuilder> builder;
};
} // namespace

TEST_F (DatasetPluginRun, EachExampleHoldsItsOwnPresetsSettings)
{
    runOver (3);
    ASSERT_TRUE (waitForRunEnd());

    const auto& model = *builder->generateModel;
    // One result for each of the three presets, plus the closing summary.
    ASSERT_EQ (model.results.size(), 4u);
    EXPECT_EQ (model.results[3].second, "ALL EXAMPLES GENERATED SUCCESSFULLY");
    ASSERT_EQ (model.examples.size(), 3);

    for (int i = 0; i < 3; ++i)
    {
        const auto& preset = *model.presets[(size_t) i];
        const auto example = model.examples[i];
        // Taken from the name rather than from i, so the expectations don't depend on the order of
        // the list. "Preset 6" gives 6, hence Drums and two tags; "Preset 7" gives Mix and an
        // empty tag list.
        const auto index = preset.name.fromFirstOccurrenceOf ("Preset ", false, false).getIntValue();

        EXPECT_EQ (model.results[(size_t) i].first, vq::DatasetGenerateModel::success);
        EXPECT_EQ (model.results[(size_t) i].second, preset.name);
        EXPECT_EQ (example["name"].toString(), preset.name);
        EXPECT_EQ (example["category"].toString(), index % 2 == 0 ? "Drums" : "Mix");
        EXPECT_NEAR ((double) example["settings"]["gainDB"], datasettest::presetGainDb (index), 1.0e-3) << preset.name;

        // The tags as the plug-in lists them; a list, empty for a preset
        // without any.
        ASSERT_TRUE (example["tags"].isArray());
        EXPECT_EQ (example["tags"].size(), index % 3 == 0 ? 2 : 0);

        for (int t = 0; t < example["tags"].size(); ++t)
            EXPECT_EQ (example["tags"][t].toString(), preset.tags[t]);
    }
}
