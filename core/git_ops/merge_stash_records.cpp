#include "git_ops/merge_stash_records.h"

#include "base/record_file.h"
#include "git_ops/repo_locks.h"

#include <algorithm>

namespace vorn {

namespace {

constexpr std::string_view log_target = "vorn_lib::commands";

bool same_workspace(std::string const& recorded, std::filesystem::path const& workspace)
{
    return RepoLocks::normalize_key(recorded) == RepoLocks::normalize_key(workspace.string());
}

// A record of the file; none without a workspace.
std::optional<MergeStashRecord> record_of(Json const& entry)
{
    auto workspace = json_string(entry, "workspace_path");
    if (!workspace || workspace->empty())
        return std::nullopt;
    return MergeStashRecord {*workspace, json_string(entry, "agent_id").value_or(""), json_string(entry, "stash_id").value_or(""),
        json_string(entry, "pre_merge_commit").value_or("")};
}

OrderedJson file_records(std::vector<MergeStashRecord> const& records)
{
    OrderedJson list = OrderedJson::array();
    for (auto const& record : records)
        list.push_back(OrderedJson {{"workspace_path", record.workspace_path}, {"agent_id", record.agent_id},
            {"stash_id", record.stash_id}, {"pre_merge_commit", record.pre_merge_commit}});
    return list;
}

}

std::string merge_stash_file_text(std::vector<MergeStashRecord> const& records)
{
    return record_file_text(file_records(records));
}

std::vector<MergeStashRecord> parse_merge_stash_file(std::string_view text)
{
    std::vector<MergeStashRecord> records;
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_array())
        return records;
    for (auto const& entry : *parsed)
        if (auto record = record_of(entry))
            records.push_back(std::move(*record));
    return records;
}

MergeStashRecords::MergeStashRecords(std::filesystem::path file)
    : m_file(std::move(file))
{
    for (auto const& entry : read_record_file(m_file, log_target))
        if (auto record = record_of(entry))
            m_records.push_back(std::move(*record));
}

void MergeStashRecords::save_locked() const { write_record_file(m_file, file_records(m_records), log_target); }

void MergeStashRecords::add(MergeStashRecord record)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_records, record);
    m_records.push_back(std::move(record));
    if (m_records.size() > max_records)
        m_records.erase(m_records.begin(), m_records.end() - max_records);
    save_locked();
}

void MergeStashRecords::remove(MergeStashRecord const& record)
{
    std::lock_guard lock(m_mutex);
    if (std::erase(m_records, record) > 0)
        save_locked();
}

void MergeStashRecords::replace(MergeStashRecord const& record, MergeStashRecord replacement)
{
    std::lock_guard lock(m_mutex);
    auto found = std::find(m_records.begin(), m_records.end(), record);
    if (found == m_records.end())
        return;
    *found = std::move(replacement);
    save_locked();
}

std::vector<MergeStashRecord> MergeStashRecords::of_workspace(std::filesystem::path const& workspace) const
{
    std::lock_guard lock(m_mutex);
    std::vector<MergeStashRecord> found;
    for (auto const& record : m_records)
        if (same_workspace(record.workspace_path, workspace))
            found.push_back(record);
    return found;
}

bool MergeStashRecords::has_workspace(std::filesystem::path const& workspace) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_records.begin(), m_records.end(),
        [&](auto const& record) { return same_workspace(record.workspace_path, workspace); });
}

std::vector<MergeStashRecord> MergeStashRecords::all() const
{
    std::lock_guard lock(m_mutex);
    return m_records;
}

void MergeStashRecords::add_report(Json report)
{
    std::lock_guard lock(m_mutex);
    m_reports.push_back(std::move(report));
    while (m_reports.size() > max_reports)
        m_reports.pop_front();
}

std::vector<Json> MergeStashRecords::take_reports()
{
    std::lock_guard lock(m_mutex);
    std::vector<Json> taken(std::make_move_iterator(m_reports.begin()), std::make_move_iterator(m_reports.end()));
    m_reports.clear();
    return taken;
}

}
