#pragma once

#include "base/Errors.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <exception>

// The error of everything that talks to a model provider; each case carries its message.
class ConnectionError : public UserFacingError {
public:
    enum class Kind {
        rejected,
        modelTimedOut,
        keychain,
        keychainRead,
        invalidURL,
        invalidResponse,
        interruptedStream,
        outputLengthLimit,
        incompleteToolArguments,
    };

    static ConnectionError rejected(int status) { return ConnectionError(Kind::rejected, status); }
    // The status's text followed by the service's own words, when it gave any
    // and the status has no advice of its own.
    static ConnectionError rejected(int status, const QString& serviceWords);
    // The status's text followed by the wait the service asked for.
    static ConnectionError rejectedWithWait(int status, int seconds);
    // A refused status: a 429 whose Retry-After is a whole number of seconds
    // names that wait, any other the service's words as rejected does.
    static ConnectionError refused(int status, const QByteArray& retryAfter, const QString& serviceWords = {});
    // The text shown after an error for what the service said: its words cut to
    // 400 characters, layout controls escaped; empty when it said nothing.
    static QString serviceSaid(const QString& words);
    // The message of an error body: {"error":{"message":…}}, {"message":…} or {"error":"…"}.
    static QString bodyMessage(const QByteArray& body);
    static ConnectionError modelTimedOut(bool totalDeadline) { return ConnectionError(Kind::modelTimedOut, totalDeadline ? 1 : 0); }
    static ConnectionError keychain(qint32 status) { return ConnectionError(Kind::keychain, status); }
    static ConnectionError keychainRead(qint32 status) { return ConnectionError(Kind::keychainRead, status); }
    static ConnectionError invalidURL() { return ConnectionError(Kind::invalidURL, 0); }
    static ConnectionError invalidResponse() { return ConnectionError(Kind::invalidResponse, 0); }
    static ConnectionError interruptedStream() { return ConnectionError(Kind::interruptedStream, 0); }
    static ConnectionError outputLengthLimit() { return ConnectionError(Kind::outputLengthLimit, 0); }
    static ConnectionError incompleteToolArguments() { return ConnectionError(Kind::incompleteToolArguments, 0); }

    Kind kind() const { return m_kind; }
    // The HTTP status of rejected, the keychain status of keychain/keychainRead.
    int status() const { return m_value; }
    bool totalDeadline() const { return m_kind == Kind::modelTimedOut && m_value != 0; }

    bool isTransientGateway() const;
    bool isTimeout() const;
    bool isInterruptedStream() const;

    static QString messageFor(Kind kind, int value);

private:
    ConnectionError(Kind kind, int value, const QString& more = {})
        : UserFacingError(messageFor(kind, value) + more), m_kind(kind), m_value(value) {}
    Kind m_kind;
    int m_value;
};

// The reply used up its output length on thinking alone; the turn retries lighter.
class ThinkingLengthLimit : public std::exception {
public:
    const char* what() const noexcept override { return "thinking length limit"; }
};

// The stream broke off while the model had produced only thinking.
class RecoverableThinkingDrop : public std::exception {
public:
    explicit RecoverableThinkingDrop(std::exception_ptr underlying) : m_underlying(std::move(underlying)) {}
    std::exception_ptr underlying() const { return m_underlying; }
    const char* what() const noexcept override { return "thinking drop"; }

private:
    std::exception_ptr m_underlying;
};
