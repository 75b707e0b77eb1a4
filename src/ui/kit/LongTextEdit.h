#pragma once

#include <QPlainTextEdit>

class LongLineWrap;

// A plain editor that stays quick on a giant word (LongLineWrap): text set,
// pasted or dropped is looked at before it is laid out.
class LongTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LongTextEdit(QWidget* parent = nullptr);

    // Replaces the text, as setPlainText does.
    void setText(const QString& text);
    bool wrapsAnywhere() const;

protected:
    void insertFromMimeData(const QMimeData* source) override;

private:
    LongLineWrap* m_wrap;
};
