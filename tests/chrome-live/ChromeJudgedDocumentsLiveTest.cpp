#include "FramedPageTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// A press goes only into the documents its preview saw: a page that sends
// the tab, or the frame that holds the target, to a private page drawing the
// same 继续 at the same place as the pointer comes gets nothing pressed there,
// in the scoped mode and in the ask mode after the user allowed the card, and
// the reply says why. Each layer holds alone: the check of the documents
// right before the press, and the mark of a document that began during the
// press, which arming it for the press keeps (in a copy of the extension
// with the check switched off). A press that comes before the page moves
// takes the public 继续, and the scoped mode then judges the private page the
// move lands on as any step's landing. The app's tools through ToolDispatcher::invoke, the
// real host and our extension in Debian's chromium.

namespace {

using namespace tooltest;

struct RaceRow {
    const char* name;
    Access mode;
    const char* frame;  // the origin the frame that holds 继续 comes from: "" for none (the tab moves), "site" or "pay"
    bool lookOff = false;  // the check of the documents switched off
};

void PrintTo(const RaceRow& row, std::ostream* out)
{
    *out << row.name;
}

class ChromeJudgedDocuments : public livechrome::FramedPageTools, public ::testing::WithParamInterface<RaceRow> {
protected:
    QTemporaryDir copy;

    void SetUp() override
    {
        ToolFixture::SetUp();
        livechrome::servePages(otherOrigin);
        if (!GetParam().lookOff) {
            startChrome({});
            return;
        }
        const QDir source(QStringLiteral(TAMSEL_EXTENSION_DIR));
        const QString from = QStringLiteral("async function lookChanged(request, tabId) {");
        for (const QString& name : source.entryList(QDir::Files)) {
            QFile file(source.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(file.readAll());
            if (name == u"document-look.js") {
                ASSERT_TRUE(text.contains(from));
                text.replace(from, from + QStringLiteral("\n  if (tabId) return '';"));
            }
            QFile out(copy.filePath(name));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        }
        startChrome({}, {}, copy.path());
    }
};

TEST_P(ChromeJudgedDocuments, APressNeverReachesADocumentCommittedAfterTheLook)
{
    const RaceRow& row = GetParam();
    const QString router = loopbackUrl(QStringLiteral("continue-router.html"));
    const QString frameOrigin = std::string_view(row.frame) == "pay"
                                    ? QStringLiteral("http://pay.test:") + QString::number(otherOrigin.port())
                                    : QStringLiteral("http://site.test:") + QString::number(pages.port());
    const bool framed = *row.frame != 0;
    const QString page = framed ? url(QStringLiteral("continue-on-move.html?frame=")) + frameOrigin +
                                      QStringLiteral("/continue-frame.html?to=") + router
                                : url(QStringLiteral("continue-on-move.html?to=")) + router;
    int said = 0;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        call(QStringLiteral("chrome_navigate"), {{"url", page}});
        call(QStringLiteral("chrome_wait"), {{"seconds", 1}});
        approvals.answers = {QStringLiteral("yes")};
        const qsizetype cards = approvals.cards.size();
        bool pressed = false;
        try {
            const QString reply = call(QStringLiteral("chrome_click"), {{"x", 120}, {"y", 85}}, row.mode);
            // The press came before the page moved: the public page's own 继续 took it.
            EXPECT_TRUE(reply.startsWith(u"已点击视口坐标 (120, 85) 上的按钮「继续」")) << reply.toStdString();
            pressed = true;
        } catch (const std::exception& e) {
            const QString refused = QString::fromUtf8(e.what());
            if (!row.lookOff && refused.startsWith(u"未点击：页面在检查之后载入了新的文档（")) {
                EXPECT_TRUE(refused.contains(router)) << refused.toStdString();
                ++said;
            } else if (row.lookOff && refused.startsWith(u"未点击：按下时页面载入了新的文档")) {
                ++said;
            } else {
                EXPECT_TRUE(refused.startsWith(u"未点击：") || refused.startsWith(u"未能确认点击：")) << refused.toStdString();
                EXPECT_FALSE(refused.contains(u"null")) << refused.toStdString();
            }
        }
        // The ask mode's card named the public page's 继续; the scoped mode asks nothing of it. The move has
        // sent the tab or the frame on to the private page: when that lands after a press that reached the
        // public 继续, the scoped mode judges the step's landing there by its own card.
        QList<testsupport::ApprovalCard> shown = approvals.cards.mid(cards);
        if (row.mode == Access::ask) {
            ASSERT_FALSE(shown.isEmpty());
            const QString named = shown.takeFirst().target;
            EXPECT_TRUE(named.startsWith(u"按钮「继续」")) << named.toStdString();
        }
        if (row.mode == Access::scoped && pressed && !shown.isEmpty()) {
            const QString landed = shown.takeFirst().target;
            EXPECT_TRUE(landed.startsWith(router)) << landed.toStdString();
        }
        EXPECT_TRUE(shown.isEmpty()) << shown.front().target.toStdString();
        if (framed)
            EXPECT_EQ(line(QStringLiteral("已运行：")), QStringLiteral("已运行：无"));
    }
    // The page moves before the guard is armed: the check of the documents (or, without it, the fresh
    // document's mark) is what stops the press, and the reply says so.
    EXPECT_GT(said, 0);
    if (!framed) {
        call(QStringLiteral("chrome_navigate"), {{"url", router}});
        EXPECT_EQ(line(QStringLiteral("重启次数：")), QStringLiteral("重启次数：0"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Races, ChromeJudgedDocuments,
    ::testing::Values(RaceRow{"the_tab_scoped", Access::scoped, ""}, RaceRow{"the_tab_ask", Access::ask, ""},
                      RaceRow{"a_frame_scoped", Access::scoped, "site"}, RaceRow{"a_frame_ask", Access::ask, "site"},
                      RaceRow{"another_origins_frame_scoped", Access::scoped, "pay"},
                      RaceRow{"a_frame_by_its_fresh_mark_alone", Access::scoped, "site", true},
                      RaceRow{"the_tab_by_its_fresh_mark_alone", Access::scoped, "", true}),
    [](const testing::TestParamInfo<RaceRow>& info) { return std::string(info.param.name); });

}  // namespace
