#include "ui/composer/MentionPicker.h"

#include "roles/WorkspaceRoles.h"
#include "store/Workspace.h"
#include "ui/composer/ComposerEditor.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

// The mention at the cursor, read from the caret's paragraph near the caret
// alone: a mention never crosses a line break, and find reads no further back
// than its context reach.
std::optional<GroupMention> mentionAt(const ComposerEditor& editor, const QList<GPTProfile>& members)
{
    const QTextCursor cursor = editor.textCursor();
    const qsizetype caret = cursor.selectionStart();
    if (members.isEmpty() || cursor.selectionEnd() != caret)
        return std::nullopt;
    QTextDocument& document = *cursor.document();
    const qsizetype paragraph = document.findBlock(int(caret)).position();
    const qsizetype reach = GroupMention::longestQuery(members) + 4 + GroupMention::contextSearch;
    const qsizetype to = std::min<qsizetype>(document.characterCount() - 1, caret + 2);
    qsizetype from = std::max(paragraph, caret - reach);
    QString near = editor.textRange(from, to);
    if (from > paragraph && GroupMention::contextStart(near, caret - from, members) == 0) {
        from = paragraph;
        near = editor.textRange(from, to);
    }
    std::optional<GroupMention> found = GroupMention::find(near, caret - from, 0, members);
    if (found)
        found->location += from;
    return found;
}

}  // namespace

MentionPicker::MentionPicker(Workspace& workspace, ComposerEditor& editor, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_editor(&editor), m_watched(&editor)
{
    readMembers();
    editor.setKeyInterceptor([this](int key) { return handle(key); });
    editor.installEventFilter(this);
    connect(&editor, &QPlainTextEdit::textChanged, this, &MentionPicker::scheduleRefresh);
    connect(&editor, &QPlainTextEdit::cursorPositionChanged, this, &MentionPicker::scheduleRefresh);
    connect(&editor, &QPlainTextEdit::selectionChanged, this, &MentionPicker::scheduleRefresh);
    auto membersChanged = [this] {
        const QList<GPTProfile> before = m_members;
        const bool distinguished = m_distinguishes;
        readMembers();
        if (before != m_members || distinguished != m_distinguishes)
            scheduleRefresh();
    };
    connect(&workspace, &Workspace::historyChanged, this, membersChanged);
    connect(&workspace, &Workspace::selectedChanged, this, membersChanged);
}

void MentionPicker::readMembers()
{
    const std::optional<QUuid> selected = m_workspace.selected();
    const Conversation* chat = selected ? m_workspace.history().conversation(*selected) : nullptr;
    m_distinguishes = !(chat && chat->groupMembers);
    m_members = chat && chat->groupMembers ? *chat->groupMembers : workspaceroles::roles(m_workspace);
}

bool MentionPicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::InputMethod:
            scheduleRefresh();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void MentionPicker::scheduleRefresh()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        refresh();
    });
}

void MentionPicker::refresh()
{
    std::optional<GroupMention> found;
    if (m_editor && !m_editor->composing() && m_editor->window()->focusWidget() == m_editor) {
        found = mentionAt(*m_editor, m_members);
    }
    if (found == m_match)
        return;
    m_index = 0;
    m_match = found;
    emit changed();
}

QString MentionPicker::label(const GPTProfile& role) const
{
    if (!m_editor || !m_distinguishes)
        return role.name;
    const QString address = GroupMention::address(role, m_members);
    if (address != role.name && !role.summary.isEmpty())
        return role.name + QStringLiteral(" · ") + role.summary;
    return address;
}

void MentionPicker::move(int step)
{
    if (!m_match)
        return;
    const int count = int(m_match->candidates.size());
    m_index = (m_index + step + count) % count;
    emit changed();
}

void MentionPicker::close()
{
    if (!m_match)
        return;
    m_match.reset();
    emit changed();
}

void MentionPicker::accept(const QUuid& id)
{
    if (!m_editor || !m_match) {
        close();
        return;
    }
    const std::optional<GroupMention> now = mentionAt(*m_editor, m_members);
    const GroupMention published = *m_match;
    const auto chosen = std::find_if(published.candidates.begin(), published.candidates.end(),
                                     [&](const GPTProfile& p) { return p.id == id; });
    close();
    if (!now || now->location != published.location || now->length != published.length
        || now->candidates != published.candidates || chosen == published.candidates.end())
        return;
    m_editor->setFocus(Qt::OtherFocusReason);
    const QString name = m_distinguishes ? GroupMention::address(*chosen, m_members) : chosen->name;
    QTextCursor replace = m_editor->textCursor();
    replace.setPosition(int(published.location));
    replace.setPosition(int(published.location + published.length), QTextCursor::KeepAnchor);
    replace.insertText(QLatin1Char('@') + name + QLatin1Char(' '));
    m_editor->setTextCursor(replace);
}

bool MentionPicker::handle(int key)
{
    if (!m_match)
        return false;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        accept(m_match->candidates.at(m_index).id);
        return true;
    case Qt::Key_Up:
        move(-1);
        return true;
    case Qt::Key_Down:
        move(+1);
        return true;
    case Qt::Key_Escape:
        close();
        return true;
    default:
        return false;
    }
}
