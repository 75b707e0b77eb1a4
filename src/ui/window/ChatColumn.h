#pragma once

#include <QWidget>

class DesktopView;
class QPlainTextEdit;

// The chat module's column: the selected conversation's messages as plain
// text rows (the transcript with its composer replaces it).
class ChatColumn : public QWidget {
    Q_OBJECT

public:
    explicit ChatColumn(DesktopView& view, QWidget* parent = nullptr);
    void rebuild();
    QString shownText() const;

private:
    DesktopView& m_view;
    QPlainTextEdit* m_transcript = nullptr;
    QString m_shownKey;
};
