/*
 * A dialog that edits either a scheduled job or a prompt skill and stores the result in the
 * library. The constructor fills the fields from the given record and adds the schedule, access
 * and folder controls for a job; for a skill those pointers stay null. Edits run through refresh,
 * which sets the state of the buttons and notes from the fields. The save button copies the
 * record, puts the field values into the copy and hands it to the library. The dialog closes if
 * that succeeds and otherwise shows the error and stays open.
 */
#include "ui/schedule/LibraryEditor.h"

#include "base/Async.h"
#include "base/Clock.h"
#include "schedule/ScheduledLibrary.h"
#include "ui/kit/ButtonText.h"
#include "ui/kit/FileChooser.h"
#include "ui/kit/PlainText.h"
#include "ui/schedule/TimeField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The widest the folder's name is drawn on its button, in pixels.
constexpr int kFolderWidth = 200;

}  // namespace

LibraryEditor::LibraryEditor(ScheduledLibrary& library, std::optional<ScheduledJob> job,
                             std::optional<PromptSkill> skill, QWidget* parent)
    : QDialog(parent), m_library(library), m_job(std::move(job)), m_skill(std::move(skill))
{
    setObjectName(QStringLiteral("LibraryEditor"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(445);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    // The job decides the dialog's form here and below: if both records were given, the job would
    // be the one shown and saved.
    auto* heading = new QLabel(m_job ? QStringLiteral("定时任务设置") : QStringLiteral("技能设置"), this);
    heading->setObjectName(QStringLiteral("EditorHeading"));
    QFont font = heading->font();
    font.setPixelSize(20);
    font.setBold(true);
    heading->setFont(font);
    setWindowTitle(heading->text());
    layout->addWidget(heading);

    m_title = new QLineEdit(m_job ? m_job->title : m_skill ? m_skill->title : QString(), this);
    m_title->setObjectName(QStringLiteral("EditorTitle"));
    m_title->setPlaceholderText(QStringLiteral("名称"));
    layout->addWidget(m_title);

    auto* promptHeading = new QLabel(QStringLiteral("执行指令"), this);
    QFont bold = promptHeading->font();
    bold.setBold(true);
    promptHeading->setFont(bold);
    layout->addWidget(promptHeading);
    m_prompt = new QPlainTextEdit(m_job ? m_job->prompt : m_skill ? m_skill->prompt : QString(), this);
    m_prompt->setObjectName(QStringLiteral("EditorPrompt"));
    m_prompt->setMinimumHeight(100);
    m_prompt->setMaximumHeight(150);
    m_prompt->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid rgba(128, 128, 128, 77); "
                                           "border-radius: 7px; padding: 5px; }"));
    layout->addWidget(m_prompt);

    if (m_job) {
        auto* when = new QHBoxLayout;
        when->setSpacing(8);
        when->addWidget(new QLabel(QStringLiteral("重复"), this));
        m_weekday = new QComboBox(this);
        m_weekday->setObjectName(QStringLiteral("EditorWeekday"));
        m_weekday->setAccessibleName(QStringLiteral("重复"));
        // The item data carries the weekday, with 0 for each day. A job stores that case as no
        // weekday, so it is translated on loading and again in save.
        m_weekday->addItem(QStringLiteral("每天"), 0);
        // Weekdays count from 1 while the names are indexed from 0, so value 1 takes name 0 and
        // value 7 takes name 6.
        for (int value = 1; value <= 7; ++value)
            m_weekday->addItem(QStringLiteral("每") + ScheduledJob::dayNames.at(value - 1), value);
        const qint64 weekday = m_job->weekday.value_or(0);
        // findData gives -1 for a value that isn't in the list. A stored weekday of 9 therefore
        // becomes index 0, the daily entry, instead of an empty box.
        m_weekday->setCurrentIndex(std::max(0, m_weekday->findData(int(weekday))));
        when->addWidget(m_weekday);
        when->addSpacing(12);
        when->addWidget(new QLabel(QStringLiteral("时间"), this));
        m_time = new TimeField(this);
        m_time->setObjectName(QStringLiteral("EditorTime"));
        m_time->setAccessibleName(QStringLiteral("时间"));
        // Only the hour and minute matter; a stored time out of range shows now.
        QTime time(int(m_job->hour), int(m_job->minute));
        // The stored 64-bit numbers are checked and not just the QTime, because the casts to int
        // can change them: an hour of 4294967296 would be cut to 0 and look valid.
        if (m_job->hour < 0 || m_job->hour > 23 || m_job->minute < 0 || m_job->minute > 59 || !time.isValid()) {
            const QTime now = Clock::current().now().toLocalTime().time();
            // Built from the hour and minute alone, which drops the seconds.
            time = QTime(now.hour(), now.minute());
        }
        m_time->setTime(time);
        when->addWidget(m_time);
        when->addStretch();
        layout->addLayout(when);

        m_followAccess = new QCheckBox(QStringLiteral("使用当前权限模式"), this);
        m_followAccess->setObjectName(QStringLiteral("EditorFollowAccess"));
        m_followAccess->setToolTip(QStringLiteral("关闭时始终请求批准。打开时使用任务开始时输入框里选择的权限模式。"));
        // A job without a stored choice counts as switched off. Saving then writes an explicit
        // false.
        m_followAccess->setChecked(m_job->followAccess.value_or(false));
        layout->addWidget(m_followAccess);
        m_fullAccessNote = new QLabel(QStringLiteral("执行时若选择了「完全访问」，任务将直接使用已获授权的工具。"), this);
        m_fullAccessNote->setObjectName(QStringLiteral("EditorFullAccessNote"));
        m_fullAccessNote->setWordWrap(true);
        m_fullAccessNote->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
        layout->addWidget(m_fullAccessNote);
        connect(m_followAccess, &QCheckBox::toggled, this, &LibraryEditor::refresh);

        auto* folderRow = new QHBoxLayout;
        folderRow->setSpacing(8);
        folderRow->addWidget(new QLabel(QStringLiteral("工作目录"), this));
        m_folder = new QPushButton(this);
        m_folder->setObjectName(QStringLiteral("EditorFolder"));
        connect(m_folder, &QPushButton::clicked, this, &LibraryEditor::chooseFolder);
        folderRow->addWidget(m_folder);
        m_clearFolder = new QPushButton(QStringLiteral("清除"), this);
        m_clearFolder->setObjectName(QStringLiteral("EditorClearFolder"));
        connect(m_clearFolder, &QPushButton::clicked, this, [this] { setDirectory(std::nullopt); });
        folderRow->addWidget(m_clearFolder);
        folderRow->addStretch();
        layout->addLayout(folderRow);
        // Set directly and not through setDirectory, as that would call refresh before m_save
        // exists. The refresh at the end of the constructor puts the folder on its button.
        if (m_job->directory)
            m_directory = m_job->directory->localPath();
    }

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("EditorProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #d92d20;"));
    // Being hidden is also the sign for "no problem" that problem() reads, so the label must start
    // hidden.
    m_problem->hide();
    layout->addWidget(m_problem);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("EditorCancel"));
    // Without this the button could become the default while it has the focus, and Enter would
    // then cancel instead of save.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("EditorSave"));
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &LibraryEditor::save);
    buttons->addWidget(m_save);
    layout->addLayout(buttons);

    // Connected after the fields got their first texts, so building the dialog doesn't trigger
    // refresh early.
    connect(m_title, &QLineEdit::textChanged, this, &LibraryEditor::refresh);
    connect(m_prompt, &QPlainTextEdit::textChanged, this, &LibraryEditor::refresh);
    // Brings the buttons, the note and the folder name in line with the loaded values before the
    // first edit.
    refresh();
}

// Works out the whole state from the fields each time, so it can be called after any change and in
// any order. It needs m_save to exist, and the job's controls are skipped when they are null.
void LibraryEditor::refresh()
{
    // Trimming serves the check alone: a title of three spaces blocks saving, but " Report " is
    // stored with its spaces.
    m_save->setEnabled(!m_title->text().trimmed().isEmpty() && !m_prompt->toPlainText().trimmed().isEmpty());
    if (m_fullAccessNote)
        m_fullAccessNote->setVisible(m_followAccess->isChecked());
    if (m_folder) {
        // A long folder name is cut in its middle, so the buttons beside it stay in the sheet.
        const QString name = m_directory ? QFileInfo(*m_directory).fileName() : QStringLiteral("选择文件夹…");
        // The name is cut before it is converted for the button, so the width is measured on the
        // plain name. For "/home/me/work" that is "work"; the full path is in the tooltip.
        m_folder->setText(buttontext::literal(m_folder->fontMetrics().elidedText(name, Qt::ElideMiddle, kFolderWidth)));
        m_folder->setToolTip(m_directory ? plaintext::toolTip(*m_directory) : QStringLiteral("为本任务选择工作目录"));
        m_clearFolder->setVisible(m_directory.has_value());
    }
}

// Asks isHidden and not isVisible, because a label inside a dialog that isn't on screen is not
// visible even when it holds a message.
std::optional<QString> LibraryEditor::problem() const
{
    if (m_problem->isHidden())
        return std::nullopt;
    return m_problem->text();
}

// No path means that the job has no working folder. This changes the dialog alone; the job gets
// the folder in save.
void LibraryEditor::setDirectory(std::optional<QString> path)
{
    m_directory = std::move(path);
    refresh();
}

void LibraryEditor::chooseFolder()
{
    auto* chooser = new QFileDialog(this, QStringLiteral("工作目录"));
    chooser->setObjectName(QStringLiteral("EditorFolderChooser"));
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    if (m_directory)
        chooser->setDirectory(*m_directory);
    // The lambda captures nothing and gets its values as parameters, which are copied into the
    // coroutine. Captures would live in the temporary lambda, which is gone when the wait ends.
    async::launch([](QPointer<LibraryEditor> self, QFileDialog* chooser) -> QCoro::Task<> {
        const std::optional<QString> folder = co_await filechooser::chooseOne(chooser);
        // The editor may have been closed while the chooser was open, and a cancelled choice gives
        // no folder; both leave things as they are. cleanPath turns "/home/me/../you" into
        // "/home/you".
        if (self && folder && !folder->isEmpty())
            self->setDirectory(QDir::cleanPath(*folder));
    }(QPointer<LibraryEditor>(this), chooser));
}

void LibraryEditor::save()
{
    // Applies the same rule as the button when save is called from code: an empty title or prompt
    // stores nothing.
    if (!m_save->isEnabled())
        return;
    try {
        if (m_job) {
            // Edits a copy, so the values without a control here are kept, and m_job stays as it
            // was if the library refuses the record.
            ScheduledJob job = *m_job;
            job.title = m_title->text();
            job.prompt = m_prompt->toPlainText();
            const int weekday = m_weekday->currentData().toInt();
            // Reverses the box's coding: 0 becomes no weekday, while 3 is stored as 3.
            job.weekday = weekday == 0 ? std::nullopt : std::optional<qint64>(weekday);
            // An unchanged folder keeps its stored text.
            if (!m_directory)
                job.directory.reset();
            else if (!m_job->directory || m_job->directory->localPath() != *m_directory)
                job.directory = StoredUrl::fromLocalPath(*m_directory, true);
            job.followAccess = m_followAccess->isChecked();
            job.hour = m_time->time().hour();
            job.minute = m_time->time().minute();
            m_library.save(job, Timestamp::fromDateTime(Clock::current().now()));
        } else if (m_skill) {
            PromptSkill skill = *m_skill;
            skill.title = m_title->text();
            skill.prompt = m_prompt->toPlainText();
            m_library.save(skill);
        }
    } catch (...) {
        // Whatever was thrown becomes a message in the dialog, and the return skips accept(), so
        // the input is still there for another try.
        m_problem->setText(async::describe(std::current_exception()));
        m_problem->show();
        return;
    }
    // Reached when nothing was thrown, so an accepted result tells the caller that the save went
    // through without an error.
    accept();
}
