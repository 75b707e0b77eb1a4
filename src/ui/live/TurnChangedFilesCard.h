#pragma once

#include "trace/TurnChangedFiles.h"
#include "ui/live/ThinkingStepRow.h"
#include "ui/studio/StudioReviewActions.h"

#include <QFrame>
#include <functional>

class ApplyNoteBlock;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;
class StudioReviewButton;
class StudioReviewPanel;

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

    // Puts a block (the harmony header) at the top of the card, then a divider.
    void setHeading(QWidget* heading);
    // The cross-review controls of a finished turn: the button in the header
    // while no review exists or runs, and the review panel under the header.
    // Called again, it shows the new ones in place of the old.
    void setReviewActions(const StudioReviewActions& actions);
    void clearReviewActions();
    StudioReviewButton* reviewButton() const { return m_reviewButton; }
    StudioReviewPanel* reviewPanel() const { return m_reviewPanel; }
    // The review button and the link stand on a line of their own.
    bool trailingBelow() const;
    // Whether the window shows the workbench as a tab beside the chat (a
    // narrow window) instead of on the right; the link says where it opens.
    void setPaneIsTab(std::function<bool()> paneIsTab);
    // What the applies of the turn's confined commands told (each note with the folder of the run's
    // versions, or empty): under the header, before the files.
    void setApplyNotes(const QList<std::pair<QString, QString>>& notes);
    QList<ApplyNoteBlock*> applyNotes() const { return m_applyNotes; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTrailing();
    void nameWhereItOpens();

    QList<TurnChangedFile> m_files;
    QPushButton* m_link;
    QPushButton* m_badge = nullptr;
    ReplyAppearance m_look;
    QVBoxLayout* m_column;
    QHBoxLayout* m_top;
    QHBoxLayout* m_second;
    QWidget* m_trailing;
    QHBoxLayout* m_header;  // the trailing controls
    QWidget* m_heading = nullptr;
    StudioReviewButton* m_reviewButton = nullptr;
    StudioReviewPanel* m_reviewPanel = nullptr;
    QList<QPushButton*> m_rows;
    std::function<bool()> m_paneIsTab;
    QList<ApplyNoteBlock*> m_applyNotes;
    QWidget* m_headerBlock = nullptr;
};
