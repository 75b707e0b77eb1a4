/*
 * Exercises the MCP settings view together with the registry behind it: adding, loading, switching
 * and deleting servers. The tests reach the view's controls by object name, operate them as a user
 * would, and then compare the view's own state with what the registry holds. Saving a local
 * program also starts a discovery that goes on after the click, so that test pumps events until
 * the view stops working. Most views are never shown, which is why visibility is mostly asked
 * relative to the view.
 */
#include "ui/customize/MCPSettings.h"

#include "base/Async.h"
#include "mcp/CatalogPlugin.h"
#include "mcp/MCPTools.h"
#include "support/InMemoryKeychain.h"
#include "platform/UserDefaults.h"
#include "support/TempHome.h"
#include "CustomizeTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QThread>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using customizetest::fakeServer;
using customizetest::waitUntil;

// Looks through the whole widget tree, hidden children included, and returns null when type and
// name do not both match.
template <typename T>
T* child(const QWidget& view, const char* name)
{
    return view.findChild<T*>(QString::fromLatin1(name));
}

class MCPSettingsTest : public ::testing::Test {
protected:
    // The registry is initialised from the home's defaults and the keychain, so the two must stay
    // declared above it.
    TempHome home;
    InMemoryKeychain keychain;
    MCPTools tools{home.defaults(), keychain};

    // Adds a new remote server, as no id is given, and waits until it is saved. An empty token
    // leaves the server without one.
    MCPServer http(const QString& name, const QString& address, const QString& token = {})
    {
        return async::runBlocking(tools.save(std::nullopt, name, address, token, false));
    }
};

TEST(MCPSettingsArguments, OneArgumentPerLineWithOnlyTheFinalLineFeedDropped)
{
    struct Row {
        QString text;
        QStringList arguments;
    };
    // Only one line feed is dropped at the end: "a\nb c\n" gives two arguments, while "a\n\n"
    // gives "a" and an empty one. Empty text means no arguments rather than a single empty one,
    // and spaces are neither trimmed nor used to split.
    const Row rows[] = {
        {QStringLiteral("a\nb c\n"), {QStringLiteral("a"), QStringLiteral("b c")}},
        {QString(), {}},
        {QStringLiteral("a\n\n"), {QStringLiteral("a"), QString()}},
        {QStringLiteral(" spaced \nlast"), {QStringLiteral(" spaced "), QStringLiteral("last")}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(MCPSettings::argumentsOf(row.text), row.arguments) << row.text.toStdString();
}

// Goes the whole way from an empty form to a discovered server: choose the program, type the
// arguments, save, wait, and load the saved record back.
TEST_F(MCPSettingsTest, ALocalProgramIsSavedWithItsArgumentsAndDiscovered)
{
    QTemporaryDir folder;
    // The space in the file name would break the path in two if the arguments were split at
    // spaces. The scripted server gets this path as its second argument, and the file's existence
    // later shows that it arrived in one piece.
    const QString log = folder.filePath(QStringLiteral("read log.txt"));
    MCPSettings view(tools, std::nullopt, true, {});
    EXPECT_EQ(child<QLabel>(view, "MCPSettingsTitle")->text(), QStringLiteral("添加服务"));
    child<QToolButton>(view, "MCPSettingsLocal")->click();
    EXPECT_TRUE(view.local());
    EXPECT_EQ(child<QLabel>(view, "MCPSettingsProgram")->text(), QStringLiteral("未选择"));
    child<QLineEdit>(view, "MCPSettingsName")->setText(QStringLiteral("Scripted"));
    EXPECT_FALSE(view.canSave());  // no program yet

    // Cancelling the chooser keeps what was there; confirming takes the program.
    view.setExecutableChooser([](QWidget*) -> QCoro::Task<std::optional<QUrl>> { co_return std::nullopt; });
    child<QPushButton>(view, "MCPSettingsChoose")->click();
    EXPECT_FALSE(view.executable());
    // The replacement chooser never suspends, so the task is finished before click() returns and
    // the result can be checked on the next line without pumping events.
    view.setExecutableChooser(
        [](QWidget*) -> QCoro::Task<std::optional<QUrl>> { co_return QUrl::fromLocalFile(fakeServer()); });
    child<QPushButton>(view, "MCPSettingsChoose")->click();
    ASSERT_TRUE(view.executable());
    // The line feed after the log path must not add a third, empty argument; the saved list below
    // has exactly two.
    child<QPlainTextEdit>(view, "MCPSettingsArguments")->setPlainText(QStringLiteral("plain\n") + log + QStringLiteral("\n"));
    ASSERT_TRUE(view.canSave());

    child<QPushButton>(view, "MCPSettingsSave")->click();
    // The record is in the registry as soon as the click returns; only the discovery is still
    // running.
    ASSERT_EQ(tools.servers().size(), 1);
    const MCPServer saved = tools.servers().first();
    EXPECT_EQ(saved.name, QStringLiteral("Scripted"));
    EXPECT_EQ(saved.endpoint, QUrl::fromLocalFile(fakeServer()));
    EXPECT_EQ(saved.arguments, QStringList({QStringLiteral("plain"), log}));
    EXPECT_EQ(view.selection(), saved.id);
    EXPECT_EQ(child<QLabel>(view, "MCPSettingsTitle")->text(), QStringLiteral("连接设置"));
    EXPECT_TRUE(view.working());
    EXPECT_EQ(view.status(), QStringLiteral("正在发现工具…"));
    // While tools are being discovered the server list is disabled, so the selection can't move
    // away from the server being asked.
    EXPECT_FALSE(child<QWidget>(view, "MCPSettingsList")->isEnabled());

    // At most 500 rounds of waiting; if the view is still working after that, the status check
    // below fails.
    waitUntil([&] { return !view.working(); });
    EXPECT_EQ(view.status(), QStringLiteral("已更新工具列表。"));
    EXPECT_TRUE(QFile::exists(log));  // the argument with a space reached the program whole
    EXPECT_EQ(tools.servers().first().tools.size(), 3);
    EXPECT_EQ(child<QLabel>(view, "MCPSettingsCount")->text(), QStringLiteral("已导入 3 个工具，3 个可提供给对话"));
    EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("MCPSettingsTool")).size(), 3);

    // Loading it again shows the arguments one per line and no address.
    view.load(tools.servers().first());
    // The arguments are joined by line feeds without one at the end, so the text differs from what
    // was typed by that last line feed.
    EXPECT_EQ(view.argumentLines(), QStringLiteral("plain\n") + log);
    EXPECT_TRUE(view.address().isEmpty());
}

// Tools the server listed but the app could not take are named on the page, the others offered.
TEST_F(MCPSettingsTest, SkippedToolsAreNamedBesideTheOthers)
{
    QTemporaryDir folder;
    const MCPServer added = async::runBlocking(tools.saveLocal(
        std::nullopt, QStringLiteral("Scripted"), QUrl::fromLocalFile(fakeServer()), {QStringLiteral("bad-tools"), folder.filePath(QStringLiteral("log"))}));
    async::runBlocking(tools.discover(added.id));
    MCPSettings view(tools, added.id, true, {});
    view.resize(760, 620);
    view.show();
    // The record in "added" dates from before the discovery and has no tools, so the current one
    // is read from the registry.
    view.load(*tools.server(added.id));
    // Entries are told by their place, counted from 1, or by name, in the order listed. The four
    // named here and the two rows below are separate: a skipped definition gets no row.
    const QString named = QStringLiteral("已跳过无效的工具定义：第 2 个工具、「broken」、第 4 个工具、「alpha」。");
    ASSERT_NE(child<QLabel>(view, "MCPSettingsListingNote"), nullptr);
    EXPECT_EQ(child<QLabel>(view, "MCPSettingsListingNote")->text(), named);
    EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("MCPSettingsTool")).size(), 2);
    // Saves a picture only when the variable is set, using its value as the file path. The scroll
    // areas are moved first because the grab shows only what is in sight.
    if (const QByteArray shot = qgetenv("TAMSEL_TEST_SHOT"); !shot.isEmpty()) {
        for (auto* area : view.findChildren<QScrollArea*>())
            area->ensureWidgetVisible(child<QLabel>(view, "MCPSettingsListingNote"));
        QApplication::processEvents();
        view.grab().save(QString::fromLocal8Bit(shot));
    }
}

TEST_F(MCPSettingsTest, TheInitialLoadFollowsTheRequestOrFallsBackToTheFirstServer)
{
    const MCPServer first = http(QStringLiteral("First"), QStringLiteral("https://one.example/mcp"));
    const MCPServer second = http(QStringLiteral("Second"), QStringLiteral("https://two.example/mcp"), QStringLiteral("secret"));

    // The third argument asks for a new entry and wins over the server id given beside it, so
    // nothing is selected and the fields are empty.
    MCPSettings fresh(tools, second.id, true, {});
    EXPECT_FALSE(fresh.selection());
    EXPECT_FALSE(fresh.local());
    EXPECT_TRUE(fresh.name().isEmpty() && fresh.address().isEmpty());

    MCPSettings chosen(tools, second.id, false, {});
    EXPECT_EQ(chosen.selection(), second.id);
    // The stored token is never put into the field. The placeholder says that one is saved, and
    // token() stays empty.
    EXPECT_EQ(child<QLineEdit>(chosen, "MCPSettingsToken")->placeholderText(), QStringLiteral("已保存，留空沿用原令牌"));
    // isVisible() would be false for every child here because the view is never shown;
    // isVisibleTo() tells whether the child would appear with it.
    EXPECT_TRUE(child<QCheckBox>(chosen, "MCPSettingsClearToken")->isVisibleTo(&chosen));
    EXPECT_TRUE(chosen.token().isEmpty());

    // An id the registry does not know falls back to the first server. That one was saved without
    // a token, so the field is marked optional and there is nothing to clear.
    MCPSettings missing(tools, QUuid::createUuid(), false, {});
    EXPECT_EQ(missing.selection(), first.id);
    EXPECT_EQ(child<QLineEdit>(missing, "MCPSettingsToken")->placeholderText(), QStringLiteral("可选"));
    EXPECT_FALSE(child<QCheckBox>(missing, "MCPSettingsClearToken")->isVisibleTo(&missing));

    TempHome other;
    // A registry on a home of its own, because the fixture's already holds two servers. With none
    // to fall back to, the view opens on a new entry.
    MCPTools empty(other.defaults(), keychain);
    MCPSettings none(empty, std::nullopt, false, {});
    EXPECT_FALSE(none.selection());
    EXPECT_EQ(child<QLabel>(none, "MCPSettingsTitle")->text(), QStringLiteral("添加服务"));
}

TEST_F(MCPSettingsTest, SaveNeedsANameAndAnAddressAndShowsTheRegistrysRefusal)
{
    MCPSettings view(tools, std::nullopt, true, {});
    // Only white space, which does not count as a name, so the button stays off although the
    // address is filled in.
    child<QLineEdit>(view, "MCPSettingsName")->setText(QStringLiteral(" \n "));
    child<QLineEdit>(view, "MCPSettingsAddress")->setText(QStringLiteral("https://a.example/mcp"));
    EXPECT_FALSE(child<QPushButton>(view, "MCPSettingsSave")->isEnabled());
    child<QLineEdit>(view, "MCPSettingsName")->setText(QStringLiteral("Name"));
    // A single space as the address leaves the button on. The refusal comes from the registry
    // after the click and is shown as the status, with nothing saved and no discovery started.
    child<QLineEdit>(view, "MCPSettingsAddress")->setText(QStringLiteral(" "));
    ASSERT_TRUE(child<QPushButton>(view, "MCPSettingsSave")->isEnabled());
    child<QPushButton>(view, "MCPSettingsSave")->click();
    EXPECT_TRUE(tools.servers().isEmpty());
    EXPECT_FALSE(view.status().isEmpty());
    EXPECT_TRUE(child<QLabel>(view, "MCPSettingsStatus")->isVisibleTo(&view));
    EXPECT_EQ(view.name(), QStringLiteral("Name"));  // what was typed stays
    EXPECT_FALSE(view.working());
}

TEST_F(MCPSettingsTest, CatalogServersOfferASignInOnlyWhenTheyNeedOne)
{
    // Both the lookup and the endpoint are dereferenced, so the ids used here must be in the
    // catalog and have an endpoint.
    const auto endpoint = [](const QString& id) { return CatalogPlugin::find(id)->endpoint->toString(); };
    const MCPServer gmail = http(QStringLiteral("Gmail"), endpoint(QStringLiteral("gmail")), QStringLiteral("t"));
    const MCPServer learn = http(QStringLiteral("Learn"), endpoint(QStringLiteral("learn")));

    MCPSettings view(tools, gmail.id, false, {});
    // A catalog server gets the plugin form in place of the editor with its name and address
    // fields.
    EXPECT_TRUE(child<QWidget>(view, "MCPSettingsPluginForm")->isVisibleTo(&view));
    EXPECT_FALSE(child<QWidget>(view, "MCPSettingsEditor")->isVisibleTo(&view));
    EXPECT_TRUE(child<QPushButton>(view, "MCPSettingsReauthorize")->isVisibleTo(&view));
    EXPECT_TRUE(child<QCheckBox>(view, "MCPSettingsEnabled")->isVisibleTo(&view));
    // Loading the other server into the same view has to hide the sign-in button again; refresh
    // and delete stay.
    view.load(learn);
    EXPECT_FALSE(child<QPushButton>(view, "MCPSettingsReauthorize")->isVisibleTo(&view));
    EXPECT_TRUE(child<QPushButton>(view, "MCPSettingsPluginRefresh")->isVisibleTo(&view));
    EXPECT_TRUE(child<QPushButton>(view, "MCPSettingsDelete")->isVisibleTo(&view));
}

TEST_F(MCPSettingsTest, TheSwitchActsAtOnceAndDeletingTheLastServerLeavesANewEntry)
{
    const MCPServer only = http(QStringLiteral("Only"), QStringLiteral("https://only.example/mcp"));
    MCPSettings view(tools, only.id, false, {});
    // No save is needed: the click alone changes the registry, and the server gets a new revision
    // with it.
    child<QCheckBox>(view, "MCPSettingsEnabled")->click();
    EXPECT_FALSE(tools.servers().first().enabled);
    EXPECT_NE(tools.servers().first().revision, only.revision);

    // Opens the question and returns without waiting for an answer, so the alert can be examined
    // and rejected from here.
    view.confirmDelete();
    ASSERT_TRUE(view.deleteAlert());
    EXPECT_EQ(view.deleteAlert()->text(), QStringLiteral("删除此 MCP 服务？"));
    view.deleteAlert()->reject();
    EXPECT_EQ(tools.servers().size(), 1);
    // Deletes straight away, without the question. No server is left to select, so the view turns
    // to a new entry.
    view.deleteSelected();
    EXPECT_TRUE(tools.servers().isEmpty());
    EXPECT_FALSE(view.selection());
    EXPECT_EQ(child<QLabel>(view, "MCPSettingsTitle")->text(), QStringLiteral("添加服务"));
}

// A disabled server's row keeps the server symbol and is marked paused at its end.
TEST_F(MCPSettingsTest, ADisabledServersRowKeepsItsSymbolAndShowsThePauseMark)
{
    const MCPServer on = http(QStringLiteral("On"), QStringLiteral("https://on.example/mcp"));
    const MCPServer off = http(QStringLiteral("Off"), QStringLiteral("https://off.example/mcp"));
    MCPSettings view(tools, on.id, false, {});
    view.resize(720, 520);
    view.show();
    // The switch flips the selected server and the list follows.
    view.load(*tools.server(off.id));
    child<QCheckBox>(view, "MCPSettingsEnabled")->click();
    ASSERT_FALSE(tools.server(off.id)->enabled);
    QApplication::processEvents();
    QToolButton* onRow = nullptr;
    QToolButton* offRow = nullptr;
    for (QToolButton* row : view.findChildren<QToolButton*>(QStringLiteral("MCPSettingsRow"))) {
        // Rows that were explicitly hidden are passed over, so the comparison uses those on
        // display.
        if (row->isHidden())
            continue;
        if (row->text() == QStringLiteral("On"))
            onRow = row;
        else if (row->text() == QStringLiteral("Off"))
            offRow = row;
    }
    ASSERT_TRUE(onRow && offRow);
    // Compares the drawn pixels, since two icons showing the same picture need not be the same
    // object.
    EXPECT_EQ(offRow->icon().pixmap(13).toImage(), onRow->icon().pixmap(13).toImage())
        << "the server symbol stays";
    // The mark is looked for inside each row, so this also shows that it belongs to the disabled
    // server alone.
    EXPECT_FALSE(onRow->findChild<QLabel*>(QStringLiteral("MCPSettingsRowPaused")));
    auto* paused = offRow->findChild<QLabel*>(QStringLiteral("MCPSettingsRowPaused"));
    ASSERT_TRUE(paused);
    EXPECT_TRUE(paused->isVisible());
    // The left edge must lie past the middle: in a row 200 wide, beyond 100.
    EXPECT_GT(paused->geometry().left(), offRow->width() / 2) << "the mark stands at the row's end";
}

TEST_F(MCPSettingsTest, AFailedDeletionKeepsTheSelectionAndSaysWhy)
{
    // Saved with a token so that the keychain has something to remove when the server is deleted.
    const MCPServer held = http(QStringLiteral("Held"), QStringLiteral("https://held.example/mcp"), QStringLiteral("secret"));
    MCPSettings view(tools, held.id, false, {});
    // Set only after the server is saved and the view is built, so that the failure meets the
    // deletion and not an earlier step.
    keychain.failNextWith(-1);
    view.deleteSelected();
    // The failure leaves the registry and the selection as they were, so the deletion can be tried
    // again, and the status gives the reason.
    EXPECT_EQ(tools.servers().size(), 1);
    EXPECT_EQ(view.selection(), held.id);
    EXPECT_FALSE(view.status().isEmpty());
}

}  // namespace
