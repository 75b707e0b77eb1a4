#pragma once

#include <QTime>
#include <QTimeEdit>

// The editor's hour-and-minute picker. A time typed over a selection that
// spans the hour and the minute is one entry: it starts in the first selected
// section, and a digit the field refuses drops the whole entry, giving back
// the time it started from, instead of keeping the half that fitted. Digits
// typed after a click into the text start the same kind of entry in the
// section clicked.
class TimeField : public QTimeEdit {
    Q_OBJECT

public:
    explicit TimeField(QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_entry = false;
    bool m_refused = false;
    QTime m_entryStart;
};
