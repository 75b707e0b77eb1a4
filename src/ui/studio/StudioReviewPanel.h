#pragma once

#include "ui/reply/ReplyAppearance.h"
#include "ui/studio/StudioReviewActions.h"

#include <QWidget>

class QLabel;
class QPushButton;
class ResponseText;
class StudioFitChoice;
class StudioReviewButton;

// The cross review under a turn's changed files: while a review runs, its
// progress with "取消"; afterwards the verdict with its badge, a new-review
// button, the summary and, when the reviewer asks for changes, the button
// that fills the fix into the next prompt. Draws nothing otherwise.
class StudioReviewPanel : public QWidget {
    Q_OBJECT

public:
    StudioReviewPanel(StudioReviewActions actions, ReplyAppearance look, bool reduceMotion = false,
                      QWidget* parent = nullptr);

    enum class Shows { nothing, progress, result };
    Shows shows() const { return m_shows; }

    static QString badgeText(StudioCrossReview::Verdict verdict);
    static QString badgeSymbol(StudioCrossReview::Verdict verdict);
    static QColor badgeColour(StudioCrossReview::Verdict verdict);
    // Not approved and a fix prompt that is not empty.
    static bool offersFix(const StudioCrossReview& review);

    QLabel* progressText() const { return m_progressText; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The header's parts in the arrangement on show.
    QWidget* title() const;
    QWidget* badge() const;
    StudioReviewButton* reviewButton() const;
    ResponseText* summary() const { return m_summary; }
    QPushButton* fixButton() const { return m_fix; }
    // The header in one row (false: title above badge and button).
    bool headerInOneRow() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Header {
        QWidget* box = nullptr;
        QWidget* title = nullptr;
        QWidget* badge = nullptr;
        StudioReviewButton* button = nullptr;
    };

    void buildProgress(bool reduceMotion);
    void buildResult();
    const Header* shownHeader() const;

    StudioReviewActions m_actions;
    ReplyAppearance m_look;
    Shows m_shows = Shows::nothing;
    QLabel* m_progressText = nullptr;
    QPushButton* m_cancel = nullptr;
    Header m_wide;
    Header m_narrow;
    ResponseText* m_summary = nullptr;
    QPushButton* m_fix = nullptr;
    StudioFitChoice* m_header = nullptr;
    QWidget* m_body = nullptr;
};
