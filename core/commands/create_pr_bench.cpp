// How much create_pr costs beyond the two programs it exists to run: the push of the agent's
// branch and the forge's "pr create". A workspace whose remote reads as GitHub while pushes go to
// a local bare repository, the fake gh, and one agent with a commit; each round deletes the branch
// from the remote first, so both sides push the whole branch. The command runs through the
// dispatcher as the page calls it; the raw side runs the same push and the same gh call with the
// process runner, one after the other.

#include "base/ignore_error.h"
#include "platform/process.h"
#include "support/bench_support.h"
#include "support/forge_support.h"
#include "support/git_agent_fixture.h"

#include <cstdio>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr int rounds = 9;
constexpr char const* branch = "vorn/bench";

void run_gh_raw(std::filesystem::path const& workspace)
{
    ProcessSpec spec;
    spec.program = "gh";
    spec.arguments = {"pr", "create", "--base", "main", "--head", branch, "--title", "Bench: vorn/bench", "--body",
        "Changes by agent: Bench"};
    spec.working_directory = workspace;
    ignore_error(run_process(spec), "only the time is measured");
}

}

int main()
{
    vorn::ignore_broken_pipe_signal();
    FakeForge forge;
    EnvVar agent_mode {"FAKE_AGENT_MODE", "echo"};
    GitAgentFixture f {{.with_remote = true}};
    disguise_remote(f.repo, "https://github.com/vorn-test/repo.git");
    auto worktree = f.add_agent("bench", {.name = "Bench"});
    f.commit_in_agent("bench", "feature.txt", "feature\n");
    auto const remote = f.repo.remote();

    auto forget_pushed_branch = [&] {
        run_git_raw(remote, {"update-ref", "-d", std::string("refs/heads/") + branch});
        run_git_raw(worktree, {"branch", "--unset-upstream"});
    };
    CallResult created;
    auto figures = compare_with_raw_git(
        rounds, forget_pushed_branch,
        [&] { created = f.app.call("create_pr", Json {{"agentId", "bench"}, {"title", nullptr}, {"body", nullptr}}, 120000); },
        [&] {
            run_git_raw(worktree, {"push", "-u", "origin", branch});
            run_gh_raw(f.repo.path());
        });
    std::printf("pull request: %s\n", dump_json(created.value).c_str());
    print_comparison("create_pr:", figures, rounds, 2);
    print_comparison_figure("create_pr vs its push and gh pr create run directly", "<= 1.2x", figures);
    return 0;
}
