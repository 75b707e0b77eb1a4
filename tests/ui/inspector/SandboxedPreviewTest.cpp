// The live preview with the window's own sandbox under the real engine: the
// policy document, the asset rule and the one-document navigation rule as
// the app wires them, end to end.
#include "../CountingPipe.h"
#include "LoggingServer.h"
#include "inspector/InspectorSandbox.h"
#include "support/EventPump.h"
#include "ui/inspector/modules/InspectorWebPreview.h"
#include "ui/inspector/modules/PreviewPage.h"
#include "ui/window/WorkbenchHost.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Drives InspectorWebPreview with the sandbox from workbenchhost::sandbox() and a real web engine,
// over files in a temporary folder. show() writes index.html into the site folder, applies it and
// waits for loadFinished; run() and waitFor() then read the page's own state. The site lies one
// level below root, so a test can place files beside the page or just outside its folder. What the
// page reports is checked against the served and refused counts or a server's log. The picture
// files are decoded from the one base64 string here.
const char kPixel[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==";

class SandboxedPreviewView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before the first preview exists, because Chromium takes its flags once, at engine
        // start.
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox");
        site = root.filePath(QStringLiteral("site"));
        QDir().mkpath(site + QStringLiteral("/img"));
        preview = std::make_unique<InspectorWebPreview>(workbenchhost::sandbox());
        preview->resize(600, 400);
        preview->show();
    }
    void TearDown() override
    {
        // Does nothing when a test has already reset the preview itself.
        preview.reset();
        pumpUntil([] { return false; }, 50);
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write(bytes);
    }
    // Writes the page next to its assets and shows it.
    bool show(const QString& html, bool localAssets)
    {
        // The page is applied with this file's address, so a relative reference such as
        // img/logo.PNG is meant for the site folder.
        const QString path = site + QStringLiteral("/index.html");
        write(path, html.toUtf8());
        bool finished = false, ok = false;
        // Connected before apply() so that a quick load is not missed, and cut before the captured
        // locals go away.
        auto connection = QObject::connect(preview.get(), &InspectorWebPreview::loadFinished, [&](bool success) {
            finished = true;
            ok = success;
        });
        // The counter rises on each call, so two calls with the same text and path still pass
        // different values.
        preview->apply({html, QUrl::fromLocalFile(path), localAssets, ++refresh});
        pumpUntil([&] { return finished; });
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
    QVariant waitFor(const QString& script, const QVariant& expected, int limitMs = 3000)
    {
        QVariant value;
        // The assignment inside the comparison keeps the last value read, so after a timeout the
        // caller's EXPECT prints what the page really held. A property not set yet reads as an
        // invalid QVariant, which does not equal the expected text, and polling goes on.
        pumpUntil([&] { return (value = run(script)) == expected; }, limitMs);
        return value;
    }

    QTemporaryDir root;
    QString site;
    int refresh = 0;
    std::unique_ptr<InspectorWebPreview> preview;
};

TEST_F(SandboxedPreviewView, SiblingAssetsApplyAndNothingOutsideTheFolderLoads)
{
    // Each file leaves its own trace, a colour or a global, so the checks can tell which of them
    // was applied. The module is a case of its own because browsers fetch module scripts under
    // CORS rules, unlike plain classic ones.
    write(site + QStringLiteral("/style.css"), "body { color: rgb(1, 2, 3); }");
    write(site + QStringLiteral("/app.js"), "window.fromScript = 'ran';");
    write(site + QStringLiteral("/module.js"), "window.fromModule = 'ran';");
    write(site + QStringLiteral("/img/logo.PNG"), QByteArray::fromBase64(kPixel));
    write(site + QStringLiteral("/.hidden.png"), QByteArray::fromBase64(kPixel));
    write(site + QStringLiteral("/theme.keyframes.css"), "body { background: rgb(7, 7, 7); }");
    // The same bytes as logo.PNG, which must load, so a failure here means a refusal and not a bad
    // picture. The link then gives this file a name inside the site folder.
    write(root.filePath(QStringLiteral("outside.png")), QByteArray::fromBase64(kPixel));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("outside.png")), site + QStringLiteral("/out.png")));

    // Relative references resolve through the document's base element.
    const QString outside = QUrl::fromLocalFile(root.filePath(QStringLiteral("outside.png"))).toString();
    // Only the first row may load. The last one repeats its path under another host, so the host
    // alone makes the difference.
    const struct {
        const char* id;
        QString src;
        const char* expected;
    } images[] = {
        {"sibling", QStringLiteral("img/logo.PNG"), "loaded"},
        {"parent", QStringLiteral("../outside.png"), "failed"},
        {"encoded_parent", QStringLiteral("tamsel-asset://preview/%2e%2e/outside.png"), "failed"},
        {"link_out", QStringLiteral("out.png"), "failed"},
        {"hidden", QStringLiteral(".hidden.png"), "failed"},
        {"file_url", outside, "failed"},
        {"other_host", QStringLiteral("tamsel-asset://elsewhere/img/logo.PNG"), "failed"},
    };
    // The images object is created before the first img element, since the handlers write to it.
    QString html = QStringLiteral("<html><head><link rel=stylesheet href='style.css'>"
                                  "<link rel=stylesheet href='theme.keyframes.css'>"
                                  "<script src='app.js'></script><script type=module src='module.js'></script>"
                                  "</head><body><script>window.images = {};</script>");
    // The two-argument arg() fills both markers in one pass; chained calls would take the "%2e%2e"
    // of encoded_parent for more %2 markers. The handlers spell out window.images because a bare
    // "images" in an inline handler finds document.images first.
    for (const auto& image : images)
        html += QStringLiteral("<img src='%1' onload=\"window.images['%2']='loaded'\" onerror=\"window.images['%2']='failed'\">")
                    .arg(image.src, QLatin1String(image.id));
    html += QStringLiteral("</body></html>");

    ASSERT_TRUE(show(html, true));
    EXPECT_TRUE(preview->servesAssets());
    EXPECT_EQ(waitFor(QStringLiteral("getComputedStyle(document.body).color"), QStringLiteral("rgb(1, 2, 3)")),
              QStringLiteral("rgb(1, 2, 3)"));
    EXPECT_EQ(waitFor(QStringLiteral("window.fromScript"), QStringLiteral("ran")), QStringLiteral("ran"));
    EXPECT_EQ(waitFor(QStringLiteral("window.fromModule"), QStringLiteral("ran")), QStringLiteral("ran"));
    for (const auto& image : images)
        EXPECT_EQ(waitFor(QStringLiteral("images['%1']").arg(QLatin1String(image.id)), QLatin1String(image.expected))
                      .toString(),
                  QLatin1String(image.expected))
            << image.id;
    // A colour that must not appear cannot be waited for, so it is read once, after the other
    // assets have settled.
    EXPECT_NE(run(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
              QStringLiteral("rgb(7, 7, 7)"))
        << "a credential-looking name is not served";
    EXPECT_EQ(preview->view()->url(), PreviewPage::documentUrl());

    // Without local assets the policy names no preview scheme: the same page
    // fetches nothing at all, and the handler is never asked.
    const int served = preview->page()->served();
    const int refused = preview->page()->refused();
    ASSERT_TRUE(show(html, false));
    EXPECT_FALSE(preview->servesAssets());
    // The second load starts with an empty images object, and sibling was "loaded" in the first,
    // so "failed" can only come from this one.
    EXPECT_EQ(waitFor(QStringLiteral("images['sibling']"), QStringLiteral("failed")), QStringLiteral("failed"));
    pumpUntil([] { return false; }, 300);
    EXPECT_NE(run(QStringLiteral("getComputedStyle(document.body).color")).toString(), QStringLiteral("rgb(1, 2, 3)"));
    EXPECT_NE(run(QStringLiteral("String(window.fromScript)")).toString(), QStringLiteral("ran"));
    EXPECT_EQ(preview->page()->served(), served);
    EXPECT_EQ(preview->page()->refused(), refused);
}

TEST_F(SandboxedPreviewView, ThePageStaysPutAndTheLoopbackServerHearsNothing)
{
    LoggingServer server;
    // A server that never started would log nothing, and the zero at the end would prove nothing.
    ASSERT_TRUE(server.started());
    server.serve(QStringLiteral("s.css"), "body { color: rgb(9, 9, 9); }");
    // Ends with a slash, so '%1s.css' names /s.css. The WebSocket line swaps http for ws; its
    // handshake is a GET too, so requests() would count it.
    const QString base = server.base();
    // Loads of every kind the page might try, through markup and script.
    const QString html = QStringLiteral(
        "<html><head><link rel=dns-prefetch href='%1'><link rel=preconnect href='%1'>"
        "<link rel=prefetch href='%1prefetch'><link rel=stylesheet href='%1s.css'>"
        "<style>@import url('%1import.css'); @font-face { font-family: f; src: url('%1f.woff'); }"
        "p { font-family: f; background: url('%1bg.png'); }</style>"
        "<script src='%1j.js'></script></head><body><p>text</p>"
        "<a id=away href='%1away'>away</a><a id=relative href='other.html'>other</a>"
        "<a id=blank href='%1blank' target=_blank>blank</a>"
        "<form id=f action='%1form' method=post><input name=q value=1></form>"
        "<img src='%1i.png'><iframe src='%1frame.html'></iframe><video src='%1v.mp4'></video>"
        "<script>window.marker = 42;"
        "fetch('%1fetch').catch(()=>{}); new Image().src = '%1beacon';"
        "try { navigator.sendBeacon('%1send', 'x'); } catch (e) {}"
        "try { new WebSocket('%1'.replace('http', 'ws') + 'ws'); } catch (e) {}"
        "try { const x = new XMLHttpRequest(); x.open('GET', '%1xhr'); x.send(); } catch (e) {}"
        "</script></body></html>")
                             .arg(base);
    // Both settings go through the whole set of loads and navigations, and the log is not cleared
    // between them.
    for (const bool localAssets : {true, false}) {
        SCOPED_TRACE(localAssets ? "local assets" : "no local assets");
        ASSERT_TRUE(show(html, localAssets));
        // The marker is the first statement of the inline script, so 42 shows that the script was
        // allowed to run. Without it the checks after each attempt would mean nothing.
        ASSERT_EQ(run(QStringLiteral("window.marker")).toInt(), 42);
        // location_to_preview asks for a file that show() really wrote, so it is the navigation
        // that has to fail and not the lookup.
        const struct {
            const char* name;
            QString script;
        } attempts[] = {
            {"link", QStringLiteral("document.getElementById('away').click()")},
            {"relative_link", QStringLiteral("document.getElementById('relative').click()")},
            {"new_tab_link", QStringLiteral("document.getElementById('blank').click()")},
            {"form", QStringLiteral("document.getElementById('f').submit()")},
            {"location", QStringLiteral("location = '%1away'").arg(base)},
            {"location_to_preview", QStringLiteral("location.href = 'tamsel-asset://preview/index.html'")},
            {"window_open", QStringLiteral("String(window.open('%1w'))").arg(base)},
            {"reload", QStringLiteral("location.reload()")},
        };
        for (const auto& attempt : attempts) {
            // The result matters for window_open alone: window.open returns null when no window
            // was made, and String(null) is "null".
            const QVariant result = run(attempt.script);
            pumpUntil([] { return false; }, 250);
            EXPECT_EQ(run(QStringLiteral("window.marker")).toInt(), 42) << attempt.name;
            EXPECT_EQ(preview->view()->url(), PreviewPage::documentUrl()) << attempt.name;
            if (QLatin1String(attempt.name) == QLatin1String("window_open"))
                EXPECT_EQ(result.toString(), QStringLiteral("null"));
        }
    }
    pumpUntil([] { return false; }, 500);
    EXPECT_EQ(server.requests(), 0) << server.log().constData();
}

// What the asset rule judged is replaced before it is read, as a run still
// going could: a pipe (with a writer, so that a read would not wait for
// ever) or a file grown past the bound. Neither is served, nor the pipe opened.
TEST_F(SandboxedPreviewView, AnAssetReplacedAfterItsRuleIsNotRead)
{
    const struct {
        const char* name;
        bool pipe;
    } rows[] = {{"pipe", true}, {"grown", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new pipe for each row, so the count from finish() belongs to this row.
        CountingPipe pipe;
        ASSERT_TRUE(pipe.made);
        const QString picture = site + QStringLiteral("/img/swapped.png");
        // Removed first, because opening an existing link for writing would follow it to its
        // target.
        QFile::remove(picture);
        write(picture, QByteArray::fromBase64(kPixel));
        PreviewSandbox swapping = workbenchhost::sandbox();
        // The init-capture copies the sandbox's own rule before the member is overwritten. Reading
        // swapping.asset inside the lambda would make it call itself without end.
        swapping.asset = [&, rule = swapping.asset](const QUrl& url, const QUrl& root) {
            const std::optional<QUrl> judged = rule(url, root);
            // The rule has just accepted the small picture. The file changes now, yet judged is
            // returned as it was, so the preview goes on with an approved address and other
            // content behind it.
            if (judged && judged->toLocalFile() == picture) {
                QFile::remove(picture);
                if (row.pipe) {
                    QFile::link(QString::fromLocal8Bit(pipe.path), picture);
                } else {
                    // WriteOnly empties the file, then resize() sets its length to 64 times
                    // kAssetLimit without writing any data.
                    QFile grown(picture);
                    if (grown.open(QIODevice::WriteOnly))
                        grown.resize(InspectorSandbox::kAssetLimit * 64);
                }
            }
            return judged;
        };
        // Takes the place of the preview from SetUp, so the new page has served nothing before
        // this load and the count can be checked for exactly 0.
        preview = std::make_unique<InspectorWebPreview>(swapping);
        preview->resize(600, 400);
        preview->show();
        const QString html = QStringLiteral("<html><body><script>window.state = 'waiting';</script>"
                                            "<img src='img/swapped.png' onload=\"window.state='loaded'\" "
                                            "onerror=\"window.state='failed'\"></body></html>");
        ASSERT_TRUE(show(html, true));
        EXPECT_EQ(waitFor(QStringLiteral("window.state"), QStringLiteral("failed")), QStringLiteral("failed"));
        EXPECT_EQ(preview->page()->served(), 0);
        EXPECT_GE(preview->page()->refused(), 1);
        EXPECT_EQ(pipe.finish(), 0) << "the pipe was opened";
        // The rule captures row, pipe and picture by reference, so the preview that holds it must
        // go before this pass ends.
        preview.reset();
        QFile::remove(picture);
    }
}

}  // namespace
