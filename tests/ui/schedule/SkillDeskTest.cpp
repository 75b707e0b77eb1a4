/*
 * Drives a real SkillDesk widget against the fixture's library and temporary folders, and reads
 * the outcome back through object names, label texts and the recorded use callback. Skills reach
 * the desk on two paths: saved ones come from the library, project ones from a scan of the
 * folder's .agents/skills. The scan ends later than the call that starts it, so a test has to let
 * events run before it looks at rows. The desk exists once show() has run; skills can be saved and
 * project folders written before or after that.
 */
#include "ScheduleDeskFixture.h"

#include "support/EventPump.h"
#include "ui/schedule/LibraryEditor.h"
#include "ui/schedule/SkillDesk.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

using scheduletest::DeskFixture;

class SkillDeskTest : public DeskFixture {
protected:
    // Null until show() builds it. Calling show() again would replace the desk.
    std::unique_ptr<SkillDesk> desk;
    // One entry for each time a skill is used: the text handed over, and the project folder, or
    // nullopt for a saved skill.
    QList<std::pair<QString, std::optional<QString>>> used;

    void show(std::optional<QString> directory)
    {
        // The callback captures this, so the desk must not outlive the fixture. As a member of the
        // derived class it is destroyed before what the base class holds.
        desk = std::make_unique<SkillDesk>(
            *library, std::move(directory),
            [this](const QString& text, const std::optional<QString>& folder) { used.append({text, folder}); },
            SkinPalette::classic());
        desk->resize(720, 520);
        desk->show();
        settleScan();
    }
    void settleScan()
    {
        // First waits for the scan to end, then settles, so that rows and labels have caught up
        // with the scan's result before a test reads them.
        pumpUntil([&] { return !desk->isScanning(); }, 5000);
        uitest::settle();
    }
    // A project folder with the given skills (each a folder holding SKILL.md).
    QString project(const QString& name, const QStringList& skills) const
    {
        const QString folder = dir.path() + QLatin1Char('/') + name;
        for (const QString& skill : skills) {
            // mkpath also creates the missing parents. It has to come before the open, because
            // QFile creates a file but not its folders.
            QDir().mkpath(folder + QStringLiteral("/.agents/skills/") + skill);
            QFile file(folder + QStringLiteral("/.agents/skills/") + skill + QStringLiteral("/SKILL.md"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("# skill\n");
        }
        // With an empty skill list the loop creates nothing, so this line makes the bare project
        // folder. Otherwise the path already exists and mkpath just succeeds.
        QDir().mkpath(folder);
        return folder;
    }
    QStringList projectRows() const
    {
        // The prefix with its hyphen is 13 characters long, so "ProjectSkill-a-b" gives "a-b". The
        // hyphen also keeps out names such as ProjectSkillsHeading.
        QStringList names;
        for (QWidget* row : desk->findChildren<QWidget*>())
            if (row->objectName().startsWith(QStringLiteral("ProjectSkill-")))
                names.append(row->objectName().mid(13));
        return names;
    }
    PromptSkill saved(const QString& title, const QString& prompt)
    {
        // Hands back the record as the library holds it, which relies on a new skill being placed
        // at the end of the list.
        library->save(PromptSkill{QUuid::createUuid(), title, prompt});
        return library->archive().skills.last();
    }
    QWidget* rowOf(const PromptSkill& skill) const
    {
        // Only the id is turned to upper case, not the "Skill-" prefix. QUuid writes lower-case
        // digits, and the lookup by name is case-sensitive, so without toUpper no row would be
        // found for an id that contains letters.
        return desk->findChild<QWidget*>(QStringLiteral("Skill-") + skill.id.toString(QUuid::WithoutBraces).toUpper());
    }
};

TEST_F(SkillDeskTest, WithoutAFolderOnlyTheSavedSkillsShow)
{
    show(std::nullopt);
    EXPECT_TRUE(labels(desk.get(), QStringLiteral("ProjectSkillsHeading")).isEmpty());
    EXPECT_EQ(labels(desk.get(), QStringLiteral("SavedSkillsHint")), QStringList{"点「新建技能」保存常用指令。"});

    const PromptSkill skill = saved(QStringLiteral("审阅"), QStringLiteral("请逐行审阅这段代码，\n指出问题。"));
    // The skill was saved with the desk already open, so the desk has to follow the library by
    // itself, swapping the hint for a row.
    uitest::settle();
    EXPECT_TRUE(labels(desk.get(), QStringLiteral("SavedSkillsHint")).isEmpty());
    ASSERT_TRUE(rowOf(skill));
    rowOf(skill)->findChild<QPushButton*>(QStringLiteral("UseSkill"))->click();
    // An assertion rather than an expectation, since first() on an empty list is invalid.
    ASSERT_EQ(used.size(), 1);
    EXPECT_EQ(used.first().first, skill.prompt);
    EXPECT_FALSE(used.first().second);
    EXPECT_EQ(rowOf(skill)->findChild<QToolButton*>(QStringLiteral("SkillMenu"))->accessibleName(), QStringLiteral("管理审阅"));
}

TEST_F(SkillDeskTest, AProjectsSkillsAreListedAndHandOverTheirName)
{
    const QString folder = project(QStringLiteral("proj"), {QStringLiteral("x"), QStringLiteral("a-b")});
    // Neither Bad_Name nor nofile holds a SKILL.md, and neither may turn up among the rows.
    QDir().mkpath(folder + QStringLiteral("/.agents/skills/Bad_Name"));
    QDir().mkpath(folder + QStringLiteral("/.agents/skills/nofile"));
    // Saved before the desk is built. It must not mix into the project rows checked below.
    saved(QStringLiteral("审阅"), QStringLiteral("审阅代码"));
    show(folder);
    EXPECT_EQ(labels(desk.get(), QStringLiteral("ProjectSkillsHeading")), QStringList{"项目技能 · proj"});
    EXPECT_TRUE(labels(desk.get(), QStringLiteral("ProjectSkillsHint")).isEmpty());
    // The folders were created as x, then a-b, while the rows come in sorted order.
    EXPECT_EQ(projectRows(), (QStringList{"a-b", "x"}));
    auto* row = desk->findChild<QWidget*>(QStringLiteral("ProjectSkill-x"));
    auto* use = row->findChild<QPushButton*>(QStringLiteral("UseSkill"));
    EXPECT_EQ(use->accessibleName(), QStringLiteral("使用项目技能 x"));
    use->click();
    ASSERT_EQ(used.size(), 1);
    // A project skill hands over a reference to its name, with a trailing space, instead of a
    // prompt text. The folder goes along with it.
    EXPECT_EQ(used.first().first, QStringLiteral("$x "));
    EXPECT_EQ(used.first().second, folder);
    desk->grab().save(uitest::grabFolder() + QStringLiteral("/skill-desk-project.png"));
}

TEST_F(SkillDeskTest, AFolderWithoutSkillsShowsTheHintAndAnUnreadableOneItsError)
{
    show(project(QStringLiteral("plain"), {}));
    EXPECT_EQ(labels(desk.get(), QStringLiteral("ProjectSkillsHeading")), QStringList{"项目技能 · plain"});
    EXPECT_EQ(labels(desk.get(), QStringLiteral("ProjectSkillsHint")),
              QStringList{"在项目的 .agents/skills/名称/SKILL.md 中添加技能。"});
    EXPECT_TRUE(projectRows().isEmpty());

    // A skills "folder" that is a file cannot be read as one.
    const QString broken = project(QStringLiteral("broken"), {});
    QDir().mkpath(broken + QStringLiteral("/.agents"));
    QFile file(broken + QStringLiteral("/.agents/skills"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The same desk moves on from the plain folder, so the hint shown so far has to give way to
    // the error.
    desk->setDirectory(broken);
    settleScan();
    // Stops here when there is no error, because the next lines dereference the optional.
    ASSERT_TRUE(desk->skillError());
    EXPECT_TRUE(desk->skillError()->startsWith(QStringLiteral("无法读取项目中的 .agents/skills："))) << desk->skillError()->toStdString();
    EXPECT_EQ(labels(desk.get(), QStringLiteral("ProjectSkillsError")), QStringList{*desk->skillError()});
    EXPECT_TRUE(labels(desk.get(), QStringLiteral("ProjectSkillsHint")).isEmpty());
}

TEST_F(SkillDeskTest, SwitchingFoldersMidScanShowsOnlyTheNewestFolder)
{
    // The first folder's scan takes longer than the second's, so its outcome arrives last.
    QStringList many;
    // Names are padded to four digits, s0000 to s0599, and each one gets its own folder and file,
    // which makes this scan the long one.
    for (int i = 0; i < 600; ++i)
        many.append(QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0')));
    const QString first = project(QStringLiteral("first"), many);
    const QString second = project(QStringLiteral("second"), {QStringLiteral("beta")});
    show(std::nullopt);
    desk->setDirectory(first);
    // No events are pumped between the two switches, so the second request follows while the first
    // scan may still be under way.
    desk->setDirectory(second);
    // Each switch empties the list at once; the hint shows while the scan runs. A scan that
    // finished before it was awaited fills the list at once, and only with the newest folder.
    if (desk->isScanning())
        EXPECT_TRUE(desk->projectSkills().isEmpty());
    else
        EXPECT_EQ(desk->projectSkills(), QStringList{"beta"});
    // Settling runs events, during which the scan may end, so isScanning() is asked again before
    // the hint is expected.
    uitest::settle();
    if (desk->isScanning())
        EXPECT_EQ(labels(desk.get(), QStringLiteral("ProjectSkillsHint")).size(), 1);
    settleScan();
    // The condition is never true, so events are pumped for the whole period. A late result of the
    // first folder gets its chance to arrive and must then be ignored.
    pumpUntil([] { return false; }, 500);  // the older scan has finished by now
    uitest::settle();
    EXPECT_EQ(desk->projectSkills(), QStringList{"beta"});
    EXPECT_EQ(projectRows(), QStringList{"beta"});
    EXPECT_EQ(labels(desk.get(), QStringLiteral("ProjectSkillsHeading")), QStringList{"项目技能 · second"});
}

TEST_F(SkillDeskTest, NewEditAndDeleteGoThroughTheLibrary)
{
    show(std::nullopt);
    desk->newSkill();
    uitest::settle();
    ASSERT_TRUE(desk->editor());
    // Cancelling has to close the editor and leave the library empty.
    desk->editor()->findChild<QPushButton*>(QStringLiteral("EditorCancel"))->click();
    uitest::settle();
    EXPECT_FALSE(desk->editor());
    EXPECT_TRUE(library->archive().skills.isEmpty());

    desk->newSkill();
    uitest::settle();
    desk->editor()->findChild<QLineEdit*>(QStringLiteral("EditorTitle"))->setText(QStringLiteral("翻译"));
    desk->editor()->findChild<QPlainTextEdit*>(QStringLiteral("EditorPrompt"))->setPlainText(QStringLiteral("译成英文"));
    desk->editor()->findChild<QPushButton*>(QStringLiteral("EditorSave"))->click();
    uitest::settle();
    ASSERT_EQ(library->archive().skills.size(), 1);
    // A copy, because the id is still needed to look for the row after the library has dropped the
    // skill.
    const PromptSkill skill = library->archive().skills.first();
    ASSERT_TRUE(rowOf(skill));

    desk->confirmDelete(skill);
    uitest::settle();
    ASSERT_TRUE(desk->deleteAlert());
    EXPECT_EQ(desk->deleteAlert()->text(), QStringLiteral("删除技能“翻译”？"));
    // The cancel button is found by its text, the confirming one further down by its object name.
    for (QAbstractButton* button : desk->deleteAlert()->buttons())
        if (button->text() == QStringLiteral("取消"))
            button->click();
    uitest::settle();
    EXPECT_EQ(library->archive().skills.size(), 1);
    // Backing out of the deletion is not reported as a problem.
    EXPECT_TRUE(labels(desk.get(), QStringLiteral("SkillDeskProblem")).isEmpty());

    desk->confirmDelete(skill);
    uitest::settle();
    desk->deleteAlert()->findChild<QPushButton*>(QStringLiteral("ConfirmDelete"))->click();
    uitest::settle();
    EXPECT_TRUE(library->archive().skills.isEmpty());
    // The row goes, and with the last skill gone the hint for an empty library returns.
    EXPECT_FALSE(rowOf(skill));
    EXPECT_EQ(labels(desk.get(), QStringLiteral("SavedSkillsHint")), QStringList{"点「新建技能」保存常用指令。"});
}

}  // namespace
