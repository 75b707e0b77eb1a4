#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>

// An optional number, eight bytes wide: absent is one NaN bit pattern that no
// stored number can carry (JSON has no NaN). Reads and assigns like
// std::optional<double>.
class OptionalDouble {
public:
    OptionalDouble() noexcept = default;
    OptionalDouble(std::nullopt_t) noexcept {}                  // NOLINT: as std::optional
    OptionalDouble(double value) noexcept : m_value(value) {}   // NOLINT
    OptionalDouble(const std::optional<double>& value) noexcept : m_value(value ? *value : absent()) {}  // NOLINT

    bool has_value() const noexcept { return std::bit_cast<std::uint64_t>(m_value) != kAbsentBits; }
    explicit operator bool() const noexcept { return has_value(); }

    const double& operator*() const noexcept { return m_value; }
    const double& value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    double value_or(double fallback) const noexcept { return has_value() ? m_value : fallback; }

    void reset() noexcept { m_value = absent(); }
    double& emplace(double value) noexcept { return m_value = value; }

    std::optional<double> optional() const { return has_value() ? std::optional<double>(m_value) : std::nullopt; }
    operator std::optional<double>() const { return optional(); }  // NOLINT: for callers that take an optional

    friend bool operator==(const OptionalDouble& a, const OptionalDouble& b) noexcept
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    friend bool operator==(const OptionalDouble& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalDouble& a, double b) noexcept { return a.has_value() && a.m_value == b; }
    friend bool operator==(const OptionalDouble& a, const std::optional<double>& b) noexcept
    {
        return a == OptionalDouble(b);
    }

private:
    // A quiet NaN with a payload of its own.
    static constexpr std::uint64_t kAbsentBits = 0x7ff8'6f70'7464'6200ULL;
    static double absent() noexcept { return std::bit_cast<double>(kAbsentBits); }

    double m_value = absent();
};
