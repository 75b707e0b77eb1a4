/*
 * Tests ScheduledDesk, the list of scheduled jobs with its switches, menus, delete question and
 * editor. Most tests fill a library first, show a desk over it, act on a job's row and then check
 * both the visible texts and library->archive(). Rows are found by the job's id, so a test needs
 * the job as the library holds it. The last two tests open the desk inside the chat window, over
 * the workspace's own library, to cover the wiring between them and typing through the whole path.
 */
#include "ScheduleDeskFixture.h"

#include "../chat/ChatWindowFixture.h"
#include "schedule/ScheduleTexts.h"
#include "ui/schedule/LibraryEditor.h"
#include "ui/schedule/ScheduledDesk.h"
#include "ui/kit/ElidedLabel.h"

#include "base/AtomicFile.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimeEdit>
#include <QTest>
#include <QToolButton>

namespace {

using scheduletest::DeskFixture;

class ScheduledDeskTest : public DeskFixture {
protected:
    // Holds a reference to the fixture's library and, being a derived member, is destroyed before
    // it.
    std::unique_ptr<ScheduledDesk> desk;

    // Call this after the library is in its starting state. open() replaces the library object, so
    // a desk shown earlier would refer to a destroyed one. The fixed size keeps the layout and the
    // elided texts predictable.
    void show()
    {
        desk = std::make_unique<ScheduledDesk>(*library, SkinPalette::classic());
        desk->resize(760, 520);
        desk->show();
        uitest::settle();
    }
    // Returns the library's own copy, which carries the next run worked out on saving. The prompt
    // is repeated until it is far too long for a row, so the tests can see it cut. last() is the
    // new job because its id is new to the library.
    ScheduledJob stored(const QString& title, bool enabled = true, std::optional<bool> followAccess = std::nullopt)
    {
        ScheduledJob job;
        job.title = title;
        job.prompt = QStringLiteral("把今天的新闻整理成一段很长很长的摘要，包括国内、国际、财经、科技、体育和天气，每一部分都要有要点。").repeated(3);
        job.enabled = enabled;
        job.followAccess = followAccess;
        library->save(job, now());
        return library->archive().jobs.last();
    }
    // The row's object name ends in the id in upper case without braces, and both details must
    // match what the desk sets. The result is null when the job has no row. Tests look the row up
    // again after a change instead of keeping the pointer.
    QWidget* rowOf(const ScheduledJob& job) const
    {
        return desk->findChild<QWidget*>(QStringLiteral("ScheduledJob-") + job.id.toString(QUuid::WithoutBraces).toUpper());
    }
    // A missing row gives a readable text, so the comparison fails with a clear message instead of
    // a crash.
    QString line(const ScheduledJob& job, const QString& name) const
    {
        QWidget* row = rowOf(job);
        return row ? row->findChild<QLabel*>(name)->text() : QStringLiteral("no row");
    }
    // Matches on the visible text of the entry, and gives null if the row, its menu button or the
    // entry is absent.
    QAction* menuAction(const ScheduledJob& job, const QString& text) const
    {
        QWidget* row = rowOf(job);
        auto* button = row ? row->findChild<QToolButton*>(QStringLiteral("JobMenu")) : nullptr;
        if (!button)
            return nullptr;
        for (QAction* action : button->menu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};

TEST_F(ScheduledDeskTest, AnEmptyStoreShowsThePanelAndNoList)
{
    show();
    EXPECT_TRUE(desk->findChild<QWidget*>(QStringLiteral("ScheduledDeskEmpty"))->isVisible());
    EXPECT_FALSE(desk->findChild<QWidget*>(QStringLiteral("ScheduledDeskList"))->isVisible());
    EXPECT_TRUE(labels(desk.get(), {}).contains(QStringLiteral("暂无定时任务")));
    EXPECT_FALSE(desk->shownProblem());
    desk->grab().save(uitest::grabFolder() + QStringLiteral("/scheduled-desk-empty.png"));
}

// Switching a job on must not leave it with a moment that has already passed, or it would be due
// at once.
TEST_F(ScheduledDeskTest, APausedJobSwitchedOnGetsItsNextRunFromNow)
{
    const ScheduledJob paused = stored(QStringLiteral("日报"), false);
    const ScheduledJob follows = stored(QStringLiteral("周报"), true, true);
    show();
    EXPECT_EQ(line(paused, QStringLiteral("JobSchedule")), QStringLiteral("每天 09:00  ·  已暂停"));
    // This job was stored with no access choice, and it must read as asking for approval.
    // Following the current mode takes an explicit true, as in the second job.
    EXPECT_EQ(line(paused, QStringLiteral("JobAccess")), QStringLiteral("权限 · 请求批准"));
    EXPECT_EQ(line(follows, QStringLiteral("JobAccess")), QStringLiteral("权限 · 跟随当前模式"));
    const QString prompt = line(paused, QStringLiteral("JobPrompt"));
    // U+2026 is the single ellipsis character, so this shows that the long prompt was cut.
    EXPECT_TRUE(prompt.endsWith(QChar(0x2026))) << prompt.toStdString();
    auto* toggle = rowOf(paused)->findChild<QCheckBox*>(QStringLiteral("JobEnabled"));
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_EQ(toggle->accessibleName(), QStringLiteral("启用"));
    EXPECT_EQ(rowOf(paused)->findChild<QToolButton*>(QStringLiteral("JobMenu"))->accessibleName(), QStringLiteral("管理日报"));
    desk->grab().save(uitest::grabFolder() + QStringLiteral("/scheduled-desk-jobs.png"));

    clock.advance(3LL * 24 * 3600 * 1000);  // days later, long after its old moment
    // The clock now stands at 10 January 08:00 in Shanghai. The job was saved on 7 January for
    // 09:00 daily, so the next run must become 10 January 09:00 and not stay on the 7th.
    toggle->click();
    uitest::settle();
    const ScheduledJob on = library->archive().jobs.first();
    EXPECT_TRUE(on.enabled);
    EXPECT_EQ(on.nextRun, on.next(now(), library->zone()));
    EXPECT_GT(on.nextRun, now());
    EXPECT_EQ(line(on, QStringLiteral("JobSchedule")),
              QStringLiteral("每天 09:00  ·  下次 ") + scheduletexts::dueDate(on.nextRun, library->zone()));
    EXPECT_TRUE(rowOf(on)->findChild<QCheckBox*>(QStringLiteral("JobEnabled"))->isChecked());
}

// A job's title shows whole where it fits and is cut with "…" where it does
// not; the row's switch and menu stay inside the row.
TEST_F(ScheduledDeskTest, ALongTitleIsCutWithAnEllipsisAndTheRowKeepsItsControls)
{
    const ScheduledJob brief = stored(QStringLiteral("日报"));
    const ScheduledJob wordy =
        stored(QStringLiteral("每周一早上汇总上周华东华南华北三个区域的销售数据、库存变化和重点客户回访情况并生成对比图表").repeated(2));
    show();
    // Goes from wide to narrow on the same desk, so the second pass also checks that the titles
    // are cut again after a resize.
    for (const int width : {760, 520}) {
        desk->resize(width, 520);
        uitest::settle();
        for (const ScheduledJob& job : {brief, wordy}) {
            const bool cut = job.id == wordy.id;
            SCOPED_TRACE(std::to_string(width) + (cut ? " long" : " short"));
            QWidget* row = rowOf(job);
            ASSERT_TRUE(row);
            auto* title = row->findChild<ElidedLabel*>(QStringLiteral("JobTitle"));
            ASSERT_TRUE(title);
            // The label keeps the whole title apart from the shortened text it draws.
            EXPECT_EQ(title->fullText(), job.title);
            if (cut) {
                EXPECT_TRUE(title->text().endsWith(u'…')) << title->text().toStdString();
                // Without its ellipsis the drawn text must be a prefix of the title, which rules
                // out cutting in the middle. chopped(1) is enough because the ellipsis is one
                // UTF-16 unit.
                EXPECT_TRUE(job.title.startsWith(title->text().chopped(1))) << title->text().toStdString();
            } else {
                EXPECT_EQ(title->text(), job.title);
            }
            // Measures the drawn text with the label's own font, which catches a title that
            // overflows without being cut.
            EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->width()) << title->text().toStdString();
            for (const char* name : {"JobEnabled", "JobMenu"}) {
                auto* control = row->findChild<QWidget*>(QLatin1String(name));
                ASSERT_TRUE(control);
                EXPECT_LE(control->geometry().right(), row->width()) << name << " stays inside the row";
            }
            // Maps the row's right edge into the desk's coordinates. The controls could sit inside
            // the row and still be out of sight if the row itself had grown wider than the desk.
            EXPECT_LE(row->mapTo(desk.get(), QPoint(row->width(), 0)).x(), desk->width()) << "the row stays inside the desk";
        }
    }
}

TEST_F(ScheduledDeskTest, DeletingAsksFirstAndTheLastJobLeavesThePanel)
{
    const ScheduledJob job = stored(QStringLiteral("日报"));
    show();
    QAction* remove = menuAction(job, QStringLiteral("删除"));
    ASSERT_TRUE(remove);
    remove->trigger();
    uitest::settle();
    // The alert can be examined here because triggering the action returns while the question is
    // still open.
    QMessageBox* alert = desk->deleteAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), QStringLiteral("删除定时任务“日报”？"));
    QStringList buttons;
    for (QAbstractButton* button : alert->buttons())
        buttons.append(button->text());
    EXPECT_EQ(buttons.size(), 2);
    // Checked without regard to order, since QMessageBox arranges its buttons by the platform's
    // conventions.
    EXPECT_TRUE(buttons.contains(QStringLiteral("取消")) && buttons.contains(QStringLiteral("删除")));
    for (QAbstractButton* button : alert->buttons())
        if (button->text() == QStringLiteral("取消"))
            button->click();
    uitest::settle();
    // Once the event loop has run, a closed question must no longer be reported, or the second
    // deletion could meet the old alert.
    EXPECT_FALSE(desk->deleteAlert());
    EXPECT_EQ(library->archive().jobs.size(), 1);

    menuAction(job, QStringLiteral("删除"))->trigger();
    uitest::settle();
    ASSERT_TRUE(desk->deleteAlert());
    // Found by object name, so the click lands on the confirming button wherever the platform
    // places it.
    desk->deleteAlert()->findChild<QPushButton*>(QStringLiteral("ConfirmDelete"))->click();
    uitest::settle();
    EXPECT_TRUE(library->archive().jobs.isEmpty());
    EXPECT_TRUE(desk->findChild<QWidget*>(QStringLiteral("ScheduledDeskEmpty"))->isVisible());
    EXPECT_FALSE(desk->findChild<QWidget*>(QStringLiteral("ScheduledDeskList"))->isVisible());
}

// The switch saves the whole job, so a job the library refuses for another reason cannot be
// switched. The message has to stay until some later change succeeds, even one on another job.
TEST_F(ScheduledDeskTest, AFailedSwitchShowsItsMessageUntilTheNextSuccess)
{
    // A stored job without a title, as another writer left it.
    ScheduledJob untitled;
    untitled.prompt = QStringLiteral("p");
    untitled.nextRun = now();
    ScheduledJob fine;
    fine.title = QStringLiteral("好的");
    fine.prompt = QStringLiteral("p");
    fine.nextRun = now();
    ScheduledArchive archive;
    archive.jobs = {untitled, fine};
    // The archive is written straight to the file because the library's save refuses a job without
    // a title. open() then loads it, and the desk is shown after that.
    atomicfile::write(path(), archive.encode());
    open();
    show();
    rowOf(untitled)->findChild<QCheckBox*>(QStringLiteral("JobEnabled"))->click();
    uitest::settle();
    EXPECT_EQ(desk->shownProblem(), QStringLiteral("请填写名称与指令。"));
    EXPECT_EQ(labels(desk.get(), QStringLiteral("ScheduledDeskProblem")), QStringList{"请填写名称与指令。"});
    // The click had already unchecked the box, so the desk must set it back to match the job,
    // which is still enabled in the library.
    EXPECT_TRUE(rowOf(untitled)->findChild<QCheckBox*>(QStringLiteral("JobEnabled"))->isChecked());
    EXPECT_TRUE(library->archive().jobs.first().enabled);

    // Succeeds because this job has both a title and a prompt, and that success is what clears the
    // message.
    rowOf(fine)->findChild<QCheckBox*>(QStringLiteral("JobEnabled"))->click();
    uitest::settle();
    EXPECT_FALSE(desk->shownProblem());
    EXPECT_TRUE(labels(desk.get(), QStringLiteral("ScheduledDeskProblem")).isEmpty());
}

TEST_F(ScheduledDeskTest, AnUnreadableFileShowsTheStoresMessageAndRefusesTheEditor)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Not valid JSON, so loading fails when the library is opened again.
    file.write("{oops");
    file.close();
    open();
    show();
    ASSERT_TRUE(desk->shownProblem());
    EXPECT_TRUE(desk->shownProblem()->startsWith(QStringLiteral("无法读取本地定时任务与技能。")));
    EXPECT_TRUE(desk->findChild<QWidget*>(QStringLiteral("ScheduledDeskEmpty"))->isVisible());

    // The editor still opens over a library that could not be read. It is the save that is
    // refused, which keeps the unreadable file from being replaced by an archive holding just the
    // new job.
    desk->newJob();
    uitest::settle();
    LibraryEditor* editor = desk->editor();
    ASSERT_TRUE(editor);
    editor->findChild<QLineEdit*>(QStringLiteral("EditorTitle"))->setText(QStringLiteral("日报"));
    editor->findChild<QPlainTextEdit*>(QStringLiteral("EditorPrompt"))->setPlainText(QStringLiteral("写"));
    editor->save();
    uitest::settle();
    EXPECT_TRUE(editor->isVisible());
    // The editor must show the library's own reason, not a message about the fields, which are
    // filled in correctly here.
    EXPECT_EQ(editor->problem(), library->problem());
}

TEST_F(ScheduledDeskTest, NewAndEditOpenTheEditorOnTheirJob)
{
    // The stored job differs from a new job's defaults in time and weekday, so an editor opened on
    // the wrong one shows at once.
    const ScheduledJob job = [&] {
        ScheduledJob j;
        j.title = QStringLiteral("周六早报");
        j.prompt = QStringLiteral("p");
        j.hour = 7;
        j.minute = 5;
        j.weekday = 7;
        library->save(j, now());
        return library->archive().jobs.first();
    }();
    show();
    desk->newJob();
    uitest::settle();
    ASSERT_TRUE(desk->editor());
    EXPECT_EQ(desk->editor()->findChild<QTimeEdit*>(QStringLiteral("EditorTime"))->time(), QTime(9, 0));
    EXPECT_EQ(desk->editor()->findChild<QComboBox*>(QStringLiteral("EditorWeekday"))->currentText(), QStringLiteral("每天"));
    EXPECT_EQ(desk->editor()->findChild<QPushButton*>(QStringLiteral("EditorFolder"))->text(), QStringLiteral("选择文件夹…"));
    EXPECT_FALSE(desk->editor()->findChild<QCheckBox*>(QStringLiteral("EditorFollowAccess"))->isChecked());
    // Closes the first editor before the menu is used. The check after it makes sure that the
    // editor examined next is the one opened by the edit entry.
    desk->editor()->reject();
    uitest::settle();
    EXPECT_FALSE(desk->editor());

    menuAction(job, QStringLiteral("编辑"))->trigger();
    uitest::settle();
    ASSERT_TRUE(desk->editor());
    EXPECT_EQ(desk->editor()->findChild<QTimeEdit*>(QStringLiteral("EditorTime"))->time(), QTime(7, 5));
    EXPECT_EQ(desk->editor()->findChild<QComboBox*>(QStringLiteral("EditorWeekday"))->currentText(), QStringLiteral("每周六"));
    desk->editor()->grab().save(uitest::grabFolder() + QStringLiteral("/library-editor-job.png"));
}

// Uses the chat window's fixture in place of DeskFixture, so the library is the workspace's and
// the time comes from Clock::current().
class ScheduledDeskInWindow : public chattest::ChatWindowFixture {};

TEST_F(ScheduledDeskInWindow, TheSchedulesAreaShowsTheDeskOverTheWorkspacesLibrary)
{
    view->openArea(Area::schedules);
    refresh();
    auto* desk = view->findChild<ScheduledDesk*>(QStringLiteral("ScheduledDesk"));
    ASSERT_TRUE(desk);
    EXPECT_TRUE(desk->isVisible());
    ScheduledJob job;
    job.title = QStringLiteral("日报");
    job.prompt = QStringLiteral("写日报");
    // Saved while the desk is already on screen. The list can appear only if the desk follows
    // changes made to the library from elsewhere.
    workspace->library().save(job, Timestamp::fromDateTime(Clock::current().now()));
    uitest::settle();
    EXPECT_TRUE(desk->findChild<QWidget*>(QStringLiteral("ScheduledDeskList"))->isVisible());
    view->grab().save(uitest::grabFolder() + QStringLiteral("/scheduled-desk-window.png"));
}

// A time typed into the editor the desk opens lands exactly, or not at all.
TEST_F(ScheduledDeskInWindow, ATimeTypedIntoTheEditorIsStoredExactly)
{
    // A valid entry replaces the part that was selected: 07 over the hour of 18:30 gives 07:30. An
    // entry out of range, such as 25:10 or 07:99, must leave 18:30 and not some partly accepted
    // time.
    struct Row {
        const char* name;
        bool wholeField;  // Ctrl+A, else the hour alone selected
        const char* typed;
        QTime stored;
    };
    const Row rows[] = {
        {"whole field", true, "07:45", QTime(7, 45)},
        {"whole field, one-digit hour", true, "7:05", QTime(7, 5)},
        {"hour only", false, "07", QTime(7, 30)},
        {"hour out of range", true, "25:10", QTime(18, 30)},
        {"minute out of range", true, "07:99", QTime(18, 30)},
    };
    view->openArea(Area::schedules);
    refresh();
    auto* desk = view->findChild<ScheduledDesk*>(QStringLiteral("ScheduledDesk"));
    ASSERT_TRUE(desk);
    ScheduledJob job;
    job.title = QStringLiteral("日报");
    job.prompt = QStringLiteral("写日报");
    job.hour = 18;
    job.minute = 30;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Puts the same job back to 18:30 before each row, so a result of 18:30 means that the
        // typing changed nothing in this row.
        workspace->library().save(job, Timestamp::fromDateTime(Clock::current().now()));
        job = workspace->library().archive().jobs.last();
        ASSERT_EQ(QTime(int(job.hour), int(job.minute)), QTime(18, 30));
        // Lets the desk take in the save before the row is looked up and its editor opened.
        uitest::settle();
        QWidget* jobRow = desk->findChild<QWidget*>(QStringLiteral("ScheduledJob-") + job.id.toString(QUuid::WithoutBraces).toUpper());
        ASSERT_TRUE(jobRow);
        auto* menu = jobRow->findChild<QToolButton*>(QStringLiteral("JobMenu"))->menu();
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("编辑"))
                action->trigger();
        uitest::settle();
        LibraryEditor* editor = desk->editor();
        ASSERT_TRUE(editor);
        auto* field = editor->findChild<QTimeEdit*>(QStringLiteral("EditorTime"));
        ASSERT_TRUE(field);
        field->setFocus();
        uitest::settle();
        if (row.wholeField) {
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        } else {
            // Home puts the cursor before the first digit, and two steps with Shift held select
            // the two hour digits, leaving the minute out of the selection.
            QTest::keyClick(field, Qt::Key_Home);
            QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier);
            QTest::keyClick(field, Qt::Key_Right, Qt::ShiftModifier);
        }
        QTest::keyClicks(field, QString::fromLatin1(row.typed));
        if (row.wholeField && row.stored == QTime(7, 45))
            editor->grab().save(uitest::grabFolder() + QStringLiteral("/library-editor-typed-time.png"));
        // A real click on the button, so the typed text takes the route it takes for a user,
        // including the focus leaving the field.
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("EditorSave")), Qt::LeftButton);
        uitest::settle();
        // The sheet closes for the entries out of range as well, because the field still holds a
        // valid time to save.
        EXPECT_FALSE(desk->editor());
        const ScheduledJob saved = workspace->library().archive().jobs.last();
        // Editing must replace the job under its id, not add another.
        EXPECT_EQ(saved.id, job.id);
        // Compared as text so that a failure prints readable times.
        EXPECT_EQ(QTime(int(saved.hour), int(saved.minute)).toString(QStringLiteral("HH:mm")),
                  row.stored.toString(QStringLiteral("HH:mm")));
        // Carries the saved job on to the next row with its time reset, so the whole table works
        // on one job.
        job = saved;
        job.hour = 18;
        job.minute = 30;
    }
}

}  // namespace
