#pragma once

#include "studio/records/StudioDualDraftResult.h"
#include "ui/kit/SkinPalette.h"

#include <QCoroTask>
#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;

// The card that closes a dual-draft turn: both candidates side by side, each
// openable in the workbench and adoptable into the project, and the fused
// follow-up. The actions are the owner's; the card only keeps the message of
// the last failed adoption.
class StudioDualDraftCard : public QFrame {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QString& slot)> open;
        // Fails with a UserFacingError (or any std::exception) when the adoption fails.
        std::function<QCoro::Task<>(const QString& slot)> adopt;
        std::function<void()> fuse;
    };

    StudioDualDraftCard(StudioDualDraftResult result, Actions actions, SkinPalette ink, QWidget* parent = nullptr);

    // Rebuilds from the run's stored result; a failure on show stays.
    void setResult(const StudioDualDraftResult& result);
    const StudioDualDraftResult& result() const { return m_result; }
    // Adopts slot: clears the last failure, then runs the owner's adoption
    // and shows its error when it fails.
    void adopt(const QString& slot);
    void setFailure(const std::optional<QString>& message);
    const std::optional<QString>& failure() const { return m_failure; }

    // No error and at least one staged write.
    static bool usable(const StudioDraftCandidate& candidate);

    QPushButton* fuseButton() const { return m_fuse; }
    QAbstractButton* openButton(const QString& slot) const;
    QPushButton* adoptButton(const QString& slot) const;
    QLabel* adoptedLabel(const QString& slot) const;
    QLabel* failureLabel() const { return m_failureLabel; }
    QWidget* column(const QString& slot) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    static QCoro::Task<> runAdoption(QPointer<StudioDualDraftCard> card, std::function<QCoro::Task<>(const QString&)> adopt,
                                     QString slot);
    QWidget* candidate(const StudioDraftCandidate& c);

    StudioDualDraftResult m_result;
    Actions m_actions;
    SkinPalette m_ink;
    std::optional<QString> m_failure;
    QWidget* m_body = nullptr;
    QPushButton* m_fuse = nullptr;
    QLabel* m_failureLabel = nullptr;
};
