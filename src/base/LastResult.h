#pragma once

#include <optional>
#include <tuple>
#include <utility>

// The result of a pure rule for the inputs it was last asked with: the steps of
// one submitted message ask the same rule of the same text several times, and
// only the first pays for a long one. Inputs compare by value, so any change
// computes again. Keep one per thread (thread_local).
template <typename Result, typename... Inputs>
class LastResult {
public:
    template <typename Compute>
    Result get(const Inputs&... inputs, Compute&& compute)
    {
        if (m_last && m_last->first == std::tie(inputs...))
            return m_last->second;
        Result result = std::forward<Compute>(compute)();
        m_last.emplace(std::tuple<Inputs...>(inputs...), result);
        return result;
    }

private:
    std::optional<std::pair<std::tuple<Inputs...>, Result>> m_last;
};
