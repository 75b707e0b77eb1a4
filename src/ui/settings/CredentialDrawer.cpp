/*
 * Builds the editing card for one connection and keeps it in step with the draft held by the edits
 * object. A field's handler copies the draft, changes it and sets it back; the edits' signals then
 * lead to refresh, which rewrites the widgets from the draft. Testing, revealing the key, saving
 * and deleting run as coroutines that can outlast the drawer, so they hold a QPointer to it and
 * test that after waiting. m_saving keeps a save and a deletion from overlapping, and m_probe
 * holds the token of the running test.
 */
#include "ui/settings/CredentialDrawer.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "provider/Connections.h"
#include "provider/ModelAPI.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/navigation/ModelVendorLogo.h"
#include "ui/settings/ConnectionDraftEdits.h"
#include "ui/settings/ConnectionPresets.h"
#include "ui/settings/ConnectionTest.h"
#include "ui/settings/CredentialEdits.h"
#include "ui/kit/SettingsIsland.h"
#include "ui/kit/SettingsSymbols.h"

#include <QAction>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QFont monospaced(int pixels)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixels);
    return font;
}

QLineEdit* plainField(const QString& placeholder)
{
    auto* field = new QLineEdit;
    field->setPlaceholderText(placeholder);
    field->setFrame(false);
    field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;font-size:13px;}"));
    return field;
}

}  // namespace

CredentialDrawer::CredentialDrawer(APIConnection connection, bool isNew, Connections& connections, CredentialEdits& edits,
                                   Actions actions, QList<QWidget*> modelRows, SkinPalette ink, QWidget* parent)
    : QWidget(parent),
      m_connection(std::move(connection)),
      m_isNew(isNew),
      m_connections(connections),
      m_edits(edits),
      m_actions(std::move(actions)),
      m_ink(std::move(ink))
{
    setObjectName(QStringLiteral("CredentialDrawer"));
    // The widgets must exist before the signals are connected and refresh runs, since refresh uses
    // them without null checks.
    build(std::move(modelRows));
    // A changed draft also ends the running test and clears the status; the other signal just
    // redraws.
    connect(&m_edits, &CredentialEdits::draftChanged, this, &CredentialDrawer::onDraftChanged);
    connect(&m_edits, &CredentialEdits::changed, this, &CredentialDrawer::refresh);
    refresh();
}

CredentialDrawer::~CredentialDrawer()
{
    cancelProbe();
}

void CredentialDrawer::build(QList<QWidget*> modelRows)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(13, 0, 13, 12);
    stack->setSpacing(9);

    // Preset chips.
    m_chipBox = new QWidget;
    auto* grid = new QGridLayout(m_chipBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(5);
    const auto& presets = connectionpresets::displayPresets();
    for (int i = 0; i < presets.size(); ++i) {
        const ConnectionPreset& preset = presets[i];
        // A throwaway connection, made because the logo lookup takes a model choice; it never
        // reaches the draft.
        APIConnection sample;
        sample.id = QUuid::createUuid();
        sample.name = preset.name;
        sample.baseURL = preset.url;
        auto* chip = new QToolButton;
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setIcon(QIcon(modelvendorlogo::pixmap(ModelChoice{sample, preset.name}, 13, m_ink)));
        chip->setIconSize(QSize(13, 13));
        chip->setText(preset.name);
        chip->setToolTip(preset.note);
        chip->setFixedHeight(24);
        chip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chip->setCursor(Qt::PointingHandCursor);
        // The index is captured and looked up again in the same preset list on click.
        connect(chip, &QToolButton::clicked, this, [this, i] { applyPreset(i); });
        // Four chips to a row: index 5 goes to row 1, column 1.
        grid->addWidget(chip, i / 4, i % 4);
        m_chips.append(chip);
    }
    stack->addWidget(m_chipBox);

    // Field card.
    auto* card = new SettingsIsland(10, true, m_ink);
    // Adds a labelled row to the card and returns it, so that a caller can hide the row later. The
    // content takes the spare width and the trailing buttons keep their own.
    auto field = [this, card](const QString& title, QWidget* content, QList<QWidget*> trailing = {}) {
        auto* row = new QWidget;
        row->setFixedHeight(30);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 0, 12, 0);
        line->setSpacing(10);
        auto* label = new QLabel(title);
        label->setFixedWidth(68);
        label->setStyleSheet(QStringLiteral("color:%1;font-size:13px;").arg(m_ink.muted.name()));
        line->addWidget(label);
        line->addWidget(content, 1);
        for (QWidget* widget : trailing)
            line->addWidget(widget);
        card->rows()->addWidget(row);
        return row;
    };
    m_name = plainField(QStringLiteral("连接名称"));
    // textEdited fires for the user's typing but not for setText, so the texts refresh writes do
    // not come back here as edits.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        ConnectionDraft draft = m_edits.draft();
        draft.name = text;
        m_edits.setDraft(draft);
    });
    field(QStringLiteral("名称"), m_name);
    card->rows()->addWidget(new IslandRule(m_ink));
    m_url = plainField(QStringLiteral("https://…/v1"));
    m_url->setFont(monospaced(12));
    connect(m_url, &QLineEdit::textEdited, this, [this](const QString& text) { m_edits.changeAddress(text); });
    field(QStringLiteral("接口地址"), m_url);
    card->rows()->addWidget(new IslandRule(m_ink));
    m_key = plainField(QStringLiteral("输入密钥"));
    m_key->setFont(monospaced(12));
    m_key->setEchoMode(QLineEdit::Password);
    connect(m_key, &QLineEdit::textEdited, this, [this](const QString& text) {
        // From the first typed character on, the test uses this text instead of the stored key.
        m_edits.setUsesStoredKey(false);
        ConnectionDraft draft = m_edits.draft();
        draft.key = text;
        m_edits.setDraft(draft);
    });
    m_eye = new QToolButton;
    m_eye->setAutoRaise(true);
    m_eye->setIconSize(QSize(15, 15));
    m_eye->setCursor(Qt::PointingHandCursor);
    connect(m_eye, &QToolButton::clicked, this, &CredentialDrawer::toggleKeyVisibility);
    m_test = new QPushButton(QStringLiteral("测试"));
    m_test->setFlat(true);
    m_test->setCursor(Qt::PointingHandCursor);
    connect(m_test, &QPushButton::clicked, this, &CredentialDrawer::check);
    field(QStringLiteral("API 密钥"), m_key, {m_eye, m_test});
    // Rule and row are both kept as members because refresh shows and hides them together.
    m_workspaceRule = new IslandRule(m_ink);
    card->rows()->addWidget(m_workspaceRule);
    m_workspace = plainField(QStringLiteral("wrkspc_…"));
    connect(m_workspace, &QLineEdit::textEdited, this, [this](const QString& text) {
        ConnectionDraft draft = m_edits.draft();
        draft.anthropicWorkspaceID = text;
        m_edits.setDraft(draft);
    });
    m_workspaceRow = field(QStringLiteral("工作区 ID"), m_workspace);
    stack->addWidget(card);

    // Protocol row.
    auto* protocolRow = new QHBoxLayout;
    protocolRow->setSpacing(8);
    auto* protocolLabel = new QLabel(QStringLiteral("协议模式"));
    protocolLabel->setStyleSheet(QStringLiteral("color:%1;font-size:13px;").arg(m_ink.muted.name()));
    protocolRow->addWidget(protocolLabel);
    auto* segmentBox = new QFrame;
    segmentBox->setObjectName(QStringLiteral("ProtocolSwitch"));
    segmentBox->setStyleSheet(QStringLiteral("#ProtocolSwitch{background:%1;border-radius:8px;}").arg(m_ink.selected.name()));
    auto* segmentLine = new QHBoxLayout(segmentBox);
    segmentLine->setContentsMargins(2, 2, 2, 2);
    segmentLine->setSpacing(1);
    // The order must match the list of modes in refresh, which pairs it with the segments by
    // index.
    const QList<std::pair<QString, std::optional<ConnectionProtocol>>> modes = {
        {QStringLiteral("自动适配"), std::nullopt},
        {QStringLiteral("Chat"), ConnectionProtocol::chatCompletions},
        {QStringLiteral("Responses"), ConnectionProtocol::responses}};
    for (const auto& [title, mode] : modes) {
        auto* segment = new QToolButton;
        segment->setText(title);
        segment->setCheckable(true);
        segment->setAutoRaise(true);
        segment->setFixedHeight(22);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:6px;padding:0 8px;font-size:11px;color:%1;}"
                                              "QToolButton:checked{background:%2;}")
                                   .arg(m_ink.text.name(), m_ink.surface.name()));
        // The click handler outlives the local list, so it keeps its own copy of the value.
        const std::optional<ConnectionProtocol> chosen = mode;
        connect(segment, &QToolButton::clicked, this, [this, chosen] {
            ConnectionDraft draft = m_edits.draft();
            draft.protocolOverride = chosen;
            m_edits.setDraft(draft);
            // Qt has already toggled the clicked segment, and clicking the chosen one again
            // unchecks it. Refreshing here sets the checks back from the draft, whatever setDraft
            // signals.
            refresh();
        });
        segmentLine->addWidget(segment);
        m_segments.append(segment);
    }
    protocolRow->addWidget(segmentBox);
    protocolRow->addStretch();
    auto* more = new QToolButton;
    more->setIcon(settingssymbols::icon(QStringLiteral("ellipsis"), 15, m_ink.muted));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator{image:none;}"));
    more->setAccessibleName(QStringLiteral("更多选项"));
    auto* menu = new QMenu(more);
    m_quota = menu->addAction(QStringLiteral("查询密钥额度 GET /usage"));
    m_quota->setCheckable(true);
    // triggered is not emitted by setChecked, so refresh can set the tick without editing the
    // draft.
    connect(m_quota, &QAction::triggered, this, [this](bool on) {
        ConnectionDraft draft = m_edits.draft();
        draft.keyQuota = on;
        m_edits.setDraft(draft);
    });
    m_priority = menu->addAction(QStringLiteral("优先处理 service_tier=priority"));
    m_priority->setCheckable(true);
    connect(m_priority, &QAction::triggered, this, [this](bool on) {
        ConnectionDraft draft = m_edits.draft();
        // Turning this on records the draft's current host rather than a plain flag, which ties
        // the choice to that host.
        draftedits::setGatewayPriority(draft, on);
        m_edits.setDraft(draft);
    });
    more->setMenu(menu);
    protocolRow->addWidget(more);
    m_cancel = new QPushButton(m_isNew ? QStringLiteral("取消") : QStringLiteral("删除"));
    m_cancel->setFlat(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;font-size:13px;padding:0 4px;}").arg(m_ink.muted.name()));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // A new connection is dropped without a question, through the same path that deletes an
        // existing one after confirmation.
        if (m_isNew) {
            deleteConnection();
            return;
        }
        const DestructiveConfirmation confirm{QString(), QStringLiteral("删除此接口及其模型？"),
                                              QStringLiteral("删除此接口及其模型？"), QString(), QStringLiteral("删除接口"),
                                              QString()};
        // Queued: the deletion closes this drawer, which owns the box.
        m_confirm = confirm.open(this, [this] {
            QMetaObject::invokeMethod(this, &CredentialDrawer::deleteConnection, Qt::QueuedConnection);
        });
    });
    protocolRow->addWidget(m_cancel);
    m_save = new QPushButton(QStringLiteral("保存"));
    m_save->setObjectName(QStringLiteral("CredentialSave"));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:11px;padding:5px 12px;font-size:13px;}"
                                         "QPushButton:disabled{background:%2;color:white;}")
                              .arg(m_ink.text.name(), SkinPalette::withAlpha(m_ink.text, 0.35).name(QColor::HexArgb)));
    // Saving alone passes a follow-up that does nothing.
    connect(m_save, &QPushButton::clicked, this, [this] { commit([](const APIConnection&) {}); });
    protocolRow->addWidget(m_save);
    stack->addLayout(protocolRow);
    stack->addWidget(new IslandRule(m_ink));

    // Model tools.
    m_modelTools = new QWidget;
    auto* tools = new QHBoxLayout(m_modelTools);
    tools->setContentsMargins(0, 0, 0, 0);
    auto* toolText = new QVBoxLayout;
    toolText->setSpacing(2);
    auto* heading = new QLabel(QStringLiteral("该接口模型"));
    heading->setStyleSheet(QStringLiteral("font-size:12.5px;font-weight:600;color:%1;").arg(m_ink.text.name()));
    toolText->addWidget(heading);
    m_modelCaption = new QLabel;
    m_modelCaption->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(m_ink.muted.name()));
    toolText->addWidget(m_modelCaption);
    tools->addLayout(toolText);
    tools->addStretch();
    m_pull = new QPushButton(QStringLiteral("从接口拉取"));
    // Pulling and adding models save first and then get the saved connection, so they work on what
    // was stored and not on the draft. If saving fails, they do not run.
    connect(m_pull, &QPushButton::clicked, this, [this] { commit(m_actions.pull); });
    m_add = new QPushButton(settingssymbols::icon(QStringLiteral("plus"), 12, m_ink.text), QStringLiteral("手动添加"));
    connect(m_add, &QPushButton::clicked, this, [this] { commit(m_actions.add); });
    for (QPushButton* button : {m_pull, m_add}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:6px;padding:3px 9px;font-size:12px;background:%2;color:%3;}"
                                             "QPushButton:disabled{color:%4;}")
                                  .arg(m_ink.line.name(), m_ink.surface.name(), m_ink.text.name(), m_ink.muted.name()));
        tools->addWidget(button);
    }
    stack->addWidget(m_modelTools);
    // Adding a row to the installed layout makes the drawer its parent, so the rows are destroyed
    // with the drawer.
    for (QWidget* row : modelRows)
        stack->addWidget(row);

    m_statusLabel = new QLabel;
    m_statusLabel->setObjectName(QStringLiteral("CredentialStatus"));
    // Error messages can carry text from elsewhere; plain format shows any markup in them
    // literally.
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(m_ink.muted.name()));
    stack->addWidget(m_statusLabel);
}

// The parsed address is thrown away; what counts is whether parsing raises a UserFacingError. The
// official engine is refused before that. Other exception types pass through to the caller.
bool CredentialDrawer::validAddress() const
{
    const APIConnection configuration = m_edits.draft().configuration();
    if (configuration.isOfficialEngine())
        return false;
    try {
        ModelAPI::baseURL(configuration.baseURL);
        return true;
    } catch (const UserFacingError&) {
        return false;
    }
}

// Rewrites the widgets from the draft and the drawer's own flags. It can be called at any time
// after build, and handlers need not know which widgets their change affects.
void CredentialDrawer::refresh()
{
    // Setting widget state can emit signals that lead back here; the nested call returns at once
    // and the outer one finishes the work.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const ConnectionDraft& draft = m_edits.draft();
    const bool valid = validAddress();
    // An existing connection shows the chips again once its address has been emptied.
    m_chipBox->setVisible(m_isNew || draft.url.isEmpty());
    const auto& presets = connectionpresets::displayPresets();
    for (int i = 0; i < m_chips.size(); ++i) {
        // The text must match exactly: a slash added after /v1 unmarks the chip. Chips and presets
        // share their indexes.
        const bool selected = draft.url == presets[i].url;
        const QColor fill = selected ? m_ink.selected : (m_ink.isClassic() ? QColor(Qt::white) : m_ink.surface);
        m_chips[i]->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:0.6px solid %2;border-radius:12px;font-size:11px;color:%3;padding:0 6px;}")
                                      .arg(fill.name(), m_ink.line.name(), m_ink.text.name()));
    }
    // setText moves the caret to the end, so writing an equal text would disturb someone typing in
    // the middle of the field. The same holds for the fields below.
    if (m_name->text() != draft.name)
        m_name->setText(draft.name);
    if (m_url->text() != draft.url)
        m_url->setText(draft.url);
    if (m_key->text() != draft.key)
        m_key->setText(draft.key);
    m_key->setEchoMode(m_reveal ? QLineEdit::Normal : QLineEdit::Password);
    // With a stored key in use and hidden, the empty field says that the existing key is kept
    // instead of asking for one.
    m_key->setPlaceholderText(!m_reveal && m_edits.usesStoredKey() ? QStringLiteral("保留现有密钥") : QStringLiteral("输入密钥"));
    m_eye->setIcon(settingssymbols::icon(m_reveal ? QStringLiteral("eye.slash") : QStringLiteral("eye"), 15, m_ink.muted));
    m_eye->setAccessibleName(m_reveal ? QStringLiteral("隐藏密钥") : QStringLiteral("显示密钥"));
    m_eye->setToolTip(m_eye->accessibleName());
    // While a test is running the button stays off, so a second one cannot be started over it.
    m_test->setEnabled(!m_probe && valid);
    const QUrl raw(draft.url);
    // The host is lowered before comparing, and an address that does not parse hides the workspace
    // row.
    const bool anthropic = raw.isValid() && raw.host().toLower() == ModelAPI::anthropicHost;
    m_workspaceRule->setVisible(anthropic);
    m_workspaceRow->setVisible(anthropic);
    if (m_workspace->text() != draft.anthropicWorkspaceID)
        m_workspace->setText(draft.anthropicWorkspaceID);
    const QList<std::optional<ConnectionProtocol>> modes = {std::nullopt, ConnectionProtocol::chatCompletions,
                                                            ConnectionProtocol::responses};
    for (int i = 0; i < m_segments.size(); ++i) {
        m_segments[i]->setChecked(draft.protocolOverride == modes[i]);
        m_segments[i]->setAccessibleDescription(draft.protocolOverride == modes[i] ? QStringLiteral("已选择") : QString());
    }
    m_quota->setChecked(draft.keyQuota);
    const APIConnection configuration = draft.configuration();
    m_priority->setVisible(valid && !configuration.isOfficialEngine() && configuration.chatProvider() == ChatProvider::other);
    m_priority->setChecked(draft.gatewayPriority());
    const bool unchanged = !m_edits.isDirty();
    // An unchanged existing connection reads as saved, while an unchanged new one still says save;
    // the button is disabled in both cases.
    m_save->setText(m_saving ? QStringLiteral("正在保存…")
                             : unchanged && !m_isNew ? QStringLiteral("已保存") : QStringLiteral("保存"));
    m_save->setEnabled(valid && !unchanged && !m_saving);
    // Pulling and adding both begin with a save, which needs a valid address.
    m_modelTools->setEnabled(valid);
    // The counts come from the connection the drawer was opened with, not from the draft.
    m_modelCaption->setText(m_connection.models.isEmpty()
                                ? QStringLiteral("尚未添加模型")
                                : QStringLiteral("已启用 %1 / %2").arg(m_connection.enabledModels().size()).arg(m_connection.models.size()));
    m_statusLabel->setText(m_status);
    m_statusLabel->setVisible(!m_status.isEmpty());
    m_refreshing = false;
}

// A test result or message describes the draft it was made for, so both are dropped as soon as the
// draft differs.
void CredentialDrawer::onDraftChanged()
{
    cancelProbe();
    m_status.clear();
    refresh();
}

void CredentialDrawer::setStatus(const QString& text)
{
    m_status = text;
    refresh();
}

// The running test holds a copy of this token and gives up when it sees the cancellation. Clearing
// m_probe lets the next refresh enable the test button again. Calling this with no test running
// does nothing.
void CredentialDrawer::cancelProbe()
{
    if (m_probe)
        m_probe->cancel();
    m_probe.reset();
}

void CredentialDrawer::applyPreset(int index)
{
    const ConnectionPreset& preset = connectionpresets::displayPresets().at(index);
    ConnectionDraft draft = m_edits.draft();
    // A name left over from a preset follows the new one: "OpenAI" becomes "Claude" when that chip
    // is clicked, but "My gateway" stays.
    if (draft.name.isEmpty() || connectionpresets::isPresetName(draft.name)) {
        draft.name = preset.name;
        m_edits.setDraft(draft);
    }
    m_edits.changeAddress(preset.url);
    // The draft is read again because changing the address altered the one in the edits object;
    // setting the older copy would undo that.
    draft = m_edits.draft();
    draft.protocolOverride = preset.transport;
    m_edits.setDraft(draft);
}

void CredentialDrawer::toggleKeyVisibility()
{
    // A stored key is not in the field yet, so it has to be fetched before it can be shown. Once
    // fetched or typed, a click just flips the display.
    if (m_edits.usesStoredKey()) {
        async::launch(revealStoredKey());
        return;
    }
    m_reveal = !m_reveal;
    refresh();
}

QCoro::Task<> CredentialDrawer::revealStoredKey()
{
    QPointer<CredentialDrawer> self(this);
    QString stored;
    try {
        stored = co_await m_connections.keyForRequest(m_connection);
    } catch (...) {
        // A refused or failed read leaves the field hidden and the stored key in use, with the
        // reason as status.
        if (self)
            setStatus(async::describe(std::current_exception()));
        co_return;
    }
    // The user may have typed a key while the keyring was being read; that key must not be
    // overwritten by the stored one.
    if (!self || !m_edits.usesStoredKey())
        co_return;
    {
        ConnectionDraft draft = m_edits.draft();
        draft.key = stored;
        // Draft and baseline receive the same key, so that revealing it makes no difference
        // between them and does not look like an edit.
        ConnectionDraft baseline = m_edits.baseline();
        baseline.key = stored;
        m_edits.setBaseline(baseline);
        m_edits.setDraft(draft);
        m_edits.setUsesStoredKey(false);
    }
    m_reveal = !m_reveal;
    refresh();
}

void CredentialDrawer::check()
{
    CancellationToken token;
    // Set before refresh, which reads it to disable the test button.
    m_probe = token;
    m_status = connectiontest::testing;
    refresh();
    async::launch(runCheck(token));
}

QCoro::Task<> CredentialDrawer::runCheck(CancellationToken token)
{
    QPointer<CredentialDrawer> self(this);
    // The values are copied before the first wait, so later typing does not alter the test under
    // way.
    connectiontest::Input input{m_edits.draft().configuration(), m_connection, m_edits.usesStoredKey(), m_edits.draft().key};
    Connections* connections = &m_connections;
    QString status;
    try {
        status = co_await connectiontest::run(input, connections, token);
    } catch (const Cancelled&) {
        co_return;
    }
    // self comes first because a destroyed drawer has no members to read. A cancelled test leaves
    // m_probe alone, since that may already belong to a newer one.
    if (!self || token.isCancelled())
        co_return;
    // Cleared before setStatus, whose refresh then enables the test button again.
    m_probe.reset();
    setStatus(status);
}

// A request made while a save or deletion is running is dropped, follow-up included, and not
// queued.
void CredentialDrawer::commit(const std::function<void(const APIConnection&)>& then)
{
    if (m_saving)
        return;
    async::launch(runCommit(then));
}

QCoro::Task<> CredentialDrawer::runCommit(std::function<void(const APIConnection&)> then)
{
    // What is needed after the wait is copied into locals, because saving can cause the drawer to
    // be replaced before the coroutine resumes.
    QPointer<CredentialDrawer> self(this);
    QPointer<CredentialEdits> edits(&m_edits);
    Connections* connections = &m_connections;
    const bool writesKey = m_edits.keyToSave(m_isNew).has_value();
    const std::function<void()> savedAction = m_actions.saved;
    m_saving = true;
    // The hint appears before the write starts, since the system may open its unlock window during
    // it. When no key is written, a refresh is enough to show the saving state.
    if (writesKey)
        setStatus(QStringLiteral("正在把 API Key 保存到钥匙串；如系统请求解锁钥匙串，请在弹出的窗口中解锁。"));
    else
        refresh();
    APIConnection saved;
    try {
        saved = co_await edits->commit(*connections, m_isNew);
    } catch (...) {
        const QString message = async::describe(std::current_exception());
        if (self) {
            // The flag falls before setStatus, so that its refresh offers saving again. The
            // follow-up actions are skipped on failure.
            m_saving = false;
            setStatus(message);
        }
        co_return;
    }
    // The island may have rebuilt the drawer meanwhile; its actions go on.
    if (self) {
        m_saving = false;
        // Clears just the keyring hint set above; without a key write, the status may hold another
        // message.
        if (writesKey)
            m_status.clear();
    }
    // The general saved action runs before the specific follow-up, so the latter finds the save
    // already announced.
    if (savedAction)
        savedAction();
    if (then)
        then(saved);
    // The actions themselves may have destroyed the drawer, hence another test.
    if (self)
        refresh();
}

// Shares m_saving with commit, so a deletion cannot start during a save, nor a save during a
// deletion. Without a remove action nothing happens.
void CredentialDrawer::deleteConnection()
{
    if (m_saving || !m_actions.remove)
        return;
    async::launch(runDelete());
}

QCoro::Task<> CredentialDrawer::runDelete()
{
    QPointer<CredentialDrawer> self(this);
    m_saving = true;
    refresh();
    try {
        co_await m_actions.remove();
    } catch (...) {
        const QString message = async::describe(std::current_exception());
        // A failed removal leaves the drawer usable and shows the reason.
        if (self) {
            m_saving = false;
            setStatus(message);
        }
        co_return;
    }
    // Successful removal normally takes the drawer away too; if it is still there, its buttons are
    // enabled again as the draft allows.
    if (self) {
        m_saving = false;
        refresh();
    }
}

void CredentialDrawer::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A new connection starts with the caret in its name. Focus is set on the next pass of the
    // event loop, after the show has been handled, and the guarded pointer covers a field
    // destroyed by then.
    if (m_isNew && !m_moving)
        QTimer::singleShot(0, m_name, [name = QPointer<QLineEdit>(m_name)] {
            if (name)
                name->setFocus();
        });
}

void CredentialDrawer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_probe && !m_moving)
        m_probe->cancel();
}
