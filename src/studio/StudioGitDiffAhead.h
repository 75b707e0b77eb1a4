#pragma once

#include <QObject>
#include <QTimer>

class Workspace;

// Makes the "Git 未提交改动" chip's text ahead of the send while the selected
// conversation's composer carries the chip: when it is attached, while the
// draft is typed and when the conversation is selected (preparedgitdiff).
class StudioGitDiffAhead : public QObject {
    Q_OBJECT

public:
    explicit StudioGitDiffAhead(Workspace& workspace, QObject* parent = nullptr);

private:
    void look();

    Workspace& m_workspace;
    QTimer m_timer;
};
