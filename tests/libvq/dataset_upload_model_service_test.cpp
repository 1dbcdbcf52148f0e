#include "libvq/DatasetTestSupport.h"
#include "libvq/EndpointTestSupport.h"

// The upload step against the fake assistant service: the model's states,
// what the service is sent, and the builder's last two steps around it.
namespace
{
using vqtest::members;

struct UploadNotices : public vq::DatasetUploadModel::Listener
{
    explicit UploadNotices (vq::DatasetUploadModel& m) : model (m) { model.addListener (this); }
    ~UploadNotices() override { model.removeListener (this); }

    void datasetUploadChanged() override { states.add (model.uploading ? "uploading" : (model.datasetId + "|" + model.error)); }

    vq::DatasetUploadModel& model;
    juce::StringArray states;
};

class DatasetUploadModel : public vqtest::Endpoints
{
protected:
    void SetUp() override
    {
        Endpoints::SetUp();
        fixture = std::make_unique<vqtest::BuilderFixture> (vqtest::presetListOf (12));
        fixture->engine.api = api;
    }

    void TearDown() override
    {
        fixture.reset();
        Endpoints::TearDown();
    }

    vq::DatasetBuilder& builder() { return *fixture->builder; }
    vq::DatasetUploadModel& model() { return *fixture->builder->uploadModel; }

    // Steps 0 to 2 passed: the examples made and the upload started.
    void generateAndUpload()
    {
        builder().next();
        builder().infoModel->name = "Drum bus";
        builder().infoModel->description = "Every drum preset";
        builder().next();
        ASSERT_TRUE (fixture->waitForRunEnd());
        builder().next();
        ASSERT_EQ (builder().step, 3);
    }

    bool waitForUploadEnd() { return vqtest::pumpUntil ([this] { return ! model().uploading; }, 20000); }

    juce::Array<juce::var> requestsOf (const juce::String& method) const
    {
        juce::Array<juce::var> found;

        for (const auto& request : service.requests())
            if (request["method"].toString() == method)
                found.add (request);

        return found;
    }

    void setDatasetRoute (const juce::var& behaviour) { service.setRoute ("POST /products/zstl/datasets", behaviour); }
    void setUploadRoute (const juce::var& behaviour) { service.setRoute ("PUT /upload/ds-1", behaviour); }

    // Signed in as the user with a token the service did not issue: it is
    // refused once and renewed for the user, then the upload goes on.
    void uploadAs (const juce::String& user)
    {
        service.setRoute ("POST /oauth2/token", members ({ { "login", members ({ { "user", user } }) } }));
        setDatasetRoute (members ({ { "service", "assistant" }, { "auth", "issued" }, { "dataset_user", "ada" } }));
        vqtest::install (*api->auth, vqtest::sessionJson (user, "access-unknown", vqtest::nowSeconds()));
        uploadOneExample();
    }

    // DONE at the end of the upload: everything reset, step 0, the chat
    // page, the same after a failure as after a success.
    void expectDoneResetsEverything()
    {
        vqtest::BuilderNotices steps (builder());
        builder().next();
        EXPECT_EQ (steps.steps, (std::vector<int> { 0 }));
        EXPECT_EQ (fixture->engine.chatPagesShown, 1);
        EXPECT_TRUE (model().datasetId.isEmpty());
        EXPECT_TRUE (model().error.isEmpty());
        EXPECT_TRUE (builder().infoModel->name.isEmpty());
        EXPECT_TRUE (builder().generateModel->examples.isEmpty());
        EXPECT_EQ (builder().contentModel->selectedCount, 12);
    }

    // One example under a name, sent straight from the model.
    void uploadOneExample()
    {
        model().name = "Drum bus";
        model().examples = { juce::JSON::parse (R"({"name": "One", "settings": {}})") };
        model().upload();
        ASSERT_TRUE (waitForUploadEnd());
    }

    std::unique_ptr<vqtest::BuilderFixture> fixture;
};
} // namespace

TEST_F (DatasetUploadModel, SendsTheExamplesAndKeepsTheNewId)
{
    UploadNotices notices (model());
    generateAndUpload();
    ASSERT_TRUE (waitForUploadEnd());

    EXPECT_EQ (model().datasetId, "ds-1");
    EXPECT_EQ (model().error, "");
    EXPECT_TRUE (model().isNextAllowed());
    EXPECT_EQ (notices.states, (juce::StringArray { "uploading", "ds-1|" }));

    const auto posts = requestsOf ("POST");
    ASSERT_EQ (posts.size(), 1);
    EXPECT_EQ (posts[0]["path"].toString(), "/products/zstl/datasets");
    EXPECT_EQ (texts (posts[0]["body_keys"]), (juce::StringArray { "name", "description", "schema", "schemaHash" }));
    EXPECT_EQ (posts[0]["body_json"]["name"].toString(), "Drum bus");
    EXPECT_EQ (posts[0]["body_json"]["description"].toString(), "Every drum preset");
    EXPECT_EQ (juce::JSON::toString (posts[0]["body_json"]["schema"], true), juce::JSON::toString (fixture->engine.schema, true));
    EXPECT_EQ (posts[0]["body_json"]["schemaHash"].toString(), "hash-1");

    // The examples as one JSON text, without the sign-in header.
    const auto puts = requestsOf ("PUT");
    ASSERT_EQ (puts.size(), 1);
    EXPECT_FALSE (puts[0]["headers"].hasProperty ("Authorization"));
    EXPECT_EQ (juce::JSON::toString (puts[0]["body_json"], true),
               juce::JSON::toString (juce::var (builder().generateModel->examples), true));
    EXPECT_EQ (puts[0]["body_json"].size(), 12);

    expectDoneResetsEverything();
}

TEST_F (DatasetUploadModel, FailuresShowTheServiceClientsTexts)
{
    struct Case
    {
        const char* name;
        const char* route;
        juce::var behaviour;
        const char* error;
    };

    const Case cases[] = {
        { "no upload address", "POST /products/zstl/datasets", members ({ { "status", 201 }, { "json", members ({ { "id", "ds-1" }, { "url", "" } }) } }),
          "server did not provide upload URL" },
        { "the PUT refused", "PUT /upload/ds-1", members ({ { "status", 500 } }), "Upload failed, HTTP status code 500" },
        { "the PUT dropped", "PUT /upload/ds-1", members ({ { "drop", true } }), "Server returned malformed HTTP response" },
        { "the record refused", "POST /products/zstl/datasets", members ({ { "status", 400 }, { "json", members ({ { "errorMessage", "Name taken" } }) } }),
          "Name taken" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.reset (members ({ { "service", "assistant" } }));
        service.setRoute (c.route, c.behaviour);

        model().reset();
        uploadOneExample();

        EXPECT_EQ (model().error, c.error);
        EXPECT_EQ (model().datasetId, "");
        EXPECT_TRUE (model().isNextAllowed());

        // The upload address, a signed link, is nowhere in what is shown.
        EXPECT_FALSE (model().error.contains ("signature"));
    }
}

TEST_F (DatasetUploadModel, RetrySendsTheSameDataAfterEmptyingTheError)
{
    setUploadRoute (members ({ { "status", 503 } }));
    generateAndUpload();
    ASSERT_TRUE (waitForUploadEnd());
    ASSERT_EQ (model().error, "Upload failed, HTTP status code 503");

    UploadNotices notices (model());
    setUploadRoute (members ({ { "status", 200 } }));
    model().upload();
    EXPECT_EQ (model().error, "");
    EXPECT_TRUE (model().uploading);

    // Nothing more while one is in flight.
    model().upload();
    builder().next();
    EXPECT_EQ (builder().step, 3);
    ASSERT_TRUE (waitForUploadEnd());
    EXPECT_EQ (model().datasetId, "ds-1");
    EXPECT_EQ (notices.states, (juce::StringArray { "uploading", "ds-1|" }));

    const auto puts = requestsOf ("PUT");
    ASSERT_EQ (puts.size(), 2);
    EXPECT_EQ (puts[0]["body"].toString(), puts[1]["body"].toString());
    EXPECT_EQ (puts[0]["path"].toString(), puts[1]["path"].toString());

    // Only the examples had failed: the record made then takes them.
    EXPECT_EQ (requestsOf ("POST").size(), 1);
}

// RETRY makes a dataset record only when there is none to send to: the
// service refused to make one, or the dataset has been renamed since.
TEST_F (DatasetUploadModel, RetryMakesARecordOnlyWhenThereIsNoneToSendTo)
{
    struct Case
    {
        const char* name;
        const char* failingRoute;
        const char* newName; // given before RETRY, or null
        int posts;
        int puts;
    };

    const Case cases[] = {
        { "the examples refused", "PUT /upload/ds-1", nullptr, 1, 2 },
        { "the examples refused, then renamed", "PUT /upload/ds-1", "Bus drums", 2, 2 },
        { "the record refused", "POST /products/zstl/datasets", nullptr, 2, 1 },
        { "the record and its upload address refused", nullptr, nullptr, 2, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        service.reset (members ({ { "service", "assistant" } }));
        const auto before = [this] (const char* method) { return requestsOf (method).size(); };
        const auto posts = before ("POST");
        const auto puts = before ("PUT");

        if (c.failingRoute != nullptr)
            service.setRoute (c.failingRoute, members ({ { "status", 503 } }));
        else
            setDatasetRoute (members ({ { "status", 201 }, { "json", members ({ { "id", "ds-1" }, { "url", "" } }) } }));

        model().reset();
        uploadOneExample();
        ASSERT_TRUE (model().error.isNotEmpty());

        if (c.newName != nullptr)
            model().name = c.newName;

        if (c.failingRoute != nullptr)
            service.reset (members ({ { "service", "assistant" } }));

        model().upload();
        ASSERT_TRUE (waitForUploadEnd());
        EXPECT_EQ (requestsOf ("POST").size() - posts, c.posts);
        EXPECT_EQ (requestsOf ("PUT").size() - puts, c.puts);

        if (c.failingRoute != nullptr)
            EXPECT_EQ (model().datasetId, "ds-1");
    }
}

// A reset while the record is being made: the record that arrives then
// belongs to no later upload.
TEST_F (DatasetUploadModel, ARecordMadeForAnUploadThatWasResetIsNotReused)
{
    setDatasetRoute (members ({ { "service", "assistant" }, { "delay", 0.3 } }));
    setUploadRoute (members ({ { "status", 503 } }));
    uploadOneExample();
    ASSERT_EQ (requestsOf ("POST").size(), 1);

    // Reset with a second upload's record on its way, then RETRY as the
    // user would after starting over with the same name.
    model().reset();
    model().name = "Drum bus";
    model().examples = { juce::JSON::parse (R"({"name": "Two", "settings": {}})") };
    model().upload();
    model().reset();
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return requestsOf ("PUT").size() == 2; }, 20000));
    vqtest::settle();

    model().name = "Drum bus";
    model().examples = { juce::JSON::parse (R"({"name": "Three", "settings": {}})") };
    service.reset (members ({ { "service", "assistant" } }));
    model().upload();
    ASSERT_TRUE (waitForUploadEnd());
    EXPECT_EQ (requestsOf ("POST").size(), 3);
}

TEST_F (DatasetUploadModel, NothingWithoutANameOrExamples)
{
    UploadNotices notices (model());
    model().upload();
    model().name = "Name";
    model().upload();
    model().name = "";
    model().examples = { juce::var (new juce::DynamicObject()) };
    model().upload();
    vqtest::settle();
    EXPECT_TRUE (notices.states.isEmpty());
    EXPECT_TRUE (service.requests().isEmpty());
}

TEST_F (DatasetUploadModel, BackAndNextDuringAnUploadStartNoSecond)
{
    setDatasetRoute (members ({ { "service", "assistant" }, { "delay", 0.5 } }));
    generateAndUpload();
    ASSERT_TRUE (model().uploading);

    builder().back();
    builder().next();
    EXPECT_EQ (builder().step, 3);
    ASSERT_TRUE (waitForUploadEnd());
    EXPECT_EQ (requestsOf ("POST").size(), 1);
    EXPECT_EQ (model().datasetId, "ds-1");
}

TEST_F (DatasetUploadModel, AFailedUploadEndsTheBuilderLikeASuccessfulOne)
{
    setUploadRoute (members ({ { "status", 500 } }));
    generateAndUpload();

    // Not before the upload has ended.
    builder().next();
    EXPECT_EQ (builder().step, 3);
    ASSERT_TRUE (waitForUploadEnd());

    expectDoneResetsEverything();
}

TEST_F (DatasetUploadModel, AResetInFlightStillReceivesTheReply)
{
    setDatasetRoute (members ({ { "service", "assistant" }, { "delay", 0.3 } }));
    generateAndUpload();
    builder().exit();
    EXPECT_FALSE (model().uploading);
    EXPECT_TRUE (model().examples.isEmpty());

    ASSERT_TRUE (vqtest::pumpUntil ([this] { return model().datasetId.isNotEmpty(); }, 20000));
    EXPECT_EQ (model().datasetId, "ds-1");
}

TEST_F (DatasetUploadModel, TheModelGoneBeforeTheReply)
{
    setDatasetRoute (members ({ { "service", "assistant" }, { "delay", 0.3 } }));
    generateAndUpload();
    fixture.reset();
    ASSERT_TRUE (vqtest::pumpUntil ([this] { return requestsOf ("PUT").size() == 1; }, 20000));
    release();
    vqtest::settle();
}

// The service decides who may create datasets: the window's gate is only a
// menu filter. Signed in as another user, the service's own text shows.
TEST_F (DatasetUploadModel, AnotherUserIsRefusedWithTheServicesText)
{
    uploadAs ("bob");
    EXPECT_EQ (model().datasetId, "");
    EXPECT_EQ (model().error, "Only the dataset user may create datasets");
}

TEST_F (DatasetUploadModel, TheDatasetUserMayCreateOne)
{
    uploadAs ("ada");
    EXPECT_EQ (model().datasetId, "ds-1");
    EXPECT_EQ (model().error, "");
}
