/*
 * Checks how Model, User, Round and Conversation records come out of parsed JSON. A table pairs
 * each JSON text with a function that decodes it and compares the fields; one loop parses the
 * texts and runs the functions in turn. The cases fix what absent, null, mistyped and malformed
 * values turn into, and which of them throw instead. A separate test looks at object identity
 * rather than at values, for the settings a round carries.
 */
#include "libvq/api/Conversation.h"
#include "libvq/api/Model.h"
#include "libvq/api/RecordJson.h"
#include "libvq/api/Round.h"
#include "libvq/api/User.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// The records decoded from JSON texts as the services would send them.
namespace
{
// A text that does not parse comes back as a void var, not as an exception, so the caller has to
// test for that itself.
juce::var json (const char* text)
{
    return juce::JSON::parse (text);
}

using Texts = std::vector<juce::String>;
} // namespace

TEST (ServerRecords, DecodingRules)
{
    struct Case
    {
        // Names the case in the trace of a failed check.
        const char* what;
        const char* text;
        // Receives the parsed value and not a finished record, so that a case can choose the
        // record type and can also expect fromJson to throw.
        std::function<void (const juce::var&)> check;
    };

    const std::vector<Case> cases = {
        { "model: numbers and texts cross over", R"({"id": 7, "providerId": "3", "providerModelId": 12, "name": "Large"})",
          [] (const juce::var& v)
          {
              const auto m = vq::Model::fromJson (v);
              EXPECT_EQ (m->id, 7);
              EXPECT_EQ (m->providerId, 3);
              EXPECT_EQ (m->providerModelId, "12");
              // An absent key leaves the optional empty. The next case shows that a null one does
              // not: it is present with the value 0.
              EXPECT_EQ (m->parentModelId, std::nullopt);
              EXPECT_EQ (m->name, "Large");
          } },
        { "model: a null parent is present as 0", R"({"parentModelId": null})",
          [] (const juce::var& v) { EXPECT_EQ (vq::Model::fromJson (v)->parentModelId, std::optional<int> (0)); } },
        { "model: integers from texts and fractions", R"({"id": "12abc", "providerId": 3.9, "parentModelId": "x5"})",
          [] (const juce::var& v)
          {
              // Text is read up to its first non-digit, so "12abc" gives 12, and 3.9 loses its
              // fraction. "x5" starts with no digit and gives 0, but the key is there, so the
              // optional holds a value.
              const auto m = vq::Model::fromJson (v);
              EXPECT_EQ (m->id, 12);
              EXPECT_EQ (m->providerId, 3);
              EXPECT_EQ (m->parentModelId, std::optional<int> (0));
          } },
        { "model: booleans and nulls", R"({"id": true, "providerModelId": false, "name": null})",
          [] (const juce::var& v)
          {
              // A boolean counts as a number first: true is 1 as an integer, and false is "0" as a
              // text, not "false". A null text becomes empty.
              const auto m = vq::Model::fromJson (v);
              EXPECT_EQ (m->id, 1);
              EXPECT_EQ (m->providerModelId, "0");
              EXPECT_EQ (m->name, "");
          } },
        { "user: a number id becomes its text", R"({"id": 42, "firstname": "Ada", "imageUrl": "https://x/y.png"})",
          [] (const juce::var& v)
          {
              // The JSON key is "firstname", all in lower case, while the member is firstName. The
              // last name is absent here and reads as empty text.
              const auto u = vq::User::fromJson (v);
              EXPECT_EQ (u->id, "42");
              EXPECT_EQ (u->firstName, "Ada");
              EXPECT_EQ (u->lastName, "");
              EXPECT_EQ (u->imageUrl, "https://x/y.png");
          } },
        { "round: settings absent, one model id of three", R"({"id": "r1", "role": "user", "orchestratorModelId": 5})",
          [] (const juce::var& v)
          {
              // Absent settings stay void, so they can be told from settings that were sent. Each
              // of the three model ids is decided by its own key: one present leaves the other two
              // empty.
              const auto r = vq::Round::fromJson (v);
              EXPECT_TRUE (r->settings.isVoid());
              EXPECT_EQ (r->orchestratorModelId, std::optional<int> (5));
              EXPECT_EQ (r->workerModelId, std::nullopt);
              EXPECT_EQ (r->descriptionModelId, std::nullopt);
              EXPECT_EQ (r->parentRoundId, "");
              EXPECT_EQ (r->role, "user");
          } },
        { "round: everything", R"({"id": "r2", "parentRoundId": "r1", "role": "assistant", "prompt": "warmer",
                                  "settings": [1, 2], "description": "**More** air", "intent": "modify",
                                  "orchestratorModelId": 1, "workerModelId": "2", "descriptionModelId": null})",
          [] (const juce::var& v)
          {
              const auto r = vq::Round::fromJson (v);
              EXPECT_EQ (r->parentRoundId, "r1");
              EXPECT_EQ (r->prompt, "warmer");
              // Settings are taken as they come, here an array, with no demand for an object.
              EXPECT_EQ (r->settings.size(), 2);
              EXPECT_EQ (r->description, "**More** air");
              EXPECT_EQ (r->intent, "modify");
              EXPECT_EQ (r->workerModelId, std::optional<int> (2));
              EXPECT_EQ (r->descriptionModelId, std::optional<int> (0));
          } },
        { "conversation: ISO 8601 with milliseconds and Z", R"({"id": "c1", "name": "Drums", "intent": "create",
                                                             "roundIds": ["a", 2, null], "modifiedAt": "2024-03-05T10:20:30.123Z"})",
          [] (const juce::var& v)
          {
              // Elements are turned into texts one by one. The number 2 becomes "2", and null
              // keeps its place as an empty text, so the list still has three entries.
              const auto c = vq::Conversation::fromJson (v);
              EXPECT_EQ (c->id, "c1");
              EXPECT_EQ (c->roundIds, (Texts { "a", "2", "" }));
              // date -u -d 2024-03-05T10:20:30.123Z +%s%3N
              EXPECT_EQ (c->modifiedAt.toMilliseconds(), 1709634030123);
          } },
        { "conversation: empty or malformed time is 0", R"({"modifiedAt": ""})",
          [] (const juce::var& v) { EXPECT_EQ (vq::Conversation::fromJson (v)->modifiedAt.toMilliseconds(), 0); } },
        { "conversation: malformed time is 0", R"({"modifiedAt": "yesterday"})",
          [] (const juce::var& v) { EXPECT_EQ (vq::Conversation::fromJson (v)->modifiedAt.toMilliseconds(), 0); } },
        { "conversation: roundIds missing", R"({"id": "c2"})",
          [] (const juce::var& v) { EXPECT_TRUE (vq::Conversation::fromJson (v)->roundIds.empty()); } },
        { "conversation: roundIds null", R"({"roundIds": null})",
          [] (const juce::var& v) { EXPECT_TRUE (vq::Conversation::fromJson (v)->roundIds.empty()); } },
        { "conversation: roundIds a text", R"({"roundIds": "a,b"})",
          [] (const juce::var& v) { EXPECT_THROW (vq::Conversation::fromJson (v), vq::DecodeError); } },
        { "conversation: roundIds an object", R"({"roundIds": {"0": "a"}})",
          [] (const juce::var& v) { EXPECT_THROW (vq::Conversation::fromJson (v), vq::DecodeError); } },
        { "not an object at all", R"([1, 2, 3])",
          [] (const juce::var& v)
          {
              // An array has no named properties, so every key counts as absent and the records
              // get their defaults. DecodeError is not thrown here, unlike for roundIds of the
              // wrong type.
              const auto m = vq::Model::fromJson (v);
              EXPECT_EQ (m->id, 0);
              EXPECT_EQ (m->name, "");
              EXPECT_EQ (m->parentModelId, std::nullopt);
              EXPECT_EQ (vq::Round::fromJson (v)->orchestratorModelId, std::nullopt);
              EXPECT_EQ (vq::User::fromJson (v)->id, "");
              EXPECT_TRUE (vq::Conversation::fromJson (v)->roundIds.empty());
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto parsed = json (c.text);
        // Stops at a text in the table that is itself broken; its void value would otherwise be
        // decoded like a record without keys.
        ASSERT_FALSE (parsed.isVoid()) << c.text;
        c.check (parsed);
    }
}

// Round keeps a reference to the parsed settings object, so a change made through the round is
// also seen through the answer it came from, and the other way round.
TEST (ServerRecords, RoundSettingsAreSharedNotCopied)
{
    const auto answer = json (R"({"round": {"id": "r1", "settings": {"gainDB": 3}}})");
    const auto round = vq::Round::fromJson (answer["round"]);

    // Must come first: two null pointers would also compare equal below.
    ASSERT_NE (round->settings.getDynamicObject(), nullptr);
    EXPECT_EQ (round->settings.getDynamicObject(), answer["round"]["settings"].getDynamicObject());
}
