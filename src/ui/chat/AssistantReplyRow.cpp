/*
 * Builds the widget for one assistant reply and later updates it in place. The constructor and
 * refit() both split the message into thought and answer, parse the answer into a body and
 * suggestions, and hand the results to fill(). fill() lays the reply out from top to bottom
 * between parts.begin() and parts.end(), giving most parts a name, a key of the values they are
 * drawn from and a builder. The widgets outlive the inputs and environment passed in, so their
 * click handlers copy the ids, callbacks and pointers they need.
 */
#include "ui/chat/AssistantReplyRow.h"
#include "ui/kit/PlainText.h"
#include "base/TextControls.h"

#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"
#include "trace/InlineThinkParser.h"
#include "ui/composer/ChatActions.h"
#include "ui/chat/DeliveredFiles.h"
#include "ui/chat/ReplyRowParts.h"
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
    // The palette decides the variant, not the skin: lightness runs from 0 to 255, so a window of
    // #202020 (32) counts as dark and one of #F0F0F0 (240) does not.
    const bool dark = widget.palette().color(QPalette::Window).lightness() < 128;
    const std::optional<QRgb> rgb = StudioVerification::rgb(verification->color(), dark);
    TurnVerificationBadge badge;
    badge.summary = verification->summary();
    // A verification without a colour of its own is drawn in the palette's placeholder text
    // colour.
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
        // A note of nothing but white space is dropped. Notes keep the order of the operations,
        // and one whose run kept no versions carries an empty string as its folder.
        if (op.applyNote() && !op.applyNote()->trimmed().isEmpty())
            notes.append({op.applyNote()->trimmed(), op.keptVersions().value_or(QString())});
    }
    return notes;
}

// A verification that is none of the turn's own records was run by hand.
std::optional<StudioVerification> manualVerification(const ChatRowInputs& inputs,
                                                     const std::optional<StudioVerification>& verification)
{
    // Without a turn there are no records to compare with, so the verification is not reported as
    // run by hand.
    if (!verification || !inputs.turn)
        return std::nullopt;
    // Operations are matched by id: in a turn with operations A and B, a verification of B gives
    // nothing here, while one of C is returned and goes to the trace as an extra input.
    for (const ChatOperation& op : inputs.turn->operations.value_or(QList<ChatOperation>{}))
        if (op.id == verification->operation.id)
            return std::nullopt;
    return verification;
}

// Gives null unless the row ends its turn, the turn has a harmony report and there is a workspace,
// so callers must accept null. The radius is 12 where the header stands alone above the text and 0
// where it is the heading of the changed files card.
StudioHarmonyHeader* harmonyHeader(const ChatRowInputs& inputs, const ChatRowEnvironment& env, double radius)
{
    if (!inputs.isTurnEnd || !inputs.turn || !inputs.turn->harmony() || !env.workspace)
        return nullptr;
    // No parent is given here: the header goes either to the row's parts or to the card's
    // setHeading(). It receives a pointer to the workspace's connections, not a copy.
    auto* header = new StudioHarmonyHeader(*inputs.turn->harmony(), inputs.turn->integrity(), &env.workspace->connections(),
                                           env.ink.look.skin);
    header->setCornerRadius(radius);
    return header;
}

// Opens the adopted slot once its files are written.
QCoro::Task<> adoptThenOpen(std::function<QCoro::Task<>(const QString&, const QUuid&)> adopt,
                            std::function<void(const QString&, const QUuid&)> open, QString slot, QUuid run)
{
    // The coroutine takes its parameters by value, so they live in its frame across the suspension
    // even when the lambda that started it is gone. If adopt throws, the exception leaves here and
    // the slot is not opened. Only open is tested, because fill() offers this action only when the
    // adopt callback is set.
    co_await adopt(slot, run);
    if (open)
        open(slot, run);
}

// Writes the colour as #AARRGGBB, which style sheets read with its alpha: black at alpha 128
// becomes #80000000. The default name() would drop the alpha and make translucent backgrounds
// opaque.
QString css(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

// Makes the small 11 pixel line, wrapped to the row's width, that serves for notices and for the
// summary of a created role.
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

// A reply interrupted before it wrote any text has nothing to show while its turn is absent or
// unfinished. Once the turn has finished the row stays, because fill() then has a trace to put in
// it.
bool AssistantReplyRow::hidden(const ChatRowInputs& inputs)
{
    return inputs.message.interrupted.value_or(false) && inputs.message.text.isEmpty() &&
           !(inputs.turn && inputs.turn->finishedAt);
}

// Picks the turn's operations that belong to this message's speaker, in their original order. The
// changed files and the apply notes do not go through this filter: they are taken from all
// operations of the turn.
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
    // The hover widget holds the whole column, and the parts are created as its children, so it
    // has to exist before fill() runs.
    m_hover = new HoverReply(this);
    outer->addWidget(m_hover);
    auto* column = new QVBoxLayout(m_hover);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(11);
    // The parts are bound to this column once. Later fills work on the same object, which is how a
    // refit can meet the widgets of the previous fill again.
    m_parts = std::make_unique<ReplyRowParts>(column);
    // The thought goes to the trace, and only the answer is parsed for suggestions. What the
    // reader sees as the reply is the parser's cleanBody, not the raw message text.
    const InlineThinkParser::Result split = InlineThinkParser::split(inputs.message.text);
    fill(inputs, split, ReplyElicitationParser::parse(split.answer, false), chatID, env);
}

// Defined here, where ReplyRowParts is a complete type, as deleting it through m_parts requires.
AssistantReplyRow::~AssistantReplyRow() = default;

// Updates the row for new inputs and returns true, or returns false before changing anything. It
// declines a hidden message, a row without a text part, a text still streaming and a changed body,
// so a reply that has only a trace is never refitted.
bool AssistantReplyRow::refit(const ChatRowInputs& inputs, const QUuid& chatID, const ChatRowEnvironment& env)
{
    if (hidden(inputs) || !m_text || m_text->streaming())
        return false;
    const InlineThinkParser::Result split = InlineThinkParser::split(inputs.message.text);
    const ParsedReplyElicitations parsed = ReplyElicitationParser::parse(split.answer, false);
    // The cleaned body is compared, not the raw text: new thought or new suggestions around the
    // same body can still be taken in place.
    if (parsed.cleanBody != m_text->text())
        return false;
    fill(inputs, split, parsed, chatID, env);
    return true;
}

// Runs for the first build and for each refit, so it must set every member it keeps to match the
// present inputs. The order of the blocks is the order on screen. Builders capture locals by
// reference and therefore must run before this function returns; the click handlers inside them
// capture by value, because they run later.
void AssistantReplyRow::fill(const ChatRowInputs& inputs, const InlineThinkParser::Result& split,
                             const ParsedReplyElicitations& parsed, const QUuid& chatID, const ChatRowEnvironment& env)
{
    const std::optional<StudioVerification> verification = inputs.verification();
    ReplyRowParts& parts = *m_parts;
    // Opens a pass over the parts; parts.end() at the bottom closes it, so no return may be added
    // in between.
    parts.begin();
    const Message& message = inputs.message;
    const SkinPalette& skin = env.ink.look.skin;

    const QList<ChatOperation> operations = rowOperations(inputs);
    const QList<TurnChangedFile> changed =
        inputs.isTurnEnd && inputs.turn
            ? turnchangedfiles::from(inputs.turn->operations.value_or(QList<ChatOperation>{}), inputs.directory)
            : QList<TurnChangedFile>{};
    // Copied together with the inspector callback into openFile, which the trace and the changed
    // files card hold on to after message and env are out of reach.
    const std::optional<QUuid> runID = message.runID;
    const auto openInspector = env.openInspector;
    OpenInspectorFile openFile = [openInspector, runID](const OperationCodePreview& preview) {
        if (openInspector)
            openInspector(preview, runID);
    };
    // What the harmony header is drawn from, on the card or above the text.
    const auto harmonyKey = inputs.turn ? std::tuple(inputs.isTurnEnd, inputs.turn->harmony(), inputs.turn->integrity(),
                                                     env.workspace != nullptr)
                                        : std::tuple(false, Boxed<StudioHarmonyReport>(),
                                                     Boxed<ExecutionIntegrityReceipt>(), false);

    // The row need not end the turn for this: in a finished turn with several speakers, each
    // speaker's row gets a trace of its own operations.
    if (inputs.turn && inputs.turn->finishedAt) {
        const CompletedThinkingTrace::Inputs trace{*inputs.turn, *inputs.turn->finishedAt, operations, inputs.directory,
                                                   split.thought, message.speakerID(),
                                                   manualVerification(inputs, verification)};
        // A trace keeps what the user opened in it while its run's record changes.
        parts.keep<CompletedThinkingTrace>(
            QStringLiteral("trace ") + inputs.turn->id.toString(),
            [&] { return new CompletedThinkingTrace(trace, env.ink, openFile, env.disclosureChanged, m_hover); },
            [&](CompletedThinkingTrace& shown) { shown.setInputs(trace); });
        // The operations are the key, as the card is drawn from them.
        parts.place(QStringLiteral("visual"), operations, [&]() -> QWidget* {
            return TraceVisualCard::make(operations, std::nullopt, false, env.visualActivity, env.ink, m_hover);
        });
    }
    // With changed files the harmony heads their card instead.
    if (changed.isEmpty())
        parts.place(QStringLiteral("harmony"), harmonyKey,
                    [&]() -> QWidget* { return harmonyHeader(inputs, env, 12); });
    if (message.speaker()) {
        // The portrait and the role belong to the key beside the name, since the label is drawn
        // from all three.
        parts.place(QStringLiteral("speaker"), std::tuple(*message.speaker(), inputs.speaker, inputs.speakerPortrait),
                    [&]() -> QWidget* {
                        QLabel* text = nullptr;
                        QWidget* shown = nullptr;
                        // A known role gets its name with a 22 pixel portrait, any other speaker
                        // just an elided name. text points at the label that carries the name in
                        // either case, so one piece of code makes it bold, while shown is the
                        // widget to place.
                        if (inputs.speaker) {
                            auto* speaker = new RoleNameLabel(*message.speaker(), inputs.speakerPortrait, 22, m_hover);
                            text = speaker->text();
                            shown = speaker;
                        } else {
                            text = new ElidedLabel(*message.speaker(), Qt::ElideRight, m_hover);
                            shown = text;
                        }
                        shown->setObjectName(QStringLiteral("SpeakerLabel"));
                        QFont font = text->font();
                        font.setBold(true);
                        text->setFont(font);
                        return shown;
                    });
    }
    // Cleared first because an empty body places no text part. refit() reads this pointer to tell
    // whether there is a text it can compare with.
    m_text = nullptr;
    if (!parsed.cleanBody.isEmpty())
        m_text = static_cast<ResponseText*>(parts.place(QStringLiteral("text"), parsed.cleanBody, [&]() -> QWidget* {
            auto* text = new ResponseText(env.ink.look, m_hover);
            text->setText(parsed.cleanBody, false);
            return text;
        }));
    if (inputs.isTurnEnd && !parsed.items.isEmpty()) {
        parts.place(QStringLiteral("suggestions"), parsed, [&]() -> QWidget* {
            // Both callbacks pass the chosen query to the same function and differ only in the
            // flag, true for the first and false for the second.
            const auto choose = env.chooseSuggestion;
            return new ReplySuggestions(
                parsed, [choose](const QString& query) { if (choose) choose(query, true); },
                [choose](const QString& query) { if (choose) choose(query, false); }, env.ink.look, m_hover);
        });
    }
    if (inputs.isTurnEnd && inputs.turn && inputs.turn->collaborationError()) {
        const QString error = *inputs.turn->collaborationError();
        parts.place(QStringLiteral("collaboration"), error, [&]() -> QWidget* {
            return caption(QStringLiteral("ⓘ ") + error, QColor(0xE6, 0x7E, 0x22), m_hover);
        });
    }
    if (inputs.isTurnEnd && inputs.turn && inputs.turn->dualDraft()) {
        // The id is copied into the three draft actions and is also part of the key, so that a
        // card is tied to the run its buttons act on.
        const QUuid run = inputs.turn->id;
        parts.place(QStringLiteral("dualDraft"), std::tuple(run, *inputs.turn->dualDraft()), [&]() -> QWidget* {
            StudioDualDraftCard::Actions draft;
            // An action whose callback the environment lacks stays empty in the struct instead of
            // becoming a button handler that calls an empty function.
            if (env.openDraft)
                draft.open = [open = env.openDraft, run](const QString& slot) { open(slot, run); };
            // open may be empty here; adoptThenOpen() tests it, so adopting works without opening.
            if (env.adoptDraft)
                draft.adopt = [adopt = env.adoptDraft, open = env.openDraft, run](const QString& slot) {
                    return adoptThenOpen(adopt, open, slot, run);
                };
            if (env.fuseDrafts)
                draft.fuse = [fuse = env.fuseDrafts, run] { fuse(run); };
            return new StudioDualDraftCard(*inputs.turn->dualDraft(), draft, skin, m_hover);
        });
    }
    // Collected before the branch because both sides use them: the card shows them when files
    // changed, and blocks of their own do when the turn ended without changes.
    const QList<std::pair<QString, QString>> notes = applyNotes(inputs);
    // changed is filled only at the end of a turn, so this branch implies isTurnEnd as well.
    if (!changed.isEmpty() && inputs.turn) {
        const std::optional<TurnVerificationBadge> badge = verificationBadge(verification, *this);
        const std::optional<StudioReviewActions> review =
            env.reviewActions ? env.reviewActions(*inputs.turn, message.model, chatID) : std::nullopt;
        // These four values decide whether the card's review controls are set again; no review at
        // all is a key of its own, nullopt.
        const std::optional<ReviewShown> reviewKey =
            review ? std::optional(ReviewShown(review->review, review->active, review->models, review->preferred))
                   : std::nullopt;
        const auto badgeKey = badge ? std::optional(std::tuple(badge->summary, badge->color, badge->hasResult))
                                    : std::nullopt;
        // The key covers what the builder draws, including the harmony, which is built inside the
        // card. The review is left out on purpose of keeping the card: if only the review goes
        // from none to one, the same card comes back and just its controls change. The cast holds
        // because this name's builder makes no other type.
        auto* card = static_cast<TurnChangedFilesCard*>(parts.place(
            QStringLiteral("changedFiles"), std::tuple(inputs.turn->id, changed, badgeKey, notes, harmonyKey),
            [&]() -> QWidget* {
                std::function<void()> openVerification;
                if (env.openVerification)
                    openVerification = [open = env.openVerification, run = inputs.turn->id] { open(run); };
                auto* made = new TurnChangedFilesCard(changed, badge, openVerification, openFile, env.ink.look, m_hover);
                made->setPaneIsTab(env.paneIsTab);
                // Without a report there is no header, and the card keeps its own heading.
                if (StudioHarmonyHeader* header = harmonyHeader(inputs, env, 0))
                    made->setHeading(header);
                return made;
            }));
        // The review controls come with the run's end: the card takes them in place.
        if (card != m_card || reviewKey != m_cardReview) {
            // Both directions are handled, since a kept card may still carry the controls of a
            // review that is no longer offered.
            if (review)
                card->setReviewActions(*review);
            else
                card->clearReviewActions();
            // The notes are part of the card's key, so a different list is already a different
            // key; they need no comparison of their own in the condition above.
            card->setApplyNotes(notes);
            m_card = card;
            m_cardReview = reviewKey;
        }
    } else if (inputs.isTurnEnd) {
        // Nothing landed: what the apply left out or kept still stands under the reply.
        for (qsizetype i = 0; i < notes.size(); ++i)
            parts.place(QStringLiteral("applyNote %1").arg(i), notes[i], [&]() -> QWidget* {
                // The index in the part's name keeps two notes with equal text as two separate
                // blocks.
                return new ApplyNoteBlock(notes[i].first, notes[i].second, skin.text, skin.muted, m_hover);
            });
    }
    // Rebuilt on each fill so that it lists the rows of this pass and not those of files since
    // gone from the list.
    m_fileRows.clear();
    const QList<OutputFile> delivered = listedDeliveries(inputs.outputs, changed);
    for (qsizetype i = 0; i < delivered.size(); ++i)
        m_fileRows.append(parts.place(QStringLiteral("file %1").arg(i), delivered[i],
                                      [&]() -> QWidget* { return fileRow(delivered[i], env); }));
    if (inputs.resumable) {
        // The id is copied for the click, which comes long after message has gone out of scope.
        const QUuid id = message.id;
        parts.place(QStringLiteral("resume"), id, [&]() -> QWidget* {
            auto* resume = new QPushButton(QStringLiteral("↻ 继续任务"), m_hover);
            resume->setObjectName(QStringLiteral("ResumeInterruptedTask"));
            ChatActions* actions = env.actions;
            connect(resume, &QPushButton::clicked, this, [actions, id] {
                if (actions && actions->resumeTask)
                    actions->resumeTask(id);
            });
            return resume;
        }, Qt::AlignLeft);
    }
    // The issue is shown only for an interrupted message; one that ran to its end hides it even if
    // it is recorded.
    if (message.deliveryIssue() && message.interrupted.value_or(false)) {
        const QString issue = *message.deliveryIssue();
        parts.place(QStringLiteral("deliveryIssue"), issue, [&]() -> QWidget* {
            QLabel* label = caption(QStringLiteral("ⓘ ") + issue, env.ink.look.secondary(), m_hover);
            label->setObjectName(QStringLiteral("DeliveryIssue"));
            return label;
        });
    }
    if (message.createdGroupID()) {
        const QUuid group = *message.createdGroupID();
        // The title is in the key because the part has two forms: with a title it is a button that
        // opens the group, without one it is a caption. The button is aligned left, and the
        // caption gets no alignment so that it can wrap over the full width.
        parts.place(QStringLiteral("createdGroup"), std::tuple(group, inputs.createdGroupTitle), [&]() -> QWidget* {
            if (!inputs.createdGroupTitle)
                return caption(QStringLiteral("该群聊已移除或归档"), env.ink.look.secondary(), m_hover);
            auto* open = new ElidedToolButton(m_hover);
            open->setObjectName(QStringLiteral("OpenCreatedGroup"));
            open->setTitle(QStringLiteral("打开群聊 · ") + *inputs.createdGroupTitle);
            open->setToolTip(plaintext::toolTip(*inputs.createdGroupTitle));
            const auto select = env.selectConversation;
            connect(open, &QToolButton::clicked, this, [select, group] { if (select) select(group); });
            return open;
        }, inputs.createdGroupTitle ? Qt::AlignLeft : Qt::Alignment());
    } else if (message.createdRoleID()) {
        parts.place(QStringLiteral("createdRole"), std::tuple(inputs.createdRole, inputs.createdRolePortrait),
                    [&]() -> QWidget* { return createdRoleCard(inputs, env); });
    }
    // Reset for the grouped case, in which the row has no action bar and the hover widget is given
    // null below.
    m_actions = nullptr;
    if (!inputs.grouped) {
        m_actions = parts.keep<ReplyActions>(
            QStringLiteral("actions"),
            [&] {
                ChatActions* actions = env.actions;
                Workspace* workspace = env.workspace;
                const QUuid id = message.id;
                return new ReplyActions(
                    message, env.speech,
                    [actions, id] {
                        if (actions && actions->toggleLike)
                            actions->toggleLike(id);
                    },
                    [actions, workspace] {
                        // The selection is read when the user clicks, not when the bar is made, so
                        // the fork is of the conversation selected at that moment.
                        if (actions && actions->fork && workspace && workspace->selected())
                            actions->fork(*workspace->selected());
                    },
                    [actions, workspace] {
                        if (actions && actions->exportConversation && workspace && workspace->selected())
                            actions->exportConversation(*workspace->selected());
                    },
                    m_hover);
            },
            [&](ReplyActions& bar) { bar.setMessage(message); });
    }
    // Set on each fill, after the bar has been made, kept or left out, so that the hover widget
    // does not hold on to an earlier one.
    m_hover->setBar(m_actions);
    parts.end();
}

QWidget* AssistantReplyRow::createdRoleCard(const ChatRowInputs& inputs, const ChatRowEnvironment& env)
{
    // The message still names a role that is no longer found, so a caption takes the place of the
    // card.
    if (!inputs.createdRole)
        return caption(QStringLiteral("该角色已从机器人列表移除"), env.ink.look.secondary(), m_hover);
    const SkinPalette& skin = env.ink.look.skin;
    const QString name = inputs.createdRole->name;
    auto* card = new QFrame(m_hover);
    card->setObjectName(QStringLiteral("CreatedRoleCard"));
    // The id selector limits the background and rounding to the frame; a bare rule would pass to
    // the labels and the button inside it.
    card->setStyleSheet(QStringLiteral("#CreatedRoleCard { background: %1; border-radius: 10px; }")
                            .arg(css(SkinPalette::withAlpha(skin.line, 0.5))));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new RoleAvatar(inputs.createdRolePortrait, 32, card), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(name, card);
    // A label guesses the format by default, so a role name with tags in it would be rendered as
    // markup.
    title->setTextFormat(Qt::PlainText);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    texts->addWidget(title);
    const QString summary = inputs.createdRole->summary;
    // An empty summary adds no label, which leaves the name alone beside the avatar.
    if (!summary.isEmpty())
        texts->addWidget(caption(summary, env.ink.look.secondary(), card));
    row->addLayout(texts);
    row->addStretch(1);
    auto* start = new QPushButton(QStringLiteral("开始聊天"), card);
    start->setAccessibleName(QStringLiteral("和") + name + QStringLiteral("开始聊天"));
    start->setEnabled(env.workspace != nullptr);
    Workspace* workspace = env.workspace;
    // The click handler gets its own copy of the profile, because inputs is a reference that is
    // valid only during the fill. The chat thus starts from the role as it was when the card was
    // built.
    const GPTProfile created = *inputs.createdRole;
    connect(start, &QPushButton::clicked, this, [workspace, created] {
        if (workspace)
            workspaceroles::startGPTChat(*workspace, created);
    });
    row->addWidget(start);
    return card;
}

QWidget* AssistantReplyRow::fileRow(const OutputFile& file, const ChatRowEnvironment& env)
{
    const SkinPalette& skin = env.ink.look.skin;
    const QUrl url = file.url.url();
    const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    auto* row = new QFrame(m_hover);
    row->setObjectName(QStringLiteral("DeliveredFileRow"));
    // The classic skin uses opaque white; other skins use their surface colour at 75 percent, so
    // that what lies behind shows through.
    row->setStyleSheet(QStringLiteral("#DeliveredFileRow { background: %1; border: 1px solid %2; border-radius: 9px; }")
                           .arg(css(skin.isClassic() ? QColor(Qt::white) : SkinPalette::withAlpha(skin.surface, 0.75)),
                                css(skin.line)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(9);
    // Only the last suffix counts, so report.v2.xlsx is a sheet. It selects the glyph, the object
    // name and the icon's colour together.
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
    // The stretch gives the texts all spare width; icon and buttons keep their size, and the names
    // are elided when the row gets narrow.
    layout->addLayout(texts, 1);
    auto* open = new QPushButton(QStringLiteral("打开"), row);
    open->setObjectName(QStringLiteral("OpenDeliveredFile"));
    const auto openFile = env.openFile;
    // The row is the context object, so the connection ends with the row and cannot outlive it.
    connect(open, &QPushButton::clicked, row, [openFile, url] { if (openFile) openFile(url); });
    layout->addWidget(open);
    auto* more = new QToolButton(row);
    more->setText(QStringLiteral("…"));
    // The button has no action of its own: a press opens the menu at once.
    more->setPopupMode(QToolButton::InstantPopup);
    more->setAutoRaise(true);
    auto* menu = new QMenu(more);
    const auto reveal = env.revealFile;
    menu->addAction(QStringLiteral("在文件管理器中显示"), row, [reveal, path] { if (reveal) reveal(path); });
    // Only a file that records its conversation gets the entry leading back to it.
    if (file.conversation) {
        const QUuid conversation = *file.conversation;
        const auto select = env.selectConversation;
        menu->addAction(QStringLiteral("返回对话"), row, [select, conversation] { if (select) select(conversation); });
    }
    // A tool button does not take ownership of its menu; the menu is freed with the button because
    // it was made as its child.
    more->setMenu(menu);
    layout->addWidget(more);
    return row;
}
