/*
 * Builds a fixed-size dialog for creating or editing a role and optionally fills its fields from a
 * model-written draft. The constructor creates the widgets from the given record, and edits go
 * through refresh(), which recomputes size, visibility and enabled states from the current mode,
 * the issue and the running generation. A draft runs as a coroutine identified by the token in
 * m_generation; while that is set the dialog counts as busy. Closing or destroying the dialog
 * cancels the token, and the coroutine then leaves the widgets alone. Saving reads the widgets
 * back through profile() and passes the result to the save callback, which does not by itself
 * close the dialog.
 */
#include "ui/roles/MoreGPTEditor.h"

#include "base/Async.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "provider/ModelNaming.h"
#include "ui/kit/PlainText.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

QLabel* headline(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

QLabel* caption(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = plaintext::label(text, parent);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setWordWrap(true);
    return label;
}

// A text box one to three lines high, growing with its text.
void fitLines(QPlainTextEdit* edit)
{
    // Text beyond three lines scrolls inside the box. With a line spacing of 16 and a document
    // margin of 4, one line gives 16 + 8 + 4 = 28 pixels, and three or more give 48 + 8 + 4 = 60.
    const int lines = std::clamp(edit->document()->lineCount(), 1, 3);
    const int line = edit->fontMetrics().lineSpacing();
    edit->setFixedHeight(lines * line + 2 * int(edit->document()->documentMargin()) + 4);
}

}  // namespace

// The order is the default entry, the stored preference if it can no longer be chosen, then a
// heading and its models for each connection. If "x" is stored for a connection that now enables
// only "y", the rows are 0 default, 1 "x（不可用）", 2 the connection's heading, 3 "y".
QList<MoreGPTEditor::Entry> MoreGPTEditor::modelEntries(const std::optional<RoleModelPreference>& stored,
                                                        const QList<APIConnection>& connections)
{
    QList<Entry> entries{{QStringLiteral("跟随默认"), std::nullopt, false}};
    if (stored) {
        bool offered = false;
        for (const APIConnection& connection : connections)
            offered = offered || (connection.id == stored->connectionID && connection.enabledModels().contains(stored->model));
        // Keeping an unavailable preference in the list lets the dialog select it, so saving other
        // edits does not silently turn it into the default.
        if (!offered)
            entries.append({stored->model + QStringLiteral("（不可用）"), stored, false});
    }
    for (const APIConnection& connection : connections) {
        const QStringList enabled = connection.enabledModels();
        // A connection with no enabled models gets no heading, which would otherwise stand over an
        // empty section.
        if (enabled.isEmpty())
            continue;
        entries.append({connection.name, std::nullopt, true});
        for (const QString& model : enabled)
            entries.append({modelnaming::displayName(ModelChoice{connection, model}), RoleModelPreference{connection.id, model}, false});
    }
    return entries;
}

MoreGPTEditor::MoreGPTEditor(GPTProfile profile, bool existing, Generate generate, QList<APIConnection> connections,
                             Save save, QWidget* parent)
    : QDialog(parent), m_profile(std::move(profile)), m_existing(existing), m_generate(std::move(generate)),
      m_connections(std::move(connections)), m_save(std::move(save))
{
    setObjectName(QStringLiteral("MoreGPTEditor"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(existing ? QStringLiteral("编辑角色") : QStringLiteral("新建角色"));
    const QColor secondary = palette().color(QPalette::PlaceholderText);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(14);

    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("RoleEditorTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    m_modeRow = new QWidget(this);
    auto* modeLayout = new QHBoxLayout(m_modeRow);
    modeLayout->setContentsMargins(0, 0, 0, 0);
    modeLayout->setSpacing(0);
    m_mode = new QButtonGroup(this);
    // The group's ids carry the mode: 0 for manual, 1 for AI. Manual starts checked, matching
    // m_aiMode's initial false.
    for (const auto& [text, ai] : {std::pair{QStringLiteral("手动创建"), false}, std::pair{QStringLiteral("AI 帮我创建"), true}}) {
        auto* option = new QPushButton(text, m_modeRow);
        option->setCheckable(true);
        option->setChecked(!ai);
        option->setAutoDefault(false);
        option->setAccessibleDescription(QStringLiteral("创建方式"));
        m_mode->addButton(option, ai ? 1 : 0);
        modeLayout->addWidget(option, 1);
    }
    // idClicked reports clicks only, so the setChecked() call in setAiMode() does not come back
    // through this connection.
    connect(m_mode, &QButtonGroup::idClicked, this, [this](int id) { setAiMode(id == 1); });
    m_modeRow->setAccessibleName(QStringLiteral("创建方式"));
    // Drafting is offered only for a new role and only when a generator was supplied; setAiMode()
    // checks the same two conditions for callers in code.
    m_modeRow->setVisible(!existing && bool(m_generate));
    layout->addWidget(m_modeRow);

    m_aiRow = new QWidget(this);
    auto* aiLayout = new QVBoxLayout(m_aiRow);
    aiLayout->setContentsMargins(0, 0, 0, 0);
    aiLayout->setSpacing(6);
    auto* ideaRow = new QHBoxLayout;
    m_idea = new QLineEdit(m_aiRow);
    m_idea->setObjectName(QStringLiteral("RoleIdea"));
    m_idea->setPlaceholderText(QStringLiteral("描述职责，例如：帮我检查文案语气的编辑"));
    ideaRow->addWidget(m_idea, 1);
    m_generateButton = new QPushButton(QStringLiteral("生成草稿"), m_aiRow);
    m_generateButton->setObjectName(QStringLiteral("RoleGenerate"));
    m_generateButton->setAutoDefault(false);
    ideaRow->addWidget(m_generateButton);
    aiLayout->addLayout(ideaRow);
    m_issueLabel = caption(QString(), QColor(0xD7, 0x2F, 0x2F), m_aiRow);
    m_issueLabel->setObjectName(QStringLiteral("RoleIssue"));
    aiLayout->addWidget(m_issueLabel);
    layout->addWidget(m_aiRow);
    connect(m_idea, &QLineEdit::textChanged, this, &MoreGPTEditor::refresh);
    connect(m_generateButton, &QPushButton::clicked, this, &MoreGPTEditor::generateDraft);

    // The editable fields share one parent so that refresh() can disable them together while a
    // draft is running.
    m_fields = new QWidget(this);
    auto* fields = new QVBoxLayout(m_fields);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(6);
    fields->addWidget(headline(QStringLiteral("名称"), m_fields));
    m_name = new QLineEdit(m_profile.name, m_fields);
    m_name->setObjectName(QStringLiteral("RoleName"));
    m_name->setPlaceholderText(QStringLiteral("角色名称"));
    fields->addWidget(m_name);
    fields->addSpacing(4);
    fields->addWidget(headline(QStringLiteral("说明"), m_fields));
    m_summary = new QPlainTextEdit(m_profile.summary, m_fields);
    m_summary->setObjectName(QStringLiteral("RoleSummary"));
    m_summary->setPlaceholderText(QStringLiteral("这个助手擅长什么？"));
    m_summary->setTabChangesFocus(true);
    fitLines(m_summary);
    fields->addWidget(m_summary);
    fields->addSpacing(4);
    fields->addWidget(headline(QStringLiteral("偏好模型"), m_fields));
    m_model = new QComboBox(m_fields);
    m_model->setObjectName(QStringLiteral("RolePreferredModel"));
    m_model->setAccessibleName(QStringLiteral("偏好模型"));
    m_model->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* items = new QStandardItemModel(m_model);
    // Row i of the picker is m_entries[i], headings included. profile() maps the current row back
    // through this list, so the two must stay in step.
    m_entries = modelEntries(m_profile.preferredModel, m_connections);
    int selected = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry& entry = m_entries.at(i);
        auto* item = new QStandardItem(entry.text);
        if (entry.heading) {
            // Without flags the row is neither enabled nor selectable, so a heading cannot be
            // picked as a model.
            item->setFlags(Qt::NoItemFlags);
            QFont font = item->font();
            font.setWeight(QFont::DemiBold);
            item->setFont(font);
        }
        items->appendRow(item);
        // A heading also has an empty value, so it is excluded explicitly. With no stored
        // preference the empty value matches row 0, the default; otherwise the first matching row
        // wins.
        if (!entry.heading && entry.value == m_profile.preferredModel && selected == 0)
            selected = int(i);
    }
    m_model->setModel(items);
    // The row is set after the model because setModel() resets the current item.
    m_model->setCurrentIndex(selected);
    fields->addWidget(m_model);
    fields->addWidget(caption(QStringLiteral("跟随默认时，使用最近选中的模型。"), secondary, m_fields));
    fields->addSpacing(4);
    fields->addWidget(headline(QStringLiteral("角色设定"), m_fields));
    m_instructions = new QPlainTextEdit(m_profile.instructions, m_fields);
    m_instructions->setObjectName(QStringLiteral("RoleInstructions"));
    m_instructions->setAccessibleName(QStringLiteral("助手指令"));
    m_instructions->setMinimumHeight(112);
    m_instructions->document()->setDocumentMargin(4);
    m_instructions->setStyleSheet(QStringLiteral("QPlainTextEdit#RoleInstructions { border: 1px solid rgba(0,0,0,0.12); border-radius: 6px; }"));
    fields->addWidget(m_instructions, 1);
    layout->addWidget(m_fields, 1);
    // These connections come after the initial texts are set: refresh() uses the Save button,
    // which is created further down. The summary only needs its height adjusted, since its text
    // does not affect whether saving is possible.
    connect(m_name, &QLineEdit::textChanged, this, &MoreGPTEditor::refresh);
    connect(m_summary, &QPlainTextEdit::textChanged, this, [this] { fitLines(m_summary); });
    connect(m_instructions, &QPlainTextEdit::textChanged, this, &MoreGPTEditor::refresh);

    if (existing)
        layout->addWidget(caption(QStringLiteral("保存后，角色在下一次回复时会使用新的设定。"), secondary, this));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("RoleCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_saveButton = new QPushButton(QStringLiteral("保存"), this);
    m_saveButton->setObjectName(QStringLiteral("RoleSave"));
    // The other buttons have autoDefault switched off, so moving focus to one of them does not
    // take the default role from Save.
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, [this] {
        if (m_save && m_saveButton->isEnabled())
            m_save(this->profile());
    });
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);

    // The first pass sets the size, hides the AI row and sets the buttons' states; it has to wait
    // until the widgets it touches exist.
    refresh();
}

MoreGPTEditor::~MoreGPTEditor()
{
    // Covers a dialog destroyed without going through done(); if done() already cancelled, this
    // does nothing.
    cancelGeneration();
}

GPTProfile MoreGPTEditor::profile() const
{
    // Starting from the original record keeps the parts that have no widget here, such as the id.
    // m_profile itself stays unchanged by editing.
    GPTProfile edited = m_profile;
    edited.name = m_name->text();
    edited.summary = m_summary->toPlainText();
    edited.instructions = m_instructions->toPlainText();
    const int at = m_model->currentIndex();
    // A picker without a current row reports -1, which is treated like the default entry: no
    // preference.
    edited.preferredModel = at >= 0 && at < m_entries.size() ? m_entries.at(at).value : std::nullopt;
    return edited;
}

void MoreGPTEditor::setAiMode(bool on)
{
    if (generating() || m_existing || !m_generate)
        return;
    m_aiMode = on;
    // A call from code has not moved the checked button as a click does, so it is brought into
    // line with the mode here.
    if (QAbstractButton* button = m_mode->button(on ? 1 : 0))
        button->setChecked(true);
    refresh();
}

void MoreGPTEditor::refresh()
{
    const bool busy = generating();
    // width and height are this class's constants, which hide QWidget's functions of the same
    // names: 460 by 500 in manual mode, 460 by 585 with the AI row.
    setFixedSize(width, m_aiMode ? aiHeight : height);
    m_aiRow->setVisible(m_aiMode);
    for (QAbstractButton* button : m_mode->buttons())
        button->setEnabled(!busy);
    m_generateButton->setText(busy ? QStringLiteral("生成中…") : QStringLiteral("生成草稿"));
    m_generateButton->setEnabled(!busy && !text::isBlank(m_idea->text()));
    m_issueLabel->setText(m_issue.value_or(QString()));
    // The label sits inside the AI row, so an issue is seen only in AI mode, though m_issue
    // survives a switch to manual and back.
    m_issueLabel->setVisible(m_issue.has_value());
    // Locking the fields during a run keeps the user from typing text that the arriving draft
    // would replace.
    m_fields->setEnabled(!busy);
    // Name and instructions must both be non-empty after cleaning; summary and preferred model are
    // optional.
    const GPTProfile cleaned = profile().cleaned();
    m_saveButton->setEnabled(!busy && !cleaned.name.isEmpty() && !cleaned.instructions.isEmpty());
}

void MoreGPTEditor::generateDraft()
{
    if (generating() || !m_generate || text::isBlank(m_idea->text()))
        return;
    m_issue.reset();
    CancellationToken token;
    m_generation = token;
    // The busy state is shown before the launch, so if the coroutine finishes without suspending,
    // its own refresh() still comes last.
    refresh();
    async::launch(draft(m_idea->text(), token));
}

// The description and token are taken by value because the coroutine can outlive the call that
// started it.
QCoro::Task<> MoreGPTEditor::draft(QString description, CancellationToken token)
{
    // The dialog may be deleted while the generator is awaited, so the result is kept in locals
    // and members are touched only after self has been checked.
    QPointer<MoreGPTEditor> self(this);
    std::optional<GPTProfile> drafted;
    std::optional<QString> failure;
    try {
        drafted = co_await m_generate(std::move(description), token);
    } catch (const Cancelled&) {
    } catch (...) {
        failure = async::describe(std::current_exception());
    }
    // A cancelled run must not clear m_generation: cancelGeneration() has already done so, and a
    // later run may have stored its own token there.
    if (!self || token.isCancelled())
        co_return;
    if (drafted) {
        // Setting these texts triggers refresh() while the run still counts as busy, so Save stays
        // disabled until the final refresh() below. The chosen preferred model is left as it was.
        m_name->setText(drafted->name);
        m_summary->setPlainText(drafted->summary);
        m_instructions->setPlainText(drafted->instructions);
    } else if (failure) {
        m_issue = failure;
    }
    // generating() reads this token, so it is cleared before refresh() to unlock the fields and
    // buttons. A run that ended with Cancelled although its token was not cancelled also arrives
    // here, and shows no issue.
    m_generation.reset();
    refresh();
}

void MoreGPTEditor::cancelGeneration()
{
    if (m_generation) {
        // The token is copied out because reset() destroys the stored one. Clearing first means
        // that code run by cancel() already sees generating() as false.
        const CancellationToken token = *m_generation;
        m_generation.reset();
        token.cancel();
    }
}

// QDialog sends both accept() and reject() through here, so either way of closing stops a running
// draft, even if the dialog object lives on.
void MoreGPTEditor::done(int result)
{
    cancelGeneration();
    QDialog::done(result);
}
