/*
 * Checks that the model can edit a real file in a project. It writes a small card, registers its
 * folder as a project, opens a chat there and sends one request to change the title. The verdict
 * comes from the file on disk as well as from the turn, and the measurements and the screenshot
 * are taken before that verdict, so a failed run leaves them too.
 */
#include "smoke/ProjectEditScenario.h"

#include "base/AtomicFile.h"
#include "base/Async.h"
#include "base/StoredUrl.h"
#include "smoke/SmokeCapture.h"
#include "smoke/SmokeFailure.h"
#include "smoke/SmokeTurn.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceProjects.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStringDecoder>
#include <stdexcept>

namespace LiveStudioSmoke {

namespace {

// The whole file as UTF-8 text; a missing file or another encoding throws.
QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("card.html cannot be read");
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work when its result is converted to QString, so the type must be
    // spelled out here: with auto, hasError() below would be asked before anything was decoded.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw std::runtime_error("card.html is not UTF-8");
    return text;
}

}  // namespace

QCoro::Task<void> projectEditScenario(ScenarioContext& context, QJsonObject& entry)
{
    Workspace& workspace = context.workspace;
    const QString folder = QDir(context.outputDirectory).filePath(QStringLiteral("demo_project"));
    if (!QDir().mkpath(folder))
        throw std::runtime_error("the project folder cannot be created");
    const QString card = QDir(folder).filePath(QStringLiteral("card.html"));
    atomicfile::Options once;
    // Asks the write not to replace a card.html that is already there, so the scenario starts from
    // its own initial text.
    once.noReplace = true;
    atomicfile::write(card, initialCard, once);
    const std::optional<LocalProject> project = co_await workspaceprojects::createProject(
        workspace, QStringLiteral("Studio Demo"), {StoredUrl::fromLocalPath(folder, true)}, std::nullopt);
    if (!project)
        throw Failure(noProjectText);
    // The new chat has to be opened in the project before the request is sent, so that the request
    // belongs to it.
    ConversationActions::of(workspace).newChat(*project);

    const Turn turn = co_await send(
        QStringLiteral("把 card.html 的标题改成「Tamsel 极速工作台」，并给卡片加上圆角和柔和阴影，不要做任何测试"),
        *context.turns, 120000);
    entry.insert(QStringLiteral("totalMs"), turn.ms);
    QJsonArray ops;
    for (const QString& op : turn.ops())
        ops.append(context.clean(op));
    entry.insert(QStringLiteral("ops"), ops);

    // Looks for the title anywhere in the file, not just in the heading. The request's other
    // wishes, rounded corners and a shadow, are not checked.
    const bool titled = readText(card).contains(newCardTitle);
    entry.insert(QStringLiteral("titleUpdated"), titled);
    co_await async::sleepContinuous(std::chrono::milliseconds(1000));
    // Checked after the pause, so that a selection that moved in the meantime is put back and the
    // picture shows the conversation of this turn.
    if (workspace.selected() != turn.run.conversation)
        ConversationActions::of(workspace).select(turn.run.conversation);
    co_await captureWindow(context.host, QDir(context.outputDirectory).filePath(QStringLiteral("04_project_edit.png")));
    if (!turn.ok() || !titled)
        throw Failure(projectFailureText);
    // Reached only on success; a failure leaves as an exception, without this entry.
    entry.insert(QStringLiteral("passed"), true);
}

}  // namespace LiveStudioSmoke
