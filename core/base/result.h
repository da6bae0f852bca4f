#pragma once
// Result<T>: a value or an AppError, shaped like std::expected (g++ 12 has <expected> only with
// C++23). TRY(expr) returns the error early from a function that itself returns a Result. Taking
// the value of a failed Result, or the error of a successful one, is a bug that VERIFY stops in
// every build.

#include "base/app_error.h"
#include "base/verify.h"

#include <utility>
#include <variant>

namespace vorn {

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value)
        : m_data(std::in_place_index<0>, std::move(value)) {}
    Result(AppError error)
        : m_data(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return m_data.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() &
    {
        VERIFY(has_value());
        return std::get<0>(m_data);
    }
    T const& value() const&
    {
        VERIFY(has_value());
        return std::get<0>(m_data);
    }
    T&& value() &&
    {
        VERIFY(has_value());
        return std::get<0>(std::move(m_data));
    }
    T& operator*() & { return value(); }
    T const& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    T const* operator->() const { return &value(); }

    AppError& error() &
    {
        VERIFY(!has_value());
        return std::get<1>(m_data);
    }
    AppError const& error() const&
    {
        VERIFY(!has_value());
        return std::get<1>(m_data);
    }
    AppError&& error() &&
    {
        VERIFY(!has_value());
        return std::get<1>(std::move(m_data));
    }

    template <typename U>
    T value_or(U&& fallback) const& { return has_value() ? value() : static_cast<T>(std::forward<U>(fallback)); }

private:
    std::variant<T, AppError> m_data;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(AppError error)
        : m_error(std::move(error))
        , m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    void value() const { VERIFY(has_value()); }
    AppError& error() &
    {
        VERIFY(m_failed);
        return m_error;
    }
    AppError const& error() const&
    {
        VERIFY(m_failed);
        return m_error;
    }
    AppError&& error() &&
    {
        VERIFY(m_failed);
        return std::move(m_error);
    }

private:
    AppError m_error {};
    bool m_failed = false;
};

namespace detail {
template <typename T>
T unwrap_for_try(Result<T>&& r) { return std::move(r).value(); }
inline void unwrap_for_try(Result<void>&&) {}
}

}

// Evaluates expr (a Result); on failure returns its error from the enclosing function, otherwise
// yields the value. A GNU statement expression, which g++ and clang both accept.
#define TRY(expr)                                               \
    ({                                                          \
        auto _try_result = (expr);                              \
        if (!_try_result.has_value())                           \
            return std::move(_try_result).error();              \
        ::vorn::detail::unwrap_for_try(std::move(_try_result)); \
    })
