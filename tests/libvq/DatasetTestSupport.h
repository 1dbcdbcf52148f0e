#pragma once

// The dataset builder without the assistant engine: an engine stand-in that
// counts what the builder asks of it, a host made of plain functions, and
// listeners that note every notice.

#include "libvq/LibvqTestSupport.h"
#include "libvq/ServiceTestSupport.h"
#include "libvq/dataset/DatasetBuilder.h"
#include "libvq/dataset/DatasetEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace vqtest
{
struct FakeDatasetEngine : public vq::DatasetEngine
{
    vq::VqApi& getDatasetApi() override
    {
        jassert (api != nullptr);
        return *api;
    }

    juce::String getDatasetProductId() const override { return productId; }
    juce::var getDatasetSchema() const override { return schema; }
    juce::String getDatasetSchemaHash() const override { return schemaHash; }
    void showChatPage() override { ++chatPagesShown; }

    void setGeneratingDataset (bool shouldGenerate) override
    {
        // The builder raises the flag once per run and lowers it once.
        EXPECT_NE (generating, shouldGenerate) << "the flag set twice the same way";
        generating = shouldGenerate;
        ++(shouldGenerate ? raised : lowered);
    }

    bool isGeneratingDataset() const override { return generating; }

    vq::VqApi* api = nullptr;
    juce::String productId = "zstl";
    juce::var schema = juce::JSON::parse (R"({"type": "object", "properties": {"threshold": {"type": "number"}}})");
    juce::String schemaHash = "hash-1";
    int chatPagesShown = 0;
    bool generating = false;
    int raised = 0;
    int lowered = 0;
};

// A host of plain functions: a preset list, and settings that say which
// preset was loaded last, so an example shows whose settings it holds.
struct FunctionHost
{
    juce::var presetList;
    juce::String loaded;
    std::vector<juce::String> loads;
    int listReads = 0;

    // Settings read after loading the preset with this id are this value
    // instead.
    std::map<juce::String, juce::var> settingsFor;

    std::function<juce::var()> presetListReader()
    {
        return [this] { ++listReads; return presetList; };
    }

    std::function<void (const juce::String&)> presetLoader()
    {
        return [this] (const juce::String& id) { loaded = id; loads.push_back (id); };
    }

    std::function<juce::var()> settingsReader()
    {
        return [this]
        {
            if (const auto it = settingsFor.find (loaded); it != settingsFor.end())
                return it->second;

            return juce::JSON::parse (R"({"threshold": -)" + juce::String (loaded.getIntValue()) + R"(, "loaded": ")" + loaded + R"("})");
        };
    }
};

// The JSON text of a preset list of n presets with ids "1" to "n".
inline juce::var presetListOf (int count)
{
    juce::Array<juce::var> list;

    for (int i = 1; i <= count; ++i)
    {
        auto* preset = new juce::DynamicObject();
        preset->setProperty ("id", juce::String (i));
        preset->setProperty ("name", "Preset " + juce::String (i));
        preset->setProperty ("author", "Author " + juce::String (i % 3));
        preset->setProperty ("category", i % 2 == 0 ? "Drums" : "Mix");
        preset->setProperty ("tags", juce::Array<juce::var> { juce::var ("punch"), juce::var ("tag" + juce::String (i)) });
        list.add (juce::var (preset));
    }

    return list;
}

// A builder over an engine stand-in and a host of functions, its list read.
struct BuilderFixture
{
    explicit BuilderFixture (juce::var list)
    {
        host.presetList = std::move (list);
        builder = std::make_unique<vq::DatasetBuilder> (engine, host.settingsReader(), host.presetListReader(), host.presetLoader());
        EXPECT_TRUE (pumpUntil ([this] { return host.listReads > 0; }, 10000));
    }

    // Runs the message loop until the current run has ended.
    bool waitForRunEnd (int timeoutMs = 20000)
    {
        return pumpUntil ([this] { return ! builder->generateModel->generating; }, timeoutMs);
    }

    juce::StringArray resultTexts() const
    {
        juce::StringArray texts;

        for (const auto& [result, text] : builder->generateModel->results)
            texts.add (juce::String ((int) result) + ":" + text);

        return texts;
    }

    FakeDatasetEngine engine;
    FunctionHost host;
    std::unique_ptr<vq::DatasetBuilder> builder;
};

struct BuilderNotices : public vq::DatasetBuilder::Listener
{
    explicit BuilderNotices (vq::DatasetBuilder& b) : builder (b) { builder.addListener (this); }
    ~BuilderNotices() override { builder.removeListener (this); }

    void datasetBuilderChanged() override
    {
        steps.push_back (builder.step);
        examplesAtNotice.push_back (builder.generateModel->examples.size());
    }

    vq::DatasetBuilder& builder;
    std::vector<int> steps;
    std::vector<int> examplesAtNotice;
};

struct ContentNotices : public vq::DatasetContentModel::Listener
{
    explicit ContentNotices (vq::DatasetContentModel& m) : model (m) { model.addListener (this); }
    ~ContentNotices() override { model.removeListener (this); }

    void datasetContentPresetListChanged() override { notices += "L"; }
    void datasetContentPresetOrderChanged() override { notices += "O"; }
    void datasetContentPresetSelectionChanged() override { notices += "S"; }

    vq::DatasetContentModel& model;
    juce::String notices;
};
} // namespace vqtest
