/*
 * Keeps merge records in memory and in a JSON file, and reads git's stash log to tell whether a
 * recorded entry is still listed. On loading, each JSON object becomes a record and is checked for
 * form, and those that fail are set aside instead of joining the working list. Additions and
 * replacements change a copy, which is trimmed and written to disk before it takes the place of
 * the list in memory. One mutex guards the records, the entries set aside, the waiting reports and
 * the count of running merges, and the end of each merge wakes whoever waits on that count.
 */
#include "git_ops/merge_stash_records.h"

#include "base/file_io.h"
#include "base/log.h"
#include "base/record_file.h"
#include "git_ops/git_text.h"
#include "git_ops/merge_flow.h"
#include "git_ops/repo_locks.h"

#include <algorithm>

namespace vorn {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view log_target = "vorn_lib::commands";
// git's list of stash entries: one line per entry, well below this for any real list.
constexpr size_t max_stash_list_bytes = 4 << 20;
// For ".git" when it is a file and for "commondir", which hold just a path.
constexpr size_t max_git_file_bytes = 4096;

// Both sides go through the repository locks' own key, so two spellings that share a lock also
// share their records.
bool same_workspace(std::string const& recorded, std::filesystem::path const& workspace)
{
    return RepoLocks::normalize_key(recorded) == RepoLocks::normalize_key(workspace.string());
}

// Takes full ids only: 40 hex digits for SHA-1 or 64 for SHA-256, in lower case as git prints
// them. Empty text is refused, so callers for whom "none" is valid test for that first.
bool is_commit_id(std::string_view text)
{
    return (text.size() == 40 || text.size() == 64)
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool has_control_characters(std::string_view text)
{
    // Without the cast, a signed char would make the bytes of non-ASCII UTF-8 text negative, and
    // they would count as control characters.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Why an entry of the file is not one the program wrote; empty when it is.
std::string form_fault(MergeStashRecord const& record)
{
    if (record.workspace_path.empty() || has_control_characters(record.workspace_path))
        return "no usable workspace path";
    fs::path workspace = record.workspace_path;
    if (!workspace.is_absolute())
        return "the workspace path is not absolute";
    // The path must survive normalising unchanged: "/a/b/" becomes "/a/b" and "/a/../b" becomes
    // "/b", so both are refused.
    if (normal_workspace_text(workspace) != record.workspace_path)
        return "the workspace path is not normalised";
    if (!record.stash_id.empty() && !is_commit_id(record.stash_id))
        return "the stash id is no commit id";
    if (!record.pre_merge_commit.empty() && !is_commit_id(record.pre_merge_commit))
        return "the commit before the merge is no commit id";
    if (record.agent_id.size() > 256 || has_control_characters(record.agent_id))
        return "the agent id is not one the program makes";
    return {};
}

// A field that cannot be read becomes empty. For the workspace path form_fault then refuses the
// record; for the other fields empty is a valid value.
MergeStashRecord record_of(Json const& entry)
{
    return MergeStashRecord {json_string(entry, "workspace_path").value_or(""), json_string(entry, "agent_id").value_or(""),
        json_string(entry, "stash_id").value_or(""), json_string(entry, "pre_merge_commit").value_or("")};
}

// Keeps the order of the file, which trim relies on to find the oldest. With a null set_aside,
// faulty entries are dropped without a trace.
std::vector<MergeStashRecord> sorted_records(std::vector<Json> const& entries, std::vector<SetAsideRecord>* set_aside)
{
    std::vector<MergeStashRecord> records;
    for (auto const& entry : entries) {
        auto record = record_of(entry);
        if (auto fault = form_fault(record); !fault.empty()) {
            if (set_aside)
                set_aside->push_back({entry, std::move(fault)});
            continue;
        }
        records.push_back(std::move(record));
    }
    return records;
}

OrderedJson file_records(std::vector<MergeStashRecord> const& records)
{
    OrderedJson list = OrderedJson::array();
    for (auto const& record : records)
        list.push_back(OrderedJson {{"workspace_path", record.workspace_path}, {"agent_id", record.agent_id},
            {"stash_id", record.stash_id}, {"pre_merge_commit", record.pre_merge_commit}});
    return list;
}

// Beyond max_records the oldest records without an entry give way; beyond max_records_kept any.
void trim(std::vector<MergeStashRecord>& records)
{
    // New records are appended, so the search from the front finds the oldest. With 66 records of
    // which one has no entry, that one goes and the loop stops at 65, because the rest all hold
    // entries.
    while (records.size() > MergeStashRecords::max_records) {
        auto stashless = std::find_if(records.begin(), records.end(), [](auto const& record) { return record.stash_id.empty(); });
        if (stashless == records.end())
            break;
        records.erase(stashless);
    }
    while (records.size() > MergeStashRecords::max_records_kept) {
        log_warn(log_target, "Too many merge records: the oldest, for stash entry " + records.front().stash_id + " in " + records.front().workspace_path + ", is forgotten; the entry stays in git's stash list");
        records.erase(records.begin());
    }
}

std::optional<std::string> small_file_text(fs::path const& file)
{
    auto text = read_regular_file(file, max_git_file_bytes);
    if (!text)
        return std::nullopt;
    return std::string(trim_white_space(*text));
}

// The repository's own git folder (the common one of a linked worktree), read from the files git
// leaves there; a link where ".git" should be is not followed.
std::optional<fs::path> common_git_folder(fs::path const& workspace)
{
    auto dot_git = workspace / ".git";
    std::error_code error;
    // With the error code overload a failure does not throw; the status is then neither directory
    // nor regular file, and the answer is none.
    auto status = fs::symlink_status(dot_git, error);
    fs::path git_folder;
    if (fs::is_directory(status)) {
        git_folder = dot_git;
    } else if (fs::is_regular_file(status)) {
        auto text = small_file_text(dot_git);
        if (!text || !text->starts_with("gitdir: "))
            return std::nullopt;
        // Skips the 8 characters of "gitdir: ". A relative path counts from the workspace, not
        // from the program's current folder.
        git_folder = fs::path(text->substr(8));
        if (git_folder.is_relative())
            git_folder = workspace / git_folder;
    } else {
        return std::nullopt;
    }
    // The stash is shared by all worktrees and its log lies in the common folder. From
    // ".git/worktrees/x", a commondir of "../.." leads back to ".git"; without that file the
    // folder found above is already the common one.
    if (auto common = small_file_text(git_folder / "commondir")) {
        fs::path common_folder = *common;
        git_folder = common_folder.is_relative() ? git_folder / common_folder : common_folder;
    }
    return git_folder;
}

}

std::string normal_workspace_text(std::filesystem::path const& workspace)
{
    auto text = workspace.lexically_normal().string();
    // Stops at one character so that the root "/" stays a path.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string merge_stash_file_text(std::vector<MergeStashRecord> const& records)
{
    return record_file_text(file_records(records));
}

// Text that is no JSON array gives no records. Array elements that are not objects are skipped and
// do not reach set_aside.
std::vector<MergeStashRecord> parse_merge_stash_file(std::string_view text, std::vector<SetAsideRecord>* set_aside)
{
    auto parsed = parse_json(text);
    if (!parsed || !parsed->is_array())
        return {};
    std::vector<Json> entries;
    for (auto const& entry : *parsed)
        if (entry.is_object())
            entries.push_back(entry);
    return sorted_records(entries, set_aside);
}

bool listed_as_merge_stash(std::filesystem::path const& workspace, std::string const& stash_id)
{
    // Also keeps out the empty id, which would otherwise equal the zero-length substr below and
    // match any entry with the right message.
    if (!is_commit_id(stash_id))
        return false;
    auto git_folder = common_git_folder(workspace);
    if (!git_folder)
        return false;
    // Git removes an entry's line from this log when the entry is popped or dropped, so a line
    // found here means the entry is still listed.
    auto list = read_regular_file(*git_folder / "logs" / "refs" / "stash", max_stash_list_bytes);
    if (!list)
        return false;
    auto const suffix = ": " + std::string(auto_stash_message);
    for (auto line : split_lines(*list)) {
        // "<old id> <new id> <who> <when>\t<message>"
        auto tab = line.find('\t');
        auto space = line.find(' ');
        if (tab == std::string_view::npos || space == std::string_view::npos)
            continue;
        // The new id starts right after the first space. The message must end in the whole suffix,
        // as "On main: vorn-auto-stash-for-merge" does.
        if (line.substr(space + 1, stash_id.size()) == stash_id && line.substr(tab + 1).ends_with(suffix))
            return true;
    }
    return false;
}

MergeStashRecords::MergeStashRecords(std::filesystem::path file)
    : m_file(std::move(file))
{
    m_records = sorted_records(read_record_file(m_file, log_target), &m_set_aside);
    if (m_set_aside.empty())
        return;
    OrderedJson entries = OrderedJson::array();
    for (auto const& set_aside : m_set_aside) {
        log_warn(log_target, "A merge record in " + m_file.string() + " is set aside, " + set_aside.reason + ": " + dump_json(set_aside.entry));
        // Goes through text to turn a Json value into an OrderedJson one.
        entries.push_back(OrderedJson::parse(dump_json(set_aside.entry)));
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // For "merge-stashes.json" at second 100 this gives "merge-stashes.set-aside-100.json", so
    // copies from earlier starts keep their names.
    auto aside = m_file.parent_path() / (m_file.stem().string() + ".set-aside-" + std::to_string(seconds) + ".json");
    // Written ahead of the main file, because the rewrite below leaves these entries out of it.
    if (auto written = try_write_record_file(aside, entries); !written)
        log_warn(log_target, "Could not write " + aside.string() + ": " + written.error().shown());
    write_record_file(m_file, file_records(m_records), log_target);
}

// The caller holds m_mutex. TRY returns before the assignment, so after a failed write the list in
// memory is still the old one.
Result<void> MergeStashRecords::save(std::vector<MergeStashRecord> records)
{
    trim(records);
    TRY(try_write_record_file(m_file, file_records(records)));
    m_records = std::move(records);
    return {};
}

Result<void> MergeStashRecords::add(MergeStashRecord record)
{
    std::lock_guard lock(m_mutex);
    auto records = m_records;
    // An equal record is taken out first, so there is no duplicate and the record counts as the
    // newest when trim looks for the oldest.
    std::erase(records, record);
    records.push_back(std::move(record));
    return save(std::move(records));
}

Result<void> MergeStashRecords::replace(MergeStashRecord const& record, MergeStashRecord replacement)
{
    std::lock_guard lock(m_mutex);
    auto records = m_records;
    auto found = std::find(records.begin(), records.end(), record);
    // The record may be gone: added without an entry beside 64 that hold one, it is the one trim
    // drops. Appending still gets its replacement, with the stash id, into the file. A record that
    // is found keeps its place and so its age.
    if (found == records.end())
        records.push_back(std::move(replacement));
    else
        *found = std::move(replacement);
    return save(std::move(records));
}

// Unlike add and replace, this changes memory first, and the removal stands there even if the
// write fails. Without a match the file is not touched.
void MergeStashRecords::remove(MergeStashRecord const& record)
{
    std::lock_guard lock(m_mutex);
    if (std::erase(m_records, record) > 0)
        write_record_file(m_file, file_records(m_records), log_target);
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

std::vector<SetAsideRecord> MergeStashRecords::take_set_aside()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_set_aside, {});
}

void MergeStashRecords::add_report(Json report)
{
    std::lock_guard lock(m_mutex);
    m_reports.push_back(std::move(report));
    // The 33rd waiting report pushes out the first.
    while (m_reports.size() > max_reports)
        m_reports.pop_front();
}

// Moving out and clearing happen under one lock, so a report added meanwhile waits for the next
// call instead of being lost.
std::vector<Json> MergeStashRecords::take_reports()
{
    std::lock_guard lock(m_mutex);
    std::vector<Json> taken(std::make_move_iterator(m_reports.begin()), std::make_move_iterator(m_reports.end()));
    m_reports.clear();
    return taken;
}

// The guard holds a reference, so the records must outlive it.
MergeStashRecords::Running::Running(MergeStashRecords& records)
    : m_records(records)
{
    std::lock_guard lock(m_records.m_mutex);
    ++m_records.m_running;
}

MergeStashRecords::Running::~Running()
{
    {
        // The count changes under the mutex so that a waiter cannot miss it between its check and
        // its sleep. The inner scope releases the mutex before the notify, so the woken thread
        // need not wait for it.
        std::lock_guard lock(m_records.m_mutex);
        --m_records.m_running;
    }
    m_records.m_merges_ended.notify_all();
}

bool MergeStashRecords::wait_for_running_merges(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // Answers at once when nothing runs. The mutex is released while waiting, which lets the
    // guards count down; at the limit the answer is whether the count is zero by then.
    return m_merges_ended.wait_for(lock, limit, [this] { return m_running == 0; });
}

}
