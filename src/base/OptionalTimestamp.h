#pragma once

#include "base/Timestamp.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>

// An optional moment, eight bytes wide: absent is one NaN bit pattern that no
// stored date can carry (JSON has no NaN). Reads and assigns like
// std::optional<Timestamp>.
class OptionalTimestamp {
public:
    OptionalTimestamp() noexcept = default;
    OptionalTimestamp(std::nullopt_t) noexcept {}                          // NOLINT: as std::optional
    OptionalTimestamp(Timestamp value) noexcept : m_value(value) {}        // NOLINT
    OptionalTimestamp(const std::optional<Timestamp>& value) noexcept      // NOLINT
        : m_value(value ? *value : absent())
    {
    }

    bool has_value() const noexcept { return std::bit_cast<std::uint64_t>(m_value.seconds) != kAbsentBits; }
    explicit operator bool() const noexcept { return has_value(); }

    const Timestamp& operator*() const noexcept { return m_value; }
    Timestamp& operator*() noexcept { return m_value; }
    const Timestamp* operator->() const noexcept { return &m_value; }
    Timestamp* operator->() noexcept { return &m_value; }
    const Timestamp& value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    Timestamp value_or(Timestamp fallback) const noexcept { return has_value() ? m_value : fallback; }

    void reset() noexcept { m_value = absent(); }
    Timestamp& emplace(Timestamp value) noexcept { return m_value = value; }

    std::optional<Timestamp> optional() const { return has_value() ? std::optional<Timestamp>(m_value) : std::nullopt; }
    operator std::optional<Timestamp>() const { return optional(); }  // NOLINT: for callers that take an optional

    friend bool operator==(const OptionalTimestamp& a, const OptionalTimestamp& b) noexcept
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    friend bool operator==(const OptionalTimestamp& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalTimestamp& a, Timestamp b) noexcept { return a.has_value() && a.m_value == b; }
    friend bool operator==(const OptionalTimestamp& a, const std::optional<Timestamp>& b) noexcept
    {
        return a == OptionalTimestamp(b);
    }

private:
    // A quiet NaN with a payload of its own.
    static constexpr std::uint64_t kAbsentBits = 0x7ff8'7a6d'7365'6c00ULL;
    static Timestamp absent() noexcept { return {std::bit_cast<double>(kAbsentBits)}; }

    Timestamp m_value = absent();
};
