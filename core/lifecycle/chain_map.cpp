/*
 * Registers links, fires them and copies them out, on a map the caller has locked. Registration
 * makes every check before it touches the map, so a refused link leaves no trace, not even an
 * empty entry. Firing answers copies of the configurations, so the caller can start the successors
 * after letting the lock go.
 */
#include "lifecycle/chain_map.h"

#include "agent/agent_arguments.h"
#include "base/file_io.h"
#include "base/uuid.h"

#include <system_error>

namespace vorn {

Result<std::string> register_chain(ChainMap& map, std::string predecessor_id, SuccessorConfig config)
{
    if (predecessor_id.empty())
        return AppError {ErrorKind::InvalidChainConfig, "Predecessor ID cannot be empty"};
    TRY(require_absolute_path(config.workspace));
    TRY(check_argument_text(config.instruction, "Instruction"));
    std::error_code error;
    // The error_code form does not throw. It follows symbolic links, so a link to a folder passes,
    // and a path that cannot be examined is reported as missing.
    auto status = std::filesystem::status(config.workspace, error);
    if (error || status.type() == std::filesystem::file_type::not_found)
        return AppError {ErrorKind::InvalidChainConfig,
            "Successor workspace does not exist: " + config.workspace.string()};
    if (status.type() != std::filesystem::file_type::directory)
        return AppError {ErrorKind::InvalidChainConfig,
            "Successor workspace is not a folder: " + config.workspace.string()};
    auto chain_id = new_uuid_v4();
    // Taken before the next line moves predecessor_id away; the first link of a predecessor
    // creates its list here.
    auto& links = map[predecessor_id];
    links.push_back(ChainLink {chain_id, std::move(predecessor_id), std::move(config), ChainStatus::Pending});
    return chain_id;
}

std::vector<SuccessorConfig> trigger_chain_successors(ChainMap& map, std::string const& predecessor_id, bool success)
{
    std::vector<SuccessorConfig> successors;
    auto it = map.find(predecessor_id);
    if (it == map.end())
        return successors;
    for (auto& link : it->second) {
        if (link.status != ChainStatus::Pending)
            continue;
        // Changed at once, before any successor starts, so a second call finds nothing Pending.
        link.status = success ? ChainStatus::Triggered : ChainStatus::Skipped;
        if (success)
            successors.push_back(link.successor_config);
    }
    return successors;
}

std::vector<ChainLink> collect_chain_links(ChainMap const& map)
{
    std::vector<ChainLink> links;
    for (auto const& [predecessor, list] : map)
        links.insert(links.end(), list.begin(), list.end());
    return links;
}

}
