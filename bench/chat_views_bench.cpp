// The chat page's conversation view, in this process (the library's code
// linked in; the benchmark's main thread is the library's message thread),
// signed out, over a conversation of N stored rounds, each a prompt and an
// answer of about 1 KB:
//  - rebuildRoundComponents with its layout, as every change of the round
//    list runs it (items: rounds);
//  - one paint of the view at 500 x 500 (items: rounds of the conversation);
//  - one tick of the growing tree with its paint at 500 x 500, 200 nodes
//    resting (items: ticks);
//  - the history page's rebuildEntries with its layout at 500 x 500, over
//    N past conversations with names of about 40 characters, as every
//    change of the conversation list and every show of the page runs it
//    (items: entries).

#include "LibvqBenchSupport.h"
#include "libvq/assistant/ClientConversation.h"
#include "libvq/assistant/ClientRound.h"
#include "libvq/assistant/VqAssistantServer.h"
#include "libvq/ui/GrowingTreeAnimation.h"
#include "libvq/ui/LogoClock.h"
#include "libvq/ui/VqLookAndFeel.h"
#include "libvq/window/ConversationComponent.h"
#include "libvq/window/HistoryComponent.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// One engine for the whole run, signed out, its services nowhere, under
// the library's look-and-feel.
struct Engine : public libvqbench::SignedOutEngine
{
    Engine() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }

    // A stored conversation of `count` rounds, each a prompt and an
    // answer of about 1 KB.
    std::shared_ptr<vq::ClientConversation> conversationOf (int count)
    {
        juce::String answer;
        while (answer.length() < 1024)
            answer << "The **glue** comes from a slower release and a gentle ratio; the low end keeps its weight. ";

        std::vector<juce::String> ids;

        for (int i = 0; i < count; ++i)
        {
            const auto id = "bench-" + juce::String (count) + "-" + juce::String (i);
            auto round = std::make_shared<vq::ClientRound> (*server, id, i == 0 ? juce::String ("root") : ids.back(),
                                                            vq::ClientRound::Role::assistant,
                                                            "make the drum bus glue a little more, round " + juce::String (i),
                                                            juce::JSON::parse (R"({"gainDB": 4.5})"), answer.substring (0, 1024),
                                                            vq::ClientRound::ModelInfo { "orchestra", "worker", "describer" }, std::nullopt);
            server->storeRound (round);
            ids.push_back (id);
        }

        return std::make_shared<vq::ClientConversation> (*server, "cv-bench", "bench", vq::ClientConversation::UserIntent::modify, ids,
                                                         std::vector<std::shared_ptr<vq::ClientRound>>(), juce::Time());
    }

    vq::VqLookAndFeel lookAndFeel;
};

Engine& engine()
{
    static Engine instance;
    return instance;
}

void BM_RebuildRoundComponents (benchmark::State& state)
{
    auto& e = engine();
    const auto rounds = (int) state.range (0);
    vq::ConversationComponent view (*e.server, e.conversationOf (rounds));
    view.setSize (500, 500);

    for (auto _ : state)
    {
        view.rebuildRoundComponents();
        benchmark::DoNotOptimize (view.content.getHeight());
    }

    state.SetItemsProcessed (state.iterations() * rounds);
}

void BM_PaintConversation (benchmark::State& state)
{
    auto& e = engine();
    const auto rounds = (int) state.range (0);
    vq::ConversationComponent view (*e.server, e.conversationOf (rounds));
    view.setSize (500, 500);
    juce::Image image (juce::Image::ARGB, 500, 500, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        view.paintEntireComponent (g, true);
    }

    state.SetItemsProcessed (state.iterations() * rounds);
}

void BM_TreeTickAndPaint (benchmark::State& state)
{
    engine();
    juce::uint32 now = 1000;
    const auto previous = vq::LogoClock::setSource ([&now] { return now; });

    juce::Component parent;
    parent.setSize (500, 500);
    vq::GrowingTreeAnimation tree;
    parent.addChildComponent (tree);
    tree.setBounds (parent.getLocalBounds());
    tree.random.setSeed (1);
    tree.setActive (true);
    tree.timerCallback(); // the first tick only reads the clock

    // 200 nodes spread over the area, each hanging from an earlier one.
    const auto nodes = (int) state.range (0);
    tree.nodes.clear();
    juce::Random random (2);
    for (int i = 0; i < nodes; ++i)
        tree.nodes.push_back ({ 0.05f + 0.9f * random.nextFloat(), 500.0f * random.nextFloat(), (float) random.nextInt (3) - 1.0f,
                                6.0f, i == 0 ? -1 : random.nextInt (i) });
    tree.currentNode = 0;

    juce::Image image (juce::Image::ARGB, 500, 500, true);

    for (auto _ : state)
    {
        now += vq::GrowingTreeAnimation::tickIntervalMs;
        tree.phaseProgress = 0.0f; // resting for good: the tree keeps its size
        tree.timerCallback();
        juce::Graphics g (image);
        tree.doPaint (g, 500, 500);
    }

    tree.setActive (false);
    vq::LogoClock::setSource (previous);
    state.SetItemsProcessed (state.iterations());
}

void BM_RebuildHistoryEntries (benchmark::State& state)
{
    auto& e = engine();
    const auto count = (int) state.range (0);
    auto& server = *e.server;
    const auto kept = server.conversations;
    const auto keptMore = server.hasMoreConversations;

    // Stored conversations only, none still to come, so that no page is
    // asked for while the list stands.
    server.conversations.clear();
    const auto now = juce::Time::getCurrentTime();

    for (int i = 0; i < count; ++i)
        server.conversations.push_back (std::make_shared<vq::ClientConversation> (
            server, "cv-" + juce::String (i), "Tighter drum bus with more glue, take " + juce::String (i),
            vq::ClientConversation::UserIntent::create, std::vector<juce::String> { "rd-" + juce::String (i) },
            std::vector<std::shared_ptr<vq::ClientRound>>(), now - juce::RelativeTime::minutes (i)));

    server.hasMoreConversations = false;

    {
        vq::HistoryComponent page (server);
        page.setSize (500, 500);

        for (auto _ : state)
        {
            page.rebuildEntries();
            benchmark::DoNotOptimize (page.content.getHeight());
        }
    }

    server.conversations = kept;
    server.hasMoreConversations = keptMore;
    state.SetItemsProcessed (state.iterations() * count);
}
} // namespace

BENCHMARK (BM_RebuildRoundComponents)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PaintConversation)->Arg (200)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TreeTickAndPaint)->Arg (200)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RebuildHistoryEntries)->Arg (200)->Arg (1000)->Unit (benchmark::kMillisecond);
