#pragma once
// The agent list: every running or resumed agent, in the order they were added, under one lock.

#include "base/locked.h"

#include <memory>
#include <vector>

namespace vorn {

class AgentAdapter;

using LockedAgentList = Locked<std::vector<std::shared_ptr<AgentAdapter>>>;

}
