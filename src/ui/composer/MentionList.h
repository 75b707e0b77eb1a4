#pragma once

#include <QWidget>

class MentionPicker;
class QScrollArea;
class QVBoxLayout;
class Workspace;

// The pop-up list above the composer while an @-mention is typed: the
// heading "提及角色" and one row per candidate (avatar, label, and the return
// symbol on the highlighted row), at most five rows in view. A click accepts
// the row without taking the keyboard from the editor. Hidden without a match.
class MentionList : public QWidget {
    Q_OBJECT

public:
    static constexpr int rowHeight = 33;

    MentionList(Workspace& workspace, MentionPicker& picker, QWidget* parent = nullptr);

private:
    void rebuild();

    Workspace& m_workspace;
    MentionPicker& m_picker;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowLayout = nullptr;
};
