/*
 * Limits how much session output is on its way to the page, counted in characters per lane and in
 * total. try_send either counts a piece as in flight or refuses it, and a refused session waits
 * for its wake, which only means "ask again". Large pieces refused for want of shared room line up
 * in m_waiting; a lane refused because of its own pieces is only marked. Acknowledgements, closing
 * lanes and forgive make room. Wakes are gathered under the mutex and called after its release, so
 * a wake can call the gate again.
 */
#include "app/output_gate.h"

#include <algorithm>
#include <vector>

namespace vorn {

namespace {

void wake_all(std::vector<std::function<void()>> const& wakes)
{
    for (auto const& wake : wakes)
        if (wake)
            wake();
}

}

std::shared_ptr<OutputGate::Lane> OutputGate::open(std::string id, std::function<void()> wake)
{
    std::lock_guard lock(m_mutex);
    uint64_t number = m_next_lane++;
    // A later lane with the same id takes it over, while the older one keeps its number and
    // counts.
    m_by_id[id] = number;
    m_lanes.emplace(number, Entry {std::move(id), std::move(wake)});
    return std::make_shared<Lane>(*this, number);
}

bool OutputGate::try_send(uint64_t lane, uint64_t characters)
{
    std::vector<std::function<void()>> wakes;
    bool sent = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_lanes.find(lane);
        if (it == m_lanes.end())
            return false;
        auto& entry = it->second;
        // While its own pieces are on their way a session sends a second, large piece, or small
        // pieces up to a small piece in all: what follows is joined, while a trickle of echoes
        // is never held up.
        auto const pieces = entry.piece_ends.size();
        bool const trickle = pieces > 0 && entry.in_flight + characters <= small_piece;
        bool const second = pieces < pieces_per_session && characters >= second_piece;
        if (pieces > 0 && !trickle && !second) {
            entry.refused_own = true;
            return false;
        }
        bool first_in_line = m_waiting.empty() || m_waiting.front() == lane;
        // With nothing in flight every size fits; otherwise a piece above in_flight_limit would
        // wait forever.
        bool fits = m_in_flight == 0 || m_in_flight + characters <= in_flight_limit;
        // Small pieces pass both the line and the shared limit.
        if (characters > small_piece && !(first_in_line && fits)) {
            // A lane that asks again keeps its place.
            if (std::find(m_waiting.begin(), m_waiting.end(), lane) == m_waiting.end())
                m_waiting.push_back(lane);
            return false;
        }
        count_sent(entry, characters, trickle);
        sent = true;
        // The next in line may fit beside this piece.
        leave_line(lane, wakes);
    }
    wake_all(wakes);
    return sent;
}

void OutputGate::send_anyway(uint64_t lane, uint64_t characters)
{
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_lanes.find(lane);
        if (it == m_lanes.end())
            return;
        count_sent(it->second, characters, false);
        // Its session asks no more: it must not hold the line.
        leave_line(lane, wakes);
    }
    wake_all(wakes);
}

void OutputGate::count_sent(Entry& entry, uint64_t characters, bool joined)
{
    entry.in_flight += characters;
    entry.sent += characters;
    m_in_flight += characters;
    // Joining moves the last end: 100 and a joined 1 leave the single end 101, so acknowledging
    // 100 frees no piece yet.
    if (joined && !entry.piece_ends.empty())
        entry.piece_ends.back() = entry.sent;
    else
        entry.piece_ends.push_back(entry.sent);
}

void OutputGate::leave_line(uint64_t lane, std::vector<std::function<void()>>& wakes)
{
    // Must be read before the erase. A lane leaving from further back wakes nobody, as the front
    // has not changed.
    bool was_first = !m_waiting.empty() && m_waiting.front() == lane;
    std::erase(m_waiting, lane);
    if (was_first && !m_waiting.empty())
        wakes.push_back(m_lanes.at(m_waiting.front()).wake);
}

std::vector<std::function<void()>> OutputGate::take_back(Entry& entry, uint64_t characters)
{
    std::vector<std::function<void()>> wakes;
    // Capped, because the unsigned counters would wrap if the page acknowledged more than is in
    // flight.
    uint64_t taken = std::min(characters, entry.in_flight);
    entry.in_flight -= taken;
    m_in_flight -= taken;
    bool piece_taken = false;
    // sent less in_flight is what the page has taken. With ends 101 and 300 and 150 still in
    // flight, 150 is taken: the first piece goes, the second stays.
    while (!entry.piece_ends.empty() && entry.piece_ends.front() <= entry.sent - entry.in_flight) {
        entry.piece_ends.pop_front();
        piece_taken = true;
    }
    if (piece_taken && entry.refused_own) {
        entry.refused_own = false;
        wakes.push_back(entry.wake);
    }
    // Room was made: the first in line asks again (and wakes the next once it has sent).
    if (taken > 0 && !m_waiting.empty()) {
        auto const& first = m_lanes.at(m_waiting.front());
        // Keeps a lane just woken for its own refusal from being woken twice.
        if (&first != &entry || wakes.empty())
            wakes.push_back(first.wake);
    }
    return wakes;
}

void OutputGate::acknowledge(std::string_view id, uint64_t characters)
{
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_by_id.find(std::string(id));
        if (found == m_by_id.end())
            return;
        wakes = take_back(m_lanes.at(found->second), characters);
    }
    wake_all(wakes);
}

void OutputGate::acknowledge_lane(uint64_t lane, uint64_t characters)
{
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_lanes.find(lane);
        if (it == m_lanes.end())
            return;
        wakes = take_back(it->second, characters);
    }
    wake_all(wakes);
}

void OutputGate::forgive()
{
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [number, entry] : m_lanes) {
            if (entry.refused_own || entry.in_flight > 0)
                wakes.push_back(entry.wake);
            // sent runs on, since later piece ends are measured from it.
            entry.in_flight = 0;
            entry.piece_ends.clear();
            entry.refused_own = false;
        }
        m_in_flight = 0;
        // The line itself is kept, so the waiting lanes still go in turn.
        for (auto number : m_waiting)
            wakes.push_back(m_lanes.at(number).wake);
    }
    wake_all(wakes);
}

void OutputGate::close(uint64_t lane)
{
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_lanes.find(lane);
        if (it == m_lanes.end())
            return;
        m_in_flight -= it->second.in_flight;
        // A newer lane may own the id by now and must keep receiving its acknowledgements.
        if (auto found = m_by_id.find(it->second.id); found != m_by_id.end() && found->second == lane)
            m_by_id.erase(found);
        m_lanes.erase(it);
        std::erase(m_waiting, lane);
        // What it gave back makes room, and it may have been first in line.
        if (!m_waiting.empty())
            wakes.push_back(m_lanes.at(m_waiting.front()).wake);
    }
    wake_all(wakes);
}

uint64_t OutputGate::lane_in_flight(uint64_t lane) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_lanes.find(lane);
    return it == m_lanes.end() ? 0 : it->second.in_flight;
}

uint64_t OutputGate::in_flight() const
{
    std::lock_guard lock(m_mutex);
    return m_in_flight;
}

}
