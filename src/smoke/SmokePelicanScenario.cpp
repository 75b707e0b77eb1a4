/*
 * Asks for an animated HTML page in a new chat and judges the turn by its live code preview, two
 * screenshots and the delivered file. While send() polls the turn, the onCode callback notes when
 * code first showed and takes the streaming shot. After the turn the page is found through the
 * run's file record, read, checked by regular expression and copied to the output folder.
 * Measurements enter the entry as they are made, so a run that throws later still reports what was
 * known by then.
 */
#include "smoke/SmokeScenarios.h"

#include "base/Async.h"
#include "base/AtomicFile.h"
#include "base/IcuRegex.h"
#include "base/Text.h"
#include "smoke/SmokeCapture.h"
#include "smoke/SmokeFailure.h"
#include "smoke/SmokeTurn.h"
#include "store/ConversationActions.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "trace/InlineThinkParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>
#include <chrono>
#include <memory>
#include <stdexcept>

namespace LiveStudioSmoke {

namespace {

const QString prompt = QStringLiteral("创建一个 HTML，内容是 SVG 绘制一个鹈鹕骑自行车的 2D 动画，你不需要任何测试，不要有任何限制");
constexpr qint64 turnLimitMs = 120000;
constexpr qsizetype streamingShotCharacters = 100;
constexpr std::chrono::milliseconds streamingShotPause{320};
constexpr std::chrono::milliseconds previewShotPause{1200};
constexpr std::chrono::milliseconds previewShowLimit{30000};
constexpr qint64 firstCodeLimitMs = 12000;
// The word boundary ends the tag name: "<svg viewBox" and "<SVG>" match, "<svgfoo" does not, since
// found() ignores case but not extra letters.
const QString svgPattern = QStringLiteral(R"(<svg\b)");
const QString animationPattern = QStringLiteral(
    R"(@keyframes\b|<animate(?:Transform|Motion)?\b|requestAnimationFrame\s*\(|\.animate\s*\(|setInterval\s*\()");

const QString firstCodeKey = QStringLiteral("firstCodePreviewMs");

bool found(const QString& pattern, const QString& text)
{
    // A pattern that yields no regex counts as not found, so the page check fails rather than
    // passes.
    const IcuRegex* regex = IcuRegex::cached(pattern, IcuRegex::CaseInsensitive);
    return regex && regex->contains(text);
}

// Adds up thought from three places: the run's own thought, the reasoning of its operations joined
// into one string, and thinking embedded in the reply. The unit is the grapheme, so a character
// built from several code units counts once.
qsizetype thoughtCharacters(const Turn& turn)
{
    qsizetype count = turn.run.thought ? text::graphemeCount(*turn.run.thought) : 0;
    QString reasoning;
    if (turn.run.operations)
        for (const ChatOperation& operation : *turn.run.operations)
            if (operation.reasoning())
                reasoning += *operation.reasoning();
    count += text::graphemeCount(reasoning);
    if (const std::optional<QString> inline_ = InlineThinkParser::split(turn.reply).thought)
        count += text::graphemeCount(*inline_);
    return count;
}

// The page the run delivered: its first HTML file that is not a fork's copy.
const OutputFile* htmlReceipt(const Workspace& workspace, const QUuid& runID)
{
    for (const OutputFile& file : workspace.history().files) {
        if (file.runID != runID || file.inheritedDelivery.value_or(false))
            continue;
        const QString extension = QFileInfo(file.url.localPath()).suffix().toLower();
        if (extension == u"html" || extension == u"htm")
            return &file;
    }
    return nullptr;
}

void keepSelected(Workspace& workspace, const QUuid& conversation)
{
    if (workspace.selected() != conversation)
        ConversationActions::of(workspace).select(conversation);
}

}  // namespace

bool pageDrawsSVG(const QString& page)
{
    return found(svgPattern, page);
}

bool pageAnimates(const QString& page)
{
    return found(animationPattern, page);
}

QCoro::Task<void> pelicanScenario(ScenarioContext& context, QJsonObject& entry)
{
    // These keys start with failing values so that an early throw still leaves them in the report.
    // Null means that no code was seen, which the time check at the end tells apart from a number.
    entry = QJsonObject{{firstCodeKey, QJsonValue::Null},
                        {QStringLiteral("savedFileBytes"), 0},
                        {QStringLiteral("hasSVG"), false},
                        {QStringLiteral("hasAnimation"), false}};
    Workspace& workspace = context.workspace;
    if (!context.turns)
        throw std::logic_error("no turn road");
    ConversationActions::of(workspace).newChat();
    const QDir output(context.outputDirectory);
    QWidget* host = context.host;
    // The callback may be copied on its way into send(); a shared flag lets each copy and the
    // final check here see the same value.
    auto streamingCaptured = std::make_shared<bool>(false);

    // A coroutine lambda reads its captures through the closure object, so the closure must
    // outlive each call. send() awaits a call before it polls again, and this frame awaits send().
    auto onCode = [&entry, &workspace, host, output, streamingCaptured](qint64 elapsedMs, OperationCodePreview preview,
                                                                       QUuid conversation) -> QCoro::Task<> {
        if (entry.value(firstCodeKey).isNull())
            entry.insert(firstCodeKey, elapsedMs);
        if (*streamingCaptured || text::graphemeCount(preview.content.toString()) < streamingShotCharacters)
            co_return;
        // Pending layout requests are delivered now, so that the split check looks at the layout
        // they lead to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Returning with the flag still down is a retry, not a failure: the next poll that finds a
        // preview calls this again.
        if (!hasSplit(host))
            co_return;
        co_await async::sleep(streamingShotPause);
        keepSelected(workspace, conversation);
        // The code must still be streaming into the open pane.
        const std::optional<OperationCodePreview> live = workspace.sessions().shown().preparingCodePreview();
        if (!live || text::graphemeCount(live->content.toString()) < streamingShotCharacters || !hasSplit(host))
            co_return;
        // The flag goes up only once the capture has returned. A throw here leaves through send(),
        // which stops the turn before passing it on.
        co_await captureWindow(host, output.filePath(QStringLiteral("01a_pelican_streaming.png")));
        *streamingCaptured = true;
    };

    const Turn turn = co_await send(prompt, *context.turns, turnLimitMs, onCode);
    entry.insert(QStringLiteral("totalMs"), turn.ms);
    entry.insert(QStringLiteral("thoughtChars"), qint64(thoughtCharacters(turn)));
    entry.insert(QStringLiteral("inspectorItemCount"), qint64(workspace.sessions().inspectorItems(turn.run).size()));
    co_await async::sleep(previewShotPause);
    keepSelected(workspace, turn.run.conversation);
    co_await webViewsShown(host, previewShowLimit);
    // This shot is taken before the receipt is looked up, so a turn that delivered no page still
    // leaves a picture of its end state.
    const int previewViews = co_await captureWindow(host, output.filePath(QStringLiteral("01b_pelican_preview.png")));

    const OutputFile* receipt = htmlReceipt(workspace, turn.run.id);
    if (!receipt)
        throw Failure(QStringLiteral("本轮缺少 HTML 落盘回执。"));
    QFile page(receipt->url.localPath());
    if (!page.open(QIODevice::ReadOnly))
        throw std::runtime_error("the delivered page cannot be read");
    const QByteArray bytes = page.readAll();
    if (page.error() != QFileDevice::NoError)
        throw std::runtime_error("the delivered page cannot be read");
    const QString decoded = QString::fromUtf8(bytes);
    const bool hasSVG = pageDrawsSVG(decoded);
    const bool hasAnimation = pageAnimates(decoded);
    // The copy is made from the raw bytes, not from the decoded text, so it equals the delivered
    // file even where its UTF-8 is invalid.
    atomicfile::write(output.filePath(QStringLiteral("pelican_generated.html")), bytes);
    entry.insert(QStringLiteral("savedFileBytes"), qint64(bytes.size()));
    entry.insert(QStringLiteral("hasSVG"), hasSVG);
    entry.insert(QStringLiteral("hasAnimation"), hasAnimation);

    const QJsonValue firstCode = entry.value(firstCodeKey);
    // A null left from the start is not a number and fails here. The limit itself is too late:
    // 11999 ms passes, 12000 ms does not.
    if (!firstCode.isDouble() || firstCode.toInteger() >= firstCodeLimitMs)
        throw Failure(QStringLiteral("首段源码未在 12 秒内出现。"));
    if (!turn.ok() || !*streamingCaptured || previewViews < 1 || !hasSVG || !hasAnimation)
        throw Failure(QStringLiteral("生成、流式截图或动画预览未通过。"));
    entry.insert(QStringLiteral("passed"), true);
}

}  // namespace LiveStudioSmoke
