#pragma once
// Flow control of terminal output between the sessions and the page, shared by every session that
// prints to the same page. A session has at most two pieces on their way to the page: the first
// goes whenever nothing of the session is on its way, a second only once it is large
// (`second_piece`), so that the page always has the next piece to work on while its
// acknowledgement of the last travels to the core and the core answers it, yet a session that
// prints slowly still costs one event per round trip of the page, not one per read. Meanwhile the
// session joins what it reads into one piece (see the reader). Small pieces go anyway, up to
// `small_piece` on their way in all, so a trickle of echoes is never held up. All sessions
// together have at most `in_flight_limit` characters on their way to the page, so several that
// print at once do not queue more ahead of the page's answers than one does; small pieces (a
// key's echo, a prompt) go whatever is on its way, so they never wait behind a flood. Large
// pieces that do not fit wait their turn in the order they asked.
//
// The page acknowledges what it has taken, by session id (for a terminal on screen once xterm has
// parsed it, otherwise once its store holds it). Characters are counted as the page counts them:
// UTF-16 code units of the text sent.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn {

class OutputGate {
public:
    // Characters on their way to the page, all sessions together, beyond which a large piece waits.
    static constexpr uint64_t in_flight_limit = 1024 * 1024;
    // A piece this small goes whatever else is on its way.
    static constexpr uint64_t small_piece = 16 * 1024;
    // Pieces of one session on their way at most (small pieces that went anyway aside)...
    static constexpr uint64_t pieces_per_session = 2;
    // ...and the least a piece that goes while another is on its way holds.
    static constexpr uint64_t second_piece = 256 * 1024;

    class Lane;

    OutputGate() = default;
    OutputGate(OutputGate const&) = delete;
    OutputGate& operator=(OutputGate const&) = delete;

    // The lane of the session with this id. wake is called, from any thread and without a lock
    // held, when a session that was refused may ask again. A later lane with the same id takes
    // over its acknowledgements. The gate must outlive its lanes.
    std::shared_ptr<Lane> open(std::string id, std::function<void()> wake);

    // The page took this many characters of the session's output. More than the session has on
    // its way (a page that acknowledges twice) counts as all; an unknown id is ignored.
    void acknowledge(std::string_view id, uint64_t characters);
    // A new page document took over: what went to the old one will never be acknowledged.
    void forgive();

    // Characters on their way, all sessions together.
    uint64_t in_flight() const;

private:
    struct Entry {
        std::string id;
        std::function<void()> wake;
        uint64_t in_flight = 0;
        // Characters sent in all, and where each piece on its way ends in that count (small
        // pieces that went anyway are joined to the piece before them).
        uint64_t sent = 0;
        std::deque<uint64_t> piece_ends;
        // Refused while its own output was on its way: woken once the page took a whole piece.
        bool refused_own = false;
    };

    bool try_send(uint64_t lane, uint64_t characters);
    void send_anyway(uint64_t lane, uint64_t characters);
    void acknowledge_lane(uint64_t lane, uint64_t characters);
    void close(uint64_t lane);
    uint64_t lane_in_flight(uint64_t lane) const;
    // Counts a piece as on its way (called under the lock); a small piece that went anyway joins
    // the piece on its way before it.
    void count_sent(Entry& entry, uint64_t characters, bool joined);
    // Takes characters off the lane's count; returns who must be woken (called under the lock).
    std::vector<std::function<void()>> take_back(Entry& entry, uint64_t characters);
    // Takes the lane out of the line; when it was first, the next one is to be woken.
    void leave_line(uint64_t lane, std::vector<std::function<void()>>& wakes);

    mutable std::mutex m_mutex;
    uint64_t m_next_lane = 1;
    uint64_t m_in_flight = 0;
    std::unordered_map<uint64_t, Entry> m_lanes;
    std::unordered_map<std::string, uint64_t> m_by_id;
    // Lanes whose large piece did not fit, in the order they asked.
    std::deque<uint64_t> m_waiting;
};

// One session's place at the gate; closing it (its end) gives back what it had on its way.
class OutputGate::Lane {
public:
    Lane(OutputGate& gate, uint64_t number)
        : m_gate(gate)
        , m_number(number) {}
    Lane(Lane const&) = delete;
    Lane& operator=(Lane const&) = delete;
    ~Lane() { close(); }

    // Leaves the gate; what the lane is asked afterwards finds nothing. Its owner's thread closes
    // it when the session ends, so that a lane released later never needs the gate again.
    void close()
    {
        if (!m_closed) {
            m_closed = true;
            m_gate.close(m_number);
        }
    }

    // Whether a piece of this many characters may go to the page now; counted as on its way when
    // it may. No while two pieces of the session are on their way, or one and this piece is not
    // a second piece (unless all together are a small piece), and for a large piece while the
    // others' pieces leave no room; the lane's wake is called when it may ask again.
    bool try_send(uint64_t characters) { return m_gate.try_send(m_number, characters); }
    // Counts a piece that goes in any case (the last output of a session that ends).
    void send_anyway(uint64_t characters) { m_gate.send_anyway(m_number, characters); }
    void acknowledge(uint64_t characters) { m_gate.acknowledge_lane(m_number, characters); }
    uint64_t in_flight() const { return m_gate.lane_in_flight(m_number); }

private:
    OutputGate& m_gate;
    uint64_t m_number;
    bool m_closed = false;
};

}
