/*
 * Assembles the message composer: context strip, editor, toolbar and the popups above them, then
 * paints the card behind. The widgets keep little state of their own; clicks change the workspace
 * or the composer state, whose signals post a refresh that reads everything back into the widgets.
 * Typing takes a shorter path, which does the full refresh just when the draft's effect on the
 * card has changed. Draft revisions tell whether the editor already shows the current text. Popups
 * are flags in the state, turned into widgets on a layer over the window.
 */
#include "ui/composer/ComposerCard.h"
#include "ui/kit/PlainText.h"

#include "provider/Connections.h"
#include "provider/ModelNaming.h"
#include "provider/ModelSelection.h"
#include "store/ComposerContext.h"
#include "store/Workspace.h"
#include "store/WorkspaceSessions.h"
#include "ui/composer/ComposerAccessMenu.h"
#include "ui/composer/ComposerAttachmentMenu.h"
#include "ui/kit/ComposerButton.h"
#include "studio/StudioConversationContext.h"
#include "ui/composer/ComposerCollaboration.h"
#include "ui/studio/StudioModeTrigger.h"
#include "ui/studio/StudioContextButton.h"
#include "ui/composer/ComposerEditor.h"
#include "ui/composer/ComposerHost.h"
#include "ui/composer/ComposerPopups.h"
#include "ui/composer/MentionList.h"
#include "ui/composer/MentionPicker.h"
#include "ui/composer/ComposerPlaceholder.h"
#include "ui/composer/KeychainWaitNote.h"
#include "ui/composer/ComposerState.h"
#include "ui/composer/ContextStrip.h"
#include "attachments/WorkspaceAttachments.h"
#include "ui/composer/EffortMenu.h"
#include "ui/composer/ModelTriggerText.h"
#include "ui/kit/PopupLayer.h"
#include "ui/composer/SendControl.h"
#include "ui/composer/SendRouting.h"
#include "ui/navigation/ModelChooserPanel.h"
#include "ui/navigation/ModelChooserRows.h"
#include "ui/navigation/ModelVendorLogo.h"
#include "ui/reply/ReplySpeech.h"
#include "ui/kit/InterfaceSettings.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// There is no default case, so a compiler that checks switches can point out a mode added to
// Access. Until it is given a symbol here, such a mode gets an empty name.
QString accessSymbol(Access access)
{
    switch (access) {
    case Access::ask:
        return QStringLiteral("hand.raised");
    case Access::scoped:
        return QStringLiteral("shield.lefthalf.filled");
    case Access::full:
        return QStringLiteral("checkmark.shield");
    }
    return {};
}

}  // namespace

// The order matters: the mention picker needs the editor, and the closing refresh touches the
// strip, the editor and the toolbar's buttons, so they must exist by then. The speech object may
// be null; reading aloud is then left out of the voice menu.
ComposerCard::ComposerCard(ComposerHost& host, ComposerState& state, ChatActions& actions, ReplySpeech* speech,
                           QWidget* parent)
    : QWidget(parent), m_host(host), m_workspace(host.workspace()), m_state(state), m_actions(actions),
      m_speech(speech), m_ink(host.ink())
{
    setObjectName(QStringLiteral("ComposerCard"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(13, 10, 13, 9);
    m_column->setSpacing(4);

    m_strip = new ContextStrip(
        ContextStrip::Actions{
            [this](const QString& id) {
                m_workspace.composer().removeContextChip(id);
            },
            [this] {
                if (m_actions.resumeSelectedQueue)
                    m_actions.resumeSelectedQueue();
            },
            [this](const QUuid& message) {
                if (m_actions.removeQueued)
                    m_actions.removeQueued(message);
            },
            [this](const QString& path) { WorkspaceAttachments::of(m_workspace).remove(QUrl::fromLocalFile(path)); },
            [this](const QString& path) {
                // The strip knows attachments by their local path, so the entry is looked up again
                // by URL. If it has been removed meanwhile, nothing matches and nothing happens.
                for (const Attachment& attachment : m_workspace.composer().attachments())
                    if (attachment.url == QUrl::fromLocalFile(path))
                        WorkspaceAttachments::of(m_workspace).extractText(attachment);
            }},
        this);
    m_column->addWidget(m_strip);
    m_column->addWidget(new KeychainWaitNote(m_workspace.composer(), this));

    m_editor = new ComposerEditor(this);
    m_editor->setFixedHeight(m_state.inputHeight());
    showDraft();
    m_editor->setSendAction([this] {
        // Sending works from the workspace's draft, not from the editor, so text the draft lacks
        // has to be stored before the route is chosen. Equal text is not stored again.
        const QString text = m_editor->wholeText();
        if (text != m_workspace.draft()) {
            m_workspace.setDraft(text);
            m_shownRevision = m_workspace.draftRevision();
        }
        sendFromComposer();
    });
    m_editor->setAttachmentReceiver([this](const QList<ComposerAttachmentInput>& inputs) { receive(inputs); });
    m_editor->setRefusalReport([this](const QString& why) { m_workspace.setNotice(why); });
    m_editor->setHeightReport([this](int height) { m_state.setInputHeight(height); });
    m_editor->setFocusReport([this](bool focused) { m_state.setComposerFocused(focused); });
    // Keys edit the workspace's draft in place: a long draft is never copied whole at a key.
    m_editor->setEditReceiver([this](qsizetype position, qsizetype removed, const QString& inserted, qsizetype length) {
        // A position makes sense just for the text the editor was showing. If the draft was
        // changed elsewhere, the revisions differ and the edit is refused instead of landing in
        // the wrong place.
        if (m_workspace.draftRevision() != m_shownRevision || !m_workspace.editDraft(position, removed, inserted))
            return false;
        m_shownRevision = m_workspace.draftRevision();
        // The lengths are a last check that both sides agree: "d" typed after "abc" makes the
        // editor report 4, and the draft must then hold 4 characters too. False tells the editor
        // that they have drifted apart.
        return m_workspace.draft().size() == length;
    });
    connect(m_editor, &ComposerEditor::edited, this, [this](const QString& text) {
        // The whole text replaces the draft here. Recording the new revision keeps the next
        // refresh from writing the same text back into the editor it came from.
        m_workspace.setDraft(text);
        m_shownRevision = m_workspace.draftRevision();
    });
    m_column->addWidget(m_editor);
    // The candidates' list above the editor is made when a mention first opens.
    auto* picker = new MentionPicker(m_workspace, *m_editor, this);
    connect(picker, &MentionPicker::changed, this, [this, picker] {
        // The list is made once and then kept, so later changes of the picker stop here. It goes
        // in at the editor's own index, which pushes the editor down and leaves the list above it.
        if (m_mentionList || !picker->match())
            return;
        m_mentionList = new MentionList(m_workspace, *picker, this);
        m_column->insertWidget(m_column->indexOf(m_editor), m_mentionList);
    });

    m_toolbar = new QWidget(this);
    m_toolbarRows = new QVBoxLayout(m_toolbar);
    m_toolbarRows->setContentsMargins(0, 0, 0, 0);
    m_toolbarRows->setSpacing(3);
    m_column->addWidget(m_toolbar);
    buildToolbar();

    // Changes are answered by a posted refresh, so several signals in one turn of the event loop
    // cost one pass, which reads the values after the code that raised them has returned. Draft
    // changes have their own slot because they arrive at every key.
    auto later = [this] { scheduleRefresh(); };
    connect(&m_workspace, &Workspace::draftChanged, this, &ComposerCard::scheduleDraftRefresh);
    connect(&m_workspace, &Workspace::selectedChanged, this, later);
    connect(&m_workspace, &Workspace::historyChanged, this, later);
    connect(&m_workspace, &Workspace::accessChanged, this, later);
    connect(&m_workspace, &Workspace::toolsEnabledChanged, this, later);
    connect(&m_workspace, &Workspace::browserEnabledChanged, this, later);
    connect(&m_workspace, &Workspace::modelChoiceChanged, this, later);
    connect(&m_workspace.models(), &ModelSelection::changed, this, later);
    connect(&m_workspace.composer(), &ComposerContext::changed, this, later);
    connect(&m_workspace.sessions(), &WorkspaceSessions::aboutToChange, this, later);
    connect(&m_host.settings(), &InterfaceSettings::changed, this, later);
    connect(&m_state, &ComposerState::changed, this, later);
    connect(&m_state, &ComposerState::focusRequested, this, [this] { m_editor->requestFocus(); });
    connect(&m_state, &ComposerState::dictationRequested, this, [this] {
        // No system dictation on this desktop: the help explains where speech input is set up.
        m_editor->requestFocus();
        m_state.setDictationHelp(true);
    });
    if (m_speech)
        connect(m_speech, &ReplySpeech::activeIDChanged, this, later);
    refresh();
}

ComposerCard::~ComposerCard()
{
    // The layer is a child of the window, as the tip is, so destroying the card would not remove
    // it or the popups on it. Their handlers hold a pointer to this card.
    if (m_layer)
        m_layer->deleteLater();
    // The tip hangs on the window, which outlives the card.
    if (m_speedTip)
        m_speedTip->deleteLater();
}

QMenu* ComposerCard::attachmentMenu() const
{
    return m_attachMenu;
}

QWidget* ComposerCard::popupLayer() const
{
    return m_layer;
}

ModelChoicePanel* ComposerCard::modelPanel() const
{
    return m_modelPanel;
}

EffortMenu* ComposerCard::effortMenu() const
{
    return m_effortMenu;
}

ComposerAccessMenu* ComposerCard::accessMenu() const
{
    return m_accessMenu;
}

std::optional<QUuid> ComposerCard::selected() const
{
    return m_workspace.selected();
}

// A handler in the actions takes over completely; otherwise the workspace's own attachments
// receive the items. The editor and the attachment menu both end up here.
void ComposerCard::receive(const QList<ComposerAttachmentInput>& inputs)
{
    if (m_actions.receiveAttachments)
        m_actions.receiveAttachments(inputs);
    else
        WorkspaceAttachments::of(m_workspace).receive(inputs);
}

bool ComposerCard::emptyDraft() const
{
    // The leading colons are needed: inside the class the plain name finds this method and hides
    // the free function of the same name.
    return ::emptyDraft(m_workspace.draft(), m_workspace.composer().attachments().size(),
                        m_workspace.composer().contextChips().size());
}

void ComposerCard::sendFromComposer()
{
    const bool running = m_workspace.sessions().shown().isCurrentChatRunning();
    // A running reply, the follow-up setting and an empty draft decide together between queueing
    // and sending. Any route other than queue goes to the send handler, and a handler that was not
    // supplied makes the key do nothing.
    const auto route = sendKeyRoute(running, m_host.settings().followUpDelivery(), emptyDraft());
    const auto& call = route == SendKeyRoute::queue ? m_actions.queue : m_actions.send;
    if (call)
        call();
}

// Adds a suggested text to the draft and, where allowed, sends it at once. Existing text is kept:
// "abc" with the suggestion "xyz" becomes "abc", a line break and "xyz".
void ComposerCard::chooseSuggestion(const QString& query, bool maySend)
{
    // Judged before the suggestion goes in, since afterwards the draft would no longer be empty.
    // Text or attachments the user has already prepared are thus not sent along unasked, and a
    // running reply is not interrupted.
    const bool sendNow = maySend && emptyDraft() && !m_workspace.sessions().shown().isCurrentChatRunning();
    QString draft = m_workspace.draft();
    if (!draft.isEmpty())
        draft += u'\n';
    m_workspace.setDraft(draft + query);
    // Shown now and not at the posted refresh, so the editor holds the new text before it is sent
    // or given the focus.
    showDraft();
    if (sendNow && m_actions.send) {
        m_actions.send();
        return;
    }
    m_state.requestFocus();
}

void ComposerCard::showDraft()
{
    // The revision is recorded just when the editor accepts the text. After a refusal the two
    // numbers still differ, so the next refresh tries again.
    if (m_editor->setDraft(m_workspace.draft()))
        m_shownRevision = m_workspace.draftRevision();
}

// Takes the width the owner wants for the card. The widget gets whole pixels, 612.7 becoming 612,
// while the toolbar's layout is chosen from the exact value.
void ComposerCard::setContentWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    setFixedWidth(int(width));
    // A width that rearranges the toolbar is laid out before the next paint,
    // so no frame shows the old arrangement at the new width.
    if (m_layoutApplied && !(toolbarLayoutFor(width) == m_layout))
        refresh();
    else
        scheduleRefresh();
}

// Posts one full refresh for the next turn of the event loop; further calls before it runs are
// absorbed. It also takes the place of a waiting draft refresh: clearing that flag makes the
// earlier timer return without work.
void ComposerCard::scheduleRefresh()
{
    if (m_refreshScheduled)
        return;
    m_draftRefreshScheduled = false;
    m_refreshScheduled = true;
    QPointer<ComposerCard> self(this);
    QTimer::singleShot(0, this, [self] {
        // A direct call of refresh in the meantime clears the flag, and the timer then has nothing
        // left to do.
        if (self && self->m_refreshScheduled)
            self->refresh();
    });
}

// Creates the toolbar's controls once and connects them, without placing them in rows;
// arrangeToolbar does that and may do it again. Colours, labels and enabled states are left to
// refresh.
void ComposerCard::buildToolbar()
{
    m_attach = new ComposerButton(m_toolbar);
    m_attach->setObjectName(QStringLiteral("AttachmentMenu"));
    m_attach->setSymbol(QStringLiteral("plus"), 14);
    m_attach->setRound(false);
    m_attach->setFixedWidth(28);
    m_attach->setPadding(7);
    m_attach->setAccessibleName(QStringLiteral("添加附件或工具"));
    m_attach->setHoverReport([this](bool in) { m_state.hover(ComposerTool::attachment, in); });
    // The button is the menu's parent, which is also how the menu finds the window for its file
    // dialog.
    m_attachMenu = new ComposerAttachmentMenu(
        m_host, m_actions, [this](const QList<ComposerAttachmentInput>& inputs) { receive(inputs); }, m_attach);
    connect(m_attach, &QAbstractButton::clicked, this, [this] {
        // Filled at each opening, because the labels and the browser entry depend on switches that
        // may have changed since.
        m_attachMenu->rebuild();
        m_attachMenu->popup(m_attach->mapToGlobal(QPoint(0, m_attach->height())));
    });

    m_context = new StudioContextButton(
        m_workspace, [this] { m_state.closeMenus(); },
        [this] {
            m_editor->setFocus();
        },
        m_toolbar);

    m_collaboration = new ComposerCollaboration(m_workspace, m_state, m_toolbar, [this] { scheduleRefresh(); });

    m_modelGroup = new QWidget(m_toolbar);
    m_modelGroup->setObjectName(QStringLiteral("ModelControls"));
    auto* group = new QHBoxLayout(m_modelGroup);
    group->setContentsMargins(2, 2, 2, 2);
    group->setSpacing(1);
    m_modelTrigger = new ComposerButton(m_modelGroup);
    m_modelTrigger->setObjectName(QStringLiteral("ModelChoiceTrigger"));
    m_modelTrigger->setAccessibleName(QStringLiteral("选择模型"));
    m_modelTrigger->setHeight(24);
    m_modelTrigger->setRadius(7);
    m_modelTrigger->setLabelShrinks(true);
    m_modelTrigger->setHoverReport([this](bool in) { m_state.hover(ComposerTool::model, in); });
    connect(m_modelTrigger, &QAbstractButton::clicked, this, [this] { m_state.toggleModel(); });
    // The logo lies on top of the trigger instead of in a layout. At 14 wide and starting at 6 it
    // ends at 20, the leading inset refreshModelControls sets for the name; 5 from the top centres
    // it in the height of 24. Change these numbers together.
    m_logo = new ModelVendorLogoView(std::nullopt, 14, m_ink, m_modelTrigger);
    m_logo->move(6, 5);
    // Without this the logo would swallow clicks and hover meant for the trigger under it.
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    group->addWidget(m_modelTrigger);
    m_divider = new QWidget(m_modelGroup);
    m_divider->setFixedSize(1, 13);
    group->addWidget(m_divider);
    m_reasoning = new ComposerButton(m_modelGroup);
    m_reasoning->setObjectName(QStringLiteral("ReasoningTrigger"));
    m_reasoning->setAccessibleName(QStringLiteral("思考等级"));
    m_reasoning->setHeight(24);
    m_reasoning->setRadius(7);
    m_reasoning->setSpacing(3);
    // The hover of this button and of the speed button is not kept in the composer state. The
    // report just asks for a refresh, which then reads hovered() from the button itself.
    m_reasoning->setHoverReport([this](bool) { scheduleRefresh(); });
    connect(m_reasoning, &QAbstractButton::clicked, this, [this] { m_state.toggleEffort(); });
    group->addWidget(m_reasoning);
    m_speed = new ComposerButton(m_toolbar);
    m_speed->setObjectName(QStringLiteral("SpeedTrigger"));
    m_speed->setAccessibleName(QStringLiteral("快速模式"));
    m_speed->setHeight(26);
    m_speed->setFixedWidth(22);
    m_speed->setPadding(2);
    m_speed->setRadius(11);
    m_speed->setHoverReport([this](bool) { scheduleRefresh(); });
    connect(m_speed, &QAbstractButton::clicked, this, [this] {
        m_workspace.models().setFastMode(!m_workspace.models().reasoningPreferences().fastMode);
    });

    m_access = new ComposerButton(m_toolbar);
    m_access->setObjectName(QStringLiteral("AccessModeTrigger"));
    m_access->setAccessibleName(QStringLiteral("权限模式"));
    m_access->setHoverReport([this](bool in) { m_state.hover(ComposerTool::access, in); });
    connect(m_access, &QAbstractButton::clicked, this, [this] { m_state.toggleAccess(); });

    m_dictation = new ComposerButton(m_toolbar);
    m_dictation->setObjectName(QStringLiteral("DictationButton"));
    m_dictation->setSymbol(QStringLiteral("mic"), 14);
    m_dictation->setFixedWidth(28);
    m_dictation->setPadding(6);
    m_dictation->setToolTip(QStringLiteral("系统听写"));
    m_dictation->setAccessibleName(QStringLiteral("系统听写"));
    m_dictation->setHoverReport([this](bool in) { m_state.hover(ComposerTool::dictation, in); });
    connect(m_dictation, &QAbstractButton::clicked, this, [this] { m_state.requestDictation(); });

    // The handlers are matched by position: send, queue, pause, voice menu. Swapping two of them
    // would still compile, as they have the same shape.
    m_send = new SendControl(
        SendControl::Actions{
            [this] {
                if (m_actions.send)
                    m_actions.send();
            },
            [this] {
                if (m_actions.queue)
                    m_actions.queue();
            },
            [this] {
                if (m_actions.pauseGeneration)
                    m_actions.pauseGeneration();
            },
            [this] { m_state.setVoiceMenu(!m_state.voiceMenu()); }},
        m_toolbar);
}

// Takes the old rows apart and lays the same controls out again for m_layout. Deleting a layout
// item does not delete its widget, and the controls remain children of m_toolbar or of a widget in
// it, so they survive with their state and connections.
void ComposerCard::arrangeToolbar()
{
    while (QLayoutItem* row = m_toolbarRows->takeAt(0)) {
        if (QLayout* layout = row->layout()) {
            while (QLayoutItem* item = layout->takeAt(0))
                delete item;
        }
        delete row;
    }
    auto addActions = [&](QHBoxLayout* row) {
        row->addWidget(m_access);
        row->addWidget(m_dictation);
        row->addWidget(m_send);
    };
    auto* first = new QHBoxLayout;
    first->setSpacing(m_layout.spacing);
    first->addWidget(m_attach);
    first->addWidget(m_context);
    first->addWidget(m_collaboration->trigger());
    first->addWidget(m_modelGroup);
    first->addWidget(m_speed);
    // With two rows the stretch at the end keeps the first row to the left, and the one at the
    // start pushes access, dictation and send to the right of the second. In a single row one
    // stretch between the groups does both.
    if (m_layout.twoRows) {
        first->addStretch(1);
        m_toolbarRows->addLayout(first);
        auto* second = new QHBoxLayout;
        second->setSpacing(4);
        second->addStretch(1);
        addActions(second);
        m_toolbarRows->addLayout(second);
    } else {
        first->addSpacing(2);
        first->addStretch(1);
        addActions(first);
        m_toolbarRows->addLayout(first);
    }
}

// Chooses the arrangement from the width, the studio context, the interface setting and whether a
// reply runs while something is waiting in the draft. Because of the last, typing the first
// character can change the layout with the width unchanged.
ComposerToolbarLayout ComposerCard::toolbarLayoutFor(double width) const
{
    const bool busy = m_workspace.sessions().shown().isCurrentChatRunning() && !emptyDraft();
    return ComposerToolbarLayout::make(width, studiocontext::hasContext(m_workspace),
                                       m_host.settings().interfaceLayout(), busy);
}

// Gathers what the card shows that depends on the draft besides the text itself. refreshDraft
// compares it with the last full refresh, so anything new on the card that follows the draft
// belongs here too, or typing will not update it.
ComposerCard::DraftEffects ComposerCard::draftEffects() const
{
    const ModelSelection& models = m_workspace.models();
    return {emptyDraft(), startsWithLocalCommand(m_workspace.draft()), models.effectiveModel(),
            models.hasRolePreference()};
}

// The light counterpart of scheduleRefresh. A full refresh that is already posted covers the draft
// as well, so nothing is added then.
void ComposerCard::scheduleDraftRefresh()
{
    if (m_refreshScheduled || m_draftRefreshScheduled)
        return;
    m_draftRefreshScheduled = true;
    QPointer<ComposerCard> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->refreshDraft();
    });
}

void ComposerCard::refreshDraft()
{
    // The timer cannot be recalled, so the flags tell whether its work still stands: either a
    // refresh has run since, or a full one is waiting.
    if (!m_draftRefreshScheduled || m_refreshScheduled)
        return;
    m_draftRefreshScheduled = false;
    // A key most often changes nothing the card shows but the editor's own text.
    if (!(draftEffects() == m_draftEffects)) {
        refresh();
        return;
    }
    // Text typed in the editor has already recorded its revision, so this is for drafts changed
    // elsewhere. Adding "d" to "abc" normally ends here with no widget touched.
    if (m_workspace.draftRevision() != m_shownRevision)
        showDraft();
}

// Brings the whole card in line with the workspace, settings and state. The toolbar's layout comes
// before the model and access controls, which read its compact flags, and the speed tip comes
// after them because it asks whether the speed button is visible.
void ComposerCard::refresh()
{
    // Cleared at the start, so a change raised while this runs can post another refresh instead of
    // being lost.
    m_refreshScheduled = false;
    m_draftRefreshScheduled = false;
    m_draftEffects = draftEffects();
    m_ink = m_host.ink();
    // Null when no conversation is selected or the selected one is not in the history; the
    // placeholder is then chosen without one.
    const Conversation* conversation =
        selected() ? m_workspace.history().conversation(*selected()) : nullptr;
    const bool running = m_workspace.sessions().shown().isCurrentChatRunning();
    const bool empty = emptyDraft();

    if (m_workspace.draftRevision() != m_shownRevision)
        showDraft();
    m_editor->setPlaceholder(composerPlaceholder(conversation));
    m_editor->setSendShortcut(m_host.settings().sendShortcut());
    // The height the editor asks for goes into the state through its height report and comes back
    // to the widget here.
    if (m_editor->height() != m_state.inputHeight())
        m_editor->setFixedHeight(m_state.inputHeight());

    ContextStrip::Inputs strip;
    strip.chips = m_workspace.composer().contextChips();
    strip.queue = m_workspace.sessions().selectedQueue();
    strip.loading = m_workspace.composer().loadingAttachments();
    for (const Attachment& attachment : m_workspace.composer().attachments()) {
        // The strip gets its own copy of the prepared image, because the pointer from the
        // attachment is good just as long as the attachment itself. Attachments without an image
        // pass null.
        std::shared_ptr<const PreparedChatImage> prepared;
        if (const PreparedChatImage* image = attachment.image())
            prepared = std::make_shared<const PreparedChatImage>(*image);
        strip.attachments.append({attachment.url.toLocalFile(), attachment.isImage(), attachment.summary, prepared});
    }
    strip.running = running;
    strip.width = m_width;
    strip.ink = m_ink;
    m_strip->apply(strip);

    // Until setContentWidth has supplied a positive width, the widget's present width stands in.
    const ComposerToolbarLayout layout = toolbarLayoutFor(m_width > 0 ? m_width : width());
    // The rows are rebuilt when the arrangement differs, not at every refresh. The first pass has
    // to build them whatever the layout, since buildToolbar placed nothing.
    if (!m_layoutApplied || !(layout == m_layout)) {
        m_layout = layout;
        m_layoutApplied = true;
        arrangeToolbar();
    }

    const bool hoveringAttachment = m_state.hoveredTool() == ComposerTool::attachment;
    m_attach->setColors(m_ink.text, hoveringAttachment ? SkinPalette::withAlpha(m_ink.selected, 0.8) : Qt::transparent);
    m_attach->setToolTip(m_workspace.toolsEnabled() ? QStringLiteral("添加附件或工具") : QStringLiteral("仅对话"));
    m_context->refresh(m_ink, m_layout.contextCompact);
    m_collaboration->refresh(m_ink, m_layout.collaborationCompact);
    refreshModelControls();
    refreshAccess();
    const bool dictationHover = m_state.hoveredTool() == ComposerTool::dictation;
    m_dictation->setColors(dictationHover ? m_ink.text : m_ink.muted,
                           dictationHover ? SkinPalette::withAlpha(m_ink.selected, 0.8) : Qt::transparent);

    SendControlInputs inputs;
    inputs.running = running;
    inputs.paused = m_workspace.sessions().shown().pausedAt().has_value();
    inputs.canSteer = m_workspace.sessions().shown().canSteer();
    // Two things can be absent: the handler, and a reply to resume. The handler is tested first
    // because calling an empty function object throws.
    inputs.resumableReply = m_actions.resumableReplyID && m_actions.resumableReplyID().has_value();
    inputs.draftIsEmpty = empty;
    // Queue and loading flag are taken from the strip's inputs, so the send button and the strip
    // describe the same moment.
    inputs.queueIsEmpty = strip.queue.isEmpty();
    inputs.loadingAttachments = strip.loading;
    inputs.draft = m_workspace.draft();
    inputs.shortcut = m_host.settings().sendShortcut();
    m_send->apply(SendControlFace::make(inputs), m_ink);
    refreshPopups();
    refreshSpeedTip();
    update();
}

// Shows the tip while the speed button is visible and hovered, unless the model, effort or access
// menu is open. Otherwise the tip is deleted and the pointer cleared at once, as deleteLater
// leaves the object alive until the event loop runs.
void ComposerCard::refreshSpeedTip()
{
    const bool menuOpen = m_state.choosingModel() || m_state.choosingEffort() || m_state.choosingAccess();
    const bool shown = m_speed->isVisible() && m_speed->hovered() && !menuOpen;
    if (!shown) {
        if (m_speedTip) {
            m_speedTip->deleteLater();
            m_speedTip = nullptr;
        }
        return;
    }
    ModelSelection& models = m_workspace.models();
    const bool supported = models.supportsFastMode();
    const bool estimate = models.showsFastModeSpeedEstimate();
    // An unsupported model is tested first and can occur here: refreshModelControls keeps the
    // button visible while fast mode is still on. The speed figure is given just where the
    // selection says an estimate applies.
    const QString title = !supported ? QStringLiteral("快速模式不可用")
                          : estimate ? QStringLiteral("约 1.5 倍生成速度")
                                     : QStringLiteral("优先处理");
    const QString detail = !supported ? models.fastModeDetail()
                           : estimate ? QStringLiteral("Codex 参考值 · 费用可能更高")
                                      : QStringLiteral("费用可能更高");
    composerpopups::showSpeedTip(m_speedTip, window(), title, detail, anchorOf(m_speed));
}

// Updates the model, effort and speed controls from the model selection. Label and logo show the
// model in effect, which may come from a role preference; the trigger is then disabled, so the
// model cannot be changed from it.
void ComposerCard::refreshModelControls()
{
    ModelSelection& models = m_workspace.models();
    const std::optional<ModelChoice> effective = models.effectiveModel();
    const bool rolePreference = models.hasRolePreference();
    const QString label = modeltrigger::label(effective, rolePreference);
    m_logo->setChoice(effective);
    m_modelTrigger->setLabel(label, 12, QFont::Medium);
    m_modelTrigger->setPadding(6);
    m_modelTrigger->setMinimumContentWidth(0);
    m_modelTrigger->setToolTip(plaintext::toolTip(modeltrigger::tooltip(models.choice(), rolePreference)));
    m_modelTrigger->setEnabled(!rolePreference);
    // Room for the logo before the name.
    m_modelTrigger->setLeadingInset(20);
    const bool modelOpen = m_state.choosingModel() || m_state.hoveredTool() == ComposerTool::model;
    m_modelTrigger->setColors(m_ink.text, modelOpen ? m_ink.selected : QColor(Qt::transparent));

    const ReasoningPreferences preferences = models.reasoningPreferences();
    const QString title = reasoningeffort::label(preferences.effort);
    const bool available = effective.has_value();
    const bool effortOpen = m_state.choosingEffort() || m_reasoning->hovered();
    // The same button serves both arrangements, so each branch also empties the parts the other
    // one fills. Without that an old label or chevron would remain after a change of width. The
    // compact form still names the level in its tooltip or accessible description.
    if (m_layout.modelCompact) {
        m_reasoning->setLabel(QString(), 12);
        m_reasoning->setSymbol(QStringLiteral("slider.horizontal.3"), 12);
        m_reasoning->setTrailingSymbol(QString());
        m_reasoning->setPadding(4);
    } else {
        m_reasoning->setSymbol(QString());
        m_reasoning->setLabel(title, 12, QFont::Medium);
        m_reasoning->setTrailingSymbol(QStringLiteral("chevron.down"), 9);
        m_reasoning->setPadding(6);
    }
    m_reasoning->setAccessibleDescription(title);
    m_reasoning->setEnabled(available);
    m_reasoning->setToolTip(available ? QStringLiteral("思考等级 · ") + title
                                      : QStringLiteral("连接模型后可选择思考等级"));
    m_reasoning->setColors(effortOpen ? m_ink.text : m_ink.muted, effortOpen ? m_ink.selected : QColor(Qt::transparent));

    const bool fast = preferences.fastMode;
    // Fast mode that is already on keeps the button visible and enabled even if the new model
    // lacks it; otherwise there would be no way to switch it off here.
    m_speed->setVisible(models.supportsFastMode() || fast);
    m_speed->setSymbol(fast ? QStringLiteral("bolt.fill") : QStringLiteral("bolt"), 12);
    m_speed->setEnabled(models.supportsFastMode() || fast);
    m_speed->setAccessibleDescription(fast ? QStringLiteral("开启") : QStringLiteral("关闭"));
    m_speed->setColors(m_ink.text, fast || m_speed->hovered() ? m_ink.selected : QColor(Qt::transparent));

    // A sheet set again repolishes the widgets under it: only a changed one is set.
    const auto setSheet = [](QWidget* widget, const QString& sheet) {
        if (widget->styleSheet() != sheet)
            widget->setStyleSheet(sheet);
    };
    // The HexArgb form keeps the alpha in the colour's name; the default form would drop it and
    // paint the line opaque.
    setSheet(m_divider,
             QStringLiteral("background: %1;").arg(SkinPalette::withAlpha(m_ink.line, 0.85).name(QColor::HexArgb)));
    const QColor fill = m_ink.isClassic() ? QColor(246, 245, 241) : SkinPalette::withAlpha(m_ink.sidebar, 0.65);
    const QColor border = m_ink.isClassic() ? QColor(0x1C, 0x19, 0x17, 15) : SkinPalette::withAlpha(m_ink.line, 0.75);
    // The name selector limits the fill and border to the group. A sheet without one would also
    // apply to the buttons inside.
    setSheet(m_modelGroup, QStringLiteral("#ModelControls { background: %1; border: %2px solid %3; border-radius: 9px; }")
                               .arg(fill.name(QColor::HexArgb))
                               .arg(m_ink.isClassic() ? 0.8 : 1.0)
                               .arg(border.name(QColor::HexArgb)));
}

void ComposerCard::refreshAccess()
{
    const Access access = m_workspace.access();
    const bool highlighted = m_state.choosingAccess() || m_state.hoveredTool() == ComposerTool::access;
    const bool compact = m_layout.actionsCompact;
    const bool dense = m_layout.actionsDense;
    m_access->setSymbol(accessSymbol(access), 13);
    // The compact form drops the text, so the tooltip and the accessible description below carry
    // the mode's name.
    m_access->setLabel(compact ? QString() : accessRawValue(access), dense ? 12 : 12, QFont::Medium);
    m_access->setTrailingSymbol(dense ? QString() : QStringLiteral("chevron.down"), 8);
    m_access->setSpacing(compact ? 3 : 4);
    // Dense is tested first and wins when both flags are set: 4, then 6 for compact, and 8
    // otherwise.
    m_access->setPadding(dense ? 4 : compact ? 6 : 8);
    m_access->setToolTip(accessRawValue(access));
    m_access->setAccessibleDescription(accessRawValue(access));
    QColor foreground = highlighted ? m_ink.text : m_ink.muted;
    QColor fill = Qt::transparent;
    // Full access keeps its own colour at rest, with a fill of 0.065 that rises to 0.12 when
    // hovered or open. The other modes have no fill until they are highlighted.
    if (access == Access::full) {
        foreground = fullAccessColor();
        fill = QColor(180, 83, 9);
        fill.setAlphaF(highlighted ? 0.12 : 0.065);
    } else if (highlighted) {
        fill = m_ink.isClassic() ? QColor(0xEE, 0xEC, 0xE7) : SkinPalette::withAlpha(m_ink.selected, 0.65);
    }
    m_access->setColors(foreground, fill);
}

// The widget's rectangle in window coordinates, which suit the popup layer and the speed tip
// because both are created on the window. mapTo requires the window to be an ancestor of the
// widget, as it is for the card's own controls.
QRect ComposerCard::anchorOf(QWidget* widget) const
{
    return QRect(widget->mapTo(window(), QPoint(0, 0)), widget->size());
}

// Changes just the flags in the state. The widgets follow in refreshPopups, so closing from the
// layer and closing from a button take the same path.
void ComposerCard::closePopups()
{
    m_state.closeMenus();
    m_state.setVoiceMenu(false);
    m_state.setDictationHelp(false);
}

// Matches the popup widgets to the state's flags: syncPopup receives the pointer, the flag and a
// builder for each. The builders read the current model, access and colours and the anchor of
// their button. With nothing open and no layer yet, there is no work.
void ComposerCard::refreshPopups()
{
    const bool anyOpen = m_state.choosingModel() || m_state.choosingEffort() || m_state.choosingAccess() ||
                         m_state.voiceMenu() || m_state.dictationHelp();
    if (!anyOpen && !m_layer)
        return;
    // Made at the first popup and then kept, hidden while nothing is open. Its callback clears the
    // flags.
    if (!m_layer)
        m_layer = new PopupLayer(window(), [this] { closePopups(); });
    QWidget* layer = m_layer;

    syncPopup(m_modelPanel, m_state.choosingModel(), [&] {
        auto* panel = new ModelChoicePanel(
            modelchooser::choices(m_workspace.connections().items()), m_workspace.models().choice(),
            ModelChoicePanel::Actions{modelnaming::shortName,
                                      [this](const ModelChoice& choice) {
                                          m_workspace.models().use(choice);
                                          m_state.setChoosingModel(false);
                                      },
                                      [this] {
                                          m_state.setChoosingModel(false);
                                          m_workspace.setShowConnections(true);
                                      },
                                      [this] { m_state.setChoosingModel(false); }},
            m_ink, layer);
        panel->placeAbove(QRectF(anchorOf(m_modelTrigger)));
        panel->show();
        return panel;
    });

    syncPopup(
        m_effortMenu, m_state.choosingEffort(),
        [&] {
            auto* menu = new EffortMenu(
                m_workspace.models().reasoningPreferences().effort,
                EffortMenu::Actions{[this](ReasoningEffort e) { return m_workspace.models().supportsReasoningEffort(e); },
                                    [this](ReasoningEffort e) {
                                        m_workspace.models().setReasoningEffort(e);
                                        m_state.setChoosingEffort(false);
                                    },
                                    [this] { m_state.setChoosingEffort(false); }},
                m_ink, layer);
            menu->placeAbove(anchorOf(m_reasoning));
            menu->show();
            return menu;
        },
        m_reasoning->isVisible());

    syncPopup(m_accessMenu, m_state.choosingAccess(), [&] {
        auto* menu = new ComposerAccessMenu(m_workspace.access(),
                                            ComposerAccessMenu::Actions{
                                                [this](Access access) {
                                                    m_state.setChoosingAccess(false);
                                                    m_workspace.setAccess(access);
                                                },
                                                [this] {
                                                    m_state.setChoosingAccess(false);
                                                    m_workspace.setShowAccess(true);
                                                },
                                                [this] { m_state.setChoosingAccess(false); }},
                                            m_ink, layer);
        // The size has to be settled first, because placeAbove sets the menu's bottom edge a fixed
        // distance above the button and so depends on its height.
        menu->adjustSize();
        menu->placeAbove(anchorOf(m_access));
        menu->show();
        return menu;
    });

    syncPopup(m_voiceMenu, m_state.voiceMenu(), [&] {
        auto dictate = [this] {
            m_state.setVoiceMenu(false);
            m_state.requestDictation();
        };
        std::function<void()> read;
        bool reading = false;
        // Without a reply or a speech object the read handler stays empty. Otherwise it holds its
        // own copy of the message, so it still refers to the reply found now if the conversation
        // changes while the menu is open.
        if (const std::optional<Message> latest = latestReply(); latest && m_speech) {
            reading = m_speech->activeID() == latest->id;
            read = [this, message = *latest] {
                m_state.setVoiceMenu(false);
                if (m_speech)
                    m_speech->toggle(message);
            };
        }
        return composerpopups::voiceMenu(layer, m_ink, anchorOf(m_send), dictate, read, reading);
    });

    syncPopup(m_dictationHelp, m_state.dictationHelp(), [&] {
        return composerpopups::dictationHelp(layer, m_ink, anchorOf(m_dictation),
                                             [this] { m_state.setDictationHelp(false); });
    });

    // Hidden when nothing is open, so it does not lie over the window and take its clicks. When
    // shown it is raised, since widgets added to the window later would otherwise cover it.
    layer->setVisible(anyOpen);
    if (anyOpen)
        layer->raise();
}

// Searches from the newest message back for one that is not the user's and has text. A reply that
// is still empty is passed over: after "a" answered by "b", then "c" answered by nothing yet, the
// result is "b". It is returned as a copy.
std::optional<Message> ComposerCard::latestReply() const
{
    const Conversation* conversation = selected() ? m_workspace.history().conversation(*selected()) : nullptr;
    if (conversation)
        for (auto it = conversation->messages.crbegin(); it != conversation->messages.crend(); ++it)
            if (!it->fromUser && !it->text.isEmpty())
                return *it;
    return std::nullopt;
}

void ComposerCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Posted and not run directly, as a refresh can rearrange the layout that is being resized at
    // this moment.
    scheduleRefresh();
}

void ComposerCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_state.composerFocused();
    const bool classic = m_ink.isClassic();
    // The margins leave room for the shadow, most of it below: a card of 600 by 120 gets a box of
    // 596 by 116 starting at (2, 1).
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -3);
    QPainterPath path;
    path.addRoundedRect(box, 15, 15);
    // A soft shadow two points down.
    const double shadowRadius = classic ? (focused ? 12 : 8) : (focused ? 11 : 7);
    QColor shadow = classic ? m_ink.text : QColor(Qt::black);
    shadow.setAlphaF(classic ? (focused ? 0.06 : 0.042) : (focused ? 0.055 : 0.032));
    // Three stacked shapes stand in for a blur. With radius 12 they reach 1, 2 and 3 beyond the
    // sides and bottom, at alphas of 0.06, 0.03 and 0.02, so the shadow is darkest next to the
    // card. The card's fill is painted afterwards and covers their middle.
    for (int i = 1; i <= 3; ++i) {
        QPainterPath layer;
        layer.addRoundedRect(box.translated(0, 2).adjusted(-i * shadowRadius / 12, 0, i * shadowRadius / 12,
                                                         i * shadowRadius / 12),
                             15, 15);
        QColor c = shadow;
        c.setAlphaF(shadow.alphaF() / i);
        painter.fillPath(layer, c);
    }
    // The classic look is opaque white. Other palettes let a little of the background through
    // unless they are marked plain.
    QColor fill = classic ? QColor(Qt::white) : m_ink.surface;
    if (!classic && !m_ink.plain)
        fill.setAlphaF(0.95);
    painter.fillPath(path, fill);
    // Focus makes the classic border stronger by alpha alone. Elsewhere it changes the colour to
    // muted at 0.45, while the unfocused line keeps the palette's own alpha.
    QColor border = classic ? QColor(28, 25, 23) : (focused ? m_ink.muted : m_ink.line);
    if (classic)
        border.setAlphaF(focused ? 0.16 : 0.085);
    else if (focused)
        border.setAlphaF(0.45);
    painter.setPen(QPen(border, classic ? 0.85 : 1.0));
    painter.drawPath(path);
}
