// The tool rows of the MCP settings as a server with many tools, long names
// and long descriptions fills them, through a real local server.
#include "ui/customize/MCPSettings.h"

#include "base/Async.h"
#include "mcp/MCPTools.h"
#include "platform/UserDefaults.h"
#include "support/InMemoryKeychain.h"
#include "support/TempHome.h"
#include "ui/kit/ClampedText.h"
#include "ui/kit/LazyRows.h"
#include "CustomizeTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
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

#include <functional>
#include <map>
#include <memory>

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

    static LazyRows* toolRows(const QWidget& view)
    {
        return view.findChild<LazyRows*>(QStringLiteral("MCPSettingsToolRows"));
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
    ASSERT_EQ(toolRows(view)->count(), 512);
    ASSERT_TRUE(toolRows(view)->row(0));
    const QPointer<QWidget> first = toolRows(view)->row(0);

    // Each key, the switch's own change and a status line leave the rows as built.
    QTest::keyClicks(view.findChild<QLineEdit*>(QStringLiteral("MCPSettingsName")), QStringLiteral(" renamed"));
    tools.setEnabled(false, server.id);
    tools.setEnabled(true, server.id);
    settle();
    EXPECT_TRUE(first && first->parent()) << "the rows were built again";
    EXPECT_EQ(toolRows(view)->count(), 512);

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
    // The rows in sight, in order.
    ASSERT_GT(names.size(), 7);
    ASSERT_LT(names.size(), 512);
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

// The scroll area the rows stand in: the editor pane's.
QScrollArea* paneOf(QWidget* rows)
{
    for (QWidget* up = rows->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    return nullptr;
}

// A server stored with count tools listed already: more than one listing keeps.
MCPServer storedServer(int count, const std::function<QString(int)>& description)
{
    MCPServer server;
    server.id = QUuid::createUuid();
    server.revision = QUuid::createUuid();
    server.name = QStringLiteral("Stored");
    server.endpoint = QUrl::fromLocalFile(fakeServer());
    server.arguments = QStringList{QStringLiteral("plain")};
    server.discovered = true;
    for (int i = 0; i < count; ++i)
        server.tools.append(MCPFunction{QStringLiteral("t%1").arg(i + 1), description(i), QByteArray(R"({"type":"object"})")});
    return server;
}

// The built rows lie one under the other as a box layout spaced 8 would set them, each as tall as it asks.
void expectStacked(const LazyRows& lazy)
{
    int previous = -1;
    for (int i = 0; i < lazy.count(); ++i) {
        const QWidget* row = lazy.row(i);
        if (!row)
            continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(row->width(), lazy.width());
        EXPECT_EQ(row->height(), row->hasHeightForWidth() ? row->heightForWidth(lazy.width()) : row->sizeHint().height());
        if (previous == i - 1 && previous >= 0)
            EXPECT_EQ(row->y(), lazy.row(previous)->geometry().bottom() + 1 + 8);
        previous = i;
    }
}

QString nameOf(const QWidget* row)
{
    const auto* label = row->findChild<QLabel*>(QStringLiteral("MCPSettingsToolName"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label));
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

struct SizeRow {
    const char* name;
    int tools;
    bool stored;  // kept in the registry rather than listed by the scripted server
};

TEST_F(MCPSettingsToolRows, AServerOfAnySizeBuildsWhatIsInSight)
{
    const QString description = QStringLiteral("Reads one item from the store by its id, with the records that go with it.");
    const SizeRow table[] = {
        {"3 tools", 3, false}, {"40 tools", 40, false}, {"41 tools", 41, false},
        {"512 tools", 512, false}, {"5,000 tools", 5000, true},
    };
    for (const SizeRow& size : table) {
        SCOPED_TRACE(size.name);
        TempHome storedHome;
        std::unique_ptr<MCPTools> storedTools;
        MCPServer server;
        if (size.stored) {
            server = storedServer(size.tools, [&](int) { return description; });
            storedHome.defaults().setValue(MCPTools::storageKey,
                                           QJsonDocument(QJsonArray{server.toJson()}).toJson(QJsonDocument::Compact));
            storedTools = std::make_unique<MCPTools>(storedHome.defaults(), keychain);
        } else {
            server = discovered(size.tools, description);
        }
        MCPSettings view(storedTools ? *storedTools : tools, server.id, false, {});
        view.resize(760, 620);
        view.show();
        settle();
        LazyRows* lazy = toolRows(view);
        ASSERT_TRUE(lazy);
        ASSERT_EQ(lazy->count(), size.tools);
        waitUntil([&] { return lazy->measured(); }, 2000);
        settle();

        // A screenful or two is built, whatever the server's size; a short list whole.
        const qsizetype built = lazy->builtRows().size();
        EXPECT_LE(built, std::min(size.tools, 70));
        if (size.tools <= 40)
            EXPECT_EQ(built, size.tools);
        expectStacked(*lazy);
        // The rows not built count as tall as they will be: all rows are alike here.
        const int rowHeight = lazy->row(0)->height();
        EXPECT_EQ(lazy->height(), size.tools * rowHeight + (size.tools - 1) * 8);
        EXPECT_EQ(nameOf(lazy->row(0)), QStringLiteral("t1"));

        // At the end the last rows are built in their places, and those scrolled away go.
        QScrollArea* pane = paneOf(lazy);
        ASSERT_TRUE(pane);
        pane->verticalScrollBar()->setValue(pane->verticalScrollBar()->maximum());
        settle();
        QWidget* last = lazy->row(size.tools - 1);
        ASSERT_TRUE(last);
        EXPECT_TRUE(last->isVisible());
        EXPECT_EQ(last->geometry().bottom() + 1, lazy->height());
        EXPECT_TRUE(pane->viewport()->rect().contains(QRect(last->mapTo(pane->viewport(), QPoint()), last->size())));
        EXPECT_EQ(nameOf(last), QStringLiteral("t%1").arg(size.tools));
        EXPECT_LE(lazy->builtRows().size(), std::min(size.tools, 70));
        if (size.tools <= 40)
            EXPECT_TRUE(lazy->row(0));
        if (size.tools > 70)
            EXPECT_FALSE(lazy->row(0));
        expectStacked(*lazy);
        if (!size.stored)
            async::runBlocking(tools.remove(server));
    }
}

TEST_F(MCPSettingsToolRows, RowsInSightHoldStillWhileTheOthersAreMeasured)
{
    // Rows of three heights: no description, one line and two.
    const auto description = [](int i) {
        return i % 3 == 0 ? QString() : i % 3 == 1 ? QStringLiteral("short") : QStringLiteral("word ").repeated(200);
    };
    const MCPServer server = storedServer(2000, description);
    TempHome storedHome;
    storedHome.defaults().setValue(MCPTools::storageKey,
                                   QJsonDocument(QJsonArray{server.toJson()}).toJson(QJsonDocument::Compact));
    MCPTools stored(storedHome.defaults(), keychain);
    MCPSettings view(stored, server.id, false, {});
    view.resize(760, 620);
    view.show();
    QApplication::processEvents();
    LazyRows* lazy = toolRows(view);
    ASSERT_TRUE(lazy);
    ASSERT_FALSE(lazy->measured());
    QScrollArea* pane = paneOf(lazy);
    ASSERT_TRUE(pane);

    // Into the middle before the rows above are measured.
    const int middle = lazy->mapTo(pane->widget(), QPoint()).y() + lazy->height() / 2;
    pane->verticalScrollBar()->setValue(middle);
    QApplication::processEvents();
    const auto topRow = [&]() -> std::pair<int, int> {
        for (int i = 0; i < lazy->count(); ++i)
            if (QWidget* row = lazy->row(i); row && row->mapTo(pane->viewport(), QPoint()).y() + row->height() > 0)
                return {i, row->mapTo(pane->viewport(), QPoint()).y()};
        return {-1, 0};
    };
    const std::pair<int, int> before = topRow();
    ASSERT_GT(before.first, 0);
    waitUntil([&] { return lazy->measured(); }, 20000);
    settle();
    EXPECT_EQ(topRow(), before) << "the rows in sight moved";
    expectStacked(*lazy);

    // Every row counted at its own height.
    std::map<int, int> heights;
    for (int i = 0; i < lazy->count(); ++i)
        if (const QWidget* row = lazy->row(i))
            heights[i % 3] = row->height();
    ASSERT_EQ(heights.size(), 3u);
    EXPECT_LT(heights[0], heights[1]);
    EXPECT_LT(heights[1], heights[2]);
    int expected = 0;
    for (int i = 0; i < lazy->count(); ++i)
        expected += heights[i % 3] + (i ? 8 : 0);
    EXPECT_EQ(lazy->height(), expected);

    // A narrower pane measures them again and keeps the rows in view stacked.
    view.resize(634, 620);
    waitUntil([&] { return lazy->measured(); }, 20000);
    settle();
    expectStacked(*lazy);
    for (QScrollArea* area : view.findChildren<QScrollArea*>())
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
}

TEST_F(MCPSettingsToolRows, AListLeftWhileItIsMeasuredStopsMeasuring)
{
    // Two servers whose rows take a while to measure; the view goes from one to the other at once.
    const auto description = [](int i) { return QStringLiteral("word ").repeated(1 + i % 40); };
    MCPServer first = storedServer(2000, description);
    MCPServer second = storedServer(2000, description);
    second.name = QStringLiteral("Second");
    TempHome storedHome;
    storedHome.defaults().setValue(MCPTools::storageKey,
                                   QJsonDocument(QJsonArray{first.toJson(), second.toJson()}).toJson(QJsonDocument::Compact));
    MCPTools stored(storedHome.defaults(), keychain);
    MCPSettings view(stored, first.id, false, {});
    view.resize(760, 620);
    view.show();
    QApplication::processEvents();
    const QPointer<LazyRows> left = toolRows(view);
    ASSERT_TRUE(left);
    ASSERT_FALSE(left->measured());
    view.load(*stored.server(second.id));
    // The list left behind is out of the view, still waiting to be deleted, when its slices come due.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    LazyRows* shown = toolRows(view);
    ASSERT_TRUE(shown);
    ASSERT_NE(shown, left.data());
    waitUntil([&] { return shown->measured(); }, 20000);
    settle();
    EXPECT_FALSE(left);
    expectStacked(*shown);
    EXPECT_EQ(nameOf(shown->row(0)), QStringLiteral("t1"));
}

}  // namespace
