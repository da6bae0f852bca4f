#pragma once
// A value that can only be reached under its mutex. lock() hands out a guard that derefs to the
// value; the lock is released when the guard goes. Waiters are not strictly served in arrival
// order (std::mutex makes no such promise); nothing in the core relies on that order.

#include <mutex>
#include <optional>
#include <utility>

namespace vorn {

template <typename T>
class Locked {
public:
    class Guard {
    public:
        Guard(std::mutex& mutex, T& value)
            : m_lock(mutex)
            , m_value(value) {}
        Guard(std::unique_lock<std::mutex> lock, T& value)
            : m_lock(std::move(lock))
            , m_value(value) {}
        T& operator*() { return m_value; }
        T* operator->() { return &m_value; }

    private:
        std::unique_lock<std::mutex> m_lock;
        T& m_value;
    };

    Locked() = default;
    explicit Locked(T value)
        : m_value(std::move(value)) {}

    Guard lock() { return Guard(m_mutex, m_value); }
    // The guard if the lock is free now; nothing (and no waiting) while someone holds it.
    std::optional<Guard> try_lock()
    {
        std::unique_lock lock(m_mutex, std::try_to_lock);
        if (!lock.owns_lock())
            return std::nullopt;
        return Guard(std::move(lock), m_value);
    }

    // Runs fn with the value under the lock and returns what fn returns.
    template <typename Fn>
    auto with(Fn&& fn)
    {
        std::lock_guard lock(m_mutex);
        return fn(m_value);
    }

private:
    std::mutex m_mutex;
    T m_value {};
};

}
