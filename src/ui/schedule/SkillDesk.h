#pragma once

#include "schedule/PromptSkill.h"
#include "ui/schedule/LibraryEditor.h"
#include "ui/kit/SkinPalette.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;
class ScheduledLibrary;

// The user's saved prompt skills and the project skills of the working
// folder. "使用" hands a text (and, for a project skill, its folder) to the
// host, which puts it into the composer; nothing runs from here.
class SkillDesk : public QWidget {
    Q_OBJECT

public:
    using OnUse = std::function<void(const QString& text, const std::optional<QString>& folder)>;

    SkillDesk(ScheduledLibrary& library, std::optional<QString> directory, OnUse onUse, SkinPalette ink,
              QWidget* parent = nullptr);

    // Empties the project list and scans the new folder (the running scan is dropped).
    void setDirectory(std::optional<QString> directory);
    const std::optional<QString>& directory() const { return m_directory; }
    const QStringList& projectSkills() const { return m_projectSkills; }
    const std::optional<QString>& skillError() const { return m_skillError; }
    bool isScanning() const { return m_scanning; }

    void newSkill();
    void edit(const PromptSkill& skill);
    void confirmDelete(const PromptSkill& skill);
    LibraryEditor* editor() const { return m_editor; }
    QMessageBox* deleteAlert() const { return m_alert; }

protected:
    // Every showing after the first scans anew.
    void showEvent(QShowEvent* event) override;

private:
    void scan();
    void rebuild();
    QWidget* projectRow(const QString& name);
    QWidget* skillRow(const PromptSkill& skill);

    ScheduledLibrary& m_library;
    std::optional<QString> m_directory;
    OnUse m_onUse;
    SkinPalette m_ink;
    std::optional<PromptSkill> m_editing;
    std::optional<PromptSkill> m_deleting;
    std::optional<QString> m_problem;
    QStringList m_projectSkills;
    std::optional<QString> m_skillError;
    quint64 m_scan = 0;  // the generation of the newest scan
    bool m_scanning = false;
    bool m_shownBefore = false;
    QPointer<LibraryEditor> m_editor;
    QPointer<QMessageBox> m_alert;
    QLabel* m_problemLine = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
