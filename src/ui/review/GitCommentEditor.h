#pragma once

#include "review/GitPatch.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class QListWidget;
class QPlainTextEdit;
class QPushButton;
struct GitCommentTarget;

// The sheet in which the user picks one changed line of a hunk and writes
// what should change there.
class GitCommentEditor : public QDialog {
    Q_OBJECT

public:
    using Submit = std::function<void(const GitChangedLine& line, const QString& comment)>;
    // The line rows made at once; the others are made as they come into view.
    static constexpr qsizetype kFirstRows = 20;

    GitCommentEditor(const QString& path, const GitCommentTarget& target, Submit submit, QWidget* parent);

    QListWidget* lineList() const { return m_list; }
    QPlainTextEdit* commentField() const { return m_comment; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The selected line, if any.
    std::optional<GitChangedLine> selectedLine() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshReady();
    void submitNow();
    void fitCommentHeight();
    // Makes the rows of the items in view that have none yet.
    void fillRows();

    QList<GitChangedLine> m_lines;
    Submit m_onSubmit;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer m_rowsTimer;
};
