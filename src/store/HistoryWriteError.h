#pragma once

#include <QString>
#include <stdexcept>

// A history write that did not reach the disk; the description is the
// system's account of the failure.
class HistoryWriteError : public std::runtime_error {
public:
    explicit HistoryWriteError(const QString& description)
        : std::runtime_error(description.toStdString()), m_description(description) {}
    const QString& description() const { return m_description; }

private:
    QString m_description;
};
