#pragma once
// The operations on the chain map (predecessor id -> its links in registration order). The caller
// holds the map's lock around each call; none of them waits for anything.

#include "lifecycle/chain_link.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace vorn {

using ChainMap = std::unordered_map<std::string, std::vector<ChainLink>>;

// Appends a Pending link with a new chain id and answers the id. InvalidChainConfig "Predecessor ID
// cannot be empty", "Successor workspace does not exist: {}" or "Successor workspace is not a
// folder: {}"; InvalidPath for a relative workspace; "Instruction cannot contain a NUL character".
Result<std::string> register_chain(ChainMap& map, std::string predecessor_id, SuccessorConfig config);

// Moves the predecessor's Pending links on: to Triggered when its program ended by itself
// (success), answering their configurations in link order; to Skipped otherwise, answering none.
// Links in any other state stay as they are, so each link fires at most once.
std::vector<SuccessorConfig> trigger_chain_successors(ChainMap& map, std::string const& predecessor_id, bool success);

// Copies of every link: predecessors in the map's order, each one's links in registration order.
std::vector<ChainLink> collect_chain_links(ChainMap const& map);

}
