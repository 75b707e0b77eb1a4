#pragma once

#include "schedule/PromptSkill.h"
#include "schedule/ScheduledJob.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class ScheduledLibrary;
class TimeField;

// The sheet that edits one scheduled job or one prompt skill and stores it
// through the library; it stays open with the library's message when the
// save fails. Shown with open(), never a nested loop.
class LibraryEditor : public QDialog {
    Q_OBJECT

public:
    LibraryEditor(ScheduledLibrary& library, std::optional<ScheduledJob> job, std::optional<PromptSkill> skill,
                  QWidget* parent = nullptr);

    // Stores the form (a job, else a skill, else nothing) and closes; a
    // failure keeps the sheet open with its message.
    void save();
    // The folder the chooser confirmed; none clears it.
    void setDirectory(std::optional<QString> path);
    const std::optional<QString>& directory() const { return m_directory; }
    std::optional<QString> problem() const;

private:
    void chooseFolder();
    void refresh();

    ScheduledLibrary& m_library;
    std::optional<ScheduledJob> m_job;
    std::optional<PromptSkill> m_skill;
    std::optional<QString> m_directory;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_prompt = nullptr;
    QComboBox* m_weekday = nullptr;
    TimeField* m_time = nullptr;
    QCheckBox* m_followAccess = nullptr;
    QLabel* m_fullAccessNote = nullptr;
    QPushButton* m_folder = nullptr;
    QPushButton* m_clearFolder = nullptr;
    QLabel* m_problem = nullptr;
    QPushButton* m_save = nullptr;
};
