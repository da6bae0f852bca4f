/*
 * Pins the exact tooltip wording for none, one and several agents, singular included.
 */
#include "lifecycle/tray_text.h"

#include <gtest/gtest.h>

using namespace vorn;

TEST(TrayText, FollowsTheAgentCount)
{
    EXPECT_EQ(tray_tooltip_text(0), "Vorn (idle)");
    EXPECT_EQ(tray_tooltip_text(1), "Vorn (1 agent)");
    EXPECT_EQ(tray_tooltip_text(3), "Vorn (3 agents)");
}
