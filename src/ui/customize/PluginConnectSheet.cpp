/*
 * Connects one catalog plugin and shows how that is going. The constructor builds the widgets and
 * starts an attempt at once; the attempt runs as a coroutine that asks MCPTools to connect and
 * then either hands the selection to the callback or stores an issue text. Whether m_issue holds a
 * value is the whole display state: sync() shows progress without one, and the text with a retry
 * button with one. Attempts are tied to m_running, so retrying, finishing the dialog or destroying
 * it cancels the current one, and m_turn keeps two attempts from connecting at the same time.
 */
#include "ui/customize/PluginConnectSheet.h"

#include "base/Async.h"
#include "base/AsyncLock.h"
#include "base/Errors.h"
#include "mcp/MCPTools.h"
#include "ui/customize/CatalogMark.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Plain text keeps markup in an error message from being rendered. The muted colour is the
// palette's placeholder colour copied to the text role.
QLabel* secondary(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

}  // namespace

PluginConnectSheet::PluginConnectSheet(CatalogPlugin plugin, MCPTools& tools, OpenWebsite openWebsite,
                                       Connected connected, QWidget* parent)
    : QDialog(parent), m_plugin(std::move(plugin)), m_tools(tools), m_openWebsite(std::move(openWebsite)),
      m_connected(std::move(connected))
{
    setObjectName(QStringLiteral("PluginConnectSheet"));
    setWindowTitle(QStringLiteral("连接 ") + m_plugin.name);
    setFixedWidth(410);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new CatalogMark(m_plugin.id, 36, this));
    auto* title = new QLabel(QStringLiteral("连接 ") + m_plugin.name, this);
    title->setObjectName(QStringLiteral("PluginConnectTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title, 1);
    layout->addLayout(header);

    m_progressRow = new QWidget(this);
    auto* progress = new QHBoxLayout(m_progressRow);
    progress->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(m_progressRow);
    // An equal minimum and maximum of 0 turns the bar into a busy indicator with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(32, 8);
    progress->addWidget(spinner);
    // Without authorization there is no browser step to wait for, so the text only speaks of
    // fetching tools.
    auto* waiting = new QLabel(m_plugin.authorization == CatalogPlugin::Authorization::none
                                   ? QStringLiteral("正在获取可用工具…")
                                   : QStringLiteral("请在浏览器中登录并授权，完成后会自动更新连接。"),
                               m_progressRow);
    waiting->setObjectName(QStringLiteral("PluginConnectWaiting"));
    waiting->setWordWrap(true);
    progress->addWidget(waiting, 1);
    layout->addWidget(m_progressRow);

    m_issuePart = new QWidget(this);
    auto* issue = new QVBoxLayout(m_issuePart);
    issue->setContentsMargins(0, 0, 0, 0);
    issue->setSpacing(10);
    m_issueText = secondary(QString(), m_issuePart);
    m_issueText->setObjectName(QStringLiteral("PluginConnectIssue"));
    m_issueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    issue->addWidget(m_issueText);
    if (m_plugin.id == QStringLiteral("github")) {
        m_github = new QWidget(m_issuePart);
        auto* github = new QVBoxLayout(m_github);
        github->setContentsMargins(0, 0, 0, 0);
        auto* open = new QPushButton(QStringLiteral("用内置浏览器打开 GitHub 网页"), m_github);
        open->setObjectName(QStringLiteral("PluginConnectGitHub"));
        // Room around the label, which the style's own hint leaves flush with the frame.
        open->setMinimumWidth(open->fontMetrics().horizontalAdvance(open->text()) + 32);
        connect(open, &QPushButton::clicked, this, [this] {
            if (m_openWebsite)
                m_openWebsite(githubHome());
        });
        github->addWidget(open, 0, Qt::AlignLeft);
        github->addWidget(secondary(QStringLiteral("网页登录只用于浏览网站，GitHub 插件仍需单独授权。"), m_github));
        issue->addWidget(m_github);
    }
    layout->addWidget(m_issuePart);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("取消"), this);
    m_close->setObjectName(QStringLiteral("PluginConnectClose"));
    // reject() ends in done(), so this button also cancels a running attempt.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_close);
    m_retry = new QPushButton(QStringLiteral("重试"), this);
    m_retry->setObjectName(QStringLiteral("PluginConnectRetry"));
    m_retry->setDefault(true);
    connect(m_retry, &QPushButton::clicked, this, &PluginConnectSheet::retry);
    buttons->addWidget(m_retry);
    layout->addLayout(buttons);

    // Must come last: start() calls sync(), which uses the rows and buttons created above.
    start();
}

// Covers a sheet deleted without passing through done().
PluginConnectSheet::~PluginConnectSheet()
{
    m_running.cancel();
}

QUrl PluginConnectSheet::githubHome()
{
    return QUrl(CatalogHosts::current().githubPages + QLatin1Char('/'));
}

void PluginConnectSheet::retry()
{
    ++m_attempt;
    start();
}

// Accepting and rejecting both arrive here. Cancelling comes before the base call, so an attempt
// still running cannot report to a dialog that has finished.
void PluginConnectSheet::done(int result)
{
    m_running.cancel();
    QDialog::done(result);
}

void PluginConnectSheet::start()
{
    const CancellationToken token = m_running.restart();
    m_issue.reset();
    sync();
    QPointer<PluginConnectSheet> self(this);
    QPointer<MCPTools> tools(&m_tools);
    // The lambda captures nothing and takes all it needs as parameters, because those are copied
    // into the coroutine frame while captures would die with the temporary lambda. The shared lock
    // likewise outlives the sheet if the attempt does.
    async::launch([](QPointer<PluginConnectSheet> self, QPointer<MCPTools> tools, CatalogPlugin plugin,
                     CancellationToken token, std::shared_ptr<AsyncLock> turn) -> QCoro::Task<> {
        std::optional<CustomizationSelection> selection;
        QString issue;
        try {
            // A retry waits until the attempt it cancelled has let go of the plugin.
            const AsyncLock::Guard held = co_await turn->acquire(token);
            // The tools may have been destroyed while this attempt waited for its turn.
            if (!tools)
                throw Cancelled();
            selection = co_await tools->connectPlugin(plugin, true, {}, token);
            // Drops a selection that arrives after cancellation.
            token.throwIfCancelled();
        } catch (const UserFacingError& error) {
            issue = error.message();
        } catch (const Cancelled&) {
        } catch (...) {
            issue = async::describe(std::current_exception());
        }
        // The order matters: self is tested before m_running is reached through it. The lock is
        // already released here, as its guard lived in the try block.
        if (token.isCancelled() || !self || !self->m_running.finish(token))
            co_return;
        // On success the sheet neither closes nor redraws itself; what follows is up to the
        // callback.
        if (selection) {
            if (self->m_connected)
                self->m_connected(*selection);
            co_return;
        }
        self->m_issue = issue;
        self->sync();
    }(self, tools, m_plugin, token, m_turn));
}

void PluginConnectSheet::sync()
{
    // The test is for a value, not for text, so even an empty issue ends the progress display.
    m_progressRow->setVisible(!m_issue);
    m_issuePart->setVisible(m_issue.has_value());
    m_issueText->setText(m_issue.value_or(QString()));
    m_close->setText(m_issue ? QStringLiteral("关闭") : QStringLiteral("取消"));
    m_retry->setVisible(m_issue.has_value());
    // The width is fixed at 410, so only the height follows the part now shown.
    adjustSize();
}
