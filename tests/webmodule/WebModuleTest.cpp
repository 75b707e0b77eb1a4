// The web module reached through the app's own factories, in a program that
// links neither the web engine nor Qt Quick: nothing of them is loaded until
// the first browser page or preview, and what they show works when they are.
#include "base/Async.h"
#include "support/EventPump.h"
#include "ui/browser/DeferredBrowserPage.h"
#include "ui/inspector/InspectorPreview.h"
#include "ui/window/WorkbenchHost.h"
#include "web/Browser.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The libraries of the web engine, Qt Quick and the module mapped into this process.
QStringList webLibrariesLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(unreadable maps)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        for (const char* name : {"libQt6WebEngineCore", "libQt6WebEngineWidgets", "libQt6Quick", "libtamsel_web_engine"})
            if (line.contains(name) && !found.contains(QLatin1String(name)))
                found.append(QLatin1String(name));
    return found;
}

QString titleOf(QWidget* preview)
{
    for (QObject* child : preview->findChildren<QObject*>())
        if (child->inherits("QWebEngineView"))
            return child->property("title").toString();
    return QString();
}

void setUpEngine()
{
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
}

// Runs first in the binary: the check needs a process where nothing made a web view yet.
TEST(WebModule, LoadsWithTheFirstPreviewAndItsSchemeIsSecure)
{
    setUpEngine();
    EXPECT_EQ(webLibrariesLoaded(), QStringList());
    // A browser with its first tab, as the app makes it at start.
    Browser browser([] { return std::make_unique<DeferredBrowserPage>(); });
    ASSERT_NE(browser.selected(), nullptr);
    EXPECT_EQ(webLibrariesLoaded(), QStringList()) << "a tab that is only made loads the engine";

    // The preview's scheme is registered as the module loads, after the
    // application object: its document is served and is a secure context.
    QString error;
    std::unique_ptr<InspectorPreview> preview(InspectorPreview::make(workbenchhost::sandbox(), nullptr, &error));
    ASSERT_NE(preview, nullptr) << qPrintable(error);
    EXPECT_TRUE(webLibrariesLoaded().contains(QStringLiteral("libtamsel_web_engine")));
    preview->resize(400, 300);
    preview->show();
    bool finished = false, ok = false;
    QObject::connect(preview.get(), &InspectorPreview::loadFinished, [&](bool success) {
        finished = true;
        ok = success;
    });
    preview->apply({QStringLiteral("<title>waiting</title><script>document.title = "
                                   "window.isSecureContext ? 'secure' : 'plain';</script>"),
                    std::nullopt, false, 1});
    ASSERT_TRUE(pumpUntil([&] { return finished; }, 60000));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(pumpUntil([&] { return titleOf(preview.get()) != QStringLiteral("waiting"); }, 10000));
    EXPECT_EQ(titleOf(preview.get()), QStringLiteral("secure"));
    EXPECT_EQ(preview->loads(), 1);
}

// A deferred tab drives the engine's page: the browser's policy is asked
// through it and the page's events come back as its own.
TEST(WebModule, ADeferredTabOpensAPageThroughTheEngine)
{
    setUpEngine();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile page(folder.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><head><title>deferred tab</title></head><body>text</body></html>");
    page.close();

    Browser browser([] { return std::make_unique<DeferredBrowserPage>(); });
    browser.beginTask();
    async::runBlocking(browser.open(QUrl::fromLocalFile(page.fileName()), true));
    ASSERT_NE(browser.selected(), nullptr);
    BrowserPage& opened = *browser.selected()->page;
    EXPECT_EQ(opened.url(), QUrl::fromLocalFile(page.fileName()));
    EXPECT_EQ(opened.title(), QStringLiteral("deferred tab"));
    EXPECT_FALSE(opened.isLoading());
    QWidget* view = DeferredBrowserPage::viewOf(opened);
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->inherits("QWebEngineView"));
    EXPECT_EQ(DeferredBrowserPage::viewOf(opened), view) << "one view per tab";
    EXPECT_EQ(async::runBlocking(opened.evaluate(QStringLiteral("document.body.textContent"))).toString(),
              QStringLiteral("text"));
    browser.endTask();
}

}  // namespace
