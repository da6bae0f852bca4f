#include "git_ops/merge_stash_records.h"

#include "base/file_io.h"
#include "base/log.h"
#include "git_ops/repo_locks.h"

#include <algorithm>

namespace vorn {

namespace {

constexpr std::string_view log_target = "vorn_lib::commands";
// At most max_records short records: a larger file is not one of ours.
constexpr size_t max_file_bytes = 1 << 20;

bool same_workspace(std::string const& recorded, std::filesystem::path const& workspace)
{
    return RepoLocks::normalize_key(recorded) == RepoLocks::normalize_key(workspace.string());
}

}

std::string merge_stash_file_text(std::vector<MergeStashRecord> const& records)
{
    OrderedJson list = OrderedJson::array();
    for (auto const& record : records)
        list.push_back(OrderedJson {{"workspace_path", record.workspace_path}, {"agent_id", record.agent_id},
            {"stash_id", record.stash_id}, {"pre_merge_commit", record.pre_merge_commit}});
    return list.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
}

std::vector<MergeStashRecord> parse_merge_stash_file(std::string_view text)
{
    std::vector<MergeStashRecord> records;
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_array())
        return records;
    for (auto const& entry : *parsed) {
        auto workspace = json_string(entry, "workspace_path");
        auto stash = json_string(entry, "stash_id");
        if (!workspace || workspace->empty())
            continue;
        records.push_back({*workspace, json_string(entry, "agent_id").value_or(""), stash.value_or(""),
            json_string(entry, "pre_merge_commit").value_or("")});
    }
    return records;
}

MergeStashRecords::MergeStashRecords(std::filesystem::path file)
    : m_file(std::move(file))
{
    auto text = read_regular_file(m_file, max_file_bytes);
    if (text)
        m_records = parse_merge_stash_file(*text);
    else if (text.error().kind != ErrorKind::BinaryNotFound)
        log_warn(log_target, "Could not read " + m_file.string() + ": " + text.error().shown());
}

void MergeStashRecords::save_locked() const
{
    if (auto written = write_file_atomic(m_file, merge_stash_file_text(m_records)); !written)
        log_error(log_target, "Could not write " + m_file.string() + ": " + written.error().shown());
}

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
