/*
 * Checks how links from a chat are sorted and carried out. The static decide() turns an address
 * into one of four actions: open, ask, reveal or handle as a local page. An opener instance then
 * acts on that choice through replaceable functions, so the tests record what would be opened or
 * revealed without starting a program. Failures come back as the workspace's notice.
 */
#include "../UiTestSupport.h"

#include "base/Errors.h"
#include "ui/window/ChatLinkOpener.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Action = ChatLinkOpener::Action;

// Covers decide() alone, by scheme, host and kind of file. An upper-case scheme counts as web,
// while a web address without a host has to ask.
TEST(ChatLinkOpener, OnlyWebAndMailAddressesGoStraightToTheSystem)
{
    QTemporaryDir dir;
    const QString desktop = dir.filePath(QStringLiteral("evil.desktop"));
    const QString script = dir.filePath(QStringLiteral("run.sh"));
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // The files are really created, so the file rows name paths that exist.
    for (const QString& path : {desktop, script, text}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Gives the script the owner's execute bit. The plain text file goes without it and is
    // expected to ask, where the script is revealed in its folder.
    QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const struct {
        QString url;
        Action action;
    } rows[] = {
        {"https://example.org/a?b=1", Action::open},
        {"HTTP://example.org", Action::open},
        {"mailto:someone@example.org", Action::open},
        {"http:///nohost", Action::ask},
        {"ftp://example.org/file", Action::ask},
        {"javascript:alert(1)", Action::ask},
        {"vscode://open?x", Action::ask},
        {QUrl::fromLocalFile(text).toString(), Action::ask},
        {QUrl::fromLocalFile(desktop).toString(), Action::reveal},
        {QUrl::fromLocalFile(script).toString(), Action::reveal},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ChatLinkOpener::decide(QUrl(row.url)), row.action) << row.url.toStdString();

    // The pair holds a test for local addresses and a function that turns one into the page to
    // show. The second throws here, and decide() must still answer localPage.
    ChatLinkOpener::LocalWebLink local{[](const QUrl& url) { return url.host() == QStringLiteral("localhost"); },
                                       [](const QUrl&) -> QUrl { throw WorkspaceError(QStringLiteral("本地网页地址无效。")); }};
    EXPECT_EQ(ChatLinkOpener::decide(QUrl(QStringLiteral("http://localhost:3000/")), local), Action::localPage);
}

// One opener goes through the actions in turn. The count of opened addresses stays at one after
// the web link, which shows that asking and revealing do not open anything.
TEST(ChatLinkOpener, OtherSchemesAskWithTheWholeAddressFirst)
{
    uitest::WorkspaceHome home;
    auto workspace = home.open();
    QWidget window;
    ChatLinkOpener opener(*workspace, &window);
    QList<QUrl> opened;
    QStringList revealed;
    opener.setOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    opener.setRevealer([&](const QString& path) { revealed.append(path); });

    opener.open(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(opened.size(), 1);

    QString asked;
    // The signal carries the address that is asked about, so it can be compared with the box's own
    // text.
    QObject::connect(&opener, &ChatLinkOpener::asking, [&](const QString& address) { asked = address; });
    const QUrl custom(QStringLiteral("someapp://do/thing?with=arguments&and=more"));
    opener.open(custom);
    EXPECT_EQ(asked, custom.toString(QUrl::FullyEncoded));
    EXPECT_EQ(opened.size(), 1) << "nothing is opened before the answer";
    auto* box = window.findChild<QMessageBox*>(QStringLiteral("OpenLinkConfirmation"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->informativeText(), custom.toString(QUrl::FullyEncoded));
    // Finds the button by its label, not its position, since a message box may order its buttons
    // by platform.
    for (QAbstractButton* button : box->buttons())
        if (button->text() == QStringLiteral("取消"))
            button->click();
    EXPECT_EQ(opened.size(), 1);

    opener.open(QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/x.desktop")));
    EXPECT_EQ(revealed, QStringList{"/usr/share/applications/x.desktop"});
    EXPECT_EQ(opened.size(), 1) << "a desktop entry is revealed, not opened";

    opener.setLocalWebLink({[](const QUrl& url) { return url.host() == QStringLiteral("localhost"); },
                            [](const QUrl&) -> QUrl { throw WorkspaceError(QStringLiteral("本地网页地址无效。")); }});
    // The address is recognised as local, its conversion throws, and the error's message must end
    // up as the notice instead of leaving open().
    opener.open(QUrl(QStringLiteral("http://localhost:3000/")));
    EXPECT_EQ(workspace->notice(), QStringLiteral("本地网页地址无效。"));
    // Clears the first notice, so that the next one read can come only from the failing opener.
    workspace->setNotice(std::nullopt);

    // An opener that returns false stands for a system that could not open the address.
    opener.setOpener([](const QUrl&) { return false; });
    opener.open(QUrl(QStringLiteral("https://example.org/")));
    EXPECT_EQ(workspace->notice(), QStringLiteral("没有找到默认浏览器，请在系统设置中选择默认浏览器。"));
}

}  // namespace
