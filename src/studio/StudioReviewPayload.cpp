/*
 * Assembles the text a reviewing model reads about a turn, as headed sections each held to its own
 * byte budget. The request, verification and reply pass through masking and a limit here, while
 * the changed files are rendered by StudioSource within the budget handed to it. The asynchronous
 * variant runs the same build on a worker thread and brings its exception back to the awaiting
 * caller.
 */
#include "studio/StudioReviewPayload.h"

#include "base/CredentialMask.h"
#include "base/Errors.h"
#include "base/MarkedLimit.h"
#include "studio/StudioSource.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace {

// The three sections of build may take 2400 + 2000 + 43000 = 47400 bytes, headings not counted.
constexpr qsizetype promptBytes = 2400;
constexpr qsizetype verificationBytes = 2000;
constexpr qsizetype changesBytes = 43000;
constexpr qsizetype answerBytes = 16000;

QString masked(const QString& text, qsizetype bytes)
{
    // Masking comes before the cut, since a cut could leave part of a credential that no longer
    // looks like one.
    return markedlimit::limit(credentialmask::redacted(text), bytes);
}

}  // namespace

namespace reviewpayload {

QString build(const QString& prompt, const QList<TurnChangedFile>& files,
              const std::optional<StudioVerification>& command)
{
    const QString changes = StudioSource::changedFiles(files, changesBytes);
    if (changes.isEmpty())
        throw WorkspaceError(QStringLiteral("本轮没有可安全发送的代码变更。"));
    QString verification = QStringLiteral("尚未验证");
    if (command)
        verification = command->summary() + u'\n' + command->operation.outputPreview.value_or(QString()).toString();
    return QStringLiteral("原始需求\n") + masked(prompt, promptBytes) + QStringLiteral("\n\n验证记录\n")
        + masked(verification, verificationBytes) + QStringLiteral("\n\n本轮累计变更\n") + changes;
}

QCoro::Task<QString> payload(QString prompt, QList<TurnChangedFile> files, std::optional<StudioVerification> command)
{
    // The exception is carried over by hand because QtConcurrent passes on only QException types;
    // a WorkspaceError would otherwise lose its type and message.
    std::exception_ptr error;
    const QString text = co_await QtConcurrent::run([&prompt, &files, &command, &error]() -> QString {
        try {
            return build(prompt, files, command);
        } catch (...) {
            error = std::current_exception();
            return QString();
        }
    });
    if (error)
        std::rethrow_exception(error);
    co_return text;
}

QString textOnly(const QString& prompt, const QString& answer)
{
    return QStringLiteral("原始需求\n") + masked(prompt, promptBytes) + QStringLiteral("\n待复核答复\n")
        + masked(answer, answerBytes);
}

}  // namespace reviewpayload
