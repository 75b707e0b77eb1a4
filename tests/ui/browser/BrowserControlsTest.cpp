/*
 * Serves small pages from a local server, lists their controls through the browser and acts on
 * them by id, then reads the page back by script to see what really happened. A listing hands out
 * the ids, and an action has to quote an id from the latest listing together with the page's
 * address. An action without text clicks and one with text fills a field, while a preview just
 * describes the control. Replies and refusals are both compared as strings.
 */
#include "EngineFixture.h"

#include "web/BrowserScripts.h"

using namespace enginetest;

namespace {

const QString controlChanged = Browser::controlChanged;

class BrowserControls : public EngineTest {
protected:
    // The path is the same for every body, so a later call replaces the route and loads the new
    // page at the same address. An empty string from open means that the page loaded.
    QUrl show(const QByteArray& body)
    {
        server.route("/c", page(body));
        const QUrl url(server.baseUrl() + QStringLiteral("/c"));
        EXPECT_EQ(open(url), QString());
        return url;
    }
    QList<Browser::PageControl> list(const QUrl& url) { return async::runBlocking(browser->pageControls(url)); }
    // Turns a refusal into a string with an "error: " prefix, so one comparison covers both the
    // reply and the failure. Exceptions of other types pass through and fail the test.
    QString act(const QString& id, std::optional<QString> text, const QUrl& url, bool preview = false,
                std::function<void(QPointF)> cursor = {})
    {
        try {
            return async::runBlocking(browser->interactWithControl(id, text, url, preview, std::move(cursor)));
        } catch (const UserFacingError& error) {
            return QStringLiteral("error: ") + error.message();
        }
    }
    QString pageText(const QString& expression) { return pageValue(*browser, expression).toString(); }
};

// Joins kind and label, so that one list comparison checks content, order and the absence of extra
// controls.
QStringList labels(const QList<Browser::PageControl>& controls)
{
    QStringList list;
    for (const Browser::PageControl& control : controls)
        list.append(control.kind + u':' + control.label);
    return list;
}

TEST_F(BrowserControls, ListsOnlyUsableLabelledControls)
{
    // Eight of these controls are expected back. A blank aria-label drops its button instead of
    // falling back to the button's own text, and the autocomplete value is matched whatever its
    // case, as "UserName" shows. The email, password, number, checkbox, submit and button inputs
    // are left out although each has a label or value, and the label of 120 letters is cut to 100.
    const QUrl url = show(
        "<a href=\"/next\">下一页</a>"
        "<a href=\"mailto:a@b.c\">mail</a><a href=\"javascript:void(0)\">js</a>"
        "<button><svg width=10 height=10></svg></button>"
        "<button aria-label=\"   \">own text</button>"
        "<button title=\"titled\"></button>"
        "<div role=button>角色按钮</div>"
        "<input type=text placeholder=\"文字\"><input type=search aria-label=\"搜\"><input type=url title=\"网址\">"
        "<input type=email placeholder=e><input type=password placeholder=p><input type=number placeholder=n>"
        "<input type=checkbox aria-label=c><input type=submit value=s><input type=button value=b>"
        "<input placeholder=\"只读\" readonly><input placeholder=\"用户\" autocomplete=\"UserName\">"
        "<input placeholder=\"卡\" autocomplete=\"cc-number\"><input placeholder=\"码\" autocomplete=\"one-time-code\">"
        "<label for=ta>备注</label><textarea id=ta></textarea>"
        "<button disabled>禁用</button><button aria-disabled=true>ad</button><div inert><button>惰性</button></div>"
        "<button style=\"visibility:hidden\">隐</button><button style=\"display:none\">无</button>"
        "<button>" + QByteArray(120, 'L') + "</button>");
    const QList<Browser::PageControl> controls = list(url);
    EXPECT_EQ(labels(controls),
              (QStringList{QStringLiteral("链接:下一页"), QStringLiteral("按钮:titled"), QStringLiteral("按钮:角色按钮"),
                           QStringLiteral("文本框:文字"), QStringLiteral("文本框:搜"), QStringLiteral("文本框:网址"),
                           QStringLiteral("文本框:备注"), QStringLiteral("按钮:") + QString(100, u'L')}));
    ASSERT_FALSE(controls.isEmpty());
    // The page wrote a relative link; the listing gives the absolute address. Controls that are
    // not links have an empty one.
    EXPECT_EQ(controls.front().href, server.baseUrl() + QStringLiteral("/next"));
    EXPECT_EQ(controls.at(1).href, QString());
    // A UUID has four hyphens, so the first five sections are the 36 characters that a listing's
    // ids share. What follows is the control's position, so the first id ends in "-0".
    const QString snapshot = controls.front().id.section(u'-', 0, 4);
    EXPECT_EQ(snapshot.size(), 36);
    EXPECT_EQ(snapshot, snapshot.toUpper());
    for (qsizetype i = 0; i < controls.size(); ++i)
        EXPECT_EQ(controls.at(i).id, snapshot + u'-' + QString::number(i));
}

TEST_F(BrowserControls, AListingHoldsSixtyControls)
{
    QByteArray buttons;
    for (int i = 0; i < 100; ++i)
        buttons += "<button>b" + QByteArray::number(i) + "</button>";
    const QList<Browser::PageControl> controls = list(show(buttons));
    // Of 100 buttons the first 60 stay, and positions count from zero, so the last id ends in
    // "-59".
    ASSERT_EQ(controls.size(), 60);
    EXPECT_TRUE(controls.back().id.endsWith(QStringLiteral("-59")));
}

TEST_F(BrowserControls, ActionsAreCheckedAgainstTheLatestListing)
{
    // The page logs its own input and change events, so the test can check that a fill announces
    // itself as typing would, and in which order.
    const QUrl url = show("<a id=l href=\"/next\">链接</a><button id=b onclick=\"document.title='clicked'\">按钮</button>"
                          "<input id=t placeholder=\"框\" value=\"old\">"
                          "<script>const t = document.getElementById('t'); window.events = [];"
                          "t.addEventListener('input', () => events.push('input:' + t.value));"
                          "t.addEventListener('change', () => events.push('change:' + t.value));</script>");
    QList<Browser::PageControl> first = list(url);
    ASSERT_EQ(first.size(), 3);
    // A link's preview has its address on a second line, while other controls give kind and label
    // alone.
    EXPECT_EQ(act(first[0].id, std::nullopt, url, true),
              QStringLiteral("链接「链接」\n") + server.baseUrl() + QStringLiteral("/next"));
    EXPECT_EQ(act(first[2].id, QStringLiteral("x"), url, true), QStringLiteral("文本框「框」"));
    // Wrong kinds are refused and touch nothing.
    EXPECT_EQ(act(first[2].id, std::nullopt, url), QStringLiteral("error: ") + controlChanged);
    EXPECT_EQ(act(first[1].id, QStringLiteral("x"), url), QStringLiteral("error: ") + controlChanged);
    EXPECT_EQ(act(first[0].id, QStringLiteral("x"), url), QStringLiteral("error: ") + controlChanged);
    // The button's handler would have set the title to "clicked", so an unchanged title shows that
    // the refused calls did not click it.
    EXPECT_EQ(pageText(QStringLiteral("document.title")), QStringLiteral("t"));

    QPointF at;
    EXPECT_EQ(act(first[2].id, QStringLiteral("新内容"), url, false, [&](QPointF p) { at = p; }),
              QStringLiteral("文本框「框」"));
    // The field started with "old", so the text replaces the content and is not appended to it.
    EXPECT_EQ(pageText(QStringLiteral("document.getElementById('t').value")), QStringLiteral("新内容"));
    EXPECT_EQ(pageText(QStringLiteral("events.join(',')")), QStringLiteral("input:新内容,change:新内容"));
    EXPECT_GT(at.x(), 0.0);

    // Listing again retires the earlier ids even though the controls are the same: the button is
    // refused under its first id and clicked under its second.
    const QList<Browser::PageControl> second = list(url);
    EXPECT_EQ(act(first[1].id, std::nullopt, url), QStringLiteral("error: ") + controlChanged);
    EXPECT_EQ(act(second[1].id, std::nullopt, url), QStringLiteral("按钮「按钮」"));
    EXPECT_EQ(pageText(QStringLiteral("document.title")), QStringLiteral("clicked"));

    // A label changed by the page after the listing.
    pageValue(*browser, QStringLiteral("document.getElementById('b').textContent = '别的'; 1"));
    EXPECT_EQ(act(second[1].id, std::nullopt, url), QStringLiteral("error: ") + controlChanged);
    // Another address than the page's.
    EXPECT_EQ(act(second[1].id, std::nullopt, QUrl(QStringLiteral("https://example.com/"))),
              QStringLiteral("error: ") + BrowserError::message(BrowserError::Kind::pageChanged));
}

TEST_F(BrowserControls, PreviewLeavesPageScrollAndCursorAlone)
{
    const QUrl url = show("<div style=\"height:3000px\"></div><button id=far>远处</button>");
    const QList<Browser::PageControl> controls = list(url);
    ASSERT_EQ(controls.size(), 1);
    const QString before = pageText(QStringLiteral("String(scrollY) + '|' + (document.getElementById('tamsel-agent-cursor')||{dataset:{}}).dataset.phases"));
    EXPECT_EQ(act(controls[0].id, std::nullopt, url, true), QStringLiteral("按钮「远处」"));
    EXPECT_EQ(pageText(QStringLiteral("String(scrollY) + '|' + (document.getElementById('tamsel-agent-cursor')||{dataset:{}}).dataset.phases")), before);
    EXPECT_EQ(act(controls[0].id, std::nullopt, url), QStringLiteral("按钮「远处」"));
    // The real click has to scroll past the 3000 pixel spacer to reach the button, which shows
    // that the unchanged position after the preview was no accident.
    EXPECT_NE(pageText(QStringLiteral("String(scrollY)")), QStringLiteral("0"));
}

TEST_F(BrowserControls, CursorPointIsKeptInsideTheViewport)
{
    const QUrl url = show("<button style=\"position:fixed;left:0;top:0;width:30px;height:1px;padding:0;border:0\" "
                          "aria-label=\"顶\"></button>");
    const QList<Browser::PageControl> controls = list(url);
    ASSERT_EQ(controls.size(), 1);
    QPointF at;
    act(controls[0].id, std::nullopt, url, false, [&](QPointF p) { at = p; });
    // The button's middle is half a pixel below the top edge. In a viewport 600 pixels high that
    // is a fraction of about 0.0008, so 0.02 fits a lower bound that keeps the cursor in view.
    EXPECT_DOUBLE_EQ(at.y(), 0.02);
}

TEST_F(BrowserControls, PageScriptsCannotReachTheRegistry)
{
    const QUrl url = show("<button id=a onclick=\"document.title='a'\">甲</button>"
                          "<button id=b onclick=\"document.title='b'\">乙</button>");
    const QList<Browser::PageControl> controls = list(url);
    ASSERT_EQ(controls.size(), 2);
    // The page writes a registry of its own that points the first id at the other button.
    pageValue(*browser, QStringLiteral(
        "window.halvexPageControls = {controls: new Map([['%1', {element: document.getElementById('b'),"
        " entry: {kind: '按钮', label: '甲', href: ''}}]]), describe: () => ({kind: '按钮', label: '甲', href: ''})}; 1")
                            .arg(controls[0].id));
    // The forged entry repeats the real kind and label, so the reply would read the same if it
    // were used. The title tells the two buttons apart: "a" means that the listed element was
    // clicked.
    EXPECT_EQ(act(controls[0].id, std::nullopt, url), QStringLiteral("按钮「甲」"));
    EXPECT_EQ(pageText(QStringLiteral("document.title")), QStringLiteral("a"));
}

TEST_F(BrowserControls, ModelTextReachesThePageAsData)
{
    const QUrl url = show("<input id=t placeholder=\"框\">");
    const QList<Browser::PageControl> controls = list(url);
    ASSERT_EQ(controls.size(), 1);
    // Would end a quoted script string, and adds line separators, a double quote, a backslash and
    // a closing script tag. The field must hold it character for character.
    const QString tricky = QStringLiteral("'); document.title='x'; ('\u2028\u2029\"\\</script>");
    EXPECT_EQ(act(controls[0].id, tricky, url), QStringLiteral("文本框「框」"));
    EXPECT_EQ(pageText(QStringLiteral("document.getElementById('t').value")), tricky);
    EXPECT_EQ(pageText(QStringLiteral("document.title")), QStringLiteral("t"));
    // The id is passed as data too: it matches no listed control and is refused, and the title
    // stays as it was.
    EXPECT_EQ(act(QStringLiteral("'); document.title='y'; ('"), std::nullopt, url), QStringLiteral("error: ") + controlChanged);
    EXPECT_EQ(pageText(QStringLiteral("document.title")), QStringLiteral("t"));
}

// A fill types what a person could: a field keeps what its maxlength lets in, in whole characters, and the
// reply tells how much went in and how much did not.
TEST_F(BrowserControls, AFillKeepsToTheFieldsLengthAndSaysWhatWasLeftOut)
{
    struct Case {
        const char* name;
        QByteArray field;
        QString text;
        QString value;  // what the field holds afterwards
        QString reply;
    };
    // The first number counts the characters that went in, the second those left out. With
    // maxlength 3, "a" and one emoji use 1 + 2 units, so 2 characters go in and 1 stays out. In
    // the text area each CR LF counts as one line feed, so 4 of 5 characters fit.
    const QString cut = QStringLiteral("error: 已在文本框「框」输入 %1 个字符，但其余 %2 个字符没有输入：文本框「框」已达到长度上限。可以重新读取网页确认结果。");
    const std::vector<Case> cases{
        {"cut", "<input id=t placeholder=\"框\" maxlength=5>", QStringLiteral("abcdefgh"), QStringLiteral("abcde"), cut.arg(5).arg(3)},
        {"fits", "<input id=t placeholder=\"框\" maxlength=5>", QStringLiteral("abcde"), QStringLiteral("abcde"), QStringLiteral("文本框「框」")},
        {"no_limit", "<input id=t placeholder=\"框\">", QString(300, u'x'), QString(300, u'x'), QStringLiteral("文本框「框」")},
        // A character of two UTF-16 units is not split at the limit.
        {"whole_characters", "<input id=t placeholder=\"框\" maxlength=3>", QStringLiteral("a\U0001F600\U0001F600"),
         QStringLiteral("a\U0001F600"), cut.arg(2).arg(1)},
        {"text_area_line_breaks", "<textarea id=t placeholder=\"框\" maxlength=4></textarea>", QStringLiteral("a\r\nb\r\nc"),
         QStringLiteral("a\nb\n"), cut.arg(4).arg(1)},
        {"zero", "<input id=t placeholder=\"框\" maxlength=0>", QStringLiteral("ab"), QString(), cut.arg(0).arg(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case loads a fresh page, so the field starts empty and the check after the preview
        // can expect an empty value.
        const QUrl url = show(c.field);
        const QList<Browser::PageControl> controls = list(url);
        ASSERT_EQ(controls.size(), 1);
        // The card shows the control as it is, whatever the text's length.
        EXPECT_EQ(act(controls[0].id, c.text, url, true), QStringLiteral("文本框「框」"));
        EXPECT_EQ(pageText(QStringLiteral("document.getElementById('t').value")), QString());
        EXPECT_EQ(act(controls[0].id, c.text, url), c.reply);
        EXPECT_EQ(pageText(QStringLiteral("document.getElementById('t').value")), c.value);
    }
}

TEST_F(BrowserControls, MissingCursorScriptStillLists)
{
    // With no script at this path, cursor feedback reports false, but listing must not depend on
    // it.
    browserscripts::reloadCursorScript(QStringLiteral("/nonexistent/cursor.js"));
    const QUrl url = show("<button>一</button>");
    EXPECT_EQ(list(url).size(), 1);
    EXPECT_FALSE(async::runBlocking(Browser::cursorFeedback(browser->selected()->page, QStringLiteral("suspend"))));
    // Puts the default script back for the tests that follow in this process. The checks before it
    // are EXPECTs, so a failed one does not skip this step.
    browserscripts::reloadCursorScript();
    EXPECT_TRUE(async::runBlocking(Browser::cursorFeedback(browser->selected()->page, QStringLiteral("hover"))));
}

}  // namespace
