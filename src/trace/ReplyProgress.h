#pragma once

#include "trace/OperationCodePreview.h"

#include <QString>
#include <optional>
#include <variant>

// What a streaming model reply is doing at this moment. Not stored.
class ReplyProgress {
public:
    struct Narration {
        QString text;
        bool operator==(const Narration&) const = default;
    };
    struct Reasoning {
        QString text;
        bool operator==(const Reasoning&) const = default;
    };
    struct PreparingCall {
        QString id;
        QString name;
        bool operator==(const PreparingCall&) const = default;
    };
    struct Preparing {
        QString name;
        qint64 bytes = 0;
        bool operator==(const Preparing&) const = default;
    };
    struct PreparingTarget {
        QString target;
        bool operator==(const PreparingTarget&) const = default;
    };
    struct PreparingCode {
        OperationCodePreview preview;
        bool operator==(const PreparingCode&) const = default;
    };
    using Value = std::variant<Narration, Reasoning, PreparingCall, Preparing, PreparingTarget, PreparingCode>;

    ReplyProgress(Value value) : m_value(std::move(value)) {}

    static ReplyProgress narration(const QString& text) { return ReplyProgress(Value(Narration{text})); }
    static ReplyProgress reasoning(const QString& text) { return ReplyProgress(Value(Reasoning{text})); }
    static ReplyProgress preparingCall(const QString& id, const QString& name) { return ReplyProgress(Value(PreparingCall{id, name})); }
    static ReplyProgress preparing(const QString& name, qint64 bytes) { return ReplyProgress(Value(Preparing{name, bytes})); }
    static ReplyProgress preparingTarget(const QString& target) { return ReplyProgress(Value(PreparingTarget{target})); }
    static ReplyProgress preparingCode(const OperationCodePreview& preview) { return ReplyProgress(Value(PreparingCode{preview})); }

    const Value& value() const { return m_value; }
    template <typename T>
    const T* as() const { return std::get_if<T>(&m_value); }

    // What a tool is doing (preparing false) or what is being prepared while
    // its arguments stream (preparing true). Names are compared exactly.
    static QString toolLabel(const QString& name, bool preparing);

    // "已接收 N KB" for a preparing value of at least 1,024 bytes.
    std::optional<QString> transferDetail() const;

    bool operator==(const ReplyProgress&) const = default;

private:
    Value m_value;
};
