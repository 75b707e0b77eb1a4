/*
 * Pins down what Browser::read gives for pages loaded in the real engine: a source line, a title
 * line, an empty line and the visible text, or else an error's message. The table-driven tests go
 * through readBody, which serves, opens and reads a page and turns a user-facing failure into its
 * result, so one string comparison covers both outcomes. The other tests open their pages
 * themselves and take the message from failureOf.
 */
#include "EngineFixture.h"

#include "web/BrowserAddress.h"

using namespace enginetest;

namespace {

class BrowserReading : public EngineTest {
protected:
    // Opens body as a page and reads it as the tool does.
    QString readBody(const QByteArray& body, const QByteArray& title = "t")
    {
        server.route("/r", page(body, title));
        const QUrl url(server.baseUrl() + QStringLiteral("/r"));
        // The prefix keeps a page that failed to open apart from one that opened and could not be
        // read.
        if (const QString failure = open(url); !failure.isEmpty())
            return QStringLiteral("open: ") + failure;
        try {
            return async::runBlocking(browser->read(url));
        } catch (const UserFacingError& error) {
            return error.message();
        }
    }
    // Builds the head of a reading of the page that readBody serves, so the path must stay the
    // same in both. The visible text follows directly after the empty line.
    QString header(const QString& title = QStringLiteral("t")) const
    {
        return QStringLiteral("来源：") + server.baseUrl() + QStringLiteral("/r\n标题：") + title + QStringLiteral("\n\n");
    }
};

struct ReadCase {
    const char* name;
    QByteArray body;
    QString expected;  // the body of the reading, or an error message
    // When true, expected is the entire result; otherwise header() is put before it.
    bool error = false;
};

TEST_F(BrowserReading, VisibleTextOnlyOneLinePerTextNode)
{
    const QString empty = BrowserError::message(BrowserError::Kind::empty);
    // Each text node gives a line with its outer spaces removed: "plain " and "bold" become two
    // lines, while the three spaces inside "a   b" stay.
    const std::vector<ReadCase> cases{
        {"one_letter", "x", QStringLiteral("x")},
        {"split_by_markup", "<p>plain <b>bold</b></p>", QStringLiteral("plain\nbold")},
        {"all_hidden",
         "<p style=\"display:none\">a</p><p style=\"visibility:hidden\">b</p><div style=\"opacity:0\"><p>c</p></div>"
         "<p style=\"opacity:0\">d</p><div hidden>e</div><div aria-hidden=\"true\">f</div>"
         "<div style=\"content-visibility:hidden\"><p>g</p></div>",
         empty, true},
        {"fields_never_read",
         "<p>seen</p><input value=\"in\"><textarea>area</textarea><select><option>opt</option></select>"
         "<div contenteditable>edit</div><script>var s='script';</script><noscript>ns</noscript>",
         QStringLiteral("seen")},
        {"inner_space_kept", "<p>  a   b  </p>", QStringLiteral("a   b")},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString reading = readBody(c.body);
        EXPECT_EQ(reading, c.error ? c.expected : header() + c.expected);
    }
}

TEST_F(BrowserReading, BudgetAndTitleAreCut)
{
    const QByteArray longText(20000, 'a');
    // Of 20000 letters the first 12000 are kept, with no mark at the cut and without counting the
    // header.
    EXPECT_EQ(readBody("<p>" + longText + "</p>"), header() + QString(12000, u'a'));
    const QByteArray longTitle(300, 'T');
    // Likewise 300 letters of title become 200, and the text after it is unaffected.
    EXPECT_EQ(readBody("x", longTitle), header(QString(200, u'T')) + u'x');
}

TEST_F(BrowserReading, RefusesWhatWasNotAskedFor)
{
    server.route("/svg", RawHttpServer::response(200, "image/svg+xml",
                                                 "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>x</text></svg>"));
    const QUrl svg(server.baseUrl() + QStringLiteral("/svg"));
    ASSERT_EQ(open(svg), QString());
    // The SVG opens without an error, but reading it is refused with the same message as an
    // address that is not the open page.
    EXPECT_EQ(failureOf(browser->read(svg)), BrowserError::message(BrowserError::Kind::pageChanged));
    EXPECT_EQ(failureOf(browser->read(QUrl(QStringLiteral("https://example.com/")))),
              BrowserError::message(BrowserError::Kind::pageChanged));

    const std::optional<QUrl> demo = browseraddress::demoFixture(0);
    ASSERT_TRUE(demo);
    ASSERT_EQ(open(*demo, true), QString());
    // Without an address the selected page is read. For the demo page the source line carries a
    // label instead of its URL.
    const QString reading = async::runBlocking(browser->read(std::nullopt));
    EXPECT_TRUE(reading.startsWith(QStringLiteral("来源：本地演示报价\n标题：供应商报价 1"))) << reading.toStdString();

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("local.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(html("local"));
    // Closing writes out the buffered content before the engine loads the file.
    file.close();
    const QUrl local = QUrl::fromLocalFile(file.fileName());
    ASSERT_EQ(open(local, true), QString());
    // A local file is read only when its own address is given; without one the same open page is
    // refused.
    EXPECT_EQ(failureOf(browser->read(std::nullopt)), BrowserError::message(BrowserError::Kind::address));
    EXPECT_EQ(async::runBlocking(browser->read(local)),
              QStringLiteral("来源：") + local.toString(QUrl::FullyEncoded) + QStringLiteral("\n标题：t\n\nlocal"));
}

TEST_F(BrowserReading, LoadingPagesAreNotRead)
{
    server.setHandler([](const RawRequest& r) { return r.path() == "/hang" ? QByteArray() : page("x"); });
    const QUrl url(server.baseUrl() + QStringLiteral("/p"));
    ASSERT_EQ(open(url), QString());
    browser->navigate(server.baseUrl() + QStringLiteral("/hang"));
    // navigate() is not waited for, so the loading state must be seen first; a read before that
    // could still meet the finished page.
    pumpUntil([&] { return browser->loading(); });
    EXPECT_EQ(failureOf(browser->read(std::nullopt)), BrowserError::message(BrowserError::Kind::navigation));
}

}  // namespace
