#pragma once
// A bounded multi-producer queue: send() waits while the queue is full, receive() waits while it
// is empty; the try_ forms never wait. close() wakes everyone; after it, send() drops and
// receive() drains then answers nullopt.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace vorn {

template <typename T>
class BoundedChannel {
public:
    explicit BoundedChannel(size_t capacity)
        : m_capacity(capacity) {}

    // Returns false when the channel was closed and the message dropped.
    bool send(T message)
    {
        std::unique_lock lock(m_mutex);
        m_not_full.wait(lock, [&] { return m_closed || m_queue.size() < m_capacity; });
        if (m_closed)
            return false;
        m_queue.push_back(std::move(message));
        m_not_empty.notify_one();
        return true;
    }

    // Never waits: false when the queue is full or closed, and the message is dropped.
    bool try_send(T message)
    {
        std::lock_guard lock(m_mutex);
        if (m_closed || m_queue.size() >= m_capacity)
            return false;
        m_queue.push_back(std::move(message));
        m_not_empty.notify_one();
        return true;
    }

    // Never waits: nullopt when nothing is queued.
    std::optional<T> try_receive()
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty())
            return std::nullopt;
        return take_front();
    }

    std::optional<T> receive()
    {
        std::unique_lock lock(m_mutex);
        m_not_empty.wait(lock, [&] { return m_closed || !m_queue.empty(); });
        if (m_queue.empty())
            return std::nullopt;
        return take_front();
    }

    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_not_empty.notify_all();
        m_not_full.notify_all();
    }

    size_t size()
    {
        std::lock_guard lock(m_mutex);
        return m_queue.size();
    }

    bool empty()
    {
        std::lock_guard lock(m_mutex);
        return m_queue.empty();
    }

    bool closed()
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

private:
    // Takes the oldest message; the caller holds the mutex and has seen the queue non-empty.
    T take_front()
    {
        T message = std::move(m_queue.front());
        m_queue.pop_front();
        m_not_full.notify_one();
        return message;
    }

    std::mutex m_mutex;
    std::condition_variable m_not_empty;
    std::condition_variable m_not_full;
    std::deque<T> m_queue;
    size_t m_capacity;
    bool m_closed = false;
};

}
