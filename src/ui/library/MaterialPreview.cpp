#include "ui/library/MaterialPreview.h"

#include "ui/library/LibraryHtmlView.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <poppler-qt6.h>

namespace {

// Pages rendered at most: a preview, not a reader.
constexpr int kPdfPages = 20;

bool isText(const QString& suffix)
{
    static const QStringList suffixes = {QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("markdown"),
                                         QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("json"),
                                         QStringLiteral("log"), QStringLiteral("xml"), QStringLiteral("yaml"),
                                         QStringLiteral("yml")};
    return suffixes.contains(suffix);
}

}  // namespace

MaterialPreview::Kind MaterialPreview::kindOf(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QStringLiteral("pdf"))
        return Kind::pdf;
    if (suffix == QStringLiteral("html") || suffix == QStringLiteral("htm"))
        return Kind::html;
    if (isText(suffix))
        return Kind::text;
    if (QImageReader::supportedImageFormats().contains(suffix.toLatin1()) && suffix != QStringLiteral("pdf"))
        return Kind::image;
    return Kind::notice;
}

MaterialPreview::MaterialPreview(QString file, QWidget* parent)
    : QWidget(parent), m_file(std::move(file)), m_kind(kindOf(m_file))
{
    setObjectName(QStringLiteral("MaterialPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* content = nullptr;
    if (m_file.isEmpty() || !QFileInfo(m_file).isFile()) {
        m_kind = Kind::notice;
        content = notice(QStringLiteral("文件已移到别处或被删除。"));
    } else {
        switch (m_kind) {
        case Kind::image: content = imageView(); break;
        case Kind::pdf: content = pdfView(); break;
        case Kind::text: content = textView(); break;
        case Kind::html: content = htmlView(); break;
        case Kind::notice: content = notice(QStringLiteral("无法在此预览这种文件。请用系统应用打开。")); break;
        }
    }
    layout->addWidget(content, 1);
}

QWidget* MaterialPreview::notice(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("MaterialPreviewNotice"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QWidget* MaterialPreview::imageView()
{
    QImageReader reader(m_file);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        m_kind = Kind::notice;
        return notice(reader.errorString());
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MaterialPreviewImage"));
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* label = new QLabel(scroll);
    const QImage shown = image.width() > 1600 ? image.scaledToWidth(1600, Qt::SmoothTransformation) : image;
    label->setPixmap(QPixmap::fromImage(shown));
    scroll->setWidget(label);
    return scroll;
}

QWidget* MaterialPreview::pdfView()
{
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(m_file);
    if (!document || document->isLocked()) {
        m_kind = Kind::notice;
        return notice(QStringLiteral("无法打开这个 PDF 文件。"));
    }
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MaterialPreviewPdf"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* pages = new QWidget(scroll);
    auto* column = new QVBoxLayout(pages);
    column->setAlignment(Qt::AlignHCenter);
    column->setSpacing(12);
    for (int i = 0; i < std::min(document->numPages(), kPdfPages); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page)
            continue;
        auto* label = new QLabel(pages);
        label->setPixmap(QPixmap::fromImage(page->renderToImage(96, 96)));
        column->addWidget(label);
    }
    scroll->setWidget(pages);
    return scroll;
}

QWidget* MaterialPreview::textView()
{
    QFile file(m_file);
    if (!file.open(QIODevice::ReadOnly)) {
        m_kind = Kind::notice;
        return notice(file.errorString());
    }
    const QByteArray bytes = file.read(textLimit);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    auto* view = new QPlainTextEdit(this);
    view->setObjectName(QStringLiteral("MaterialPreviewText"));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setPlainText(text);
    return view;
}

QWidget* MaterialPreview::htmlView()
{
    return new LibraryHtmlView(m_file, this);
}
