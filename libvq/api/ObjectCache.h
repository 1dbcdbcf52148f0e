#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vq
{
class VqApi;

struct StringHash
{
    size_t operator() (const juce::String& text) const noexcept { return (size_t) text.hash(); }
};

// Server records kept by id. Records are stored whenever an endpoint
// delivers them and never expire; a record a caller holds stays valid
// after a newer one replaces it. Listeners follow single ids. Message
// thread only: nothing here locks.
//
// A record type provides cacheIdOf (const T&), the text it is kept under.
template <typename T>
class ObjectCache
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void objectChanged (std::shared_ptr<T> object) { juce::ignoreUnused (object); }
        virtual void objectBeingFetchedChanged (const juce::String& id) { juce::ignoreUnused (id); }
    };

    using FoundCallback = std::function<void (std::shared_ptr<T>)>;
    using MissingCallback = std::function<void()>;

    ObjectCache (VqApi& apiToUse, int maxAgeSeconds) : api (apiToUse), maxAge (maxAgeSeconds) {}

    virtual ~ObjectCache() { *alive = false; }

    // Asks the service for the record; at most one callback runs, later, on
    // the message thread, and none once the cache has gone.
    virtual void fetchObject (const juce::String& id, FoundCallback onFound, MissingCallback onMissing) = 0;

    // Keeps each record under its id, replacing what was there, and tells
    // that id's listeners, in the order of the records.
    void storeObjects (const std::vector<std::shared_ptr<T>>& records)
    {
        const auto storedAt = juce::Time::currentTimeMillis() / 1000;
        const auto stillAlive = alive;

        for (const auto& record : records)
        {
            if (record == nullptr)
                continue;

            objects[cacheIdOf (*record)] = { record, storedAt };
            sendObjectChanged (record);

            // A listener may have released the cache.
            if (! *stillAlive)
                return;
        }
    }

    // Calls objectChanged on the listeners of the record's id, in the order
    // they were added. One removed meanwhile is not called; one added
    // meanwhile hears from the next change on.
    void sendObjectChanged (std::shared_ptr<T> record)
    {
        const auto found = listeners.find (cacheIdOf (*record));

        if (found == listeners.end())
            return;

        const auto list = found->second;
        const auto snapshot = *list;
        const auto stillAlive = alive;

        for (auto* listener : snapshot)
        {
            if (! *stillAlive)
                return;

            if (std::find (list->begin(), list->end(), listener) != list->end())
                listener->objectChanged (record);
        }
    }

    void addListener (const juce::String& id, Listener* listener)
    {
        auto& list = listeners[id];

        if (list == nullptr)
            list = std::make_shared<std::vector<Listener*>>();

        if (std::find (list->begin(), list->end(), listener) == list->end())
            list->push_back (listener);
    }

    void removeListener (const juce::String& id, Listener* listener)
    {
        if (const auto found = listeners.find (id); found != listeners.end())
        {
            auto& list = *found->second;
            list.erase (std::remove (list.begin(), list.end(), listener), list.end());
        }
    }

protected:
    // The caller's callbacks of a fetch, each called only while the cache
    // still exists.
    std::pair<FoundCallback, MissingCallback> whileAlive (FoundCallback onFound, MissingCallback onMissing) const
    {
        const std::weak_ptr<bool> cache = alive;

        return { [cache, onFound] (std::shared_ptr<T> record)
                 {
                     if (! cache.expired())
                         onFound (std::move (record));
                 },
                 [cache, onMissing]
                 {
                     if (! cache.expired())
                         onMissing();
                 } };
    }

    std::shared_ptr<T> lookUp (const juce::String& id) const
    {
        const auto found = objects.find (id);
        return found != objects.end() ? found->second.first : nullptr;
    }

    VqApi& api;
    const int maxAge;
    std::unordered_map<juce::String, std::pair<std::shared_ptr<T>, juce::int64>, StringHash> objects;
    std::unordered_set<juce::String, StringHash> beingFetched;
    std::unordered_map<juce::String, std::shared_ptr<std::vector<Listener*>>, StringHash> listeners;

private:
    // Cleared when the cache goes, so that a notice in progress stops.
    const std::shared_ptr<bool> alive = std::make_shared<bool> (true);

    JUCE_DECLARE_NON_COPYABLE (ObjectCache)
};
} // namespace vq
