// Texts a model or the user wrote keep their "&" on buttons and menu
// entries: a reply's suggestion chip and a project's row in the sidebar read
// as written instead of underlining the next letter as a shortcut key.
#include "../UiTestSupport.h"

#include "support/AppHome.h"
#include "support/EventPump.h"

#include "store/RunStatus.h"
#include "ui/app/TamselApp.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QKeySequence>
#include <QMainWindow>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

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
    run.finishedAt = run.created;
    Message reply = Message::make(false, QStringLiteral("可以这样做。\n<Elicitation label=\"方案 & 二\" "
                                                        "query=\"讲讲方案 & 二\" />"));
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
        const QString text = shown.button->text();
        EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
        EXPECT_EQ(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")), shown.read) << text.toStdString();
    }
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(chip);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("↳ 方案 & 二"));
    EXPECT_EQ(chip->toolTip(), QStringLiteral("讲讲方案 & 二"));
    window->grab().save(uitest::grabFolder() + QStringLiteral("/ampersand-text.png"));
    async::runBlocking(app.workspace().flushed());
}

}  // namespace
