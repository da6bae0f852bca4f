#include "app/output_gate.h"

#include <gtest/gtest.h>

#include <map>

namespace vorn {
namespace {

constexpr uint64_t limit = OutputGate::in_flight_limit;
constexpr uint64_t small = OutputGate::small_piece;

// A gate with lanes whose wake-ups are counted by name.
struct Gate {
    std::shared_ptr<OutputGate::Lane> open(std::string const& id)
    {
        return gate.open(id, [this, id] { ++wakes[id]; });
    }
    OutputGate gate;
    std::map<std::string, int> wakes;
};

TEST(OutputGate, ASessionSendsAgainOnceThePageTookWhatItSentUnlessAllIsSmall)
{
    Gate g;
    auto a = g.open("a");
    // Small pieces go one after another, up to a small piece in all on their way.
    EXPECT_TRUE(a->try_send(10));
    EXPECT_TRUE(a->try_send(small - 10));
    EXPECT_FALSE(a->try_send(1));
    g.gate.acknowledge("a", 4);
    EXPECT_EQ(g.wakes["a"], 0);
    EXPECT_TRUE(a->try_send(4));
    // After a large piece only what is small together with its rest goes, until the page took it.
    g.gate.acknowledge("a", small);
    EXPECT_EQ(g.wakes["a"], 1);
    EXPECT_TRUE(a->try_send(small + 1));
    EXPECT_FALSE(a->try_send(1));
    g.gate.acknowledge("a", small);
    EXPECT_EQ(g.wakes["a"], 1);
    EXPECT_FALSE(a->try_send(small));
    // The rest, and more (a page that acknowledges twice), counts as all; the refused lane is woken.
    g.gate.acknowledge("a", 100);
    EXPECT_EQ(g.wakes["a"], 2);
    EXPECT_EQ(a->in_flight(), 0u);
    EXPECT_EQ(g.gate.in_flight(), 0u);
    EXPECT_TRUE(a->try_send(5));
    // A lane that asked nothing while it waited is not woken.
    a->acknowledge(5);
    EXPECT_EQ(g.wakes["a"], 2);
    // Unknown ids are passed over.
    g.gate.acknowledge("gone", 5);
}

TEST(OutputGate, ASecondLargePieceGoesWhileTheFirstIsOnItsWayButNoThird)
{
    Gate g;
    auto a = g.open("a");
    constexpr uint64_t second = OutputGate::second_piece;
    ASSERT_TRUE(a->try_send(100));
    // A small piece goes with the first...
    EXPECT_TRUE(a->try_send(1));
    // ...what is joined after it goes as a second piece once it is large...
    EXPECT_FALSE(a->try_send(second - 1));
    EXPECT_TRUE(a->try_send(second));
    // ...and nothing more until the page took a whole piece (the small one went with the first).
    EXPECT_FALSE(a->try_send(second));
    EXPECT_FALSE(a->try_send(1));
    g.gate.acknowledge("a", 100);
    EXPECT_EQ(g.wakes["a"], 0);
    EXPECT_FALSE(a->try_send(second));
    g.gate.acknowledge("a", 1);
    EXPECT_EQ(g.wakes["a"], 1);
    EXPECT_TRUE(a->try_send(second));
    EXPECT_EQ(a->in_flight(), 2 * second);
    // Two pieces of one session never take the others' room: the second waits for it too.
    g.gate.acknowledge("a", second);
    EXPECT_EQ(g.wakes["a"], 1);
    auto b = g.open("b");
    ASSERT_TRUE(b->try_send(limit - 2 * second));
    EXPECT_FALSE(a->try_send(second + 1));
    g.gate.acknowledge("b", limit);
    EXPECT_EQ(g.wakes["a"], 2);
    EXPECT_TRUE(a->try_send(second + 1));
    // A new page forgives the pieces too.
    g.gate.forgive();
    EXPECT_TRUE(a->try_send(second));
    EXPECT_TRUE(a->try_send(second));
}

TEST(OutputGate, AllSessionsShareOneLimitButSmallPiecesGoWhateverIsOnItsWay)
{
    Gate g;
    auto flood = g.open("flood");
    auto other = g.open("other");
    auto echo = g.open("echo");
    // With nothing on its way, even a piece above the limit goes.
    EXPECT_TRUE(flood->try_send(limit + 1));
    EXPECT_FALSE(other->try_send(small + 1));
    EXPECT_TRUE(echo->try_send(small));
    EXPECT_EQ(g.gate.in_flight(), limit + 1 + small);
    // Room made by the flood's acknowledgement wakes the waiting session, which then fits.
    g.gate.acknowledge("flood", limit + 1);
    EXPECT_EQ(g.wakes["other"], 1);
    EXPECT_TRUE(other->try_send(limit - small));
    EXPECT_EQ(g.gate.in_flight(), limit);
}

TEST(OutputGate, LargePiecesThatWaitGoInTheOrderTheyAsked)
{
    Gate g;
    auto flood = g.open("flood");
    auto first = g.open("first");
    auto second = g.open("second");
    ASSERT_TRUE(flood->try_send(limit - 100));
    EXPECT_FALSE(first->try_send(limit / 2));
    EXPECT_FALSE(second->try_send(small + 1));
    g.gate.acknowledge("flood", limit - 100);
    // Only the first in line is woken; the second, though it would fit, waits for its turn...
    EXPECT_EQ(g.wakes["first"], 1);
    EXPECT_EQ(g.wakes["second"], 0);
    EXPECT_FALSE(second->try_send(small + 1));
    // ...which comes when the first has sent.
    EXPECT_TRUE(first->try_send(limit / 2));
    EXPECT_EQ(g.wakes["second"], 1);
    EXPECT_TRUE(second->try_send(small + 1));
}

TEST(OutputGate, ALaneThatEndsOrSendsAnywayNeverHoldsTheLine)
{
    Gate g;
    auto flood = g.open("flood");
    auto ending = g.open("ending");
    auto next = g.open("next");
    ASSERT_TRUE(flood->try_send(limit));
    EXPECT_FALSE(ending->try_send(limit));
    EXPECT_FALSE(next->try_send(limit));
    // The ending session's last output goes in any case, and the turn passes on.
    ending->send_anyway(limit);
    EXPECT_EQ(g.wakes["next"], 1);
    EXPECT_EQ(g.gate.in_flight(), 2 * limit);
    // A closed lane gives back what it had on its way.
    flood.reset();
    ending.reset();
    EXPECT_EQ(g.gate.in_flight(), 0u);
    EXPECT_GE(g.wakes["next"], 2);
    EXPECT_TRUE(next->try_send(limit));
}

TEST(OutputGate, ANewPageForgivesEverythingAndALaterLaneTakesOverItsId)
{
    Gate g;
    auto a = g.open("a");
    auto b = g.open("b");
    ASSERT_TRUE(a->try_send(limit));
    EXPECT_FALSE(a->try_send(small));
    EXPECT_FALSE(b->try_send(limit));
    g.gate.forgive();
    EXPECT_EQ(g.gate.in_flight(), 0u);
    EXPECT_EQ(g.wakes["a"], 1);
    EXPECT_EQ(g.wakes["b"], 1);
    EXPECT_TRUE(b->try_send(limit));

    // The id's acknowledgements reach the newest lane; the old one's end leaves it alone.
    auto again = g.open("b");
    ASSERT_TRUE(again->try_send(10));
    g.gate.acknowledge("b", 10);
    EXPECT_EQ(again->in_flight(), 0u);
    EXPECT_EQ(b->in_flight(), limit);
    b.reset();
    ASSERT_TRUE(again->try_send(10));
    g.gate.acknowledge("b", 10);
    EXPECT_EQ(again->in_flight(), 0u);
}

}
}
