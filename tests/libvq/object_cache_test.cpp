#include "libvq/VqApiTestSupport.h"
#include "libvq/LibvqTestSupport.h"
#include "libvq/api/ModelCache.h"
#include "libvq/api/UserCache.h"

#include <gtest/gtest.h>

// The caches on their own: storing, looking up and the per-id listeners.
// Nothing here reaches the network.
namespace
{
std::shared_ptr<vq::Model> model (int id, const juce::String& name)
{
    auto made = std::make_shared<vq::Model>();
    made->id = id;
    made->name = name;
    return made;
}

// Can age what it holds, as if it had been stored long ago.
struct AgingModelCache : public vq::ModelCache
{
    using ModelCache::ModelCache;

    void age (int id, juce::int64 seconds) { objects.at (juce::String (id)).second -= seconds; }
};

// Notes what it hears under its name, and may act while it hears.
struct Recorder : public vq::ModelCache::Listener
{
    Recorder (juce::StringArray& logToUse, const juce::String& nameToUse) : log (logToUse), name (nameToUse) {}

    void objectChanged (std::shared_ptr<vq::Model> changed) override
    {
        log.add (name + ":" + changed->name);

        if (onChange)
            onChange();
    }

    juce::StringArray& log;
    juce::String name;
    std::function<void()> onChange;
};

class ObjectCache : public ::testing::Test
{
protected:
    void TearDown() override
    {
        cache.reset();
        ReleaseApi (api);
    }

    vq::VqApi* api = CreateApi (nullptr, 4);
    std::shared_ptr<AgingModelCache> cache = std::make_shared<AgingModelCache> (*api, 300);
};
} // namespace

TEST_F (ObjectCache, StoredModelsAreFoundByIdReplacedAndNeverExpire)
{
    const auto first = model (7, "first");
    cache->storeObjects ({ first, model (-3, "negative") });

    EXPECT_EQ (cache->getCachedObject (7), first);
    EXPECT_EQ (cache->getCachedObject (8), nullptr);
    EXPECT_EQ (cache->getCachedObject (-3)->name, "negative");
    EXPECT_EQ (vq::cacheIdOf (*model (-3, {})), "-3");

    const auto second = model (7, "second");
    cache->storeObjects ({ second });
    EXPECT_EQ (cache->getCachedObject (7), second);
    EXPECT_EQ (first->name, "first") << "the replaced record stays valid for whoever holds it";

    cache->storeObjects ({});
    EXPECT_EQ (cache->getCachedObject (7), second);

    cache->age (7, 6 * 3600);
    EXPECT_EQ (cache->getCachedObject (7), second);
}

TEST_F (ObjectCache, ListenersOfAnIdHearInTheOrderTheyCame)
{
    juce::StringArray log;
    Recorder a (log, "a"), b (log, "b"), c (log, "c"), late (log, "late"), other (log, "other");

    cache->addListener ("7", &a);
    cache->addListener ("7", &b);
    cache->addListener ("7", &c);
    cache->addListener ("7", &a);
    cache->addListener ("8", &other);

    // b takes c off and brings another in while it hears: c is not called
    // again, the newcomer only from the next change on.
    b.onChange = [&]
    {
        cache->removeListener ("7", &c);
        cache->addListener ("7", &late);
        b.onChange = nullptr;
    };

    cache->storeObjects ({ model (7, "x"), model (9, "unheard"), model (7, "y") });
    EXPECT_EQ (log, (juce::StringArray { "a:x", "b:x", "a:y", "b:y", "late:y" }));
}

TEST_F (ObjectCache, ReleasingTheCacheDuringANoticeEndsIt)
{
    juce::StringArray log;
    Recorder first (log, "first"), second (log, "second");
    std::weak_ptr<AgingModelCache> watcher = cache;

    cache->addListener ("7", &first);
    cache->addListener ("7", &second);
    first.onChange = [&] { cache.reset(); };

    // Called with no owner in hand, as a completion holding the cache
    // weakly would be once it had let go.
    auto* raw = cache.get();
    raw->storeObjects ({ model (7, "x"), model (7, "y") });

    EXPECT_EQ (log, juce::StringArray { "first:x" });
    EXPECT_TRUE (watcher.expired());
}

TEST_F (ObjectCache, UsersAreKeptUnderTheirIdText)
{
    vq::UserCache users (*api, 300);
    auto user = std::make_shared<vq::User>();
    user->id = "u-42";

    struct Heard : vq::UserCache::Listener
    {
        void objectChanged (std::shared_ptr<vq::User> changed) override { ids.add (changed->id); }
        juce::StringArray ids;
    } heard;

    users.addListener ("u-42", &heard);
    users.storeObjects ({ user });
    EXPECT_EQ (heard.ids, juce::StringArray { "u-42" });
}
