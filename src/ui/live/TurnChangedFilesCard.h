#pragma once

#include "trace/TurnChangedFiles.h"
#include "ui/live/ThinkingStepRow.h"

#include <QFrame>
#include <functional>

class QPushButton;

// The turn's verification as the badge shows it; shown only once its
// command has an exit code or a state.
struct TurnVerificationBadge {
    QString summary;
    QColor color;
    bool hasResult = false;
};

// The card under a finished reply listing the files its turn wrote or edited.
class TurnChangedFilesCard : public QFrame {
    Q_OBJECT

public:
    TurnChangedFilesCard(QList<TurnChangedFile> files, std::optional<TurnVerificationBadge> verification,
                         std::function<void()> openVerification, OpenInspectorFile openFile, const ReplyAppearance& look,
                         QWidget* parent = nullptr);

    // "已变更 2 个文件".
    static QString countTitle(qsizetype files);
    // The folder part of a listed path, empty for a bare name.
    static QString folderOf(const QString& filePath);
    QPushButton* openLink() const { return m_link; }
    QList<QPushButton*> rows() const { return m_rows; }
    QPushButton* badge() const { return m_badge; }

private:
    QList<TurnChangedFile> m_files;
    QPushButton* m_link;
    QPushButton* m_badge = nullptr;
    QList<QPushButton*> m_rows;
};
