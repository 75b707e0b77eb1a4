#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

// Errors that carry a ready-to-show message for the user.
class UserFacingError : public std::exception {
public:
    explicit UserFacingError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The general error of tools and services.
class WorkspaceError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The user declined an action; ends the task.
class ApprovalDeclined : public UserFacingError {
public:
    explicit ApprovalDeclined(const QString& action)
        : UserFacingError(QStringLiteral("你已拒绝「") + action + QStringLiteral("」，任务已停止。")), m_action(action) {}
    const QString& action() const noexcept { return m_action; }

private:
    QString m_action;
};

// Raised at the next side-effecting step after the user sent a steering message.
class TurnRedirected : public std::exception {
public:
    const char* what() const noexcept override { return "turn redirected"; }
};

// A wait or run that was cancelled.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

// A one-shot wait whose waiter was replaced by a newer one.
class WaitReplaced : public std::exception {
public:
    const char* what() const noexcept override { return "wait replaced"; }
};

// Whether error holds an E (or a type derived from it); false for none.
template <typename E>
bool errorIs(const std::exception_ptr& error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}
