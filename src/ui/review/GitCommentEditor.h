#pragma once

#include "review/GitPatch.h"

#include <QDialog>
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
    // The most changed lines offered; an item under them counts the rest. A row for each of thousands
    // holds the window for seconds.
    static constexpr qsizetype kListedLines = 200;
    static QString linesCutText(qsizetype hidden);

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

    QList<GitChangedLine> m_lines;
    Submit m_onSubmit;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    QPushButton* m_submit = nullptr;
    QPushButton* m_cancel = nullptr;
};
