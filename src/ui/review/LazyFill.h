#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class QScrollArea;

// A stand-in of a fixed height for a piece not built yet; LazyFill builds the
// piece when the stand-in comes near the view and puts it in its place.
class PendingPiece : public QWidget {
    Q_OBJECT

public:
    using Build = std::function<QWidget*(QWidget* parent)>;
    // after runs once the piece took the stand-in's place.
    PendingPiece(int height, Build build, std::function<void(QWidget* piece)> after, QWidget* parent);

    // Builds the piece into the stand-in's layout slot and deletes the stand-in.
    QWidget* buildNow();

private:
    Build m_build;
    std::function<void(QWidget*)> m_after;
};

// Builds the pending pieces inside a scroll area as they come within a
// screen of its view, in slices of at most kSliceMs so the window never waits
// long on thousands of them.
class LazyFill : public QObject {
    Q_OBJECT

public:
    static constexpr int kSliceMs = 30;

    explicit LazyFill(QScrollArea* area);

    // Looks again soon; called after pieces were added or the content changed.
    void schedule();
    // The stand-ins still waiting in the area.
    qsizetype pendingCount() const;

signals:
    // After a slice built pieces.
    void filled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();

    QPointer<QScrollArea> m_area;
    QTimer m_timer;
};
