#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// An optional text in the room of one QString: absent is the null string, and
// a present text is never null (an empty one is held as the non-null empty
// string). Reads and assigns like std::optional<QString>.
class OptionalString {
public:
    OptionalString() noexcept = default;
    OptionalString(std::nullopt_t) noexcept {}                        // NOLINT: as std::optional
    OptionalString(const QString& value) : m_value(present(value)) {}  // NOLINT
    OptionalString(QString&& value) : m_value(present(std::move(value))) {}  // NOLINT
    OptionalString(const char16_t* value) : m_value(present(QString::fromUtf16(value))) {}  // NOLINT
    OptionalString(const std::optional<QString>& value) : m_value(value ? present(*value) : QString()) {}  // NOLINT

    bool has_value() const noexcept { return !m_value.isNull(); }
    explicit operator bool() const noexcept { return has_value(); }

    const QString& operator*() const noexcept { return m_value; }
    const QString* operator->() const noexcept { return &m_value; }
    const QString& value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    QString value_or(const QString& fallback) const { return has_value() ? m_value : fallback; }

    void reset() noexcept { m_value = QString(); }
    const QString& emplace(QString value) { return m_value = present(std::move(value)); }

    std::optional<QString> optional() const { return has_value() ? std::optional<QString>(m_value) : std::nullopt; }
    operator std::optional<QString>() const { return optional(); }  // NOLINT: for callers that take an optional

    friend bool operator==(const OptionalString& a, const OptionalString& b) noexcept
    {
        return a.has_value() == b.has_value() && a.m_value == b.m_value;
    }
    friend bool operator==(const OptionalString& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalString& a, const QString& b) noexcept { return a.has_value() && a.m_value == b; }
    friend bool operator==(const OptionalString& a, const std::optional<QString>& b) noexcept
    {
        return b ? a == *b : !a.has_value();
    }

private:
    static QString present(QString value)
    {
        if (value.isNull())
            return QStringLiteral("");
        return value;
    }

    QString m_value;
};
