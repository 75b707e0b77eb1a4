#pragma once

#include "base/Boxed.h"
#include "base/BoxedPart.h"
#include "base/CompactText.h"
#include "base/OptionalDouble.h"
#include "base/OptionalString.h"
#include "base/OptionalTimestamp.h"
#include "base/Timestamp.h"
#include "trace/OperationCodePreview.h"
#include "trace/OperationVisualSnapshot.h"
#include "trace/ReplyProgress.h"
#include "trace/TerminalOutputBuffer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <optional>

// The rarely set fields of an operation, kept apart (see ChatOperation::extras).
struct ChatOperationExtras {
    Boxed<QString> note;
    Boxed<QString> reasoning;
    Boxed<QUuid> speakerID;
    Boxed<OperationVisualSnapshot> visualSnapshot;
    Boxed<QString> draftToolName;
    // Of a confined command: what the apply of its layer left out or kept, and where the run's versions are.
    Boxed<QString> applyNote;
    Boxed<QString> keptVersions;
    // Of a call that failed or was steered away: the text the model was given, cut to failureTextLongest.
    Boxed<QString> failureText;

    bool operator==(const ChatOperationExtras&) const = default;
};

// The record of one tool call or shell command made while producing a reply.
// Stored in the run (JSON keys are the field names; id, title, icon and detail
// are required, every other key is left out when absent) and drawn in the
// reply's trace and the inspector.
struct ChatOperation {
    enum class State : quint8 { draft, applied, failed, interrupted };

    // How a step row shows the record.
    struct Display {
        QString icon;
        QString action;
        std::optional<QString> target;
        bool operator==(const Display&) const = default;
    };

    using TerminalOutputBuffer = ::TerminalOutputBuffer;

    QUuid id;
    OptionalTimestamp started;
    QString title;
    QString icon;
    QString detail;
    // Boxed fields are rarely set: one pointer wide each.
    Boxed<QStringList> sourceReadPaths;  // of read steps: the paths sourcepaths::allowed accepts
    // A label repeated across calls: a loaded history shares its box.
    Boxed<QString> actionTitle;
    OptionalString targetSummary;
    Boxed<OperationCodePreview> codePreview;
    // A command's output, kept compact: nothing reads it until a trace is opened.
    Boxed<CompactText> outputPreview;
    OptionalDouble terminalDuration;
    std::optional<qint32> exitCode;
    std::optional<bool> isShell;  // beside the exit code, in its padding
    std::optional<State> state;

    const Boxed<QString>& note() const { return m_extras.get().note; }
    const Boxed<QString>& reasoning() const { return m_extras.get().reasoning; }
    const Boxed<QUuid>& speakerID() const { return m_extras.get().speakerID; }
    const Boxed<OperationVisualSnapshot>& visualSnapshot() const { return m_extras.get().visualSnapshot; }
    const Boxed<QString>& draftToolName() const { return m_extras.get().draftToolName; }
    const Boxed<QString>& applyNote() const { return m_extras.get().applyNote; }
    const Boxed<QString>& keptVersions() const { return m_extras.get().keptVersions; }
    const Boxed<QString>& failureText() const { return m_extras.get().failureText; }
    // The rarely set fields for writing: made on first use.
    ChatOperationExtras& extras() { return m_extras.edit(); }

    static QString stateRawValue(State state);
    static std::optional<State> stateFromRawValue(const QString& raw);

    QJsonObject toJson() const;
    // Throws JsonDecodeError when id, title, icon or detail is missing, a
    // value has the wrong type, or state is not one of the four raw values.
    static ChatOperation fromJson(const QJsonValue& value);

    // The record of a model tool call; arguments are absent while they still stream.
    static ChatOperation tool(const QString& name, const std::optional<QJsonObject>& arguments,
                              const std::optional<QString>& targetOverride = std::nullopt);
    // The record of a shell command; secret-looking commands show neither detail nor target.
    static ChatOperation shell(const QString& command, const QString& title);

    Display resolvedDisplay() const;
    // "草稿", "已写入" / "已完成", "失败" or "已中断"; none without a state.
    std::optional<QString> resultLabel() const;
    // A failed or interrupted step (refused, declined, steered or stopped at its
    // card or its checks) changed nothing on disk unless its preview is the
    // snapshot taken after a write: the file tools write without waiting and put
    // that snapshot in place of the call's own preview at once.
    static bool changedNothing(const std::optional<State>& state, const OperationCodePreview& preview);
    // "通过" or "退出码 N"; none without an exit code.
    std::optional<QString> terminalStatus() const;
    // Stores the outcome of a finished child process: duration, exit code,
    // state and output preview (hidden when the command's arguments were).
    void recordTerminalResult(qint32 status, const QString& output, const std::optional<QString>& terminalTail);
    // Stores what a confined command's apply told (applyNote, keptVersions), when it told anything.
    void recordApply(const QString& note, const QString& keptVersions);
    // The most characters of a failure's text kept, "…" after them.
    static constexpr qsizetype failureTextLongest = 2000;
    // Stores the error text a failed call gave the model (credentials masked, trimmed, cut); nothing for an empty one.
    void recordFailure(const QString& told);
    // The technical line, with the failure's text below it when there is one: what the step's header tells on hover.
    QString hoverText() const;

    bool operator==(const ChatOperation&) const = default;

private:
    BoxedPart<ChatOperationExtras> m_extras;
};
