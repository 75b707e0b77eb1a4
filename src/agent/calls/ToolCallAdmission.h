#pragma once

#include "trace/ChatOperation.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <variant>

// The checks one tool call of a model reply passes before anything of it
// runs: its shape, that its tool was offered with the request, that its
// arguments are a JSON object, and that empty arguments name nothing the
// tool requires. Pure; the phase acts on the verdict.
namespace admission {

inline const QString unrecognisedCall = QStringLiteral("模型返回了无法识别的工具调用。");
inline const QString notOffered = QStringLiteral("模型请求了本轮未提供的工具，操作未执行。");
QString invalidArguments(const QString& name);
QString missingArguments(const QStringList& required);

// The call may run.
struct Admitted {
    QString id;
    QString name;
    QJsonObject arguments;
    QString rawArguments;  // the argument text as the model sent it ("{}" for a blank one)
    QJsonObject definition;  // the offered function definition it matched
};
// The call is answered with text as its tool message; projectFailure: a
// project action whose refusal is also a failed receipt.
struct Answered {
    QString id;
    QString name;
    QString text;
    bool projectFailure = false;
};
// The turn ends with a WorkspaceError of text.
struct EndsTurn {
    QString text;
};
using Verdict = std::variant<Admitted, Answered, EndsTurn>;

// call: one element of the reply's tool_calls; offered: the function
// definitions of the request; callCount: the number of calls of the reply.
Verdict check(const QJsonObject& call, const QList<QJsonObject>& offered, int callCount);

// The offered definition named name, or an empty object.
QJsonObject definitionNamed(const QList<QJsonObject>& offered, const QString& name);

// The longest tool name a refused call's step shows.
inline constexpr qsizetype stepNameLongest = 200;

// The failed step of a call answered before it ran: the name the model gave
// (on one line, a credential in it masked, cut to stepNameLongest) and told,
// the text the model was answered with.
ChatOperation refusedStep(const QString& name, const QString& told);

}  // namespace admission
