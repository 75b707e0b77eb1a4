// The live preview under the real engine: the sandbox document with its
// policy, sibling assets, the one-document rule, and when it loads again.
#include "support/EventPump.h"
#include "ui/inspector/modules/InspectorWebPreview.h"
#include "ui/inspector/modules/PreviewPage.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// A plain stand-in for the core's rules: the text as it is, files directly
// named below the page's folder, and only the page's own load.
PreviewSandbox plainSandbox()
{
    PreviewSandbox sandbox;
    sandbox.document = [](const QString& source, bool) { return source; };
    sandbox.asset = [](const QUrl& url, const QUrl& root) -> std::optional<QUrl> {
        const QString path = root.toLocalFile() + url.path();
        // Refuses a foreign host, a path segment that starts with a dot (hidden files as well as
        // "..") and whatever is not an existing regular file.
        if (url.host() != QStringLiteral("preview") || url.path().contains(QStringLiteral("/.")) ||
            !QFileInfo(path).isFile())
            return std::nullopt;
        return QUrl::fromLocalFile(path);
    };
    sandbox.permitsNavigation = [](const QUrl& url, bool mainFrame, bool initial) {
        // All three must hold, so a later load is refused even when it asks for the document's own
        // URL.
        return mainFrame && initial && url == PreviewPage::documentUrl();
    };
    sandbox.mime = [](const QString& suffix) {
        // The type is found from the extension alone, so no such file has to exist: "css" becomes
        // "x.css" and yields text/css.
        return QMimeDatabase().mimeTypeForFile(QStringLiteral("x.") + suffix, QMimeDatabase::MatchExtension).name().toUtf8();
    };
    return sandbox;
}

// Runs a real web engine view on a temporary site folder. The engine answers through signals and
// callbacks, so load(), run() and waitFor() pump the event loop until the answer is there and let
// the tests read as plain sequences. Each test gets its own view, so loads() counts from zero.
class InspectorWebPreviewView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the first view is created, because Chromium reads the flags when the
        // engine starts. Flags already set in the environment are kept.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        site = root.filePath(QStringLiteral("site"));
        QDir().mkpath(site);
        preview = std::make_unique<InspectorWebPreview>(plainSandbox());
        preview->resize(600, 400);
        preview->show();
    }
    void TearDown() override
    {
        preview.reset();
        // A condition that is never true makes this a plain 50 ms wait, in which events left over
        // from the destroyed view can run.
        pumpUntil([] { return false; }, 50);
    }
    void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Applies the inputs and waits for the load they start. The result is also false when no load
    // was started, so tests that expect none ignore it and compare loads().
    bool load(const InspectorWebPreview::Inputs& inputs)
    {
        bool finished = false, ok = false;
        // Connected before apply(), so that an early finish is not missed.
        auto connection = QObject::connect(preview.get(), &InspectorWebPreview::loadFinished, [&](bool success) {
            finished = true;
            ok = success;
        });
        const int before = preview->loads();
        preview->apply(inputs);
        // Unchanged inputs start no load, and waiting for a finish would then only run into the
        // timeout.
        if (preview->loads() != before)
            pumpUntil([&] { return finished; });
        // The handler writes to locals of this function, so it must be gone before they are.
        QObject::disconnect(connection);
        return ok;
    }
    QVariant run(const QString& script)
    {
        QVariant value;
        bool done = false;
        preview->page()->runJavaScript(script, [&](const QVariant& v) {
            value = v;
            done = true;
        });
        pumpUntil([&] { return done; });
        return value;
    }
    QVariant waitFor(const QString& script, const QVariant& expected)
    {
        QVariant value;
        // Runs the script anew on each poll for up to three seconds. The last value is returned,
        // so a failed check prints what the page really had.
        pumpUntil([&] { return (value = run(script)) == expected; }, 3000);
        return value;
    }

    QTemporaryDir root;
    QString site;
    std::unique_ptr<InspectorWebPreview> preview;
};

TEST_F(InspectorWebPreviewView, ASiblingStyleSheetLoadsAnOutsideImageFails)
{
    write(site + QStringLiteral("/style.css"), "body { color: rgb(1, 2, 3); }");
    // Placed one level above the site, so the image exists on disk. Its URL fails either way:
    // "/../outside.png" contains "/.", and if the engine shortens it to "/outside.png", the site
    // has no such file.
    write(root.filePath(QStringLiteral("outside.png")), QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg=="));
    const QString page = QStringLiteral(
        "<html><head><link rel=stylesheet href='tamsel-asset://preview/style.css'></head><body>"
        "<img id=out src='tamsel-asset://preview/../outside.png' onerror='window.outside = \"failed\"' "
        "onload='window.outside = \"loaded\"'>"
        "</body></html>");
    write(site + QStringLiteral("/index.html"), page.toUtf8());
    ASSERT_TRUE(load({page, QUrl::fromLocalFile(site + QStringLiteral("/index.html")), true, 0}));
    EXPECT_TRUE(preview->servesAssets());
    EXPECT_EQ(waitFor(QStringLiteral("getComputedStyle(document.body).color"), QStringLiteral("rgb(1, 2, 3)")),
              QStringLiteral("rgb(1, 2, 3)"));
    EXPECT_EQ(waitFor(QStringLiteral("window.outside"), QStringLiteral("failed")), QStringLiteral("failed"));
    // The page keeps the fixed document address and does not take on the URL of the file it was
    // read from.
    EXPECT_EQ(preview->view()->url(), PreviewPage::documentUrl());

    // Without local assets a request that reaches the handler fails.
    write(site + QStringLiteral("/other.css"), "body { color: rgb(4, 5, 6); }");
    // A new name and a new colour, so that neither a cached style.css nor the first page's colour
    // can pass for a load.
    QString other = page;
    other.replace(QStringLiteral("style.css"), QStringLiteral("other.css"));
    // Taken before the load, because the first page may already have raised the counter; only its
    // growth counts.
    const int refused = preview->page()->refused();
    ASSERT_TRUE(load({other, std::nullopt, true, 0}));
    pumpUntil([&] { return preview->page()->refused() > refused; }, 3000);
    EXPECT_FALSE(preview->servesAssets()) << "no file, no asset folder";
    EXPECT_GT(preview->page()->refused(), refused);
    EXPECT_NE(run(QStringLiteral("getComputedStyle(document.body).color")).toString(), QStringLiteral("rgb(4, 5, 6)"));
}

TEST_F(InspectorWebPreviewView, NoNavigationNoWindowAndNoRequestToTheNetwork)
{
    QTemporaryDir served;
    QProcess server;
    // Port 0 lets the system pick a free port, and -u makes the line naming it arrive at once. The
    // channels are merged because http.server prints that line to standard output but its request
    // log to standard error.
    server.setProgram(QStringLiteral("python3"));
    server.setArguments({QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("0"),
                         QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                         served.path()});
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start();
    QByteArray log;
    pumpUntil([&] {
        log += server.readAll();
        return log.contains("port ");
    });
    // "port " has five characters, so at points to the first digit. From "port 8123 (" the text up
    // to the next space is "8123".
    const qsizetype at = log.indexOf("port ") + 5;
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(log.mid(at, log.indexOf(' ', at) - at).toInt());
    // The image, the style sheet and the fetch try the network during the load itself. The marker
    // lives in the page's window, so a navigation that replaced the document would lose it.
    const QString page = QStringLiteral(
        "<a id=a href='%1a'>a</a><form id=f action='%1f'><input name=q></form><img src='%1i.png'>"
        "<link rel=stylesheet href='%1s.css'><script>window.marker = 7; fetch('%1x').catch(()=>{});</script>")
                             .arg(base);
    ASSERT_TRUE(load({page, std::nullopt, false, 0}));
    for (const QString& script :
         {QStringLiteral("document.getElementById('a').click()"), QStringLiteral("document.getElementById('f').submit()"),
          QStringLiteral("location = '%1away'").arg(base), QStringLiteral("String(window.open('%1w'))").arg(base)}) {
        run(script);
        // A navigation that does not happen sends no signal, so a fixed wait has to do.
        pumpUntil([] { return false; }, 250);
        EXPECT_EQ(run(QStringLiteral("window.marker")).toInt(), 7) << qPrintable(script);
    }
    EXPECT_EQ(preview->view()->url(), PreviewPage::documentUrl());
    pumpUntil([] { return false; }, 300);
    log += server.readAll();
    // The server logs each request it gets as "GET /path", and the form also submits with GET, so
    // one search covers every attempt.
    EXPECT_FALSE(log.contains("\"GET ")) << log.constData();
    server.kill();
    server.waitForFinished(3000);
}

TEST_F(InspectorWebPreviewView, LoadsAgainOnlyWhenAnInputChanges)
{
    const QString file = site + QStringLiteral("/page.html");
    write(file, "<p id=p>one</p>");
    // The recorded text differs from the file, so the "one" read below proves that the file on
    // disk wins.
    InspectorWebPreview::Inputs inputs{QStringLiteral("<p id=p>recorded</p>"), QUrl::fromLocalFile(file), true, 0};
    ASSERT_TRUE(load(inputs));
    EXPECT_EQ(run(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("one"));
    write(file, "<p id=p>two</p>");
    load(inputs);
    EXPECT_EQ(preview->loads(), 1) << "the same inputs load nothing, even after the file changed";
    inputs.refresh = 1;
    ASSERT_TRUE(load(inputs));
    EXPECT_EQ(run(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("two"));
    inputs.localAssets = false;
    load(inputs);
    // One load each for the first apply, the refresh to 1 and the assets flag.
    EXPECT_EQ(preview->loads(), 3) << "the assets flag alone reloads";

    // A file the text reader refuses shows the recorded text without assets.
    write(file, QByteArray(1048577, 'x'));
    inputs.localAssets = true;
    inputs.refresh = 2;
    ASSERT_TRUE(load(inputs));
    EXPECT_FALSE(preview->servesAssets());
    EXPECT_EQ(run(QStringLiteral("document.getElementById('p').textContent")).toString(), QStringLiteral("recorded"));
    const QString link = site + QStringLiteral("/link.html");
    ASSERT_TRUE(QFile::link(file, link));
    // Only the file URL changes while refresh stays at 2, and that alone must start a load.
    inputs.file = QUrl::fromLocalFile(link);
    ASSERT_TRUE(load(inputs));
    EXPECT_FALSE(preview->servesAssets()) << "a symbolic link is not read";
}

}  // namespace
