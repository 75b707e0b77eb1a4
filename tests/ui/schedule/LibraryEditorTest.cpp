/*
 * Drives LibraryEditor, the sheet that edits one scheduled job or one skill, against a library
 * kept in a temporary file. A test opens the sheet with show(), works its child widgets by object
 * name, saves or cancels, and then compares library->archive() or the file on disk with what was
 * entered. uitest::settle() runs after steps whose effect arrives through the event loop, such as
 * showing or closing the sheet. The fixture's stopped clock and fixed zone make the expected times
 * computable.
 */
#include "../FileDialogAnswer.h"
#include "ScheduleDeskFixture.h"

#include "ui/schedule/LibraryEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QApplication>
#include <QTest>
#include <QTimeEdit>

namespace {

using scheduletest::DeskFixture;

class LibraryEditorTest : public DeskFixture {
protected:
    // Refers to the fixture's library. As a member of the derived class it is destroyed before the
    // base class's library, so the sheet does not outlive what it refers to.
    std::unique_ptr<LibraryEditor> editor;

    // A default ScheduledJob opens the job form as for a new job, and a job taken from the archive
    // opens it for editing. For the skill form the job has to be nullopt. The new sheet is built
    // before the assignment destroys the previous one.
    void show(std::optional<ScheduledJob> job, std::optional<PromptSkill> skill = std::nullopt)
    {
        editor = std::make_unique<LibraryEditor>(*library, std::move(job), std::move(skill));
        editor->show();
        uitest::settle();
    }
    // Gives null when the sheet has no child of that type and name. One test uses this to show
    // that the skill form has no repeat picker; elsewhere the result is dereferenced directly, so
    // renaming a widget crashes those tests instead of failing an expectation.
    template <typename T>
    T* part(const char* name) const
    {
        return editor->findChild<T*>(QString::fromLatin1(name));
    }
    void fill(const QString& title, const QString& prompt)
    {
        part<QLineEdit>("EditorTitle")->setText(title);
        part<QPlainTextEdit>("EditorPrompt")->setPlainText(prompt);
    }
    QString heading() const { return part<QLabel>("EditorHeading")->text(); }
};

// The index and the item data must agree: 0 is daily, 1 is Sunday and 7 is Saturday. The save test
// below picks a repeat by index and expects that same number as the stored weekday.
TEST_F(LibraryEditorTest, TheRepeatChoicesCarryTheWeekdayValues)
{
    show(ScheduledJob());
    EXPECT_EQ(heading(), QStringLiteral("定时任务设置"));
    auto* repeat = part<QComboBox>("EditorWeekday");
    ASSERT_EQ(repeat->count(), 8);
    const QStringList texts{"每天", "每周日", "每周一", "每周二", "每周三", "每周四", "每周五", "每周六"};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(repeat->itemText(i), texts.at(i));
        EXPECT_EQ(repeat->itemData(i).toInt(), i);
    }
}

// The rows save into one library, so the archive grows to three jobs and last() is the one just
// saved. Choice 0 must be stored as no weekday at all, not as 0, while choice 2 is stored as 2.
TEST_F(LibraryEditorTest, SavedJobsStoreTheChosenWeekdayTimeFolderAndAlwaysTheAccessChoice)
{
    struct Row {
        const char* name;
        int choice;  // index of the repeat picker
        std::optional<qint64> weekday;
        bool follow;
    };
    const Row rows[] = {{"every day", 0, std::nullopt, false}, {"Monday", 2, 2, false}, {"Saturday", 7, 7, true}};
    const QString folder = dir.path() + QStringLiteral("/报告");
    QDir().mkpath(folder);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Kept outside show() so that the id the job started with can be compared with the saved
        // one.
        const ScheduledJob fresh;
        show(fresh);
        EXPECT_EQ(part<QTimeEdit>("EditorTime")->time(), QTime(9, 0));
        EXPECT_FALSE(part<QCheckBox>("EditorFollowAccess")->isChecked());
        EXPECT_FALSE(part<QLabel>("EditorFullAccessNote")->isVisible());
        fill(QStringLiteral("  任务 "), QStringLiteral("做事"));
        part<QComboBox>("EditorWeekday")->setCurrentIndex(row.choice);
        part<QTimeEdit>("EditorTime")->setTime(QTime(18, 5));
        if (row.follow) {
            part<QCheckBox>("EditorFollowAccess")->setChecked(true);
            EXPECT_TRUE(part<QLabel>("EditorFullAccessNote")->isVisible());
        }
        // Sets the folder without going through the chooser, which has its own test. The button
        // has room for the last path component, and the tooltip carries the full path.
        editor->setDirectory(folder);
        EXPECT_EQ(part<QPushButton>("EditorFolder")->text(), QStringLiteral("报告"));
        EXPECT_EQ(part<QPushButton>("EditorFolder")->toolTip(), folder);
        EXPECT_TRUE(part<QPushButton>("EditorClearFolder")->isVisible());
        editor->save();
        uitest::settle();
        EXPECT_FALSE(editor->isVisible());
        const ScheduledJob& saved = library->archive().jobs.last();
        EXPECT_EQ(saved.id, fresh.id);
        // The title was typed with spaces on both sides and is stored trimmed.
        EXPECT_EQ(saved.title, QStringLiteral("任务"));
        EXPECT_EQ(saved.weekday, row.weekday);
        EXPECT_EQ(saved.hour, 18);
        EXPECT_EQ(saved.minute, 5);
        // The field is optional, and leaving the box unchecked must store an explicit false, not
        // an empty value.
        EXPECT_EQ(saved.followAccess, std::optional<bool>(row.follow));
        ASSERT_TRUE(saved.directory);
        EXPECT_EQ(saved.directory->localPath(), folder);
    }
    EXPECT_EQ(library->archive().jobs.size(), 3);
}

// Digits typed into the time field set the time however the field was
// entered: clicked on the hour or the minute, tabbed into, or all selected.
TEST_F(LibraryEditorTest, TheTimeFieldTakesTypedDigits)
{
    enum class Entry { clickHour, clickMinute, tab, selectAll };
    struct Row {
        const char* name;
        Entry entry;
        const char* typed;
        QTime expected;
    };
    const Row rows[] = {
        {"clicked on the hour", Entry::clickHour, "1030", QTime(10, 30)},
        {"clicked on the minute", Entry::clickMinute, "45", QTime(9, 45)},
        {"tabbed into", Entry::tab, "0715", QTime(7, 15)},
        {"all selected", Entry::selectAll, "2215", QTime(22, 15)},
        {"all selected, the hour it had", Entry::selectAll, "0930", QTime(9, 30)},
        {"clicked on the hour, one digit and a separator", Entry::clickHour, "8:05", QTime(8, 5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        show(ScheduledJob());
        auto* field = part<QTimeEdit>("EditorTime");
        ASSERT_EQ(field->time(), QTime(9, 0));
        // The spin box keeps its text in an inner QLineEdit. Mouse clicks have to go to that
        // child, because it is the widget under the pointer.
        QLineEdit* line = field->findChild<QLineEdit*>();
        ASSERT_TRUE(line);
        // Keyboard focus needs an active window; without it the hasFocus() check below could fail.
        editor->activateWindow();
        // Where the pointer lands on the text: between the two digits of a section.
        const auto at = [&](int index) {
            // Measures the text before the given index to find the x position. With 09:00 shown,
            // index 1 falls between the hour digits and index 4 between the minute digits.
            const QFontMetrics metrics(line->font());
            const QRect text = line->rect().marginsRemoved(line->textMargins());
            return QPoint(text.left() + 2 + metrics.horizontalAdvance(line->text().left(index)), line->height() / 2);
        };
        switch (row.entry) {
        case Entry::clickHour: QTest::mouseClick(line, Qt::LeftButton, {}, at(1)); break;
        case Entry::clickMinute: QTest::mouseClick(line, Qt::LeftButton, {}, at(4)); break;
        // Focus starts on the repeat picker, so this case also depends on the time field being
        // next in the tab order.
        case Entry::tab:
            part<QComboBox>("EditorWeekday")->setFocus(Qt::OtherFocusReason);
            uitest::settle();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            break;
        case Entry::selectAll:
            field->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            break;
        }
        uitest::settle();
        ASSERT_TRUE(field->hasFocus());
        // Keys go to whichever widget really holds the focus, as they would for a user. After a
        // click on the hour, 1030 fills the hour with 10 and runs on into the minute; after a
        // click on the minute, 45 leaves the hour at 9.
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(row.typed));
        uitest::settle();
        EXPECT_EQ(field->time(), row.expected) << line->text().toStdString();
        // Removes this row's sheet before the next one is built, so two sheets do not compete for
        // activation and focus.
        editor.reset();
    }
}

TEST_F(LibraryEditorTest, AnExistingJobOpensOnItsScheduleAndKeepsItsBookkeeping)
{
    ScheduledJob job;
    job.title = QStringLiteral("早报");
    job.prompt = QStringLiteral("写早报");
    job.hour = 7;
    job.minute = 5;
    job.weekday = 7;
    job.directory = StoredUrl::fromLocalPath(dir.path(), true);
    library->save(job, now());
    // The job is due on Saturdays at 07:05 and the clock stands at Wednesday 7 January 08:00, so a
    // moment seven days later is past its first run. This gives the job a lastRun that the edit
    // must preserve.
    library->runDue(Timestamp::fromDateTime(clock.now().addDays(7)), true, [](const ScheduledJob&) {});
    const ScheduledJob stored = library->archive().jobs.first();
    ASSERT_TRUE(stored.lastRun);

    show(stored);
    EXPECT_EQ(part<QTimeEdit>("EditorTime")->time(), QTime(7, 5));
    EXPECT_EQ(part<QComboBox>("EditorWeekday")->currentText(), QStringLiteral("每周六"));
    EXPECT_EQ(part<QLineEdit>("EditorTitle")->text(), QStringLiteral("早报"));
    EXPECT_EQ(part<QPushButton>("EditorFolder")->text(), QFileInfo(dir.path()).fileName());
    part<QPushButton>("EditorClearFolder")->click();
    EXPECT_EQ(part<QPushButton>("EditorFolder")->text(), QStringLiteral("选择文件夹…"));
    EXPECT_EQ(part<QPushButton>("EditorFolder")->toolTip(), QStringLiteral("为本任务选择工作目录"));
    EXPECT_FALSE(part<QPushButton>("EditorClearFolder")->isVisible());
    part<QLineEdit>("EditorTitle")->setText(QStringLiteral("周六早报"));
    editor->save();
    const ScheduledJob saved = library->archive().jobs.first();
    EXPECT_EQ(saved.title, QStringLiteral("周六早报"));
    EXPECT_FALSE(saved.directory);
    EXPECT_EQ(saved.followAccess, std::optional<bool>(false));
    // Only the title and folder changed, so the schedule must be left alone. The clock itself
    // never moved, and a next run worked out afresh from now() would be Saturday 10 January 07:05.
    EXPECT_EQ(saved.nextRun, stored.nextRun);
    EXPECT_EQ(saved.lastRun, stored.lastRun);
}

// Save is enabled only while both fields hold something other than white space. The fields are
// filled in turn so that each one is seen to block it alone.
TEST_F(LibraryEditorTest, SaveWaitsForANameAndAnInstruction)
{
    show(std::nullopt, PromptSkill());
    EXPECT_EQ(heading(), QStringLiteral("技能设置"));
    EXPECT_FALSE(part<QComboBox>("EditorWeekday"));
    auto* save = part<QPushButton>("EditorSave");
    EXPECT_FALSE(save->isEnabled());
    fill(QStringLiteral(" \n "), QStringLiteral("指令"));
    EXPECT_FALSE(save->isEnabled());
    fill(QStringLiteral("名称"), QStringLiteral("\t\n"));
    EXPECT_FALSE(save->isEnabled());
    fill(QStringLiteral("名称"), QStringLiteral("指令"));
    EXPECT_TRUE(save->isEnabled());
    part<QPushButton>("EditorCancel")->click();
    uitest::settle();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_TRUE(library->archive().skills.isEmpty());
    // Opening the library does not create its file, so the absence of the file shows that
    // cancelling wrote nothing.
    EXPECT_FALSE(QFile::exists(path()));

    // Neither a job nor a skill: the skill form, which stores nothing.
    show(std::nullopt, std::nullopt);
    EXPECT_EQ(heading(), QStringLiteral("技能设置"));
    fill(QStringLiteral("名称"), QStringLiteral("指令"));
    part<QPushButton>("EditorSave")->click();
    uitest::settle();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(LibraryEditorTest, ALibraryFailureKeepsTheSheetOpenWithItsMessage)
{
    ScheduledJob job;
    job.hour = 30;  // as a stored file may hold it
    show(job);
    fill(QStringLiteral("任务"), QStringLiteral("做事"));
    // The picker cannot show 30 o'clock: it shows the current time instead.
    EXPECT_EQ(part<QTimeEdit>("EditorTime")->time().minute(), clock.now().toLocalTime().time().minute());
    // Made after SetUp() has loaded the library, so loading is unaffected and the failure comes at
    // save.
    QDir().mkpath(path());  // a folder where the file should go: the write fails
    editor->save();
    uitest::settle();
    EXPECT_TRUE(editor->isVisible());
    ASSERT_TRUE(editor->problem());
    EXPECT_FALSE(editor->problem()->isEmpty());
    EXPECT_EQ(part<QLineEdit>("EditorTitle")->text(), QStringLiteral("任务"));
    // A failed write must leave the archive in memory unchanged too, or the job would seem saved
    // until the next start.
    EXPECT_TRUE(library->archive().jobs.isEmpty());
}

TEST_F(LibraryEditorTest, TheFolderChooserPicksOneFolderWithoutANestedLoop)
{
    show(ScheduledJob());
    part<QPushButton>("EditorFolder")->click();
    uitest::settle();
    // The lookup can run at all because the click returned with the chooser still open. A chooser
    // run with exec() would hold the test inside click().
    auto* chooser = editor->findChild<QFileDialog*>(QStringLiteral("EditorFolderChooser"));
    ASSERT_TRUE(chooser);
    EXPECT_TRUE(chooser->isVisible());
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(chooser->testOption(QFileDialog::ShowDirsOnly));
    // Answered as a user does: the folder typed into the dialog and accepted.
    ASSERT_TRUE(uitest::answerFileDialog(dir.path()));
    // The chosen folder reaches the editor through the event loop, so the test waits for it
    // instead of reading it at once.
    EXPECT_TRUE(pumpUntil([&] { return editor->directory() == QDir::cleanPath(dir.path()); }));
}

}  // namespace
