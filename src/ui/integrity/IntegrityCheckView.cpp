/*
 * Runs one check of a model on a connection and redraws a small column of widgets for each stage
 * of it. start() takes a token from m_task and launches check(), which awaits the runner and
 * stores either a report or an error; rebuild() then draws whatever m_task, m_report and m_error
 * say. The runner comes from a process-wide slot that an Override can fill for a time, and each
 * view copies it when built. State must change before rebuild() is called, since rebuild() only
 * reads it.
 */
#include "ui/integrity/IntegrityCheckView.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "provider/Connections.h"
#include "ui/integrity/IntegrityTexts.h"
#include "ui/kit/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace integrityprobes {

namespace {
IntegrityProbeRunner& installed()
{
    // One slot for the whole process, created on first use. It starts as an empty std::function,
    // which runner() takes to mean the standard check.
    static IntegrityProbeRunner runner;
    return runner;
}
}  // namespace

QCoro::Task<ExecutionIntegrityBenchmark::Report> standard(ModelChoice choice, Connections& connections, CancellationToken token)
{
    // The key is awaited while choice is still whole; the next line moves choice away. Being a
    // by-value parameter, choice lives in the coroutine frame across this suspension, while
    // connections is a reference and has to outlive the task.
    const QString key = co_await connections.keyForRequest(choice.connection);
    co_return co_await ExecutionIntegrityBenchmark::run(std::move(choice), key, std::nullopt, std::chrono::seconds(30), token);
}

IntegrityProbeRunner runner()
{
    if (installed())
        return installed();
    // The lambda is no coroutine itself: it only passes on the task of standard(), so the task
    // does not depend on the lambda staying alive.
    return [](ModelChoice choice, Connections& connections, CancellationToken token) {
        return standard(std::move(choice), connections, std::move(token));
    };
}

// Saves the current runner before the body replaces it. Nested guards must end in reverse order,
// or an earlier runner is put back too soon. Views that already exist keep the runner they copied
// in their constructor.
Override::Override(IntegrityProbeRunner runner) : m_previous(installed())
{
    installed() = std::move(runner);
}

Override::~Override()
{
    installed() = std::move(m_previous);
}

}  // namespace integrityprobes

namespace {

using namespace integritytexts;

QLabel* text(const QString& value, const QString& style, QWidget* parent)
{
    auto* label = new QLabel(value, parent);
    // Values such as error messages are shown literally, not parsed as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

QLabel* symbol(const QString& name, int size, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Drawn for the parent's pixel ratio, while the fixed size below is in logical pixels.
    label->setPixmap(icons::pixmap(name, size, colour, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

}  // namespace

IntegrityCheckView::IntegrityCheckView(ModelChoice choice, Connections& connections, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_runProbes(integrityprobes::runner()), m_ink(std::move(ink)), m_choice(std::move(choice)),
      m_connections(connections), m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("IntegrityCheckView"));
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(8);
    rebuild();
}

IntegrityCheckView::~IntegrityCheckView()
{
    // Cancels the token of a check still in flight; check() also notices through its QPointer that
    // the view is gone.
    m_task.cancel();
}

IntegrityCheckView::State IntegrityCheckView::state() const
{
    // Running is tested first. Report and error are never both set: start() clears them and
    // check() then fills one.
    if (m_task.active())
        return State::running;
    if (m_report)
        return State::finished;
    if (m_error)
        return State::failed;
    return State::idle;
}

void IntegrityCheckView::start()
{
    if (m_task.active())
        return;
    // Drops the earlier outcome first, so the running view shows no old result, and a later
    // cancel() does not bring it back.
    m_error.reset();
    m_report.reset();
    const CancellationToken token = m_task.restart();
    // Needs the restarted task, because rebuild() picks the spinner or the start button by
    // m_task.active(). It comes before the launch since check() may finish without suspending, for
    // instance when the connection is gone, and its own rebuild() must be the last.
    rebuild();
    async::launch(check(token));
}

void IntegrityCheckView::cancel()
{
    if (!m_task.active())
        return;
    m_task.cancel();
    rebuild();
}

QCoro::Task<> IntegrityCheckView::check(CancellationToken token)
{
    // The view may be deleted while the probes run. Everything used up to the test of self is
    // therefore a local in the coroutine frame, and no member is touched after the await until
    // self is known to be alive.
    QPointer<IntegrityCheckView> self(this);
    const IntegrityProbeRunner runProbes = m_runProbes;
    const ModelChoice choice = m_choice;
    Connections* connections = &m_connections;
    std::optional<ExecutionIntegrityBenchmark::Report> report;
    std::optional<QString> error;
    try {
        const QList<APIConnection>& items = connections->items();
        // The target was fixed when the view was built, but the connection may since have been
        // edited or removed, or the model disabled. Checking at each start avoids sending probes
        // to a stale target.
        const auto found = std::find(items.begin(), items.end(), choice.connection);
        if (found == items.end() || !found->enabledModels().contains(choice.model))
            throw WorkspaceError(QStringLiteral("连接已变化，请重新选择模型。"));
        report = co_await runProbes(choice, *connections, token);
    } catch (...) {
        // Catches the throw above as well as failures of the key lookup or the probes, so all of
        // them end as text in m_error.
        error = async::describe(std::current_exception());
        report.reset();
    }
    // A cancelled check writes nothing: a newer one may own the view by now.
    if (!self || token.isCancelled() || !m_task.finish(token))
        co_return;
    // Reached only by the check that still owns the task; exactly one of the two fields is filled.
    if (report)
        m_report = std::move(report);
    else
        m_error = std::move(error);
    rebuild();
}

QWidget* IntegrityCheckView::resultSection()
{
    // Requires m_report to be set; rebuild() tests it before calling.
    const ExecutionIntegrityBenchmark::Report& report = *m_report;
    auto* section = new QWidget(this);
    section->setObjectName(QStringLiteral("IntegrityCheckResult"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QString muted = QStringLiteral("color:%1;font-size:11px;").arg(m_ink.muted.name());

    const Status status = report.status();
    const QColor colour = statusColor(status, palette());
    auto* line = new QHBoxLayout;
    line->setSpacing(5);
    line->addWidget(symbol(statusSymbol(status), 14, colour, section));
    QLabel* title = text(reportTitle(report), QStringLiteral("color:%1;font-weight:500;").arg(colour.name()), section);
    title->setObjectName(QStringLiteral("IntegrityCheckTitle"));
    line->addWidget(title);
    line->addStretch(1);
    QLabel* elapsed = text(QStringLiteral("耗时 ") + duration(report.elapsed), QStringLiteral("font-weight:500;"), section);
    elapsed->setObjectName(QStringLiteral("IntegrityCheckElapsed"));
    line->addWidget(elapsed);
    column->addLayout(line);

    if (showsEngineNote(report))
        column->addWidget(text(QStringLiteral("CLI 未完整回传模型 ID，仅核对本机启动参数。"), muted, section));

    for (int index = 0; index < 2; ++index) {
        // Index 0 is the logic probe and 1 the tools probe; probeRow() and receiptLine() are given
        // the same index.
        const ExecutionIntegrityBenchmark::Probe& probe = index == 0 ? report.logic : report.tools;
        auto* row = new QHBoxLayout;
        row->setSpacing(5);
        const QColor mark = probe.passed ? pick(0x7CDDB8, 0x14765E, palette()) : pick(0xFFA6B6, 0xB0394A, palette());
        row->addWidget(symbol(probe.passed ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"), 13, mark,
                              section));
        QLabel* verdict = text(probeRow(report, index), QString(), section);
        verdict->setObjectName(QStringLiteral("IntegrityProbeRow"));
        row->addWidget(verdict);
        row->addStretch(1);
        // The time is left out when the probe recorded no first output.
        if (probe.firstOutput) {
            QLabel* first = text(QStringLiteral("首输出 ") + duration(*probe.firstOutput), muted, section);
            first->setObjectName(QStringLiteral("IntegrityFirstOutput"));
            row->addWidget(first);
        }
        column->addLayout(row);
    }
    // The receipt line of each probe is added only when the overall status falls short of
    // verified.
    if (status != Status::verified) {
        for (int index = 0; index < 2; ++index) {
            QLabel* receipt = text(receiptLine(report, index), muted, section);
            receipt->setObjectName(QStringLiteral("IntegrityReceiptLine"));
            column->addWidget(receipt);
        }
    }
    return section;
}

void IntegrityCheckView::rebuild()
{
    // rebuild() can run inside the clicked signal of a button in this very column, through start()
    // or cancel(). deleteLater() keeps that button alive until its signal has returned; deleting
    // it here would destroy the sender in mid-call. The layout item does not own the widget, so it
    // is deleted separately.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QString muted = QStringLiteral("color:%1;").arg(m_ink.muted.name());
    if (m_report)
        m_column->addWidget(resultSection());
    if (m_error) {
        QLabel* error = text(*m_error, muted, this);
        error->setObjectName(QStringLiteral("IntegrityCheckError"));
        error->setWordWrap(true);
        m_column->addWidget(error);
    }
    // The spinner row and the start button exclude each other. After a result or an error the
    // start button is drawn below it, so the check can be repeated.
    if (m_task.active()) {
        auto* running = new QWidget(this);
        running->setObjectName(QStringLiteral("IntegrityCheckRunning"));
        auto* row = new QHBoxLayout(running);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto* spinner = new QProgressBar(running);
        // An empty range makes the bar a busy indicator without a percentage.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(40, 6);
        row->addWidget(spinner);
        row->addWidget(text(QStringLiteral("正在核对两项探针…"), QString(), running));
        row->addStretch(1);
        auto* stop = new QPushButton(QStringLiteral("取消"), running);
        stop->setObjectName(QStringLiteral("IntegrityCheckCancel"));
        stop->setFlat(true);
        stop->setCursor(Qt::PointingHandCursor);
        connect(stop, &QPushButton::clicked, this, &IntegrityCheckView::cancel);
        row->addWidget(stop);
        m_column->addWidget(running);
    } else {
        auto* go = new QPushButton(icons::icon(QStringLiteral("bolt.fill"), 12, Qt::white),
                                   QStringLiteral("跑一次 30 秒防降智基准体检"), this);
        go->setObjectName(QStringLiteral("ExecutionBenchmarkStart"));
        go->setCursor(Qt::PointingHandCursor);
        go->setFixedHeight(31);
        go->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QColor fill = m_ink.isClassic() ? m_ink.accent : m_ink.bubble;
        go->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:8px;font-size:12px;"
                                         "font-weight:500;}")
                              .arg(fill.name()));
        go->setProperty("fill", fill);
        connect(go, &QPushButton::clicked, this, &IntegrityCheckView::start);
        m_column->addWidget(go);
    }
    QLabel* notice = text(QStringLiteral("发送两道固定题，不含对话或源码。会消耗连接额度，首个可见输出计时包含启动开销。结果仅代表本次表现。"),
                          QStringLiteral("color:%1;font-size:11px;").arg(m_ink.muted.name()), this);
    notice->setObjectName(QStringLiteral("IntegrityCheckNotice"));
    notice->setWordWrap(true);
    m_column->addWidget(notice);
    // Sent last, so a listener finds the new widgets in place. The call from the constructor
    // reaches nobody, as nothing can be connected yet.
    emit stateChanged();
}
