#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace LiveStudioSmoke {

// The smoke run's own error, thrown by value (catch it as const Failure&).
// message is a ready-to-show sentence; it is what the report records.
struct Failure : std::exception {
    explicit Failure(QString text) : message(std::move(text)), m_utf8(message.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }

    QString message;

private:
    QByteArray m_utf8;
};

}  // namespace LiveStudioSmoke
