// Texts a model or the user wrote keep their "&" on buttons and menu
// entries: a reply's suggestion chip and a project's row in the sidebar read
// as written instead of underlining the next letter as a shortcut key.
#include "../UiTestSupport.h"

#include "support/AppHome.h"
#include "support/EventPump.h"

#include "store/RunStatus.h"
#include "ui/app/TamselApp.h"
#include "ui/kit/ElidedToolButton.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeySequence>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Both buttons must pass two checks: their text gives no mnemonic, and it reads as written once
// each doubled "&&" is folded to "&". The second check alone would also accept a bare "&", so the
// first is needed to prove the escaping.
TEST(AmpersandText, ChipsAndRowsFromDataShowTheirAmpersand)
{
    AppHome started;
    History history = History::fallback();
    LocalProject project;
    project.id = QUuid::createUuid();
    project.name = QStringLiteral("研发 & 测试");
    history.projects = QList<LocalProject>{project};
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = QStringLiteral("方案讨论");
    // The reply that ends its turn offers the suggestions.
    ::Run run = ::Run::make(chat.id, chat.title, runstatus::completed);
    // Reuses the creation time as the end, so the seeded run is finished from the start and
    // nothing has to be run for the reply to count as done.
    run.finishedAt = run.created;
    Message reply = Message::make(false, QStringLiteral("可以这样做。\n<Elicitation label=\"方案 & 二\" "
                                                        "query=\"讲讲方案 & 二\" />"));
    // Ties the reply to the completed run; the chip is expected on a reply that ends such a run.
    reply.runID = run.id;
    chat.messages = {Message::make(true, QStringLiteral("给两个方案")), reply};
    history.conversations = {chat};
    history.runs = {run};
    history.selected = chat.id;
    started.writeHistory(history);

    TamselApp& app = started.start();
    QMainWindow* window = app.window();
    window->resize(1200, 800);
    uitest::settle();

    QPushButton* chip = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        chip = window->findChild<QPushButton*>(QStringLiteral("ReplySuggestion"));
        return chip != nullptr;
    }, 5000));
    // The row's object name holds the project's id in upper case without braces, so the same form
    // is built here.
    const QString projectRow = QStringLiteral("ProjectRow-") + project.id.toString(QUuid::WithoutBraces).toUpper();
    auto* row = window->findChild<QToolButton*>(projectRow);
    ASSERT_TRUE(row);
    struct Shown {
        const char* name;
        QAbstractButton* button;
        QString read;
    };
    for (const Shown& shown : {Shown{"suggestion chip", chip, QStringLiteral("↳ 方案 & 二")},
                               Shown{"project row", row, QStringLiteral("研发 & 测试")}}) {
        SCOPED_TRACE(shown.name);
        // This is the raw text with its escapes. "研发 && 测试" has no mnemonic and folds to "研发 &
        // 测试"; left as "研发 & 测试", the single "&" would be taken as a shortcut marker.
        const QString text = shown.button->text();
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
        EXPECT_EQ(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")), shown.read) << text.toStdString();
    }
    // A screen reader gets the name with one "&", so the doubling must not leak into the
    // accessible text.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(chip);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("↳ 方案 & 二"));
    // The tooltip shows the suggestion's query, not its label, and here too the "&" stands single.
    EXPECT_EQ(chip->toolTip(), QStringLiteral("讲讲方案 & 二"));
    window->grab().save(uitest::grabFolder() + QStringLiteral("/ampersand-text.png"));
    async::runBlocking(app.workspace().flushed());
}

// The button to the group a reply created reads its title as written, cut
// with an ellipsis in a narrow window, and opens the group.
TEST(AmpersandText, TheCreatedGroupsButtonShowsItsTitleCutAndOpensIt)
{
    AppHome started;
    History history = History::fallback();
    Conversation group;
    group.id = QUuid::createUuid();
    // The nine-character phrase repeated eight times gives 72 characters after the prefix, far
    // more than a window 700 wide has room for, so the title has to be cut.
    group.title = QStringLiteral("研发 & 设计 · ") + QString(QStringLiteral("新版本发布准备小组")).repeated(8);
    Conversation chat;
    chat.id = QUuid::createUuid();
    chat.title = QStringLiteral("建一个群聊");
    Message reply = Message::make(false, QStringLiteral("群聊已建好。"));
    // This id links the reply to the second conversation; the button takes its title from there
    // and selects that chat when clicked.
    reply.extras().createdGroupID = group.id;
    chat.messages = {Message::make(true, QStringLiteral("帮我建一个群聊")), reply};
    history.conversations = {chat, group};
    history.selected = chat.id;
    started.writeHistory(history);

    TamselApp& app = started.start();
    QMainWindow* window = app.window();
    window->resize(700, 700);
    uitest::settle();
    ElidedToolButton* open = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        open = window->findChild<ElidedToolButton*>(QStringLiteral("OpenCreatedGroup"));
        // The button can be found before it is laid out. Waiting for a width keeps the checks on
        // the cut title from reading one computed for no room.
        return open != nullptr && open->width() > 0;
    }, 5000));
    uitest::settle();
    // Three texts are told apart here: title() is the whole title, text() must carry no mnemonic,
    // and shownTitle() is what fits, with its start kept and an ellipsis at its end.
    EXPECT_EQ(open->title(), QStringLiteral("打开群聊 · ") + group.title);
    EXPECT_TRUE(QKeySequence::mnemonic(open->text()).isEmpty()) << open->text().toStdString();
    EXPECT_TRUE(open->shownTitle().startsWith(QStringLiteral("打开群聊 · 研发 & 设计"))) << open->shownTitle().toStdString();
    EXPECT_TRUE(open->shownTitle().endsWith(u'…')) << open->shownTitle().toStdString();
    // Maps the button's right edge into the window's coordinates: a button that grew to its full
    // title would end beyond the window's width.
    EXPECT_LE(open->mapTo(window, QPoint(open->width(), 0)).x(), window->width());
    window->grab().save(uitest::grabFolder() + QStringLiteral("/created-group-button.png"));
    open->click();
    ASSERT_TRUE(pumpUntil([&] { return app.workspace().selected() == group.id; }, 3000));
    async::runBlocking(app.workspace().flushed());
}

}  // namespace
