// How much get_unified_diff costs beyond the git commands it runs. A generated repository of
// 10,000 files gets 10 agent worktrees with 100 changed files each (50 committed on the agent's
// branch, 40 edited, 10 new); the command is timed through the dispatcher, then the same git
// commands are run one after another with the process runner, and the two are compared.

#include "agent/agent_adapter.h"
#include "support/app_fixture.h"
#include "support/test_repo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace vorn;
using namespace vorn::test;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int file_count = 10'000;
constexpr int worktree_count = 10;
constexpr int committed_per_worktree = 50;
constexpr int edited_per_worktree = 40;
constexpr int new_per_worktree = 10;
constexpr int rounds = 5;

class BenchAgent final : public AgentAdapter {
public:
    explicit BenchAgent(std::string id) : AgentAdapter(std::move(id), "Bench") {}
    std::string_view program() const override { return "vorn-no-such-agent-program"; }
    AgentType agent_type() const override { return AgentType::ClaudeCode; }
    void set_resume(std::optional<std::string>) override {}
    std::optional<std::string> session_id() const override { return std::nullopt; }

private:
    std::vector<std::string> build_arguments(std::string const&) const override { return {}; }
};

std::string file_name(int index) { return "src/dir" + std::to_string(index % 100) + "/file" + std::to_string(index) + ".txt"; }

std::string file_text(int index, std::string const& extra = {})
{
    std::string text;
    for (int line = 0; line < 20; ++line)
        text += "line " + std::to_string(line) + " of file " + std::to_string(index) + "\n";
    return text + extra;
}

double median_ms(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double run_raw(std::vector<std::filesystem::path> const& worktrees)
{
    auto started = Clock::now();
    for (auto const& worktree : worktrees) {
        for (auto const& arguments : std::vector<std::vector<std::string>> {
                 {"diff", "main...HEAD", "--numstat"},
                 {"diff", "--numstat", "HEAD"},
                 {"ls-files", "--others", "--exclude-standard"},
             }) {
            ProcessSpec spec {"git", arguments};
            spec.working_directory = worktree;
            (void)run_process(spec);
        }
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

}

int main()
{
    AppFixture app;
    std::printf("generating %d files, %d worktrees...\n", file_count, worktree_count);
    std::fflush(stdout);
    TestRepo repo({.initial_commit = false});
    for (int index = 0; index < file_count; ++index)
        repo.write(file_name(index), file_text(index));
    repo.commit_all("generated files");

    std::vector<std::filesystem::path> worktrees;
    for (int w = 0; w < worktree_count; ++w) {
        auto worktree = repo.add_worktree("agent-" + std::to_string(w), "vorn/agent-" + std::to_string(w));
        int first = w * 100;
        for (int k = 0; k < committed_per_worktree; ++k)
            repo.write_in(worktree, file_name(first + k), file_text(first + k, "committed change\n"));
        repo.commit_all_in(worktree, "agent work");
        for (int k = 0; k < edited_per_worktree; ++k) {
            int index = first + committed_per_worktree + k;
            repo.write_in(worktree, file_name(index), file_text(index, "uncommitted change\n"));
        }
        for (int k = 0; k < new_per_worktree; ++k)
            repo.write_in(worktree, "new/agent-file-" + std::to_string(k) + ".txt", "new\n");
        worktrees.push_back(worktree);

        auto agent = std::make_shared<BenchAgent>("agent-" + std::to_string(w));
        agent->set_worktree_path(worktree);
        agent->set_source_branch("main");
        app.state->agent_list.lock()->push_back(std::move(agent));
    }

    // One warm-up of each so that both read a warm file-system cache.
    auto check = app.call("get_unified_diff", Json::object(), 600000);
    (void)run_raw(worktrees);
    size_t listed = 0;
    for (auto const& record : check.value)
        listed += record["changes"].size();

    std::vector<double> command_ms, raw_ms;
    for (int round = 0; round < rounds; ++round) {
        auto started = Clock::now();
        (void)app.call("get_unified_diff", Json::object(), 600000);
        command_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
        raw_ms.push_back(run_raw(worktrees));
    }
    double command = median_ms(command_ms);
    double raw = median_ms(raw_ms);
    std::printf("records: %zu, changes listed: %zu (expected %d)\n", check.value.size(), listed,
        worktree_count * (committed_per_worktree + edited_per_worktree + new_per_worktree));
    std::printf("get_unified_diff:        %8.1f ms (median of %d)\n", command, rounds);
    std::printf("raw git, one after another: %5.1f ms (median of %d, %d git runs)\n", raw, rounds, worktree_count * 3);
    std::printf("ratio command / raw:     %8.2f\n", command / raw);
    return 0;
}
