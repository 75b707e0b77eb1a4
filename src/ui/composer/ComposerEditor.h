#pragma once

#include "attachments/ComposerAttachmentInput.h"
#include "ui/kit/InterfaceSettings.h"
#include "ui/kit/LongTextEdit.h"

#include <functional>
#include <optional>

// The composer's multi-line plain-text editor. It mirrors the draft (never
// while an input method composes), sends or breaks the line on Return by the
// stored send key, lets the mention list take keys first, turns pasted or
// dropped files and images into attachments, reports the height it wants
// (34 to 156 points) and its focus, and draws the placeholder while empty.
// It lays out only the lines it shows, so a draft of megabytes stays quick,
// and holds a giant line in pieces (LongTextEdit).
class ComposerEditor : public LongTextEdit {
    Q_OBJECT

public:
    static constexpr int minimumHeight = 34;
    static constexpr int maximumHeight = 156;
    static constexpr int verticalInset = 5;

    explicit ComposerEditor(QWidget* parent = nullptr);

    // The draft from outside: replaces the text (and its undo history) when
    // it differs, unless an input method is composing (false then).
    bool setDraft(const QString& draft);
    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString& placeholder);
    void setSendShortcut(SendShortcut shortcut) { m_shortcut = shortcut; }
    SendShortcut sendShortcut() const { return m_shortcut; }
    // Offered each key without modifiers first; true when it took the key (the mention list).
    void setKeyInterceptor(std::function<bool(int key)> intercept) { m_intercept = std::move(intercept); }
    // Where pasted or dropped attachments go; unset, everything pastes as text.
    void setAttachmentReceiver(std::function<void(const QList<ComposerAttachmentInput>&)> receive);
    // Told why pasted or dropped files could not be attached.
    void setRefusalReport(std::function<void(const QString&)> report) { m_refuse = std::move(report); }
    void setSendAction(std::function<void()> send) { m_send = std::move(send); }
    void setHeightReport(std::function<void(int)> report) { m_onHeight = std::move(report); }
    void setFocusReport(std::function<void(bool)> report) { m_onFocus = std::move(report); }
    // Takes each change of the text as a range of the text published before
    // (position, characters removed, the text put there) and the length of
    // the text now; true when it applied the change to its copy. Set, the
    // whole text is published (edited) only when a change could not be so.
    using EditReceiver = std::function<bool(qsizetype, qsizetype, const QString&, qsizetype)>;
    void setEditReceiver(EditReceiver receive) { m_receiveEdit = std::move(receive); }
    // The plain text (as toPlainText gives it) from from to to, while no line is held in pieces.
    QString textRange(qsizetype from, qsizetype to) const;

    bool composing() const { return m_composing; }
    bool placeholderShown() const;
    // The height the text wants, clamped to 34..156.
    int measuredHeight() const;
    std::optional<int> lastReportedHeight() const { return m_lastHeight; }
    // Takes the keyboard focus on the next turn of the event loop, caret at the end.
    void requestFocus();

signals:
    // The user changed the text (never while composing) and no edit receiver
    // took the change as a range: the whole text.
    void edited(const QString& text);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void send();
    void publishText();
    void noteChange(int position, int removed, int added);
    void scheduleMeasurement();

    QString m_placeholder;
    SendShortcut m_shortcut = SendShortcut::returnKey;
    std::function<bool(int)> m_intercept;
    std::function<void(const QList<ComposerAttachmentInput>&)> m_receive;
    std::function<void(const QString&)> m_refuse;
    std::function<void()> m_send;
    std::function<void(int)> m_onHeight;
    std::function<void(bool)> m_onFocus;
    EditReceiver m_receiveEdit;
    // A change the edit receiver has not applied: the next publication is whole.
    bool m_unpublished = false;
    bool m_composing = false;
    bool m_replacing = false;
    // The document's text as last published, until the document changes again.
    std::optional<QString> m_published;
    bool m_measurementPending = false;
    std::optional<int> m_lastHeight;
};
