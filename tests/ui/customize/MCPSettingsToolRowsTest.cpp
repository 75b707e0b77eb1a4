// The tool rows of the MCP settings as a server with many tools, long names
// and long descriptions fills them, through a real local server.
#include "ui/customize/MCPSettings.h"

#include "base/Async.h"
#include "mcp/MCPTools.h"
#include "platform/UserDefaults.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "ui/kit/ClampedText.h"
#include "CustomizeTestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using customizetest::fakeServer;
using customizetest::waitUntil;

class MCPSettingsToolRows : public ::testing::Test {
protected:
    TempHome home;
    InMemoryKeychain keychain;
    MCPTools tools{home.defaults(), keychain};
    QTemporaryDir folder;

    // A local server listing count tools described by description, the first named first.
    MCPServer discovered(int count, const QString& description, const QString& first = {})
    {
        const MCPServer added = async::runBlocking(tools.saveLocal(
            std::nullopt, QStringLiteral("Many"), QUrl::fromLocalFile(fakeServer()),
            {QStringLiteral("many"), folder.filePath(QStringLiteral("log")), QString::number(count), description, first}));
        async::runBlocking(tools.discover(added.id));
        return *tools.server(added.id);
    }

    static QList<QWidget*> rows(const QWidget& view)
    {
        return view.findChildren<QWidget*>(QStringLiteral("MCPSettingsTool"));
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

TEST_F(MCPSettingsToolRows, StayWhileTheFieldsAreTypedAndFollowANewListing)
{
    const MCPServer server = discovered(512, QStringLiteral("Reads one item from the store by its id."));
    ASSERT_EQ(server.tools.size(), 512);
    MCPSettings view(tools, server.id, false, {});
    view.resize(760, 620);
    view.show();
    settle();
    ASSERT_EQ(rows(view).size(), 512);
    const QPointer<QWidget> first = rows(view).first();

    // Each key, the switch's own change and a status line leave the rows as built.
    QTest::keyClicks(view.findChild<QLineEdit*>(QStringLiteral("MCPSettingsName")), QStringLiteral(" renamed"));
    tools.setEnabled(false, server.id);
    tools.setEnabled(true, server.id);
    settle();
    EXPECT_TRUE(first && first->parent()) << "the rows were built again";
    EXPECT_EQ(rows(view).size(), 512);

    // A listing that changes what the rows show builds them again.
    async::runBlocking(tools.saveLocal(server.id, QStringLiteral("Many"), server.endpoint,
                                       {QStringLiteral("many"), folder.filePath(QStringLiteral("log")), QStringLiteral("3"),
                                        QStringLiteral("changed")}));
    view.discover(*tools.server(server.id));
    waitUntil([&] { return !view.working(); });
    settle();
    EXPECT_FALSE(first);
    ASSERT_EQ(rows(view).size(), 3);
    EXPECT_EQ(rows(view).first()->findChild<ClampedText*>()->text(), QStringLiteral("changed"));
}

struct WideRow {
    const char* name;
    QString description;
    QString toolName;
    bool cut;
    QString shownName;
    int rows = 3;
};

TEST_F(MCPSettingsToolRows, LongNamesAndDescriptionsKeepThePaneItsWidth)
{
    const WideRow table[] = {
        {"a description that is one word of 1,200 characters", QString(1200, QLatin1Char('d')), QString(), true, {}},
        {"a name of 256 characters", QStringLiteral("short"), QString(256, QLatin1Char('a')), false,
         QString(256, QLatin1Char('a'))},
        {"a long description of words", QStringLiteral("word ").repeated(240).trimmed(), QString(), true, {}},
        {"a name that reverses what follows", QStringLiteral("short"), QStringLiteral("\u202Eevil\u202C_rtl"), false,
         QStringLiteral("\\u{202E}evil\\u{202C}_rtl")},
        {"a name too long to take, named in the note", QStringLiteral("short"), QString(300, QLatin1Char('n')), false, {}, 2},
    };
    for (const WideRow& row : table) {
        SCOPED_TRACE(row.name);
        const MCPServer server = discovered(3, row.description, row.toolName);
        MCPSettings view(tools, server.id, false, {});
        // The size the settings center gives it.
        view.resize(634, 472);
        view.show();
        settle();
        ASSERT_EQ(rows(view).size(), row.rows);
        for (QScrollArea* area : view.findChildren<QScrollArea*>())
            EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << area->objectName().toStdString();

        // The description on two lines at most, cut with "…"; the name kept whole for copying.
        auto* description = rows(view).first()->findChild<ClampedText*>();
        ASSERT_NE(description, nullptr);
        const QStringList lines = description->shownLines();
        EXPECT_LE(lines.size(), 2);
        EXPECT_EQ(lines.last().endsWith(QStringLiteral("…")), row.cut) << lines.last().toStdString();
        EXPECT_EQ(description->text(), row.description);
        if (!row.shownName.isEmpty())
            EXPECT_EQ(rows(view).first()->findChild<QLabel*>(QStringLiteral("MCPSettingsToolName"))->text(), row.shownName);
        async::runBlocking(tools.remove(server));
    }
}

TEST_F(MCPSettingsToolRows, ANameBecomesSelectableUnderThePointer)
{
    const MCPServer server = discovered(512, QStringLiteral("Reads one item."));
    MCPSettings view(tools, server.id, false, {});
    view.resize(760, 620);
    view.show();
    settle();
    const QList<QLabel*> names = view.findChildren<QLabel*>(QStringLiteral("MCPSettingsToolName"));
    ASSERT_EQ(names.size(), 512);
    // No name carries the selection's text control until the pointer comes over it.
    for (const QLabel* name : names)
        ASSERT_FALSE(name->textInteractionFlags() & Qt::TextSelectableByMouse) << name->text().toStdString();

    QLabel* hovered = names.at(7);
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(hovered, &enter);
    EXPECT_TRUE(hovered->textInteractionFlags() & Qt::TextSelectableByMouse);
    hovered->setSelection(0, int(hovered->text().size()));
    EXPECT_EQ(hovered->selectedText(), QStringLiteral("t8"));
}

}  // namespace
