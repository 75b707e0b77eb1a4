#pragma once

#include "provider/ModelChoice.h"
#include "studio/records/StudioCollaboration.h"
#include "ui/kit/SkinPalette.h"

#include <QFrame>
#include <QList>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The card above the mode trigger: the four collaboration modes as rows and,
// in every mode but single, the partner seat. It changes the mode and the
// partner only through its host and keeps nothing but the hovered row.
class StudioCollaborationPanel : public QFrame {
    Q_OBJECT

public:
    // What the panel reads and changes of the selected conversation's draft.
    struct Host {
        std::function<StudioCollaboration()> collaboration;
        // The model that will run the turn, none when none is chosen.
        std::function<std::optional<ModelChoice>()> author;
        std::function<void(StudioCollaborationMode)> setMode;
        // None clears the explicit partner.
        std::function<void(const std::optional<ModelChoice>&)> choosePartner;
    };

    StudioCollaborationPanel(Host host, QList<ModelChoice> choices, std::function<void()> close, SkinPalette ink,
                             QWidget* parent = nullptr);

    // Redraws from the host (after the workspace changed).
    void refresh();
    void setChoices(QList<ModelChoice> choices);
    const QList<ModelChoice>& choices() const { return m_choices; }

    // The partner the current mode would use now.
    std::optional<ModelChoice> partner() const;
    // "模型名 · 连接名".
    static QString choiceTitle(const ModelChoice& choice);
    // The panel's frame in an overlay of this width, above a trigger at anchor.
    static QRect placement(const QRect& anchor, int overlayWidth, int height);
    static int width(int overlayWidth) { return qMin(overlayWidth - 16, 310); }

    QAbstractButton* row(StudioCollaborationMode mode) const;
    QAbstractButton* closeButton() const { return m_closeButton; }
    QLabel* seatTitle() const { return m_seatTitle; }
    QToolButton* seat() const { return m_seat; }
    std::optional<StudioCollaborationMode> hovered() const { return m_hovered; }
    void setHovered(std::optional<StudioCollaborationMode> mode);
    // The background a mode row is drawn with now.
    QColor rowFill(StudioCollaborationMode mode) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void choose(StudioCollaborationMode mode);
    void buildSeat(QVBoxLayout* column);

    Host m_host;
    QList<ModelChoice> m_choices;
    std::function<void()> m_close;
    SkinPalette m_ink;
    std::optional<StudioCollaborationMode> m_hovered;
    QList<QAbstractButton*> m_rows;
    QAbstractButton* m_closeButton = nullptr;
    QLabel* m_seatTitle = nullptr;
    QToolButton* m_seat = nullptr;
    QWidget* m_body = nullptr;
};
