// How fast one terminal session delivers a flood of output as events, beside a bare read loop on
// the same kind of terminal with the same program, for one session and for ten at once. The
// program writes 200 MB (yes piped through head); the session figure is taken at its last output
// event, the bare figure at the terminal's end of output.

#include "agent/session_identity.h"
#include "agent/skill_detector.h"
#include "app/page_outbox.h"
#include "base/host.h"
#include "base/utf8.h"
#include "platform/process.h"
#include "platform/pty.h"
#include "support/bench_support.h"
#include "terminal/pty_session.h"

#include <algorithm>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <poll.h>
#include <thread>
#include <vector>

using namespace vorn;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint64_t flood_bytes = 200ull * 1000 * 1000;

PtyCommand flood_command()
{
    return PtyCommand {"/bin/sh",
        {"-c", "yes 'Compiling vorn_core v0.1.0 (/home/u/repo) ... 0123456789 abcdefghij' | head -c " + std::to_string(flood_bytes)},
        "/", {}, 24, 80};
}

// Counts the bytes of every output event and remembers when the last one came. It acknowledges
// each event at once, as a page that keeps up would. Like the program's own host it queues each
// event for the page on the session's thread, and takes the batches as the page's thread would.
class CountingHost : public Host {
public:
    void emit(std::string_view event, Json payload) override
    {
        std::string id;
        uint64_t characters = 0;
        {
            std::lock_guard lock(m_mutex);
            if (event == "agent-output") {
                auto const& data = payload["data"].get_ref<std::string const&>();
                m_bytes += data.size();
                m_last_output = Clock::now();
                id = payload["agent_id"].get<std::string>();
                characters = utf16_length(data);
            } else if (event == "agent-state-changed") {
                ++m_ended;
            }
        }
        if (event == "agent-output")
            m_outbox.push_output(event, id, std::move(payload));
        else
            m_outbox.push_event(event, std::move(payload));
        take_batches();
        if (characters)
            output_gate().acknowledge(id, characters);
    }
    void set_tray_tooltip(std::string) override {}
    void request_exit(int) override {}
    Result<void> restart_program(std::filesystem::path const&) override { return {}; }

    uint64_t bytes()
    {
        std::lock_guard lock(m_mutex);
        return m_bytes;
    }
    Clock::time_point last_output()
    {
        std::lock_guard lock(m_mutex);
        return m_last_output;
    }

private:
    void take_batches()
    {
        std::lock_guard lock(m_page_mutex);
        for (auto batch = m_outbox.take_batch(); !batch.empty(); batch = m_outbox.take_batch()) {
            m_entry_bytes += batch.items.size();
            for (auto const& text : batch.texts)
                m_entry_bytes += text.size();
        }
    }

    PageOutbox m_outbox {[] {}};
    // One taker at a time, as the page's one thread.
    std::mutex m_page_mutex;
    std::mutex m_mutex;
    std::atomic<uint64_t> m_entry_bytes = 0;
    uint64_t m_bytes = 0;
    int m_ended = 0;
    Clock::time_point m_last_output;
};

// Bytes read by a bare loop until the end of output.
uint64_t bare_read()
{
    auto process = PtyProcess::spawn(flood_command());
    if (!process) {
        std::fprintf(stderr, "spawn failed: %s\n", process.error().shown().c_str());
        return 0;
    }
    std::vector<char> buffer(64 * 1024);
    uint64_t total = 0;
    for (;;) {
        pollfd fd {process->master_fd(), POLLIN, 0};
        ::poll(&fd, 1, -1);
        auto read = process->read(buffer);
        if (read.status == PtyReadStatus::End)
            break;
        total += read.size;
    }
    process->reap();
    return total;
}

// CPU time of this process (all its threads), in seconds: the reading side's cost, not the
// writing programs'.
double cpu_seconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval const& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figure {
    uint64_t bytes = 0;
    double seconds = 0;
    double cpu = 0;
    double mb_per_second() const { return bytes / seconds / 1e6; }
    double cpu_ms_per_mb() const { return cpu * 1000 / (bytes / 1e6); }
};

Figure run_bare(int sessions)
{
    std::atomic<uint64_t> total = 0;
    auto cpu = cpu_seconds();
    auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < sessions; ++i)
        threads.emplace_back([&] { total += bare_read(); });
    for (auto& thread : threads)
        thread.join();
    return {total.load(), std::chrono::duration<double>(Clock::now() - start).count(), cpu_seconds() - cpu};
}

Figure run_sessions(int count)
{
    CountingHost host;
    std::vector<std::shared_ptr<PtySession>> sessions;
    auto cpu = cpu_seconds();
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        auto command = flood_command();
        PtySpawnRequest request;
        identify_session(request, SessionIdentity {"bench-" + std::to_string(i), "Bench", AgentType::ClaudeCode, {}, {}, {}});
        request.program = command.program;
        request.arguments = command.arguments;
        request.cwd = command.working_directory;
        request.output_event = "agent-output";
        request.state_event = "agent-state-changed";
        // As an agent session: skill detection and the folder-trust watch both run.
        request.analyzer = std::make_unique<SkillDetector>(SkillSet {"review", "plan"});
        request.trust_answer = TrustAnswer::Answer;
        auto session = PtySession::spawn(host, std::move(request), make_shared_pty_state());
        if (!session) {
            std::fprintf(stderr, "spawn failed: %s\n", session.error().shown().c_str());
            return {};
        }
        sessions.push_back(*session);
    }
    for (auto& session : sessions)
        session->wait_ended(std::chrono::hours(1));
    return {host.bytes(), std::chrono::duration<double>(host.last_output() - start).count(), cpu_seconds() - cpu};
}

// Bare and session runs alternate, so that a change in the machine's load hits both alike; the
// figure is the median of the ratios.
void measure(char const* title, int sessions, char const* figure, char const* goal)
{
    constexpr int pairs = 3;
    std::vector<double> ratios;
    Figure bare, session;
    for (int pair = 0; pair < pairs; ++pair) {
        bare = run_bare(sessions);
        session = run_sessions(sessions);
        ratios.push_back(session.mb_per_second() / bare.mb_per_second());
    }
    std::sort(ratios.begin(), ratios.end());
    double ratio = ratios[ratios.size() / 2];
    std::printf("%s (last pair of %d)\n", title, pairs);
    std::printf("  bare read loop : %8.1f MB in %6.2f s = %8.1f MB/s, %6.2f ms CPU per MB\n", bare.bytes / 1e6, bare.seconds,
        bare.mb_per_second(), bare.cpu_ms_per_mb());
    std::printf("  session events : %8.1f MB in %6.2f s = %8.1f MB/s, %6.2f ms CPU per MB\n", session.bytes / 1e6,
        session.seconds, session.mb_per_second(), session.cpu_ms_per_mb());
    std::printf("  ratio session/bare (median of %d pairs): %.2f\n", pairs, ratio);
    char measured[128];
    std::snprintf(measured, sizeof measured, "%.0f vs %.0f MB/s; %.2f vs %.2f ms CPU/MB", session.mb_per_second(),
        bare.mb_per_second(), session.cpu_ms_per_mb(), bare.cpu_ms_per_mb());
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.2fx", ratio);
    test::print_figure(figure, goal, measured, shown);
}

}

int main()
{
    vorn::ignore_broken_pipe_signal();
    std::printf("pty throughput: a program writing %llu MB into its terminal\n",
        static_cast<unsigned long long>(flood_bytes / 1000000));
    measure("one session:", 1, "pty reader vs a bare read loop, 1 session", ">= 0.95x");
    measure("ten sessions at once (totals):", 10, "pty reader vs a bare read loop, 10 sessions", ">= 0.9x");
    return 0;
}
