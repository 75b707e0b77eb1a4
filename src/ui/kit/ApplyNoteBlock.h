#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

// What the apply of a confined command's layer told, as the user reads it
// under the command's step, in the right pane and on the turn's changed-files
// card: the note (what was not applied and why, what of the user's was kept)
// and, when the run's versions were kept, a button that shows their folder
// in the file manager.
class ApplyNoteBlock : public QWidget {
    Q_OBJECT

public:
    ApplyNoteBlock(const QString& note, const QString& keptVersions, const QColor& text, const QColor& muted,
                   QWidget* parent = nullptr);

    QLabel* note() const { return m_note; }
    // Null when nothing was kept.
    QPushButton* openButton() const { return m_open; }

    // What the button calls with the folder: the file manager's reveal (tests put another).
    static std::function<void(const QString&)>& opener();

private:
    QLabel* m_note;
    QPushButton* m_open = nullptr;
};
