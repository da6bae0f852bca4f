// The I/O thread of a terminal session: output to events, queued input to the terminal, and the
// end sequence.

#include "base/host.h"
#include "platform/process.h"
#include "terminal/pty_session_core.h"

#include <array>
#include <memory>
#include <poll.h>

namespace vorn {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t read_size = 64 * 1024;
// What is waiting in the terminal is read in one go, up to this much.
constexpr size_t merge_limit = 256 * 1024;
// Output waits for the page to take what went before, joined into one event; while this much
// waits the terminal is not read. It is what goes as a second piece while the first is on its
// way, so a session that prints faster than the page takes it keeps two pieces on their way.
// With the last read that makes one event of at most 512 KiB: two fit in the page's in-flight
// limit, and one in one delivery to the page.
constexpr size_t unsent_limit = OutputGate::second_piece;
static_assert(unsent_limit + merge_limit <= OutputGate::in_flight_limit / OutputGate::pieces_per_session);
// After the program has exited, children that keep the terminal open must not keep the session
// alive: its output counts as ended once the terminal has been quiet this long...
constexpr std::chrono::milliseconds quiet_after_exit {200};
// ...or at the latest this long after the exit, however much they print.
constexpr std::chrono::milliseconds longest_after_exit {2000};
// What an analyser holds back at the end of a read (an address that may go on) is reported once
// the terminal has been quiet this long.
constexpr std::chrono::milliseconds quiet_before_flush {60};
// A session that follows its program's group looks this often whether any of it is left.
constexpr std::chrono::milliseconds group_check_interval {250};
// When killed, what is already in the terminal is still delivered, up to this many reads.
constexpr int reads_after_kill = 64;

class IoLoop {
public:
    explicit IoLoop(PtySession::Core& core)
        : m_core(core) {}

    void run()
    {
        m_core.input->attach_terminal(m_core.process.master_fd());
        while (step()) {
        }
        finish();
    }

private:
    // One poll round; false when the output has ended.
    bool step()
    {
        refill_pending();
        send_unsent();
        auto& process = m_core.process;
        // While enough waits for the page the terminal is not read (nor watched for its end: a
        // closed terminal would wake every poll); the page's acknowledgement wakes the loop.
        m_reading = m_unsent.size() < unsent_limit;
        short master_events = static_cast<short>((m_reading ? POLLIN : 0) | (m_pending ? POLLOUT : 0));
        std::array<pollfd, 3> fds {};
        fds[0] = {master_events ? process.master_fd() : -1, master_events, 0};
        fds[1] = {m_core.input->wake_fd(), POLLIN, 0};
        nfds_t count = 2;
        bool watch_exit = !m_exited_at && process.exit_fd() >= 0;
        if (watch_exit)
            fds[count++] = {process.exit_fd(), POLLIN, 0};

        int ready = ::poll(fds.data(), count, timeout_ms());
        if (ready < 0 && errno != EINTR)
            return false;
        if (fds[1].revents)
            m_core.input->clear_wake();
        if (m_core.stop_requested) {
            drain_after_kill();
            return false;
        }
        if (m_reading && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            if (!read_available())
                return false;
        }
        if ((fds[0].revents & POLLOUT) && m_pending)
            write_pending();

        if (!m_exited_at && (!watch_exit || (fds[2].revents & POLLIN)) && process.exit_status())
            m_exited_at = Clock::now();
        if (analyzer_holds_open_end() && Clock::now() - m_last_output >= quiet_before_flush)
            follow_output(m_core.analyzer->quiet());
        // Output the page has not taken yet keeps the session open: it is still to be read.
        if (m_exited_at && m_reading) {
            auto now = Clock::now();
            if ((now - m_last_output >= quiet_after_exit || now - *m_exited_at >= longest_after_exit) && !group_left(now))
                return false;
        }
        return true;
    }

    // Whether processes of the ended program's group are left for a session that follows them;
    // looked at no more often than group_check_interval.
    bool group_left(Clock::time_point now)
    {
        if (!m_core.follow_group)
            return false;
        if (!m_next_group_check || now >= *m_next_group_check) {
            m_group_left = m_core.process.group_has_others();
            m_next_group_check = now + group_check_interval;
        }
        return m_group_left;
    }

    bool analyzer_holds_open_end() const { return m_core.analyzer && m_core.analyzer->holds_open_end(); }

    void flush_analyzer()
    {
        if (!m_core.analyzer)
            return;
        follow_output(m_core.analyzer->flush());
    }

    // The analysers' events follow the output they were found in: they wait while it waits.
    void follow_output(std::vector<PtyEvent> events)
    {
        if (m_unsent.empty()) {
            for (auto const& event : events)
                emit_pty_event(m_core.host, m_core.id, event);
            return;
        }
        m_unsent_events.insert(m_unsent_events.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
    }

    int timeout_ms() const
    {
        auto now = Clock::now();
        auto until_ms = [&](Clock::time_point until) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            return static_cast<int>(std::max<int64_t>(0, left) + 1);
        };
        int timeout = -1;
        if (!m_exited_at || !m_reading) {
            // Without a pidfd the exit is looked for now and then.
            timeout = m_core.process.exit_fd() >= 0 ? -1 : 100;
        } else if (m_group_left) {
            timeout = until_ms(*m_next_group_check);
        } else {
            timeout = until_ms(std::min(m_last_output + quiet_after_exit, *m_exited_at + longest_after_exit));
        }
        if (analyzer_holds_open_end()) {
            int flush_in = until_ms(m_last_output + quiet_before_flush);
            timeout = timeout < 0 ? flush_in : std::min(timeout, flush_in);
        }
        return timeout;
    }

    // Reads what the terminal holds, up to merge_limit, and passes it on as one chunk. False at
    // the end of output.
    bool read_available()
    {
        size_t size = 0;
        bool ended = false;
        while (size < merge_limit) {
            auto result = m_core.process.read(std::span<char>(m_buffer.get() + size, merge_limit - size));
            if (result.status == PtyReadStatus::End)
                ended = true;
            if (result.status != PtyReadStatus::Data)
                break;
            size += result.size;
        }
        if (size != 0) {
            m_last_output = Clock::now();
            process_chunk(m_core.utf8.take(std::string_view(m_buffer.get(), size)));
            send_unsent();
        }
        return !ended;
    }

    void drain_after_kill()
    {
        for (int i = 0; i < reads_after_kill; ++i) {
            auto result = m_core.process.read(std::span<char>(m_buffer.get(), read_size));
            if (result.status != PtyReadStatus::Data)
                return;
            process_chunk(m_core.utf8.take(std::string_view(m_buffer.get(), result.size)));
        }
    }

    void process_chunk(std::string bytes)
    {
        if (bytes.empty())
            return;
        auto& core = m_core;
        // The analysers see the output without its escape sequences. Without an escape byte (and
        // none carried from the last read) the text is its own escape-free form. Stripping works
        // on the bytes as read and the result is made valid again: dropping an escape and the
        // byte after it can split a character.
        std::string stripped;
        bool escapes = core.stripper.carried() != 0 || bytes.find('\x1b') != std::string::npos;
        if (escapes)
            stripped = make_valid_utf8(core.stripper.strip(bytes));
        // Output is nearly always valid UTF-8 already and then goes out as it was read; the check
        // counts the characters the page will acknowledge on the way.
        auto characters = utf16_length_if_valid(bytes);
        std::string text = characters ? std::move(bytes) : decode_utf8_lossy(bytes);
        if (!characters)
            characters = utf16_length(text);
        std::string_view plain = escapes ? std::string_view(stripped) : std::string_view(text);

        keep_tail(plain);
        bool answer = core.answer_trust && core.trust.feed(plain);
        std::vector<PtyEvent> events;
        if (core.analyzer)
            events = core.analyzer->analyze(plain);

        if (m_unsent.empty())
            m_unsent = std::move(text);
        else
            m_unsent += text;
        m_unsent_characters += *characters;
        m_core.unsent.store(m_unsent.size());

        // The answer goes through the input queue like keystrokes; when the queue is full or
        // closed it is dropped rather than holding up the output.
        if (answer)
            core.input->try_send("\r");
        follow_output(std::move(events));
    }

    void keep_tail(std::string_view plain)
    {
        if (!m_wrote) {
            m_wrote = true;
            {
                std::lock_guard lock(m_core.end_mutex);
                m_core.wrote = true;
            }
            m_core.end_changed.notify_all();
        }
        constexpr size_t limit = PtySession::output_tail_bytes;
        if (plain.size() > limit)
            plain = plain.substr(plain.size() - limit);
        std::lock_guard lock(m_core.tail_mutex);
        auto& tail = m_core.tail;
        if (tail.size() + plain.size() > limit)
            tail.erase(0, tail.size() + plain.size() - limit);
        tail += plain;
    }

    // Sends what waits once the page may take it.
    void send_unsent()
    {
        if (!m_unsent.empty() && m_core.lane->try_send(m_unsent_characters))
            emit_unsent();
    }

    void emit_unsent()
    {
        Json payload = Json::object();
        payload["agent_id"] = m_core.id;
        payload["data"] = std::move(m_unsent);
        m_unsent = std::string();
        m_unsent_characters = 0;
        m_core.unsent.store(0);
        m_core.host.emit_output(m_core.output_event, m_core.id, std::move(payload));
        for (auto const& event : m_unsent_events)
            emit_pty_event(m_core.host, m_core.id, event);
        m_unsent_events.clear();
    }

    void refill_pending()
    {
        if (m_pending || m_input_closed)
            return;
        if (auto message = m_core.input->try_receive()) {
            m_pending = std::move(*message);
            m_written = 0;
            if (m_pending->empty())
                finish_pending();
        }
    }

    void write_pending()
    {
        auto written = m_core.process.write(std::string_view(*m_pending).substr(m_written));
        if (!written) {
            // The terminal refused input for good: later writes fail instead of queueing.
            m_input_closed = true;
            finish_pending();
            m_core.input->close();
            return;
        }
        m_written += *written;
        if (m_written == m_pending->size())
            finish_pending();
    }

    // Input may go straight into the terminal again once nothing taken from the queue is left.
    void finish_pending()
    {
        m_pending.reset();
        m_core.input->written();
    }

    void finish()
    {
        auto& core = m_core;
        core.input->close();
        process_chunk(core.utf8.flush());
        flush_analyzer();
        // The last output goes before the end is told, whether or not the page took the rest.
        if (!m_unsent.empty()) {
            core.lane->send_anyway(m_unsent_characters);
            emit_unsent();
        }
        // Nothing more is sent: what is on its way stops counting against the others.
        core.lane->close();
        // The program has exited before anyone hears of its end, so a chained successor never
        // starts beside it. It stays unreaped (a kill or the session's end reaps it).
        int status = 0;
        while (true)
            if (auto exited = core.process.wait_exit_for(std::chrono::hours(1))) {
                status = *exited;
                break;
            }
        // An agent program that failed by itself ends in the error state; a kill is no failure.
        std::optional<std::string> failure;
        if (core.exit_notice && !core.killed.load())
            failure = exit_failure_text(status);

        PtySharedState snapshot = core.shared->with([&](PtySharedState& state) {
            if (state.state == PtyState::Init) {
                state.state = failure ? PtyState::Error : PtyState::Idle;
                state.error_message = failure.value_or("");
            }
            return state;
        });
        if (core.end_record)
            if (auto record = core.end_record(snapshot))
                core.host.emit(core.state_event, std::move(*record));
        if (core.on_end)
            core.on_end(status, core.killed.load());
        {
            std::lock_guard lock(core.end_mutex);
            core.ended = true;
        }
        core.end_changed.notify_all();

        if (core.exit_notice)
            core.exit_notice(!core.killed.load());
        core.analyzer.reset();
        {
            std::lock_guard lock(core.end_mutex);
            core.thread_done = true;
        }
        core.end_changed.notify_all();
    }

    PtySession::Core& m_core;
    // Reads land here directly, as many as make up one chunk. Left uninitialised: the allocator
    // maps a buffer this large on its own, so only the pages that reads have filled take memory
    // (a page for an idle agent, not 256 KiB zeroed in advance for each of fifty).
    std::unique_ptr<char[]> m_buffer = std::make_unique_for_overwrite<char[]>(merge_limit);
    // Output read and not yet sent, and its length in the page's characters.
    std::string m_unsent;
    uint64_t m_unsent_characters = 0;
    std::vector<PtyEvent> m_unsent_events;
    bool m_reading = true;
    bool m_wrote = false;
    std::optional<std::string> m_pending;
    size_t m_written = 0;
    bool m_input_closed = false;
    std::optional<Clock::time_point> m_exited_at;
    Clock::time_point m_last_output = Clock::now();
    bool m_group_left = false;
    std::optional<Clock::time_point> m_next_group_check;
};

}

void PtySession::Core::run() { IoLoop(*this).run(); }

}
