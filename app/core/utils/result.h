#pragma once

#include <QString>

#include <expected>
#include <type_traits>
#include <utility>

// Either an error text (already fit to show the user) or a value.
template <class T>
using Result = std::expected<T, QString>;

using VoidResult = std::expected<void, QString>;

inline std::unexpected<QString> Err(QString message)
{
    return std::unexpected<QString>(std::move(message));
}

// fold(result, onError, onValue): both branches must give the same type.
template <class T, class OnError, class OnValue>
auto fold(const Result<T>& result, OnError&& onError, OnValue&& onValue)
{
    if constexpr (std::is_void_v<T>) {
        if (result)
            return std::forward<OnValue>(onValue)();
        return std::forward<OnError>(onError)(result.error());
    } else {
        if (result)
            return std::forward<OnValue>(onValue)(*result);
        return std::forward<OnError>(onError)(result.error());
    }
}

// map over the value, keeping the error (g++ 12's <expected> lacks transform).
template <class T, class F>
auto mapResult(const Result<T>& result, F&& f) -> Result<std::invoke_result_t<F, const T&>>
{
    if (result)
        return std::forward<F>(f)(*result);
    return std::unexpected(result.error());
}
