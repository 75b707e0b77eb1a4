#pragma once

#include "schedule/ScheduledJob.h"
#include "ui/schedule/LibraryEditor.h"
#include "ui/kit/SkinPalette.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>

class ModuleRegistry;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class ScheduledLibrary;

// The page of scheduled jobs: lists them, opens the editor for a new or an
// existing job, switches jobs on and off and deletes them after a
// confirmation. Follows the library at once.
class ScheduledDesk : public QWidget {
    Q_OBJECT

public:
    ScheduledDesk(ScheduledLibrary& library, SkinPalette ink, QWidget* parent = nullptr);

    // Registers the page as the work area of the scheduled-jobs area (once).
    static void registerModule(ModuleRegistry& modules);

    void newJob();
    void edit(const ScheduledJob& job);
    void setJobEnabled(const ScheduledJob& job, bool enabled);
    // Asks before removing the job.
    void confirmDelete(const ScheduledJob& job);
    LibraryEditor* editor() const { return m_editor; }
    QMessageBox* deleteAlert() const { return m_alert; }
    // The red line: the page's message, else the library's.
    std::optional<QString> shownProblem() const;

private:
    void rebuild();
    QWidget* row(const ScheduledJob& job);

    ScheduledLibrary& m_library;
    SkinPalette m_ink;
    std::optional<ScheduledJob> m_editing;
    std::optional<ScheduledJob> m_deleting;
    std::optional<QString> m_problem;
    QPointer<LibraryEditor> m_editor;
    QPointer<QMessageBox> m_alert;
    QLabel* m_problemLine = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
