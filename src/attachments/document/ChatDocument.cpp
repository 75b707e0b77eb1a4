/*
 * Turns document bytes into capped text with a short summary, and PDF pages into opaque images.
 * read chooses the reader by signature and extension: PDFs go page by page through readPdf, other
 * kinds are read whole by richtextreader or officetext. A PDF page with hardly any text is drawn
 * by render and given to the recogniser, which is how scans yield text. Lengths are counted in
 * graphemes, and capped makes the final cut and adds the notice.
 */
#include "attachments/document/ChatDocument.h"

#include "attachments/document/PdfDocument.h"
#include "attachments/document/RichTextReader.h"
#include "attachments/document/ScreenshotText.h"
#include "attachments/office/OfficeText.h"
#include "base/Errors.h"
#include "base/Text.h"
#include "platform/ByteCountText.h"

#include <QFileInfo>
#include <cmath>

namespace {

// Stops counting at scannedBelow: 15 visible characters give true, 16 give false. Low surrogates
// are passed over so that a surrogate pair counts once.
bool fewVisibleCharacters(QStringView text)
{
    int count = 0;
    for (const QChar c : text) {
        if (!c.isSpace() && !c.isLowSurrogate() && ++count >= chatdocument::scannedBelow)
            return false;
    }
    return true;
}

QImage render(const PdfPage& page)
{
    const QSizeF size = page.size();  // points, rotation applied
    // Rejects sizes that would make the divisions below meaningless; callers get a null image.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() <= 0 || size.height() <= 0)
        return {};
    const double longer = std::max(size.width(), size.height());
    // A page of 612 by 792 points gives 1159 by 1500 pixels at about 136.4 dpi. The minimum of 1
    // keeps a very narrow page from rounding to no width.
    const int width = std::max(1, int(std::lround(size.width() / longer * chatdocument::renderSide)));
    const int height = std::max(1, int(std::lround(size.height() / longer * chatdocument::renderSide)));
    const double dpi = 72.0 * chatdocument::renderSide / longer;
    QImage image = page.render(dpi);
    if (image.isNull())
        return {};
    // The renderer may round a side differently, so the image is brought to exactly the computed
    // size.
    if (image.size() != QSize(width, height))
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage opaque(image.size(), QImage::Format_RGB32);
    opaque.fill(Qt::white);
    {
        // Premultiplied channels never exceed alpha, so adding 255 - a lays the pixel over white
        // without overflow: black at alpha 128 becomes 127, a fully transparent pixel 255.
        QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < source.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(opaque.scanLine(y));
            for (int x = 0; x < source.width(); ++x) {
                const int a = qAlpha(in[x]);
                out[x] = qRgb(qRed(in[x]) + 255 - a, qGreen(in[x]) + 255 - a, qBlue(in[x]) + 255 - a);
            }
        }
    }
    return opaque;
}

std::unique_ptr<PdfDocument> openPdf(const QByteArray& bytes)
{
    PdfDocument::Failure failure = PdfDocument::Failure::none;
    std::unique_ptr<PdfDocument> document = PdfDocument::open(bytes, false, failure);
    // Tested before the null check, because a locked document is null too and would get the
    // general message.
    if (failure == PdfDocument::Failure::locked)
        throw WorkspaceError(QStringLiteral("该 PDF 已加密，请先解除密码保护后再添加。"));
    if (!document)
        throw WorkspaceError(QStringLiteral("无法打开 PDF。"));
    return document;
}

chatdocument::Text readPdf(const QByteArray& bytes, const chatdocument::Recognizer& recognize,
                           const CancellationToken& cancel)
{
    const std::unique_ptr<PdfDocument> document = openPdf(bytes);
    const int pages = document->pageCount();
    QString text;
    qsizetype appended = 0;
    int attempts = 0;
    bool hasText = false;
    std::optional<QString> recognitionError;
    // One grapheme more than the cap is gathered, so that capped can tell a cut text from one that
    // just fits and add its notice.
    const qsizetype gathered = chatdocument::cap + 1;
    for (int index = 0; index < pages; ++index) {
        cancel.throwIfCancelled();
        const std::unique_ptr<PdfPage> page = document->page(index);
        if (!page)
            continue;
        QString pageText = text::trimmed(page->text());
        // Drawing and recognition are slow, so at most recognizedPages pages are tried; a failed
        // try counts as well.
        if (attempts < chatdocument::recognizedPages && fewVisibleCharacters(pageText)) {
            ++attempts;
            const QImage image = render(*page);
            if (!image.isNull()) {
                try {
                    const QString recognized = recognize(image);
                    // Recognition replaces the page's own text only when it found more, so a short
                    // but real text layer is not lost.
                    if (text::graphemeCount(recognized) > text::graphemeCount(pageText))
                        pageText = recognized;
                } catch (const UserFacingError& error) {
                    // One page's failure does not end the document; the last error is kept and
                    // reported only if no page gave text.
                    recognitionError = error.message();
                } catch (const std::exception& error) {
                    recognitionError = QString::fromUtf8(error.what());
                }
            }
        }
        // Tracked separately, since the page headings alone make the gathered text non-empty.
        if (!pageText.isEmpty())
            hasText = true;
        QString piece = index == 0 ? QString() : QStringLiteral("\n\n");
        piece += QStringLiteral("[第 %1/%2 页]\n").arg(index + 1).arg(pages) + pageText;
        const qsizetype count = text::graphemeCount(piece);
        const qsizetype room = gathered - appended;
        if (count <= room) {
            text += piece;
            appended += count;
        } else {
            // Only the part that still fits is taken, which brings appended to cap + 1 and ends
            // the loop.
            text += text::graphemePrefix(piece, room);
            appended += room;
        }
        if (appended > chatdocument::cap)
            break;
    }
    if (hasText)
        return {chatdocument::capped(text, pages), QStringLiteral("PDF · %1 页").arg(pages)};
    if (recognitionError)
        throw WorkspaceError(QStringLiteral("扫描页文字识别失败：") + *recognitionError);
    throw WorkspaceError(QStringLiteral("未能从 PDF 中识别出文字。"));
}

}  // namespace

namespace chatdocument {

QString capped(const QString& text, std::optional<int> pages)
{
    // A text never has more graphemes than UTF-16 units, so the cheap size test spares most short
    // texts the count.
    if (text.size() <= cap || text::graphemeCount(text) <= cap)
        return text;
    QString notice = QStringLiteral("\n[… ");
    if (pages)
        notice += QStringLiteral("文档共 %1 页，").arg(*pages);
    notice += QStringLiteral("已截取前 120,000 字 …]");
    // The notice counts towards the cap: without a page count it is 21 graphemes long, leaving
    // 119,979 for the text.
    return text::graphemePrefix(text, cap - text::graphemeCount(notice)) + notice;
}

// Opens the document anew on each call. Throws when the PDF cannot be opened, but returns a null
// image for a page that cannot be had.
QImage rasterize(const QByteArray& pdf, int pageIndex)
{
    const std::unique_ptr<PdfDocument> document = openPdf(pdf);
    const std::unique_ptr<PdfPage> page = document->page(pageIndex);
    return page ? render(*page) : QImage();
}

std::optional<Text> read(const QByteArray& bytes, const QString& fileName, const Recognizer& recognize,
                         const CancellationToken& cancel)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    const Recognizer recognizer = recognize ? recognize : Recognizer(screenshottext::recognize);
    // The signature wins over the name, so a PDF called report.docx is still read as a PDF.
    if (extension == u"pdf" || bytes.startsWith("%PDF-"))
        return readPdf(bytes, recognizer, cancel);
    QString text;
    if (extension == u"doc" || extension == u"odt" || extension == u"rtf") {
        const std::optional<QString> read = richtextreader::read(bytes, extension);
        if (!read || text::isBlank(*read))
            throw WorkspaceError(QStringLiteral("无法读取文字文档。"));
        text = *read;
    } else if (extension == u"docx" || extension == u"xlsx" || extension == u"pptx") {
        text = officetext::read(bytes, extension, cancel);
    } else {
        // None means a kind not read here; a known kind that fails throws instead.
        return std::nullopt;
    }
    if (text::isBlank(text))
        throw WorkspaceError(QStringLiteral("文档中没有可读文字。"));
    return Text{capped(text, std::nullopt), extension.toUpper() + QStringLiteral(" · ") + bytecounttext::file(bytes.size())};
}

}  // namespace chatdocument
