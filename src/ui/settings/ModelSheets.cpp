/*
 * Builds the two model sheets and carries their input to the save callback. In the editor, text
 * changes feed refresh(), and commit() looks up the stored record again, lets editorResult()
 * produce a new record or a message, and closes only once the save has succeeded. The sync panel
 * first waits for a key and then for the provider's model list, shows the ids through a search
 * filter, and merges the ticked ones into the stored record. In both sheets a failure becomes text
 * in a label and the sheet stays open.
 */
#include "ui/settings/ModelSheets.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/Connections.h"
#include "provider/ModelAPI.h"
#include "ui/kit/DestructiveConfirmation.h"
#include "ui/kit/PlainText.h"
#include "ui/kit/SettingsIsland.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns a copy of the record as it is now, or nothing if the id is no longer in the list. Both
// sheets call it at save time, so changes made to the connection since the sheet opened are not
// overwritten.
std::optional<APIConnection> storedConnection(const Connections& connections, const QUuid& id)
{
    for (const APIConnection& connection : connections.items())
        if (connection.id == id)
            return connection;
    return std::nullopt;
}

QLabel* headline(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;"));
    return label;
}

QPushButton* primary(const QString& text, const SkinPalette& ink)
{
    auto* button = new QPushButton(text);
    // As the dialog's default button it also answers Enter pressed in a line edit.
    button->setDefault(true);
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:6px;padding:5px 14px;}"
                                         "QPushButton:disabled{background:%2;}")
                              .arg(ink.text.name(), SkinPalette::withAlpha(ink.text, 0.35).name(QColor::HexArgb)));
    return button;
}

}  // namespace

// The item parameter is moved from in the initialiser list, so the body reads m_item. Both entry
// pages are built whatever the mode, because setBatch() and modelText() use their fields without
// null checks.
ConnectionModelEditor::ConnectionModelEditor(ModelEditorItem item, Connections& connections, ConnectionSave save,
                                             SkinPalette ink, QWidget* parent)
    : QDialog(parent), m_item(std::move(item)), m_connections(connections), m_save(std::move(save)), m_target(m_item.connectionID)
{
    setWindowTitle(m_item.original ? QStringLiteral("编辑模型") : QStringLiteral("添加模型"));
    setFixedWidth(410);
    // Start from the model's stored settings, so values this sheet has no field for are carried
    // through the save unchanged. A model without stored settings starts from defaults.
    if (const auto stored = storedConnection(connections, m_item.connectionID); stored && stored->modelSettings)
        m_settings = stored->modelSettings->value(m_item.original.value_or(QString()), ConnectionModelSettings{});
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(14);
    stack->addWidget(headline(windowTitle()));
    // The connection picker and the mode buttons exist only when adding. When editing, m_modes
    // stays empty and the target cannot change.
    if (!m_item.original) {
        auto* pickerRow = new QHBoxLayout;
        pickerRow->addWidget(new QLabel(QStringLiteral("所属接口")));
        m_picker = new QComboBox;
        for (const APIConnection& connection : connections.items())
            m_picker->addItem(connection.name, connection.id);
        // Selected before the signal is connected, so this does not call setTarget(). An id that
        // is not in the list gives index -1 and leaves the picker blank.
        m_picker->setCurrentIndex(m_picker->findData(m_target));
        connect(m_picker, &QComboBox::currentIndexChanged, this,
                [this](int index) { setTarget(m_picker->itemData(index).toUuid()); });
        pickerRow->addWidget(m_picker, 1);
        stack->addLayout(pickerRow);
        auto* modes = new QHBoxLayout;
        modes->setSpacing(0);
        for (const QString& title : {QStringLiteral("单个模型"), QStringLiteral("批量添加")}) {
            auto* mode = new QToolButton;
            mode->setText(title);
            mode->setCheckable(true);
            mode->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            mode->setStyleSheet(QStringLiteral("QToolButton{border:1px solid %1;padding:3px;background:%2;}"
                                               "QToolButton:checked{background:%3;}")
                                    .arg(ink.line.name(), ink.surface.name(), ink.selected.name()));
            // Read before the append below: the size is 0 for the first button, making it the
            // single mode, and 1 for the second, making it the batch mode.
            const bool batch = m_modes.size() == 1;
            connect(mode, &QToolButton::clicked, this, [this, batch] { setBatch(batch); });
            modes->addWidget(mode);
            m_modes.append(mode);
        }
        stack->addLayout(modes);
    }
    m_entry = new QStackedWidget;
    auto* single = new SettingsIsland(10, true, ink);
    // Adds a labelled row to the single-model island and returns its edit. The row count is
    // checked first so that a rule separates rows but none sits above the first.
    auto field = [&](const QString& title, const QString& prompt) {
        auto* row = new QWidget;
        row->setFixedHeight(34);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(12, 0, 12, 0);
        auto* label = new QLabel(title);
        label->setFixedWidth(68);
        label->setStyleSheet(QStringLiteral("color:%1;").arg(ink.muted.name()));
        auto* edit = new QLineEdit;
        edit->setFrame(false);
        edit->setPlaceholderText(prompt);
        edit->setAccessibleName(title);
        edit->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
        line->addWidget(label);
        line->addWidget(edit, 1);
        if (single->rows()->count() > 0)
            single->rows()->addWidget(new IslandRule(ink));
        single->rows()->addWidget(row);
        return edit;
    };
    m_model = field(QStringLiteral("模型 ID"), QStringLiteral("服务商提供的完整 ID"));
    m_alias = field(QStringLiteral("显示名称"), QStringLiteral("选填"));
    m_note = field(QStringLiteral("用途备注"), QStringLiteral("选填"));
    // The fields are filled before their signals are connected. Otherwise setText() would run
    // refresh() while m_saveButton and m_issueLabel are still null.
    m_model->setText(m_item.original.value_or(QString()));
    m_alias->setText(m_settings.alias);
    m_note->setText(m_settings.note);
    connect(m_model, &QLineEdit::textChanged, this, &ConnectionModelEditor::refresh);
    // Alias and note go straight into m_settings as they are typed, so commit() need not read
    // these two fields.
    connect(m_alias, &QLineEdit::textChanged, this, [this](const QString& text) { m_settings.alias = text; });
    connect(m_note, &QLineEdit::textChanged, this, [this](const QString& text) { m_settings.note = text; });
    auto* singleBox = new QWidget;
    auto* singleLayout = new QVBoxLayout(singleBox);
    singleLayout->setContentsMargins(0, 0, 0, 0);
    singleLayout->addWidget(single);
    singleLayout->addStretch();
    m_entry->addWidget(singleBox);
    auto* batchBox = new QWidget;
    auto* batchLayout = new QVBoxLayout(batchBox);
    batchLayout->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(QStringLiteral("模型 ID（以逗号或换行分隔）"));
    caption->setStyleSheet(QStringLiteral("font-size:11px;"));
    batchLayout->addWidget(caption);
    m_batchText = new QPlainTextEdit;
    m_batchText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_batchText->setFixedHeight(90);
    connect(m_batchText, &QPlainTextEdit::textChanged, this, &ConnectionModelEditor::refresh);
    batchLayout->addWidget(m_batchText);
    m_entry->addWidget(batchBox);
    stack->addWidget(m_entry);
    m_issueLabel = new QLabel;
    m_issueLabel->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(ink.muted.name()));
    stack->addWidget(m_issueLabel);

    auto* buttons = new QHBoxLayout;
    if (m_item.original) {
        auto* remove = new QPushButton(QStringLiteral("移除模型"));
        remove->setStyleSheet(QStringLiteral("color:#C4342D;"));
        connect(remove, &QPushButton::clicked, this, [this] {
            const DestructiveConfirmation confirm{QString(), QStringLiteral("从此连接移除模型？"),
                                                  QStringLiteral("从此连接移除模型？"), QString(),
                                                  QStringLiteral("移除模型"), QString()};
            // Queued: the removal closes this sheet, which owns the box.
            confirm.open(this, [this] { QMetaObject::invokeMethod(this, [this] { commit(true); }, Qt::QueuedConnection); });
        });
        buttons->addWidget(remove);
    }
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_saveButton = primary(QStringLiteral("保存"), ink);
    // Save closes over false and the removal above over true; both end in the same commit().
    connect(m_saveButton, &QPushButton::clicked, this, [this] { commit(false); });
    buttons->addWidget(m_saveButton);
    stack->addLayout(buttons);
    // Must come last, since it calls refresh(), which uses the save button and the issue label.
    // The mode is already single here, so no text is copied; the call only sets the page, the mode
    // buttons and the save button's state.
    setBatch(false);
}

// The field of the current mode is the only one that counts. refresh() and commit() both read it
// here, so the save button judges the same text that gets saved.
QString ConnectionModelEditor::modelText() const
{
    return m_batch ? m_batchText->toPlainText() : m_model->text();
}

void ConnectionModelEditor::setBatch(bool batch)
{
    // Switching keeps the typed text.
    if (batch != m_batch) {
        if (batch)
            m_batchText->setPlainText(m_model->text());
        else
            m_model->setText(m_batchText->toPlainText());
    }
    m_batch = batch;
    m_entry->setCurrentIndex(batch ? 1 : 0);
    for (int i = 0; i < m_modes.size(); ++i)
        m_modes[i]->setChecked((i == 1) == batch);
    refresh();
}

void ConnectionModelEditor::setTarget(const QUuid& id)
{
    // An edited model belongs to the connection it was opened from; only a new one may be pointed
    // elsewhere.
    if (!m_item.original)
        m_target = id;
}

void ConnectionModelEditor::refresh()
{
    // Text of nothing but whitespace counts as empty. The message shown below changes only in
    // commit(), so it stays visible while the user types.
    m_saveButton->setEnabled(!text::trimmed(modelText()).isEmpty());
    m_issueLabel->setText(m_issue);
    m_issueLabel->setVisible(!m_issue.isEmpty());
}

// Saves the edit, or the removal when removing is true. If the connection has gone in the
// meantime, nothing is saved and the sheet stays open.
void ConnectionModelEditor::commit(bool removing)
{
    const auto stored = storedConnection(m_connections, m_target);
    if (!stored)
        return;
    const auto result = modellistedits::editorResult(
        *stored, modellistedits::EditorInput{m_item.original, m_batch, removing, modelText(), m_settings});
    // A QString in the result is a message for the user, not a record, so there is nothing to
    // save.
    if (const auto* message = std::get_if<QString>(&result)) {
        m_issue = *message;
        refresh();
        return;
    }
    // The save callback reports failure by throwing. Catching every type here keeps the exception
    // out of Qt's signal handling, and accept() is reached only after a save that did not throw.
    try {
        m_save(std::get<APIConnection>(result));
    } catch (...) {
        m_issue = async::describe(std::current_exception());
        refresh();
        return;
    }
    accept();
}

// The connection is kept as a copy, used for the request and for marking ids it already has. The
// ink parameter is moved from, so the body uses m_ink.
ModelSyncPanel::ModelSyncPanel(APIConnection connection, Connections& connections, ConnectionSave save, SkinPalette ink,
                               QWidget* parent)
    : QDialog(parent), m_connection(std::move(connection)), m_connections(connections), m_save(std::move(save)), m_ink(std::move(ink))
{
    setWindowTitle(QStringLiteral("从接口拉取 · ") + m_connection.name);
    setFixedSize(400, 360);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(12);
    stack->addWidget(headline(windowTitle()));
    m_query = new QLineEdit;
    m_query->setPlaceholderText(QStringLiteral("搜索模型"));
    connect(m_query, &QLineEdit::textChanged, this, &ModelSyncPanel::refresh);
    stack->addWidget(m_query);
    m_statusLabel = plaintext::label(QString());
    m_statusLabel->setWordWrap(true);
    m_statusLabel->setStyleSheet(QStringLiteral("font-size:11px;color:%1;").arg(m_ink.muted.name()));
    stack->addWidget(m_statusLabel);
    m_list = new QListWidget;
    m_list->setStyleSheet(QStringLiteral("QListWidget{border:1px solid %1;border-radius:8px;background:%2;padding:4px;}"
                                         "QListWidget::item{padding:5px 4px;}")
                              .arg(m_ink.line.name(), m_ink.isClassic() ? QStringLiteral("white") : m_ink.surface.name()));
    // itemChanged also fires when code sets a check state. m_filling tells the ticks made by
    // refresh() from the user's own.
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (!m_filling)
            setSelected(item->text(), item->checkState() == Qt::Checked);
    });
    stack->addWidget(m_list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_add = primary(QStringLiteral("添加所选模型"), m_ink);
    connect(m_add, &QPushButton::clicked, this, &ModelSyncPanel::addSelected);
    buttons->addWidget(m_add);
    stack->addLayout(buttons);
    // Shows the initial status over an empty list, with the add button disabled until something is
    // ticked.
    refresh();
}

ModelSyncPanel::~ModelSyncPanel()
{
    // Tells a listing still under way to stop, since there is no longer a panel to show its
    // result.
    m_token.cancel();
}

void ModelSyncPanel::fetch()
{
    async::launch(runFetch(m_token));
}

// The panel can be destroyed while this coroutine is suspended, so self is checked after each wait
// before a member is touched. The key and the result are held in locals, which live in the
// coroutine's frame and not in the panel.
QCoro::Task<> ModelSyncPanel::runFetch(CancellationToken token)
{
    QPointer<ModelSyncPanel> self(this);
    QString key;
    try {
        key = co_await m_connections.keyForRequest(m_connection);
    } catch (...) {
        if (!self)
            co_return;
        m_status = async::describe(std::current_exception());
        refresh();
        co_return;
    }
    if (!self)
        co_return;
    QStringList ids;
    // The error text is kept in a local first, so that the check for a closed panel below covers
    // success and failure alike before m_status is written.
    QString failure;
    try {
        ids = co_await ModelAPI::models(m_connection, key, token);
    } catch (const Cancelled&) {
        co_return;
    } catch (...) {
        failure = async::describe(std::current_exception());
    }
    if (!self || token.isCancelled())
        co_return;
    if (!failure.isEmpty()) {
        m_status = failure;
        refresh();
        co_return;
    }
    ids.removeDuplicates();
    // Orders by code point, where QString's own comparison goes by UTF-16 unit. U+1F600 is stored
    // as D83D DE00 and would sort before U+FF21 by unit, but comes after it here.
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a.toUcs4() < b.toUcs4(); });
    m_models = ids;
    // An empty listing gets its own message; otherwise the status is cleared, which makes
    // refresh() hide the label.
    m_status = m_models.isEmpty() ? QStringLiteral("接口没有返回模型。") : QString();
    refresh();
}

// Ticks are kept by id, not by row, so they outlast the rows that refresh() throws away on each
// change of the search text.
void ModelSyncPanel::setSelected(const QString& id, bool on)
{
    if (on)
        m_selected.insert(id);
    else
        m_selected.remove(id);
    m_add->setEnabled(!m_selected.isEmpty());
}

void ModelSyncPanel::refresh()
{
    // Set around the whole refill, because setCheckState() and setFlags() below emit itemChanged,
    // which would be taken for user ticks.
    m_filling = true;
    m_list->clear();
    for (const QString& id : modellistedits::visibleModels(m_models, m_query->text())) {
        // Passing the list as parent also appends the item to it.
        auto* item = new QListWidgetItem(id, m_list);
        const bool present = m_connection.models.contains(id);
        item->setCheckState(present || m_selected.contains(id) ? Qt::Checked : Qt::Unchecked);
        // An id the connection already had is shown ticked but without ItemIsEnabled, so it cannot
        // be unticked here. With a stored and a, b fetched, a is fixed and b can be chosen.
        item->setFlags(present ? Qt::ItemIsUserCheckable : Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    }
    m_filling = false;
    m_statusLabel->setText(m_status);
    m_statusLabel->setVisible(!m_status.isEmpty());
    m_add->setEnabled(!m_selected.isEmpty());
}

void ModelSyncPanel::addSelected()
{
    const auto stored = storedConnection(m_connections, m_connection.id);
    if (!stored)
        return;
    try {
        // Passes the full m_models and not the filtered rows, so ids ticked earlier are added even
        // if the current search hides them.
        m_save(modellistedits::withSelected(*stored, m_models, m_selected));
    } catch (...) {
        m_status = async::describe(std::current_exception());
        refresh();
        return;
    }
    accept();
}
