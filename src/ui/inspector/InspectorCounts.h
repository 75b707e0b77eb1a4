#pragma once

#include <QWidget>

class QLabel;

// A file row's line counts: "+added" in green and "−removed" in red, in the
// light or dark colours of the palette in use.
class InspectorCounts : public QWidget {
    Q_OBJECT

public:
    InspectorCounts(qint64 added, qint64 removed, QWidget* parent = nullptr);

    void setCounts(qint64 added, qint64 removed);
    QLabel* addedText() const { return m_added; }
    QLabel* removedText() const { return m_removed; }
    static QColor addedColor(bool dark);
    static QColor removedColor(bool dark);

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolor();

    QLabel* m_added;
    QLabel* m_removed;
};
