/*
 * Shows a test record, a live terminal session or an empty state for one scope, which is a folder
 * with an optional conversation and run. Setters, header buttons and signals from the shared
 * StudioTestRuns change a few fields (scope, history, selection, terminal flag) and then call
 * rebuild(), which updates the header and replaces the content. rebuild() takes the first that
 * applies: the terminal session, the record from active(), the empty state. The test runs are held
 * by reference and must outlive the pane.
 */
#include "ui/studio/StudioVerificationPane.h"
#include "ui/kit/PlainText.h"

#include "base/Errors.h"
#include "projects/ProjectTerminals.h"
#include "ui/kit/ApplyNoteBlock.h"
#include "ui/projects/ProjectTerminalPane.h"
#include "ui/kit/Icons.h"
#include "ui/kit/ButtonText.h"
#include "ui/kit/AlertWidth.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sizes are in the window's points, one pixel each.
QFont systemFont(qreal points, QFont::Weight weight, bool monospaced = false)
{
    // Fractional sizes are rounded to whole pixels: 11.5 becomes 12 and 12.5 becomes 13.
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QApplication::font();
    font.setPixelSize(qRound(points));
    font.setWeight(weight);
    return font;
}

// A window colour with lightness below 128 counts as dark. A tone without a colour of its own
// falls back to the palette's placeholder text colour.
QColor toneColor(StudioVerification::Tone tone, const QWidget& widget)
{
    const bool dark = widget.palette().color(QPalette::Window).lightness() < 128;
    if (const std::optional<QRgb> rgb = StudioVerification::rgb(tone, dark))
        return QColor::fromRgb(*rgb);
    return widget.palette().color(QPalette::PlaceholderText);
}

// Gives "#rrggbb" for style sheets and drops alpha, so a translucent colour comes out opaque. The
// card fill in report() therefore writes its rgba() by hand.
QString colorName(const QColor& color)
{
    return color.name(QColor::HexRgb);
}

}  // namespace

StudioVerificationPane::StudioVerificationPane(StudioTestRuns& tests, SkinPalette ink, QWidget* parent)
    : QWidget(parent), m_tests(tests), m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("StudioVerificationPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_header = new QWidget(this);
    // Together with the 1 pixel divider below, the header takes up 40 pixels.
    m_header->setFixedHeight(39);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(12, 0, 12, 0);
    m_headerText = new QLabel(m_header);
    m_headerText->setFont(systemFont(12, QFont::Medium));
    m_run = new QPushButton(m_header);
    m_run->setFlat(true);
    m_run->setFont(systemFont(12, QFont::Medium));
    m_run->setCursor(Qt::PointingHandCursor);
    m_terminal = new QPushButton(QStringLiteral("终端会话"), m_header);
    m_terminal->setFlat(true);
    m_terminal->setFont(systemFont(12, QFont::Medium));
    m_terminal->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_headerText);
    header->addWidget(m_run);
    header->addStretch(1);
    header->addWidget(m_terminal);
    layout->addWidget(m_header);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(colorName(m_ink.line)));
    layout->addWidget(divider);

    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    layout->addWidget(m_content, 1);

    // One button both starts and stops. The choice is made from the live set of active runs at the
    // moment of the click, not from the label. Stopping does not redraw here; that is left to
    // activeChanged.
    connect(m_run, &QPushButton::clicked, this, [this] {
        if (!m_scope)
            return;
        if (m_tests.active().contains(*m_scope)) {
            m_tests.stop(*m_scope);
            return;
        }
        // Both fields are cleared before start(), so that a rebuild triggered from inside it
        // already leaves the terminal and any older record behind.
        m_selected.reset();
        m_showingTerminal = false;
        m_tests.start(*m_scope);
        rebuild();
    });
    connect(m_terminal, &QPushButton::clicked, this, [this] {
        // Toggling off just hides the terminal: the session is not closed, and a later click goes
        // through openTerminal() again.
        if (m_showingTerminal) {
            m_showingTerminal = false;
            rebuild();
        } else {
            openTerminal();
        }
    });
    // A run that is active in this scope takes the content area from the terminal, also when it
    // was started elsewhere. Changes in other scopes leave the flag alone but still redraw.
    connect(&m_tests, &StudioTestRuns::activeChanged, this, [this] {
        if (m_scope && m_tests.active().contains(*m_scope))
            m_showingTerminal = false;
        rebuild();
    });
    // Covers sessions that open or end outside this pane. If the flag is set but the session is
    // gone, rebuild() falls back to the report or the empty state.
    connect(&m_tests.terminals(), &ProjectTerminals::sessionsChanged, this, [this] { rebuild(); });
    // Has to come last, since rebuild() uses the header widgets and the content layout created
    // above.
    rebuild();
}

// Returns no scope while staging, or when there is neither a project folder nor a root; the header
// then shows a hint in place of its buttons. The project folder wins over the roots, of which the
// first is used: no project and roots "/a", "/b" give "/a". The selected conversation likewise
// wins over the run's, and both may be absent.
std::optional<StudioTestScope> StudioVerificationPane::scopeFor(const std::optional<QString>& projectFolder,
                                                                const QStringList& roots,
                                                                const std::optional<QUuid>& selectedConversation,
                                                                const std::optional<QUuid>& runConversation,
                                                                const std::optional<QUuid>& run, bool staging)
{
    if (staging)
        return std::nullopt;
    const std::optional<QString> folder =
        projectFolder ? projectFolder : roots.isEmpty() ? std::nullopt : std::optional<QString>(roots.first());
    if (!folder)
        return std::nullopt;
    return StudioTestScope{*folder, selectedConversation ? selectedConversation : runConversation, run};
}

void StudioVerificationPane::setHistory(QList<StudioVerification> history)
{
    // The first record is treated as the latest. When its id changes, a manual choice is dropped
    // so the new run comes into view: with B selected in A, B, C, the list D, A, B, C shows D. If
    // the first id stays the same, B remains selected.
    const auto head = [](const QList<StudioVerification>& list) {
        return list.isEmpty() ? std::optional<QUuid>() : std::optional<QUuid>(list.first().id());
    };
    if (head(history) != head(m_history))
        m_selected.reset();
    // An equal list stops here, because a rebuild would replace the report and lose its scroll
    // position and text selection.
    if (history == m_history)
        return;
    m_history = std::move(history);
    rebuild();
}

// The staged flag affects nothing but the hint text, which is visible when there is no scope.
void StudioVerificationPane::setScope(std::optional<StudioTestScope> scope, bool staged)
{
    m_scope = std::move(scope);
    m_staged = staged;
    rebuild();
}

// Finds the selected record, or falls back to the first one when nothing is selected or the
// selected id is no longer in the list. Empty is returned just for an empty history. The result is
// a copy, so it does not depend on m_history staying unchanged.
std::optional<StudioVerification> StudioVerificationPane::active() const
{
    for (const StudioVerification& record : m_history) {
        if (m_selected && record.id() == *m_selected)
            return record;
    }
    if (m_history.isEmpty())
        return std::nullopt;
    return m_history.first();
}

void StudioVerificationPane::select(const QUuid& id)
{
    m_selected = id;
    rebuild();
}

// Serves both the header button and the terminal pane's own callback. The flag is set after open()
// has succeeded, so a failed first attempt leaves the report on show and raises the alert.
void StudioVerificationPane::openTerminal()
{
    if (!m_scope)
        return;
    try {
        m_tests.terminals().open(m_scope->folder, m_scope->conversation, std::nullopt, {QStringLiteral("-l")});
        m_showingTerminal = true;
        // Needed even if open() already caused a rebuild through sessionsChanged, because the flag
        // may still have been false at that point.
        rebuild();
    } catch (const UserFacingError& error) {
        showError(error.message());
    }
}

void StudioVerificationPane::showError(const QString& message)
{
    m_error = message;
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("终端启动失败"), message, QMessageBox::NoButton,
                                this);
    box->addButton(QStringLiteral("好"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    plaintext::labelsOf(box);
    alertwidth::keepTitleWhole(*box);
    // The message is kept for as long as the alert is up. open() returns at once, so clearing it
    // has to wait for finished.
    connect(box, &QMessageBox::finished, this, [this] { m_error.reset(); });
    m_alert = box;
    box->open();
}

// The header is refreshed first, ahead of the early return, so its labels and colours stay current
// even when the terminal pane is kept. Past that return, the old content is removed and exactly
// one new widget is added.
void StudioVerificationPane::rebuild()
{
    const bool running = m_scope && m_tests.active().contains(*m_scope);
    // The hint and the two buttons exclude each other: without a scope there is nothing to run or
    // open.
    m_headerText->setVisible(!m_scope);
    m_run->setVisible(m_scope.has_value());
    m_terminal->setVisible(m_scope.has_value());
    m_headerText->setText(m_staged ? QStringLiteral("隔离草稿 · 采纳后可在项目中运行测试")
                                   : QStringLiteral("绑定项目后可运行测试和打开终端"));
    m_headerText->setStyleSheet(QStringLiteral("color:%1;").arg(colorName(m_ink.muted)));
    const QColor text = m_ink.text;
    m_run->setText(running ? QStringLiteral("停止测试") : QStringLiteral("运行项目测试"));
    m_run->setIcon(icons::icon(running ? QStringLiteral("stop.fill") : QStringLiteral("arrow.clockwise"), 13, text));
    m_run->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;}").arg(colorName(text)));
    const QColor toggle = m_showingTerminal ? m_ink.accent : m_ink.muted;
    m_terminal->setIcon(icons::icon(QStringLiteral("terminal"), 13, toggle));
    m_terminal->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;}").arg(colorName(toggle)));

    // The terminal pane keeps its surface while it shows the same session.
    std::shared_ptr<ProjectTerminalSession> session;
    if (m_showingTerminal && m_scope)
        session = m_tests.terminals().session(m_scope->folder, m_scope->conversation);
    // Without this return, every signal or setter call would tear down the terminal view while
    // someone is typing in it. A different session, or none, goes on to the replacement below.
    if (m_terminalPane && session && m_terminalPane->session() == session)
        return;
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        // Out of the tree at once; deleted once the event that led here is done.
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting it does not delete the widget, which
        // is dealt with separately above.
        delete item;
    }
    // These pointers lead into the widgets just scheduled for deletion. report() sets the last two
    // again, but the menu just for two or more records, so a stale pointer would otherwise remain.
    m_terminalPane = nullptr;
    m_historyMenu = nullptr;
    m_output = nullptr;
    if (session) {
        // Copied so that the close callback ends the session this pane was built for, even if
        // m_scope has changed by then.
        const StudioTestScope scope = *m_scope;
        auto* holder = new QWidget(m_content);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(8, 8, 8, 8);
        m_terminalPane = new ProjectTerminalPane(
            session, [this] { openTerminal(); },
            [this, scope] {
                // Cleared before close(), so a rebuild set off by sessionsChanged already goes to
                // the report instead of looking for the session.
                m_showingTerminal = false;
                m_tests.terminals().close(scope.folder, scope.conversation);
                rebuild();
            },
            holder);
        holderLayout->addWidget(m_terminalPane);
        m_contentLayout->addWidget(holder);
    } else if (const std::optional<StudioVerification> shown = active()) {
        m_contentLayout->addWidget(report(*shown));
    } else {
        m_contentLayout->addWidget(emptyState());
    }
}

// Builds the full view of one record: the history menu, a tinted status card, then the command and
// its output in a scroll area. It also sets m_historyMenu and m_output as it goes. The caller adds
// the returned widget to the content layout.
QWidget* StudioVerificationPane::report(const StudioVerification& record)
{
    const ChatOperation& op = record.operation;
    auto* box = new QWidget(m_content);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // A single record leaves nothing to choose from, so the menu appears from two records on.
    if (m_history.size() >= 2) {
        m_historyMenu = new QToolButton(box);
        m_historyMenu->setPopupMode(QToolButton::InstantPopup);
        m_historyMenu->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_historyMenu->setFont(systemFont(11, QFont::Normal));
        m_historyMenu->setText(m_selected ? QStringLiteral("历史记录 · ") + buttontext::literal(op.title)
                                          : QStringLiteral("最近一次 · 共 ") + QString::number(m_history.size()) +
                                                QStringLiteral(" 条记录"));
        auto* menu = new QMenu(m_historyMenu);
        for (const StudioVerification& each : m_history) {
            // The id is captured rather than the record or its position, so the action does not
            // rely on the list it was built from.
            const QUuid id = each.id();
            menu->addAction(buttontext::literal(each.operation.detail + QStringLiteral(" · ") + each.summary()), this,
                            [this, id] { select(id); });
        }
        m_historyMenu->setMenu(menu);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 12, 12, 0);
        row->addWidget(m_historyMenu);
        row->addStretch(1);
        layout->addLayout(row);
    }

    const QColor color = toneColor(record.color(), *this);
    auto* card = new QFrame(box);
    card->setObjectName(QStringLiteral("StudioVerificationCard"));
    QColor fill = color;
    // The tone at 7.5 % opacity. The selector by object name keeps this background on the card; a
    // bare rule would also reach the labels inside it.
    fill.setAlphaF(0.075);
    card->setStyleSheet(QStringLiteral("#StudioVerificationCard{background:rgba(%1,%2,%3,%4);border-radius:10px;}")
                            .arg(fill.red())
                            .arg(fill.green())
                            .arg(fill.blue())
                            .arg(fill.alphaF()));
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(12, 12, 12, 12);
    cardLayout->setSpacing(7);
    auto* status = new QHBoxLayout;
    status->setSpacing(6);
    auto* symbol = new QLabel(card);
    symbol->setPixmap(icons::pixmap(record.icon(), 15, color, devicePixelRatioF(), true));
    auto* summary = plaintext::label(record.summary(), card);
    summary->setObjectName(QStringLiteral("StudioVerificationSummary"));
    summary->setFont(systemFont(14, QFont::DemiBold));
    summary->setStyleSheet(QStringLiteral("color:%1;").arg(colorName(color)));
    status->addWidget(symbol);
    status->addWidget(summary);
    status->addStretch(1);
    cardLayout->addLayout(status);
    auto* result = new QHBoxLayout;
    auto* code = new QLabel(card);
    code->setObjectName(QStringLiteral("StudioVerificationExit"));
    auto* duration = new QLabel(card);
    duration->setObjectName(QStringLiteral("StudioVerificationDuration"));
    for (QLabel* label : {code, duration}) {
        label->setFont(systemFont(11.5, QFont::Medium, true));
        label->setStyleSheet(QStringLiteral("color:%1;").arg(colorName(color)));
    }
    // No exit code leaves the label empty. Code 0 reads "PASS · 退出码 0", and any other, such as 2,
    // reads "FAIL · 退出码 2".
    if (op.exitCode)
        code->setText((*op.exitCode == 0 ? QStringLiteral("PASS") : QStringLiteral("FAIL")) +
                      QStringLiteral(" · 退出码 ") + QString::asprintf("%d", *op.exitCode));
    // Two decimals, so 3.456 shows as "3.46 s"; without a duration the label stays empty.
    if (op.terminalDuration)
        duration->setText(QString::asprintf("%.2f s", *op.terminalDuration));
    result->addWidget(code);
    result->addStretch(1);
    result->addWidget(duration);
    cardLayout->addLayout(result);
    // What the app recorded of the command beyond its output (a quit or a crash that stopped it).
    if (op.note() && !op.note()->trimmed().isEmpty()) {
        auto* note = new QLabel(op.note()->trimmed(), card);
        note->setObjectName(QStringLiteral("StudioVerificationNote"));
        // Plain text keeps anything in the note that looks like markup visible as written.
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        note->setFont(systemFont(12, QFont::Normal));
        note->setStyleSheet(QStringLiteral("color:%1;").arg(colorName(m_ink.text)));
        cardLayout->addWidget(note);
    }
    // What the apply of a confined command's layer left out or kept, and where the run's versions are.
    if (op.applyNote() && !op.applyNote()->trimmed().isEmpty())
        cardLayout->addWidget(new ApplyNoteBlock(op.applyNote()->trimmed(), op.keptVersions().value_or(QString()), m_ink.text, m_ink.muted, card));
    auto* cardRow = new QVBoxLayout;
    cardRow->setContentsMargins(12, 12, 12, 12);
    cardRow->addWidget(card);
    layout->addLayout(cardRow);

    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget grow to fill the viewport; the stretch at its end then keeps short
    // output at the top.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* texts = new QWidget;
    auto* textLayout = new QVBoxLayout(texts);
    textLayout->setContentsMargins(14, 0, 14, 14);
    textLayout->setSpacing(12);
    const QFont mono = systemFont(12.5, QFont::Normal, true);
    auto* command = new QLabel(QStringLiteral("$ ") + op.detail, texts);
    QFont bold = mono;
    bold.setWeight(QFont::DemiBold);
    command->setFont(bold);
    QString output;
    // A preview is shown as it is, even when empty. Without one, a record that has neither an exit
    // code nor a state counts as still running; having either of them means it finished without
    // output.
    if (op.outputPreview)
        output = *op.outputPreview;
    else
        output = !op.exitCode && !op.state ? QStringLiteral("正在执行…") : QStringLiteral("无输出");
    m_output = new QLabel(texts);
    m_output->setObjectName(QStringLiteral("StudioVerificationOutput"));
    m_output->setFont(mono);
    m_output->setText(output);
    for (QLabel* label : {command, m_output}) {
        label->setTextFormat(Qt::PlainText);
        // Output lines keep their own breaks, and long ones are reached with the horizontal scroll
        // bar.
        label->setWordWrap(false);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setStyleSheet(QStringLiteral("color:%1;line-height:140%;").arg(colorName(m_ink.text)));
        textLayout->addWidget(label);
    }
    textLayout->addStretch(1);
    scroll->setWidget(texts);
    layout->addWidget(scroll, 1);
    return box;
}

// Reached when no terminal session is shown and the history is empty. The equal stretches above
// and below centre the block vertically.
QWidget* StudioVerificationPane::emptyState()
{
    auto* box = new QWidget(m_content);
    auto* layout = new QVBoxLayout(box);
    layout->addStretch(1);
    auto* symbol = new QLabel(box);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(icons::pixmap(QStringLiteral("checkmark.circle"), 34, m_ink.muted, devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("尚未运行测试"), box);
    title->setObjectName(QStringLiteral("StudioVerificationEmptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setFont(systemFont(15, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(colorName(m_ink.text)));
    auto* description = new QLabel(QStringLiteral("终端命令、构建与测试结果会显示在这里。"), box);
    description->setAlignment(Qt::AlignCenter);
    description->setWordWrap(true);
    description->setStyleSheet(QStringLiteral("color:%1;").arg(colorName(m_ink.muted)));
    layout->addWidget(symbol);
    layout->addWidget(title);
    layout->addWidget(description);
    layout->addStretch(1);
    return box;
}
