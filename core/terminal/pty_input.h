#pragma once
// The input side of one terminal session: a queue of byte messages that the session's I/O thread
// writes to the terminal when it can take them, and a wake-up pipe that tells that thread there is
// something new. Input that nothing queued or being written waits before goes straight into the
// terminal on the sender's thread (the terminal never blocks a write: what it does not take is
// queued), so a keystroke does not wait for the I/O thread to wake first. PtyWriter is the
// copyable sending end: callers copy it out from under a lock and send after releasing the lock,
// so a full terminal input never holds up anyone else.

#include "base/bounded_channel.h"
#include "base/result.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vorn {

class PtyInput {
public:
    // Messages, not bytes: a 64th message waits until the terminal has taken one.
    static constexpr size_t capacity = 64;

    static Result<std::shared_ptr<PtyInput>> create();
    PtyInput(int wake_read, int wake_write)
        : m_wake_read(wake_read)
        , m_wake_write(wake_write) {}
    PtyInput(PtyInput const&) = delete;
    PtyInput& operator=(PtyInput const&) = delete;
    ~PtyInput();

    // Waits while the queue is full; false once the session's input is closed.
    bool send(std::string bytes);
    // Never waits; false when full or closed.
    bool try_send(std::string bytes);
    // The I/O thread's side: the next message to write (it counts as being written until
    // written() is called), and the terminal's non-blocking descriptor for input that goes
    // straight in, until close().
    std::optional<std::string> try_receive();
    void written();
    void attach_terminal(int fd);
    void close();

    // The I/O thread polls this descriptor; wake() makes it readable, clear_wake() empties it.
    int wake_fd() const { return m_wake_read; }
    void wake();
    void clear_wake();

private:
    enum class Direct { Written,
        Queued,
        No };
    // Writes the bytes into the terminal when nothing waits before them; what the terminal did not
    // take is queued first.
    Direct write_directly(std::string& bytes);

    BoundedChannel<std::string> m_channel {capacity};
    // Held while deciding whether input may go straight in, and while it does.
    std::mutex m_direct_mutex;
    int m_terminal = -1;
    bool m_writing = false;
    int m_wake_read = -1;
    int m_wake_write = -1;
};

class PtyWriter {
public:
    explicit PtyWriter(std::shared_ptr<PtyInput> input)
        : m_input(std::move(input)) {}

    // Queues the bytes (waiting only while 64 messages are queued). PipeBroken "channel closed"
    // once the program has ended or the session was killed.
    Result<void> write(std::string_view bytes) const;
    // Queues the bytes if that needs no waiting; false when the queue is full or closed.
    bool try_write(std::string_view bytes) const;
    // The text, then, only if that was queued, one line feed.
    Result<void> send_message(std::string_view text) const;

private:
    std::shared_ptr<PtyInput> m_input;
};

}
