#pragma once

#include <QLabel>
#include <QString>

// A plain-text label whose text the mouse can select. The selection's text
// control is made when the pointer first comes over the label, so a page of
// hundreds of them costs what plain labels cost.
class SelectableLabel : public QLabel {
    Q_OBJECT

public:
    explicit SelectableLabel(const QString& text, QWidget* parent = nullptr);

protected:
    void enterEvent(QEnterEvent* event) override;
};
