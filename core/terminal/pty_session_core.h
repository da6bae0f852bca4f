#pragma once
// The inside of a PtySession, shared by the session object and its I/O thread. Only
// pty_session.cpp and pty_reader.cpp include this.

#include "base/host.h"
#include "platform/pty.h"
#include "terminal/output_processing.h"
#include "terminal/pty_session.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace vorn {

struct PtySession::Core {
    Core(Host& host_, PtyProcess process_, std::shared_ptr<PtyInput> input_, PtySpawnRequest request, SharedPtyState shared_)
        : host(host_)
        , process(std::move(process_))
        , input(std::move(input_))
        , id(std::move(request.id))
        , output_event(std::move(request.output_event))
        , state_event(std::move(request.state_event))
        , end_record(std::move(request.end_record))
        , exit_notice(std::move(request.exit_notice))
        , on_end(std::move(request.on_end))
        , follow_group(request.follow_process_group)
        , analyzer(std::move(request.analyzer))
        , answer_trust(request.trust_answer == TrustAnswer::Answer)
        , shared(std::move(shared_))
        , lane(host.output_gate().open(id, [input = input] { input->wake(); }))
    {
    }

    // The I/O thread's body (pty_reader.cpp).
    void run();

    Host& host;
    PtyProcess process;
    std::shared_ptr<PtyInput> input;
    std::string id;
    std::string output_event;
    std::string state_event;
    std::function<std::optional<Json>(PtySharedState const&)> end_record;
    std::function<void(bool success)> exit_notice;
    std::function<void(int wait_status, bool killed)> on_end;
    bool follow_group;
    std::unique_ptr<OutputAnalyzer> analyzer;
    bool answer_trust;
    SharedPtyState shared;
    // The session's place in the page's flow control: output goes out only when the page took
    // what went before, and the reader joins what it reads meanwhile.
    std::shared_ptr<OutputGate::Lane> lane;
    // Bytes read and waiting for the page (the reader's own count, for those who watch).
    std::atomic<uint64_t> unsent {0};

    // Set by kill(): the exit notice then says the program did not end by itself.
    std::atomic<bool> killed {false};
    // Set by kill() once the program is reaped: the thread takes what output is left and ends.
    std::atomic<bool> stop_requested {false};
    std::mutex kill_mutex;

    mutable std::mutex end_mutex;
    mutable std::condition_variable end_changed;
    bool ended = false;       // the state event has been emitted
    bool wrote = false;       // the program has written anything
    bool thread_done = false; // the thread has nothing left to do

    // The end of the escape-free output, at most output_tail_bytes.
    mutable std::mutex tail_mutex;
    std::string tail;

    // Reader-side processing state, touched only by the I/O thread.
    Utf8Assembler utf8;
    AnsiStripper stripper;
    TrustPromptDetector trust;
};

}
