#include "ui/chat/AssistantReplyRow.h"
#include "ui/kit/PlainText.h"
#include "base/TextControls.h"

#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"
#include "trace/InlineThinkParser.h"
#include "ui/composer/ChatActions.h"
#include "ui/chat/DeliveredFiles.h"
#include "trace/TurnChangedFiles.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/ElidedToolButton.h"
#include "ui/kit/ComposerButton.h"
#include "ui/kit/ApplyNoteBlock.h"
#include "ui/live/CompletedThinkingTrace.h"
#include "ui/live/TraceVisualCard.h"
#include "ui/reply/ReplyActions.h"
#include "ui/reply/ReplyElicitationParser.h"
#include "ui/reply/ReplySuggestions.h"
#include "ui/reply/ResponseText.h"
#include "ui/roles/RoleAvatar.h"
#include "ui/roles/RoleNameLabel.h"
#include "ui/studio/StudioDualDraftCard.h"
#include "ui/studio/StudioHarmonyHeader.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The card's badge of the turn's verification; shown once it has a result.
std::optional<TurnVerificationBadge> verificationBadge(const std::optional<StudioVerification>& verification,
                                                       const QWidget& widget)
{
    if (!verification)
        return std::nullopt;
    const bool dark = widget.palette().color(QPalette::Window).lightness() < 128;
    const std::optional<QRgb> rgb = StudioVerification::rgb(verification->color(), dark);
    TurnVerificationBadge badge;
    badge.summary = verification->summary();
    badge.color = rgb ? QColor::fromRgb(*rgb) : widget.palette().color(QPalette::PlaceholderText);
    badge.hasResult = verification->operation.exitCode || verification->operation.state;
    return badge;
}

// What the applies of the turn's confined commands told: each note with the folder of the run's versions.
QList<std::pair<QString, QString>> applyNotes(const ChatRowInputs& inputs)
{
    QList<std::pair<QString, QString>> notes;
    if (!inputs.turn)
        return notes;
    for (const ChatOperation& op : inputs.turn->operations.value_or(QList<ChatOperation>{})) {
        if (op.applyNote() && !op.applyNote()->trimmed().isEmpty())
            notes.append({op.applyNote()->trimmed(), op.keptVersions().value_or(QString())});
    }
    return notes;
}

// A verification that is none of the turn's own records was run by hand.
std::optional<StudioVerification> manualVerification(const ChatRowInputs& inputs,
                                                     const std::optional<StudioVerification>& verification)
{
    if (!verification || !inputs.turn)
        return std::nullopt;
    for (const ChatOperation& op : inputs.turn->operations.value_or(QList<ChatOperation>{}))
        if (op.id == verification->operation.id)
            return std::nullopt;
    return verification;
}

StudioHarmonyHeader* harmonyHeader(const ChatRowInputs& inputs, const ChatRowEnvironment& env, double radius)
{
    if (!inputs.isTurnEnd || !inputs.turn || !inputs.turn->harmony() || !env.workspace)
        return nullptr;
    auto* header = new StudioHarmonyHeader(*inputs.turn->harmony(), inputs.turn->integrity(), &env.workspace->connections(),
                                           env.ink.look.skin);
    header->setCornerRadius(radius);
    return header;
}

// Opens the adopted slot once its files are written.
QCoro::Task<> adoptThenOpen(std::function<QCoro::Task<>(const QString&, const QUuid&)> adopt,
                            std::function<void(const QString&, const QUuid&)> open, QString slot, QUuid run)
{
    co_await adopt(slot, run);
    if (open)
        open(slot, run);
}

QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QLabel* caption(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = plaintext::label(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(color)));
    return label;
}

}  // namespace

bool AssistantReplyRow::hidden(const ChatRowInputs& inputs)
{
    return inputs.message.interrupted.value_or(false) && inputs.message.text.isEmpty() &&
           !(inputs.turn && inputs.turn->finishedAt);
}

QList<ChatOperation> AssistantReplyRow::rowOperations(const ChatRowInputs& inputs)
{
    QList<ChatOperation> rows;
    if (!inputs.turn || !inputs.turn->operations)
        return rows;
    for (const ChatOperation& operation : *inputs.turn->operations)
        if (operation.speakerID() == inputs.message.speakerID())
            rows.append(operation);
    return rows;
}

AssistantReplyRow::AssistantReplyRow(const ChatRowInputs& inputs, const QUuid& chatID,
                                     const ChatRowEnvironment& env, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AssistantReplyRow"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const InlineThinkParser::Result split = InlineThinkParser::split(inputs.message.text);
    fill(inputs, split, ReplyElicitationParser::parse(split.answer, false), chatID, env, nullptr);
}

bool AssistantReplyRow::refit(const ChatRowInputs& inputs, const QUuid& chatID, const ChatRowEnvironment& env)
{
    if (hidden(inputs) || !m_text || m_text->streaming())
        return false;
    const InlineThinkParser::Result split = InlineThinkParser::split(inputs.message.text);
    const ParsedReplyElicitations parsed = ReplyElicitationParser::parse(split.answer, false);
    if (parsed.cleanBody != m_text->text())
        return false;
    HoverReply* old = m_hover;
    layout()->removeWidget(old);
    old->hide();
    fill(inputs, split, parsed, chatID, env, m_text);
    old->deleteLater();
    m_hover->show();
    return true;
}

void AssistantReplyRow::fill(const ChatRowInputs& inputs, const InlineThinkParser::Result& split,
                             const ParsedReplyElicitations& parsed, const QUuid& chatID, const ChatRowEnvironment& env,
                             ResponseText* kept)
{
    const std::optional<StudioVerification> verification = inputs.verification();
    m_hover = new HoverReply(this);
    layout()->addWidget(m_hover);
    m_text = nullptr;
    m_actions = nullptr;
    m_fileRows.clear();
    auto* column = new QVBoxLayout(m_hover);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);
    const Message& message = inputs.message;
    const SkinPalette& skin = env.ink.look.skin;

    const QList<ChatOperation> operations = rowOperations(inputs);
    const QList<TurnChangedFile> changed =
        inputs.isTurnEnd && inputs.turn
            ? turnchangedfiles::from(inputs.turn->operations.value_or(QList<ChatOperation>{}), inputs.directory)
            : QList<TurnChangedFile>{};
    const std::optional<QUuid> runID = message.runID;
    const auto openInspector = env.openInspector;
    OpenInspectorFile openFile = [openInspector, runID](const OperationCodePreview& preview) {
        if (openInspector)
            openInspector(preview, runID);
    };

    if (inputs.turn && inputs.turn->finishedAt) {
        CompletedThinkingTrace::Inputs trace{*inputs.turn, *inputs.turn->finishedAt, operations, inputs.directory,
                                             split.thought, message.speakerID(),
                                             manualVerification(inputs, verification)};
        column->addWidget(new CompletedThinkingTrace(trace, env.ink, openFile, env.disclosureChanged, m_hover));
        if (auto* visual = TraceVisualCard::make(operations, std::nullopt, false, env.visualActivity, env.ink, m_hover))
            column->addWidget(visual);
    }
    // With changed files the harmony heads their card instead.
    if (changed.isEmpty())
        if (StudioHarmonyHeader* header = harmonyHeader(inputs, env, 12))
            column->addWidget(header);
    if (message.speaker()) {
        QLabel* text = nullptr;
        if (inputs.speaker) {
            auto* speaker = new RoleNameLabel(*message.speaker(), inputs.speakerPortrait, 22, m_hover);
            speaker->setObjectName(QStringLiteral("SpeakerLabel"));
            text = speaker->text();
            column->addWidget(speaker);
        } else {
            text = new ElidedLabel(*message.speaker(), Qt::ElideRight, m_hover);
            text->setObjectName(QStringLiteral("SpeakerLabel"));
            column->addWidget(text);
        }
        QFont font = text->font();
        font.setBold(true);
        text->setFont(font);
    }
    if (kept) {
        m_text = kept;
        column->addWidget(m_text);
    } else if (!parsed.cleanBody.isEmpty()) {
        m_text = new ResponseText(env.ink.look, m_hover);
        m_text->setText(parsed.cleanBody, false);
        column->addWidget(m_text);
    }
    if (inputs.isTurnEnd && !parsed.items.isEmpty()) {
        const auto choose = env.chooseSuggestion;
        column->addWidget(new ReplySuggestions(
            parsed, [choose](const QString& query) { if (choose) choose(query, true); },
            [choose](const QString& query) { if (choose) choose(query, false); }, env.ink.look, m_hover));
    }
    if (inputs.isTurnEnd && inputs.turn && inputs.turn->collaborationError())
        column->addWidget(caption(QStringLiteral("ⓘ ") + *inputs.turn->collaborationError(), QColor(0xE6, 0x7E, 0x22), m_hover));
    if (inputs.isTurnEnd && inputs.turn && inputs.turn->dualDraft()) {
        const QUuid run = inputs.turn->id;
        StudioDualDraftCard::Actions draft;
        if (env.openDraft)
            draft.open = [open = env.openDraft, run](const QString& slot) { open(slot, run); };
        if (env.adoptDraft)
            draft.adopt = [adopt = env.adoptDraft, open = env.openDraft, run](const QString& slot) {
                return adoptThenOpen(adopt, open, slot, run);
            };
        if (env.fuseDrafts)
            draft.fuse = [fuse = env.fuseDrafts, run] { fuse(run); };
        column->addWidget(new StudioDualDraftCard(*inputs.turn->dualDraft(), draft, skin, m_hover));
    }
    if (!changed.isEmpty() && inputs.turn) {
        std::function<void()> openVerification;
        if (env.openVerification)
            openVerification = [open = env.openVerification, run = inputs.turn->id] { open(run); };
        auto* card = new TurnChangedFilesCard(changed, verificationBadge(verification, *this), openVerification,
                                              openFile, env.ink.look, m_hover);
        card->setPaneIsTab(env.paneIsTab);
        if (StudioHarmonyHeader* header = harmonyHeader(inputs, env, 0))
            card->setHeading(header);
        if (env.reviewActions)
            if (const std::optional<StudioReviewActions> review = env.reviewActions(*inputs.turn, message.model, chatID))
                card->setReviewActions(*review);
        card->setApplyNotes(applyNotes(inputs));
        column->addWidget(card);
    } else if (inputs.isTurnEnd) {
        // Nothing landed: what the apply left out or kept still stands under the reply.
        for (const auto& [note, kept] : applyNotes(inputs))
            column->addWidget(new ApplyNoteBlock(note, kept, env.ink.look.skin.text, env.ink.look.skin.muted, m_hover));
    }
    for (const OutputFile& file : listedDeliveries(inputs.outputs, changed)) {
        QWidget* row = fileRow(file, env);
        m_fileRows.append(row);
        column->addWidget(row);
    }
    if (inputs.resumable) {
        auto* resume = new QPushButton(QStringLiteral("↻ 继续任务"), m_hover);
        resume->setObjectName(QStringLiteral("ResumeInterruptedTask"));
        ChatActions* actions = env.actions;
        const QUuid id = message.id;
        connect(resume, &QPushButton::clicked, this, [actions, id] {
            if (actions && actions->resumeTask)
                actions->resumeTask(id);
        });
        column->addWidget(resume, 0, Qt::AlignLeft);
    }
    if (message.deliveryIssue() && message.interrupted.value_or(false)) {
        QLabel* issue = caption(QStringLiteral("ⓘ ") + *message.deliveryIssue(), env.ink.look.secondary(), m_hover);
        issue->setObjectName(QStringLiteral("DeliveryIssue"));
        column->addWidget(issue);
    }
    if (message.createdGroupID()) {
        if (inputs.createdGroupTitle) {
            auto* open = new ElidedToolButton(m_hover);
            open->setObjectName(QStringLiteral("OpenCreatedGroup"));
            open->setTitle(QStringLiteral("打开群聊 · ") + *inputs.createdGroupTitle);
            open->setToolTip(plaintext::toolTip(*inputs.createdGroupTitle));
            const QUuid group = *message.createdGroupID();
            const auto select = env.selectConversation;
            connect(open, &QToolButton::clicked, this, [select, group] { if (select) select(group); });
            column->addWidget(open, 0, Qt::AlignLeft);
        } else {
            column->addWidget(caption(QStringLiteral("该群聊已移除或归档"), env.ink.look.secondary(), m_hover));
        }
    } else if (message.createdRoleID()) {
        if (inputs.createdRole) {
            const QString name = inputs.createdRole->name;
            auto* card = new QFrame(m_hover);
            card->setObjectName(QStringLiteral("CreatedRoleCard"));
            card->setStyleSheet(QStringLiteral("#CreatedRoleCard { background: %1; border-radius: 10px; }")
                                    .arg(css(SkinPalette::withAlpha(skin.line, 0.5))));
            auto* row = new QHBoxLayout(card);
            row->setContentsMargins(12, 12, 12, 12);
            row->setSpacing(10);
            row->addWidget(new RoleAvatar(inputs.createdRolePortrait, 32, card), 0, Qt::AlignVCenter);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title = new QLabel(name, card);
            title->setTextFormat(Qt::PlainText);
            QFont headline = title->font();
            headline.setBold(true);
            title->setFont(headline);
            texts->addWidget(title);
            const QString summary = inputs.createdRole->summary;
            if (!summary.isEmpty())
                texts->addWidget(caption(summary, env.ink.look.secondary(), card));
            row->addLayout(texts);
            row->addStretch(1);
            auto* start = new QPushButton(QStringLiteral("开始聊天"), card);
            start->setAccessibleName(QStringLiteral("和") + name + QStringLiteral("开始聊天"));
            start->setEnabled(env.workspace != nullptr);
            Workspace* workspace = env.workspace;
            const GPTProfile created = *inputs.createdRole;
            connect(start, &QPushButton::clicked, this, [workspace, created] {
                if (workspace)
                    workspaceroles::startGPTChat(*workspace, created);
            });
            row->addWidget(start);
            column->addWidget(card);
        } else {
            column->addWidget(caption(QStringLiteral("该角色已从机器人列表移除"), env.ink.look.secondary(), m_hover));
        }
    }
    if (!inputs.grouped) {
        ChatActions* actions = env.actions;
        Workspace* workspace = env.workspace;
        const QUuid id = message.id;
        m_actions = new ReplyActions(
            message, env.speech,
            [actions, id] {
                if (actions && actions->toggleLike)
                    actions->toggleLike(id);
            },
            [actions, workspace] {
                if (actions && actions->fork && workspace && workspace->selected())
                    actions->fork(*workspace->selected());
            },
            [actions, workspace] {
                if (actions && actions->exportConversation && workspace && workspace->selected())
                    actions->exportConversation(*workspace->selected());
            },
            m_hover);
        m_hover->setBar(m_actions);
        column->addWidget(m_actions);
    }
    Q_UNUSED(chatID);
}

QWidget* AssistantReplyRow::fileRow(const OutputFile& file, const ChatRowEnvironment& env)
{
    const SkinPalette& skin = env.ink.look.skin;
    const QUrl url = file.url.url();
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    auto* row = new QFrame(m_hover);
    row->setObjectName(QStringLiteral("DeliveredFileRow"));
    row->setStyleSheet(QStringLiteral("#DeliveredFileRow { background: %1; border: 1px solid %2; border-radius: 9px; }")
                           .arg(css(skin.isClassic() ? QColor(Qt::white) : SkinPalette::withAlpha(skin.surface, 0.75)),
                                css(skin.line)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(9);
    const bool sheet = QFileInfo(url.path()).suffix() == QStringLiteral("xlsx");
    auto* icon = new QLabel(ComposerButton::glyph(sheet ? QStringLiteral("tablecells") : QStringLiteral("doc.text")), row);
    icon->setObjectName(sheet ? QStringLiteral("SpreadsheetIcon") : QStringLiteral("DocumentIcon"));
    QFont iconFont = icon->font();
    iconFont.setPixelSize(20);
    icon->setFont(iconFont);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(css(sheet ? QColor(0x2E, 0x9E, 0x4F) : skin.accent)));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    // A file the model named: its name and path give way to the row with "…".
    auto* name = new ElidedLabel(text::escapedLayoutControls(QFileInfo(url.path()).fileName()), Qt::ElideMiddle, row);
    QFont nameFont = name->font();
    nameFont.setPixelSize(13);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    texts->addWidget(name);
    auto* full = new ElidedLabel(path, Qt::ElideMiddle, row);
    full->setStyleSheet(QStringLiteral("color: %1;").arg(css(skin.muted)));
    texts->addWidget(full);
    layout->addLayout(texts, 1);
    auto* open = new QPushButton(QStringLiteral("打开"), row);
    open->setObjectName(QStringLiteral("OpenDeliveredFile"));
    const auto openFile = env.openFile;
    connect(open, &QPushButton::clicked, row, [openFile, url] { if (openFile) openFile(url); });
    layout->addWidget(open);
    auto* more = new QToolButton(row);
    more->setText(QStringLiteral("…"));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setAutoRaise(true);
    auto* menu = new QMenu(more);
    const auto reveal = env.revealFile;
    menu->addAction(QStringLiteral("在文件管理器中显示"), row, [reveal, path] { if (reveal) reveal(path); });
    if (file.conversation) {
        const QUuid conversation = *file.conversation;
        const auto select = env.selectConversation;
        menu->addAction(QStringLiteral("返回对话"), row, [select, conversation] { if (select) select(conversation); });
    }
    more->setMenu(menu);
    layout->addWidget(more);
    return row;
}
