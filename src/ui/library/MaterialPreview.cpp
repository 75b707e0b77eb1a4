/*
 * Shows a preview of one file, with the kind picked from the name's suffix and the content read
 * from a descriptor opened once in the constructor. Text is read on the spot; images, PDF, HTML
 * and office files get a duplicate descriptor that a worker reads and closes. A QFutureWatcher
 * owned by the view brings the result back to the main thread, where the waiting text is replaced.
 * Several failure paths set m_kind to notice, so kind() can change after construction.
 */
#include "ui/library/MaterialPreview.h"

#include "attachments/document/ChatDocument.h"
#include "attachments/document/PdfDocument.h"
#include "base/Errors.h"
#include "base/OwnFile.h"
#include "ui/kit/WebModule.h"
#include "ui/library/MaterialPreviewImage.h"
#include "ui/library/MediaViewModule.h"

#include <QFile>
#include <QFutureWatcher>
#include <QtConcurrent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Pages rendered at most: a preview, not a reader.
constexpr int kPdfPages = 20;

// Expects a lower-case suffix without the dot, as kindOf passes it; the match is exact, here and
// in the two lists below.
bool isText(const QString& suffix)
{
    static const QStringList suffixes = {QStringLiteral("txt"), QStringLiteral("md"),  QStringLiteral("markdown"),
                                         QStringLiteral("csv"), QStringLiteral("tsv"), QStringLiteral("json"),
                                         QStringLiteral("log"), QStringLiteral("xml"), QStringLiteral("yaml"),
                                         QStringLiteral("yml")};
    return suffixes.contains(suffix);
}

bool isOffice(const QString& suffix)
{
    static const QStringList suffixes = {QStringLiteral("docx"), QStringLiteral("doc"),  QStringLiteral("odt"),
                                         QStringLiteral("rtf"),  QStringLiteral("xlsx"), QStringLiteral("pptx")};
    return suffixes.contains(suffix);
}

bool isMedia(const QString& suffix)
{
    static const QStringList suffixes = {
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),  QStringLiteral("wav"),
        QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"),
        QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),  QStringLiteral("webm"),
        QStringLiteral("mkv"), QStringLiteral("avi"), QStringLiteral("ogv")};
    return suffixes.contains(suffix);
}

// A file's bytes within a bound, or why there are none.
struct Bounded {
    QByteArray bytes;
    QString error;
    // Kept apart from bytes, since an empty file is a good read with no bytes.
    bool failed = false;
};

// Reads from a descriptor of its own, which it closes.
Bounded readBounded(int fd, qint64 limit)
{
    QFile file;
    // On success the QFile owns fd and closes it on every return below; on failure it has not
    // taken it, so it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {{}, file.errorString(), true};
    }
    const QString tooLarge = QStringLiteral("文件太大，无法在此预览。请用系统应用打开。");
    if (file.size() > limit)
        return {{}, tooLarge, true};
    // The descriptor shares its offset with the one the preview opened.
    QByteArray bytes;
    // One byte more than allowed is asked for, since the file may have grown after the size check:
    // with htmlLimit, 16777216 bytes pass and a 16777217th shows that it is too large.
    if (file.seek(0))
        bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return {{}, tooLarge, true};
    // Catches a failed seek too, which leaves bytes empty.
    if (file.error() != QFileDevice::NoError)
        return {{}, file.errorString(), true};
    return {bytes, {}, false};
}

// The text of an office document, or why there is none.
struct OfficeText {
    QString text;
    bool failed = false;
};

// Reads from a descriptor of its own, which it closes.
OfficeText readOffice(int fd, const QString& name, qint64 limit)
{
    const Bounded read = readBounded(fd, limit);
    if (read.failed)
        return {read.error, true};
    const QByteArray& bytes = read.bytes;
    try {
        // No document, or a std::exception other than UserFacingError, ends in the general message
        // below; a UserFacingError brings its own text.
        if (std::optional<chatdocument::Text> document = chatdocument::read(bytes, name))
            return {document->text, false};
    } catch (const UserFacingError& error) {
        return {error.message(), true};
    } catch (const std::exception&) {
    }
    return {QStringLiteral("无法在此预览这种文件。请用系统应用打开。"), true};
}

// The first pages of a document, drawn at 96 dpi, or a failure.
struct PdfPages {
    QList<QImage> pages;
    bool failed = false;
};

// Reads through the descriptor's own name, so the document is what was opened; closes fd.
PdfPages renderPdf(int fd)
{
    PdfPages result;
    {
        // The inner block destroys the document before fd is closed, as its path leads through
        // that descriptor.
        PdfDocument::Failure failure = PdfDocument::Failure::none;
        const std::unique_ptr<PdfDocument> document =
            PdfDocument::openFile(QStringLiteral("/proc/self/fd/%1").arg(fd), true, failure);
        // Only a document that does not open counts as failed; a page that cannot be had is left
        // out and the rest are still drawn.
        result.failed = !document;
        // Stops at the smaller of the two counts: 35 pages give pages 0 to 19, 3 pages give all
        // three.
        for (int i = 0; document && i < std::min(document->pageCount(), kPdfPages); ++i)
            if (const std::unique_ptr<PdfPage> page = document->page(i))
                result.pages.append(page->render(96));
    }
    ::close(fd);
    return result;
}

}  // namespace

// Goes by the part after the last dot, in lower case, and never touches the file: Report.PDF is
// pdf, and a name without a suffix is a notice. The PDF test comes first, so an image plugin that
// also lists pdf cannot claim it.
MaterialPreview::Kind MaterialPreview::kindOf(const QString& file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == QStringLiteral("pdf"))
        return Kind::pdf;
    if (suffix == QStringLiteral("html") || suffix == QStringLiteral("htm"))
        return Kind::html;
    if (isText(suffix))
        return Kind::text;
    if (isOffice(suffix))
        return Kind::office;
    if (isMedia(suffix))
        return Kind::media;
    // The set depends on the image plugins installed where the program runs.
    if (QImageReader::supportedImageFormats().contains(suffix.toLatin1()) && suffix != QStringLiteral("pdf"))
        return Kind::image;
    return Kind::notice;
}

// m_file is declared before m_kind, so kindOf already sees the moved-in name; the parameter has
// been moved from by then.
MaterialPreview::MaterialPreview(QString file, QWidget* parent)
    : QWidget(parent), m_file(std::move(file)), m_kind(kindOf(m_file))
{
    setObjectName(QStringLiteral("MaterialPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* content = nullptr;
    // Opened once, without waiting; every view reads what was opened, never the name again.
    ownfile::Read opened;
    const int fd = m_file.isEmpty() ? -1 : ownfile::open(m_file, opened);
    if (fd >= 0) {
        m_opened = new QFile(this);
        if (!m_opened->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            ::close(fd);
    }
    if (!m_opened || !m_opened->isOpen()) {
        m_kind = Kind::notice;
        content = notice(opened.outcome == ownfile::Read::Outcome::failed
                             ? QString::fromLocal8Bit(std::strerror(opened.error))
                             : QStringLiteral("文件已移到别处或被删除。"));
    } else {
        switch (m_kind) {
        case Kind::image: content = imageView(); break;
        case Kind::pdf: content = pdfView(); break;
        case Kind::text: content = textView(); break;
        case Kind::html: content = htmlView(); break;
        case Kind::office: content = officeView(); break;
        // The second argument hands over the open file, so m_opened is null afterwards.
        case Kind::media: content = mediaviewmodule::make(m_file, takeOpened(), this); break;
        case Kind::notice: content = notice(QStringLiteral("无法在此预览这种文件。请用系统应用打开。")); break;
        }
    }
    layout->addWidget(content, 1);
}

QFile* MaterialPreview::takeOpened()
{
    // Without a parent the file is no longer deleted with this widget, so whoever receives it has
    // to delete it. m_opened must not be null here.
    QFile* opened = std::exchange(m_opened, nullptr);
    opened->setParent(nullptr);
    return opened;
}

// Leaves m_kind alone; callers set it. Plain text keeps error messages from being read as markup.
QWidget* MaterialPreview::notice(const QString& text)
{
    auto* label = new QLabel(text, this);
    label->setObjectName(QStringLiteral("MaterialPreviewNotice"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Checks the header at once, then shows a waiting label and decodes the whole picture on a worker.
QWidget* MaterialPreview::imageView()
{
    const QByteArray format = QFileInfo(m_file).suffix().toLower().toLatin1();
    {
        // The header only, so that what no reader takes says so at once, with the reader's reason.
        QImageReader reader(m_opened, format);
        if (!reader.canRead()) {
            m_kind = Kind::notice;
            // The image is not wanted; the read is made for the error text it leaves behind.
            reader.read();
            return notice(reader.errorString());
        }
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MaterialPreviewImage"));
    scroll->setAlignment(Qt::AlignCenter);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* label = new QLabel(QStringLiteral("正在读取…"), scroll);
    label->setObjectName(QStringLiteral("MaterialPreviewImageWaiting"));
    label->setTextFormat(Qt::PlainText);
    scroll->setWidget(label);
    // The worker gets its own descriptor, so it can finish even if this widget and m_opened are
    // gone. Close-on-exec keeps it out of child processes.
    const int fd = ::fcntl(m_opened->handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        // The name marks a label that is still waiting, so it is cleared once the wait is over.
        label->setObjectName(QString());
        label->setText(QString::fromLocal8Bit(std::strerror(errno)));
        return scroll;
    }
    // Decoded off the main thread; the watcher goes with the view, so a late picture is dropped.
    using Decoded = materialpreviewimage::Decoded;
    auto* watcher = new QFutureWatcher<Decoded>(scroll);
    // Connected before setFuture, so that even a very quick decode is noticed. The scroll area is
    // the context: once it is destroyed, the handler no longer runs.
    connect(watcher, &QFutureWatcher<Decoded>::finished, scroll, [this, scroll, label, watcher] {
        const Decoded result = watcher->result();
        watcher->deleteLater();
        if (result.image.isNull()) {
            m_kind = Kind::notice;
            // Hidden first, because deleteLater leaves it in the layout, beside the notice, until
            // the event loop runs.
            scroll->hide();
            scroll->deleteLater();
            static_cast<QBoxLayout*>(layout())->addWidget(notice(result.error), 1);
            return;
        }
        label->setObjectName(QString());
        label->setPixmap(QPixmap::fromImage(result.image));
        // The scroll area does not resize its widget, so the label has to take the picture's size
        // itself.
        label->adjustSize();
    });
    watcher->setFuture(QtConcurrent::run(materialpreviewimage::decode, fd, format));
    return scroll;
}

QWidget* MaterialPreview::pdfView()
{
    // Poppler scans a damaged document whole for its objects (half a minute a gigabyte).
    if (m_opened->size() > pdfLimit) {
        m_kind = Kind::notice;
        return notice(QStringLiteral("文件太大，无法在此预览。请用系统应用打开。"));
    }
    // Nor does it refuse a file without a header before that scan.
    char head[1024];
    // pread leaves the shared offset alone. An empty file gives 0 and a failed read -1, and both
    // are refused. The five bytes must lie wholly within the first 1024: a marker at offset 1019
    // is found, one at 1020 is not.
    const ssize_t got = ::pread(m_opened->handle(), head, sizeof head, 0);
    if (got <= 0 || !QByteArrayView(head, got).contains("%PDF-")) {
        m_kind = Kind::notice;
        return notice(QStringLiteral("无法打开这个 PDF 文件。"));
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("MaterialPreviewPdf"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* pages = new QWidget(scroll);
    auto* column = new QVBoxLayout(pages);
    column->setAlignment(Qt::AlignHCenter);
    column->setSpacing(12);
    auto* waiting = new QLabel(QStringLiteral("正在读取…"), pages);
    waiting->setObjectName(QStringLiteral("MaterialPreviewPdfWaiting"));
    waiting->setTextFormat(Qt::PlainText);
    column->addWidget(waiting);
    scroll->setWidget(pages);
    const int fd = ::fcntl(m_opened->handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        waiting->setText(QString::fromLocal8Bit(std::strerror(errno)));
        return scroll;
    }
    // Read and drawn off the main thread: a large or damaged document never holds the window.
    auto* watcher = new QFutureWatcher<PdfPages>(scroll);
    connect(watcher, &QFutureWatcher<PdfPages>::finished, scroll, [this, pages, column, waiting, watcher] {
        const PdfPages result = watcher->result();
        watcher->deleteLater();
        // The waiting label stays and carries the message, so nothing is swapped for a notice as
        // with images.
        if (result.failed) {
            m_kind = Kind::notice;
            waiting->setText(QStringLiteral("无法打开这个 PDF 文件。"));
            return;
        }
        delete waiting;
        for (const QImage& page : result.pages) {
            auto* label = new QLabel(pages);
            // The worker returns QImage because QPixmap belongs to the GUI thread; the conversion
            // is done here.
            label->setPixmap(QPixmap::fromImage(page));
            column->addWidget(label);
        }
    });
    watcher->setFuture(QtConcurrent::run(renderPdf, fd));
    return scroll;
}

QWidget* MaterialPreview::textView()
{
    // Read on the main thread, which the limit of 4,000,000 bytes keeps short.
    const QByteArray bytes = m_opened->read(textLimit);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A cut inside a character leaves the decoder holding the tail instead of printing a broken
    // sign: with three-byte characters only, the limit gives 1,333,333 of them and one byte held
    // back.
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
    using MakeView = QWidget* (*)(const QByteArray& html, const QString& name, QWidget* parent);
    QString error;
    // The cast checks nothing, so MakeView must match the exported function's signature exactly.
    const auto makeView = reinterpret_cast<MakeView>(webmodule::entry("tamselMakeLibraryHtmlView", &error));
    if (!makeView) {
        auto* label = new QLabel(QStringLiteral("无法预览：网页组件未能载入（%1）").arg(error), this);
        label->setObjectName(QStringLiteral("MaterialPreviewHtmlMissing"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("MaterialPreviewHtml"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto* waiting = new QLabel(QStringLiteral("正在读取…"), holder);
    waiting->setObjectName(QStringLiteral("MaterialPreviewHtmlWaiting"));
    waiting->setTextFormat(Qt::PlainText);
    waiting->setAlignment(Qt::AlignCenter);
    column->addWidget(waiting);
    const int fd = ::fcntl(m_opened->handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        waiting->setText(QString::fromLocal8Bit(std::strerror(errno)));
        return holder;
    }
    // Read once off the main thread; the engine gets these bytes, never the name.
    // The watcher goes with the view, so a late read is dropped.
    auto* watcher = new QFutureWatcher<Bounded>(holder);
    connect(watcher, &QFutureWatcher<Bounded>::finished, holder,
            [this, holder, column, waiting, watcher, makeView] {
                const Bounded result = watcher->result();
                watcher->deleteLater();
                if (result.failed) {
                    m_kind = Kind::notice;
                    holder->hide();
                    holder->deleteLater();
                    static_cast<QBoxLayout*>(layout())->addWidget(notice(result.error), 1);
                    return;
                }
                delete waiting;
                column->addWidget(makeView(result.bytes, QFileInfo(m_file).fileName(), holder));
            });
    watcher->setFuture(QtConcurrent::run(readBounded, fd, htmlLimit));
    return holder;
}

// One placeholder serves for the wait and for a failure, since it shows only while the editor is
// empty. It is cleared on success, so that a document without text does not go on claiming to be
// read.
QWidget* MaterialPreview::officeView()
{
    auto* view = new QPlainTextEdit(this);
    view->setObjectName(QStringLiteral("MaterialPreviewOffice"));
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setPlaceholderText(QStringLiteral("正在读取…"));
    // The watcher goes with the view; a read that ends after it is dropped.
    auto* watcher = new QFutureWatcher<OfficeText>(view);
    connect(watcher, &QFutureWatcher<OfficeText>::finished, view, [view, watcher] {
        const OfficeText result = watcher->result();
        // A failure shows its reason where the text would be.
        view->setPlaceholderText(result.failed ? result.text : QString());
        if (!result.failed)
            view->setPlainText(result.text);
        watcher->deleteLater();
    });
    const int fd = ::fcntl(m_opened->handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        view->setPlaceholderText(QString::fromLocal8Bit(std::strerror(errno)));
        return view;
    }
    watcher->setFuture(QtConcurrent::run(readOffice, fd, QFileInfo(m_file).fileName(), officeLimit));
    return view;
}
