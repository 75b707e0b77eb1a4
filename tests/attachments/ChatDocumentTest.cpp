/*
 * Tests for turning the bytes and name of an attached document into text, a short summary or an
 * error message for the user. Calling read has three outcomes: a document, an empty result for a
 * type it does not handle, or a thrown WorkspaceError. Page headers, separators and messages are
 * compared word for word, so a change of wording breaks cases here. Scanned pages go through a
 * recognizer callback, which a counting fake replaces. Cases whose input must come from qpdf or
 * LibreOffice skip themselves when the first conversion yields nothing.
 */
#include "DocumentFixtures.h"

#include "attachments/document/ChatDocument.h"
#include "attachments/document/RichTextReader.h"
#include "attachments/document/ScreenshotText.h"
#include "attachments/office/Spreadsheet.h"
#include "attachments/office/WordDocument.h"
#include "base/Errors.h"
#include "base/Text.h"

#include <gtest/gtest.h>

namespace {

using chatdocument::read;

// Gives the message of the WorkspaceError that read throws, or "(read)" when it returns, even with
// an empty result. Unrelated exceptions pass through and fail the test.
QString failure(const QByteArray& bytes, const QString& name, const chatdocument::Recognizer& recognize = {})
{
    try {
        read(bytes, name, recognize);
    } catch (const WorkspaceError& error) {
        return error.message();
    }
    return QStringLiteral("(read)");
}

// A recognizer that counts its calls and answers from a list.
struct FakeRecognizer {
    // Shared because a std::function may be copied; every copy raises the one counter that the
    // test reads.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    std::function<QString(int)> answer;
    // The lambda copies answer when this is called, so set answer first. It is passed the count
    // before the increment, so the first call sees 0.
    chatdocument::Recognizer function() const
    {
        return [calls = calls, answer = answer](const QImage&) { return answer((*calls)++); };
    }
};

TEST(ChatDocument, ReadsThePagesOfAPdfWithHeaders)
{
    const auto document = read(fixtures::textPdf({QStringLiteral("one page words here"), QStringLiteral("second page text, long enough")}),
                               QStringLiteral("a.pdf"));
    ASSERT_TRUE(document);
    // Each page is a header, a newline and its text, with a blank line between pages.
    EXPECT_EQ(document->text, QStringLiteral("[第 1/2 页]\none page words here\n\n[第 2/2 页]\nsecond page text, long enough"));
    EXPECT_EQ(document->summary, QStringLiteral("PDF · 2 页"));
    // The signature decides, whatever the name says.
    EXPECT_TRUE(read(fixtures::textPdf({QStringLiteral("signed by its bytes only")}), QStringLiteral("x.docx")));
    EXPECT_EQ(failure("%PDF-1.4 broken", QStringLiteral("b.bin")), QStringLiteral("无法打开 PDF。"));
}

TEST(ChatDocument, RecognisesAtMostTenScannedPages)
{
    QStringList pages;
    for (int i = 0; i < 12; ++i)
        pages.append(QString());
    FakeRecognizer recognizer;
    recognizer.answer = [](int call) { return QStringLiteral("识别的第 %1 页").arg(call + 1); };
    const auto document = read(fixtures::scannedPdf(pages), QStringLiteral("scan.pdf"), recognizer.function());
    ASSERT_TRUE(document);
    EXPECT_EQ(*recognizer.calls, 10);
    EXPECT_TRUE(document->text.contains(QStringLiteral("[第 10/12 页]\n识别的第 10 页")));
    // Pages past the tenth keep their headers with no text. Of the three newlines, one ends the
    // header of page 11 and two separate the pages.
    EXPECT_TRUE(document->text.endsWith(QStringLiteral("[第 11/12 页]\n\n\n[第 12/12 页]\n")));
}

TEST(ChatDocument, KeepsPagesWithSixteenVisibleCharacters)
{
    FakeRecognizer recognizer;
    recognizer.answer = [](int) { return QStringLiteral("a much longer recognised text than the page"); };
    // Exactly 16 letters are enough: the recognizer stays unused although its answer would be
    // longer.
    read(fixtures::textPdf({QStringLiteral("abcdefghijklmnop")}), QStringLiteral("p.pdf"), recognizer.function());
    EXPECT_EQ(*recognizer.calls, 0);
    // With 15 letters the page goes to the recognizer, and the longer answer replaces the page's
    // own text.
    const auto fifteen = read(fixtures::textPdf({QStringLiteral("abcdefghijklmno")}), QStringLiteral("p.pdf"), recognizer.function());
    EXPECT_EQ(*recognizer.calls, 1);
    EXPECT_EQ(fifteen->text, QStringLiteral("[第 1/1 页]\na much longer recognised text than the page"));

    FakeRecognizer same;
    // Also 15 characters, but in capitals, which shows who wins a tie: the page's own text stays.
    same.answer = [](int) { return QStringLiteral("ABCDEFGHIJKLMNO"); };
    EXPECT_EQ(read(fixtures::textPdf({QStringLiteral("abcdefghijklmno")}), QStringLiteral("p.pdf"), same.function())->text,
              QStringLiteral("[第 1/1 页]\nabcdefghijklmno"));
}

TEST(ChatDocument, ReportsScansWithoutText)
{
    FakeRecognizer failing;
    // The recognizer's exception does not reach the caller as it is; its message is put behind a
    // prefix that names the failed step.
    failing.answer = [](int) -> QString { throw WorkspaceError(screenshottext::noText()); };
    EXPECT_EQ(failure(fixtures::scannedPdf({QString(), QString()}), QStringLiteral("s.pdf"), failing.function()),
              QStringLiteral("扫描页文字识别失败：") + screenshottext::noText());
    FakeRecognizer empty;
    empty.answer = [](int) { return QString(); };
    EXPECT_EQ(failure(fixtures::scannedPdf({QString()}), QStringLiteral("s.pdf"), empty.function()),
              QStringLiteral("未能从 PDF 中识别出文字。"));
}

TEST(ChatDocument, RefusesAnEncryptedPdfAndOpensOneWithAnEmptyUserPassword)
{
    const QByteArray plain = fixtures::textPdf({QStringLiteral("secret words inside the file")});
    // After --encrypt, qpdf takes the user password, the owner password and the key length, and --
    // ends the group.
    const auto locked = fixtures::convert(plain, QStringLiteral("in.pdf"), QStringLiteral("out.pdf"), QStringLiteral("qpdf"),
                                          {QStringLiteral("--encrypt"), QStringLiteral("user"), QStringLiteral("owner"),
                                           QStringLiteral("256"), QStringLiteral("--"), QStringLiteral("{in}"), QStringLiteral("{out}")});
    if (!locked)
        GTEST_SKIP() << "qpdf is not installed";
    EXPECT_EQ(failure(*locked, QStringLiteral("l.pdf")), QStringLiteral("该 PDF 已加密，请先解除密码保护后再添加。"));
    // An empty user password lets a reader open the file without asking, though it is still
    // encrypted. Encryption alone must therefore not be a reason to refuse.
    const auto ownerOnly = fixtures::convert(plain, QStringLiteral("in.pdf"), QStringLiteral("out.pdf"), QStringLiteral("qpdf"),
                                             {QStringLiteral("--encrypt"), QString(), QStringLiteral("owner"),
                                              QStringLiteral("256"), QStringLiteral("--"), QStringLiteral("{in}"), QStringLiteral("{out}")});
    ASSERT_TRUE(ownerOnly);
    EXPECT_TRUE(read(*ownerOnly, QStringLiteral("o.pdf"))->text.contains(QStringLiteral("secret words")));
}

TEST(ChatDocument, RendersRotatedPagesWithTheirSidesExchanged)
{
    const QByteArray portrait = fixtures::textPdf({QStringLiteral("page")});
    // The longer side becomes 1500 pixels and the other keeps the proportions: 595 × 1500 / 842 =
    // 1059.98, rounded to 1060.
    const QImage upright = chatdocument::rasterize(portrait, 0);
    EXPECT_EQ(upright.height(), 1500);
    EXPECT_EQ(upright.width(), 1060);  // A4 as written here: 595 × 842 points
    // qpdf only sets the page's rotation entry and leaves its content alone, so the sides swap
    // only if rasterize honours that entry.
    const auto rotated = fixtures::convert(portrait, QStringLiteral("in.pdf"), QStringLiteral("out.pdf"), QStringLiteral("qpdf"),
                                           {QStringLiteral("--rotate=+90"), QStringLiteral("{in}"), QStringLiteral("{out}")});
    if (!rotated)
        GTEST_SKIP() << "qpdf is not installed";
    const QImage turned = chatdocument::rasterize(*rotated, 0);
    EXPECT_EQ(turned.width(), 1500);
    EXPECT_EQ(turned.height(), 1060);
}

TEST(ChatDocument, ReadsWordProcessorAndOfficeFiles)
{
    const auto docx = read(worddocument::make(QStringLiteral("标题"), QStringLiteral("正文")), QStringLiteral("报告.DOCX"));
    ASSERT_TRUE(docx);
    EXPECT_EQ(docx->text, QStringLiteral("标题\n正文\n"));
    EXPECT_TRUE(docx->summary.startsWith(QStringLiteral("DOCX · "))) << docx->summary.toStdString();

    const auto xlsx = read(spreadsheet::make({{QStringLiteral("a"), QStringLiteral("1")}}), QStringLiteral("t.xlsx"));
    EXPECT_EQ(xlsx->text, QStringLiteral("[sheet1.xml]\na\t1\t\n"));
    EXPECT_EQ(read(fixtures::pptx({QStringLiteral("幻灯片")}), QStringLiteral("s.pptx"))->text,
              QStringLiteral("[slide1.xml]\n幻灯片\n"));
    // Pins the whitespace rules: a text:s with count 2 becomes two spaces, text:tab a tab, and the
    // heading and the paragraph each end with a newline. The note's text is left out.
    EXPECT_EQ(read(fixtures::odt(QStringLiteral("<text:h>标题</text:h><text:p>一<text:s text:c=\"2\"/>二<text:tab/>三"
                                                "<text:note><text:p>注</text:p></text:note></text:p>")),
                   QStringLiteral("a.odt"))
                  ->text,
              QStringLiteral("标题\n一  二\t三\n"));
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\pard Hello RTF world.\\par}";
    const auto rtfText = read(rtf, QStringLiteral("a.rtf"));
    ASSERT_TRUE(rtfText);
    EXPECT_TRUE(rtfText->text.contains(QStringLiteral("Hello RTF world."))) << rtfText->text.toStdString();
    EXPECT_FALSE(rtfText->text.contains(QStringLiteral("###")));

    // A presentation named .xlsx still opens as an archive but yields no text, which is a
    // different error from the damaged archive below.
    EXPECT_EQ(failure(fixtures::pptx({}), QStringLiteral("e.xlsx")), QStringLiteral("文档中没有可读文字。"));
    EXPECT_EQ(failure(worddocument::make(std::nullopt, QStringLiteral(" \n ")), QStringLiteral("e.docx")),
              QStringLiteral("文档中没有可读文字。"));
    EXPECT_EQ(failure(fixtures::odt(QStringLiteral("<text:p>  </text:p>")), QStringLiteral("b.odt")),
              QStringLiteral("无法读取文字文档。"));
    EXPECT_EQ(failure("not a word file", QStringLiteral("b.doc")), QStringLiteral("无法读取文字文档。"));
    EXPECT_EQ(failure("PK\x05\x06", QStringLiteral("b.pptx")), QStringLiteral("Office 文档损坏或超过解压大小限制。"));
    // The bytes are a presentation, but an unhandled extension gives an empty result, not an
    // error.
    EXPECT_FALSE(read(fixtures::pptx({QStringLiteral("x")}), QStringLiteral("a.zip")));
    EXPECT_FALSE(read("plain", QStringLiteral("notes.txt")));
}

TEST(ChatDocument, ReadsALegacyWordFile)
{
    // The old reader refuses very short documents, so this one has a few paragraphs.
    QString body;
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("旧格式的文字 legacy text, paragraph %1.\n\n").arg(i);
    // soffice names its output after its input, hence in.doc from in.docx. The separate profile
    // keeps this run apart from a LibreOffice already open under the user's own profile.
    const auto doc = fixtures::convert(worddocument::make(std::nullopt, body),
                                       QStringLiteral("in.docx"), QStringLiteral("in.doc"), QStringLiteral("soffice"),
                                       {QStringLiteral("-env:UserInstallation=file://{dir}/profile"), QStringLiteral("--headless"),
                                        QStringLiteral("--convert-to"), QStringLiteral("doc"), QStringLiteral("--outdir"),
                                        QStringLiteral("{dir}"), QStringLiteral("{in}")});
    if (!doc)
        GTEST_SKIP() << "LibreOffice is not installed; no .doc fixture";
    const auto text = read(*doc, QStringLiteral("old.doc"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text.contains(QStringLiteral("legacy text"))) << text->text.toStdString();
    EXPECT_TRUE(text->summary.startsWith(QStringLiteral("DOC · ")));
}

TEST(ChatDocument, CapsTextAtExactlyTheLimit)
{
    const QString exact(chatdocument::cap, u'字');
    EXPECT_EQ(chatdocument::capped(exact, std::nullopt), exact);
    const QString longer = exact + u'多';
    const QString cut = chatdocument::capped(longer, 7);
    // The notice counts towards the limit: the input is one character too long, yet more than one
    // is cut to make room for it.
    EXPECT_EQ(text::graphemeCount(cut), chatdocument::cap);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("\n[… 文档共 7 页，已截取前 120,000 字 …]")));
    EXPECT_TRUE(chatdocument::capped(longer, std::nullopt).endsWith(QStringLiteral("\n[… 已截取前 120,000 字 …]")));
    // Characters, not code units: 120,000 two-unit characters fit.
    const QString wide = QString::fromUcs4(U"𝄞").repeated(chatdocument::cap);
    EXPECT_EQ(chatdocument::capped(wide, std::nullopt), wide);

    // Four cells of 32,000 letters make 128,000, over the limit of 120,000, so this checks that
    // read applies the cap itself.
    const auto workbook = read(spreadsheet::make({QStringList(4, QString(32000, u'a'))}), QStringLiteral("big.xlsx"));
    EXPECT_EQ(text::graphemeCount(workbook->text), chatdocument::cap);
    EXPECT_TRUE(workbook->text.endsWith(QStringLiteral("已截取前 120,000 字 …]")));
}

TEST(ChatDocument, StripsTheBannerOfUnrtf)
{
    // The banner ends at the dashed line; a later line that starts with ### belongs to the
    // document.
    EXPECT_EQ(richtextreader::withoutUnrtfBanner(
                  QStringLiteral("###  Translation from RTF performed by UnRTF\n### font table contains 1 fonts total\n"
                                 "-----------------\nHello\n###not banner")),
              QStringLiteral("Hello\n###not banner"));
    EXPECT_EQ(richtextreader::withoutUnrtfBanner(QStringLiteral("###  Translation from RTF\n\n-----------------\nA")),
              QStringLiteral("A"));
    // Without a ### line before it, a dashed line is document text and stays.
    EXPECT_EQ(richtextreader::withoutUnrtfBanner(QStringLiteral("-----------------\ntext")),
              QStringLiteral("-----------------\ntext"));
}

}  // namespace
