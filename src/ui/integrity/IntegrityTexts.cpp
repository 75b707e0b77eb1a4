/*
 * Turns execution receipts and check-up reports into the Chinese texts, symbol names and colours
 * that the shield views display. The functions keep no state between calls: what they return
 * follows from their arguments. Small helpers feed the larger builders, so a status label or an
 * engine name is worded in one place and reused in rows and picker entries. Two functions choose
 * rather than format: shownPosition settles which request is displayed, and checkTarget leads from
 * a request back to a connection and model that can still be checked.
 */
#include "ui/integrity/IntegrityTexts.h"

#include "provider/OfficialCLIEngine.h"

namespace integritytexts {

namespace {

// Finds the engine whose raw name equals the endpoint and gives its display name. An endpoint that
// matches no engine comes back unchanged, so the evidence row still shows something.
QString engineName(const QString& endpoint)
{
    for (OfficialCLIEngine engine : officialengine::allCases()) {
        if (officialengine::rawName(engine) != endpoint)
            continue;
        // There is no default: an engine without a case here would drop out of the switch, let the
        // loop run on and end up shown by its raw endpoint.
        switch (engine) {
        case OfficialCLIEngine::codex: return QStringLiteral("OpenAI Codex");
        case OfficialCLIEngine::claude: return QStringLiteral("Claude Code");
        case OfficialCLIEngine::antigravity: return QStringLiteral("Antigravity 反重力");
        case OfficialCLIEngine::gemini: return QStringLiteral("Gemini CLI");
        case OfficialCLIEngine::grok: return QStringLiteral("Grok CLI");
        case OfficialCLIEngine::muse: return QStringLiteral("Muse Code");
        case OfficialCLIEngine::qwen: return QStringLiteral("Qwen Code");
        case OfficialCLIEngine::kimi: return QStringLiteral("Kimi Code");
        }
    }
    return endpoint;
}

// Index 0 is the logic probe and every other value falls to the tools probe, with no range check.
// The reference points into report, so report must outlive it.
const ExecutionIntegrityBenchmark::Probe& probeAt(const ExecutionIntegrityBenchmark::Report& report, int index)
{
    return index == 0 ? report.logic : report.tools;
}

}  // namespace

QString statusLabel(Status status)
{
    // The altered case leaves the switch and shares the last return with values outside the
    // enumeration, so an unknown status reads as the worst one, not as verified. statusSymbol and
    // reportTitle follow the same pattern.
    switch (status) {
    case Status::verified: return QStringLiteral("执行一致");
    case Status::partial: return QStringLiteral("部分可核查");
    case Status::altered: break;
    }
    return QStringLiteral("参数异动");
}

QString statusSymbol(Status status)
{
    switch (status) {
    case Status::verified: return QStringLiteral("checkmark.shield");
    case Status::partial: return QStringLiteral("shield.lefthalf.filled");
    case Status::altered: break;
    }
    return QStringLiteral("exclamationmark.shield");
}

bool isDark(const QPalette& palette)
{
    // Lightness runs from 0 to 255, so 127 still counts as dark and 128 as light.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor pick(unsigned dark, unsigned light, const QPalette& palette)
{
    // This overload of fromRgb ignores the alpha byte, so a plain 0xRRGGBB number gives an opaque
    // colour.
    return QColor::fromRgb(isDark(palette) ? dark : light);
}

QColor statusColor(Status status, const QPalette& palette)
{
    const integrity::StatusColors colors = integrity::colors(status);
    return pick(colors.dark, colors.light, palette);
}

QString pickerItem(qsizetype position, const Receipt::Request& request)
{
    // The position counts from zero but is shown from one: position 0 reads "第 1 次".
    return QStringLiteral("第 ") + QString::number(position + 1) + QStringLiteral(" 次 · ") + request.requestedEffort +
           QStringLiteral(" · ") + statusLabel(request.status());
}

qsizetype shownPosition(const Receipt& receipt, std::optional<qsizetype> selected)
{
    const QList<Receipt::Request> requests = receipt.requests();
    // A selection can outlive the list it was made in, so it is checked against the present size.
    // One that is negative or past the end counts as no selection.
    if (selected && *selected >= 0 && *selected < requests.size())
        return *selected;
    const Receipt::Request& representative = receipt.representative();
    // The search runs backwards so that the latest of several equal requests wins: for A, B, A
    // with A as the representative it returns 2, not 0.
    for (qsizetype i = requests.size() - 1; i >= 0; --i) {
        if (requests.at(i) == representative)
            return i;
    }
    // An empty list also gives 0, so a caller has to know that there are requests before using the
    // result as an index.
    return 0;
}

QList<std::pair<QString, QString>> evidenceRows(const Receipt::Request& request)
{
    using Case = Receipt::EngineKind::Case;
    QString engine;
    switch (request.engineKind.kind) {
    case Case::officialAPI: engine = QStringLiteral("原厂直连 API"); break;
    case Case::customGateway: engine = QStringLiteral("自定义网关 · ") + request.engineKind.host; break;
    case Case::officialCLI: engine = QStringLiteral("官方本机 CLI · ") + engineName(request.endpoint); break;
    }
    QString returned;
    // A returned model is shown whatever the channel was. Only when there is none does the channel
    // choose the wording, since a CLI run is then judged by its launch arguments alone.
    if (request.returnedModel)
        returned = *request.returnedModel;
    else if (request.engineKind.kind == Case::officialCLI)
        returned = QStringLiteral("仅核对 CLI 启动参数");
    else
        returned = QStringLiteral("未回传模型 ID");
    QString effort = request.requestedEffort;
    // The fallback is tested first, so a request for "自动" that fell back reads "自动 · 已回退" and not
    // "自动 · 引擎默认".
    if (request.didFallbackEffort)
        effort += QStringLiteral(" · 已回退");
    else if (request.requestedEffort == QStringLiteral("自动"))
        effort += QStringLiteral(" · 引擎默认");
    else
        effort += QStringLiteral(" · 已请求");
    // The effort row and the downgrade row both read didFallbackEffort, which keeps them from
    // contradicting each other. A change to one of them has to keep that agreement.
    return {
        {QStringLiteral("引擎通道"), engine},
        {QStringLiteral("请求模型"), request.requestedModel},
        {QStringLiteral("返回模型核对"), returned},
        {QStringLiteral("思考强度送达"), effort},
        {QStringLiteral("思考记录"), request.hadReasoningTrace ? QStringLiteral("有公开事件或摘要") : QStringLiteral("未观测到")},
        {QStringLiteral("静默降级"), request.didFallbackEffort ? QStringLiteral("已发生参数回退") : QStringLiteral("未检测到参数回退")},
    };
}

std::optional<ModelChoice> checkTarget(const Receipt::Request& request, const QList<APIConnection>& connections)
{
    for (const APIConnection& connection : connections) {
        if (connection.id != request.connectionID)
            continue;
        // The stored base URL is read the way the receipt read it: trimmed first.
        const std::optional<QString> host = baseURLHost(connection.baseURL);
        // The first connection with the request's id settles the answer, and later ones are not
        // tried. If its model has been disabled, its base URL yields no host, or the host now
        // differs from the recorded endpoint, a check would reach something other than what the
        // receipt describes, so there is no target.
        if (!connection.enabledModels().contains(request.requestedModel) || !host || *host != request.endpoint)
            return std::nullopt;
        return ModelChoice{connection, request.requestedModel};
    }
    return std::nullopt;
}

QString initialModel(const APIConnection& connection, const std::optional<ModelChoice>& current)
{
    const QStringList enabled = connection.enabledModels();
    // The id is compared as well as the model name, because the same name may be enabled on
    // several connections. Without an enabled model the result is a null string.
    if (current && current->connection.id == connection.id && enabled.contains(current->model))
        return current->model;
    return enabled.isEmpty() ? QString() : enabled.first();
}

QString duration(double seconds)
{
    // The limits are tested on the unrounded seconds: 0.0004 gives "不足 1 ms", 0.25 gives "250 ms"
    // and 1.5 gives "1.50 秒".
    if (seconds < 0.001)
        return QStringLiteral("不足 1 ms");
    if (seconds < 1)
        return QString::asprintf("%.0f ms", seconds * 1000);
    return QString::asprintf("%.2f 秒", seconds);
}

bool toolProbeOnEngine(const ExecutionIntegrityBenchmark::Report& report)
{
    // Only the representative request of the tools receipt is consulted. The channel of the logic
    // probe has no say.
    return report.tools.receipt.representative().engineKind.kind == Receipt::EngineKind::Case::officialCLI;
}

QString reportTitle(const ExecutionIntegrityBenchmark::Report& report)
{
    switch (report.status()) {
    // Only the verified title depends on the channel. For a CLI run it speaks of the call,
    // otherwise of the model's receipt.
    case Status::verified: return toolProbeOnEngine(report) ? QStringLiteral("CLI 调用一致") : QStringLiteral("模型回执一致");
    case Status::partial: return QStringLiteral("部分可核查");
    case Status::altered: break;
    }
    return QStringLiteral("参数异动");
}

bool showsEngineNote(const ExecutionIntegrityBenchmark::Report& report)
{
    // One probe without a returned model is enough to show the note. When both representatives
    // carry one, or the tool probe did not run on a CLI, it stays hidden.
    return toolProbeOnEngine(report) && (!report.logic.receipt.representative().returnedModel ||
                                         !report.tools.receipt.representative().returnedModel);
}

QString probeRow(const ExecutionIntegrityBenchmark::Report& report, int index)
{
    // Only the second probe has two names. They are chosen by the same test as the report's title,
    // so the row and the title describe the same channel.
    const QString title = index == 0 ? QStringLiteral("代码逻辑探针")
                          : toolProbeOnEngine(report) ? QStringLiteral("CLI 工具桥接")
                                                      : QStringLiteral("原生工具协议");
    return title + (probeAt(report, index).passed ? QStringLiteral("通过") : QStringLiteral("未通过"));
}

QString receiptLine(const ExecutionIntegrityBenchmark::Report& report, int index)
{
    const ExecutionIntegrityBenchmark::Probe& probe = probeAt(report, index);
    const std::optional<QString>& returned = probe.receipt.representative().returnedModel;
    // The model is taken from the representative request, while the fallback mark asks the receipt
    // itself.
    return QStringLiteral("第 ") + QString::number(index + 1) + QStringLiteral(" 次回执 · ") +
           returned.value_or(QStringLiteral("未回传")) +
           (probe.receipt.didFallbackEffort() ? QStringLiteral(" · 参数回退") : QString());
}

}  // namespace integritytexts
