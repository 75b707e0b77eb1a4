/*
 * Shows one image in a window-modal dialog, either fitted or at actual size. The constructor
 * stacks a status page and the two image pages, then starts a full-size decode on a pool thread.
 * showResult() takes the result on the dialog's thread and fills both image pages, after which
 * applyZoom() switches between them by m_zoomed. When decoding fails, the status page stays and
 * zooming remains disabled.
 */
#include "ui/attachments/ScreenshotViewer.h"
#include "ui/kit/PlainText.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QtConcurrent>

namespace {

// Shows its image scaled to fit, aspect ratio kept, inset 10 points.
class FitLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setImage(const QImage& image)
    {
        m_image = image;
        rescale();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        rescale();
    }

private:
    void rescale()
    {
        if (m_image.isNull())
            return;
        // The floor of 1 keeps the target size valid while the label is smaller than its inset.
        // Scaling starts from m_image each time, so repeated resizing does not blur the picture.
        const QSize room = (size() - QSize(20, 20)).expandedTo(QSize(1, 1));
        setPixmap(QPixmap::fromImage(m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    QImage m_image;
};

}  // namespace

QSize ScreenshotViewer::sizeFor(std::optional<QSize> window)
{
    if (!window)
        return QSize(872, 610);
    // Limits the size to 320-880 by 240-630: a 1000x700 window gives 880x620, a 300x200 one gives
    // 320x240.
    return QSize(std::min(std::max(window->width() - 48, 320), 880), std::min(std::max(window->height() - 80, 240), 630));
}

ScreenshotViewer::ScreenshotViewer(ScreenshotSource source, QString name, std::function<void()> extractText, QWidget* parent)
    : QDialog(parent), m_source(std::move(source)), m_extractText(std::move(extractText))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(name);
    QWidget* reference = parent ? parent->window() : nullptr;
    setFixedSize(sizeFor(reference ? std::optional(reference->size()) : std::nullopt));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    auto* title = plaintext::label(QString(), this);
    // width() is already final here because setFixedSize() ran above; at 880 wide the title gets
    // 440 pixels.
    title->setText(title->fontMetrics().elidedText(name, Qt::ElideMiddle, width() / 2));
    header->addWidget(title);
    header->addStretch(1);
    if (m_extractText) {
        m_text = new QPushButton(QStringLiteral("仅发文字"), this);
        m_text->setToolTip(QStringLiteral("在本机识别文字并替换草稿中的图片"));
        connect(m_text, &QPushButton::clicked, this, [this] {
            // Copied before the dialog closes, so the call does not depend on the dialog's
            // members. Closing first also lifts the modal block from the window before the action
            // runs.
            const std::function<void()> action = m_extractText;
            reject();
            action();
        });
        header->addWidget(m_text);
    }
    m_zoom = new QPushButton(QStringLiteral("放大"), this);
    m_zoom->setEnabled(false);
    connect(m_zoom, &QPushButton::clicked, this, [this] {
        m_zoomed = !m_zoomed;
        applyZoom();
    });
    header->addWidget(m_zoom);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(close);
    column->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    auto* area = new QWidget(this);
    area->setAutoFillBackground(true);
    area->setBackgroundRole(QPalette::Dark);
    m_stack = new QStackedLayout(area);
    m_status = new QLabel(QStringLiteral("◌"), area);
    m_status->setAlignment(Qt::AlignCenter);
    m_fit = new FitLabel(area);
    m_fit->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(area);
    m_scroll->setAlignment(Qt::AlignCenter);
    m_actual = new QLabel;
    m_scroll->setWidget(m_actual);
    m_stack->addWidget(m_status);
    m_stack->addWidget(m_fit);
    m_stack->addWidget(m_scroll);
    column->addWidget(area, 1);

    // Connected before the future is set, so that even a very quick decode is reported.
    connect(&m_watcher, &QFutureWatcher<QImage>::finished, this, [this] { showResult(m_watcher.result()); });
    const ScreenshotSource decoding = m_source;
    m_watcher.setFuture(QtConcurrent::run([decoding] { return decoding.decode(std::nullopt); }));
}

QString ScreenshotViewer::statusText() const
{
    // Empty once an image page is showing, though the label keeps its last text.
    return m_stack->currentWidget() == m_status ? m_status->text() : QString();
}

void ScreenshotViewer::showResult(QImage image)
{
    m_loaded = true;
    m_pixels = std::move(image);
    if (m_pixels.isNull()) {
        m_status->setText(QStringLiteral("无法读取已保存的图片"));
        return;
    }
    m_zoom->setEnabled(true);
    static_cast<FitLabel*>(m_fit)->setImage(m_pixels);
    m_actual->setPixmap(QPixmap::fromImage(m_pixels));
    // The scroll area does not resize its widget by default, so the label must be given the
    // image's size for the scroll range to fit it.
    m_actual->resize(m_pixels.size());
    applyZoom();
}

void ScreenshotViewer::applyZoom()
{
    m_zoom->setText(m_zoomed ? QStringLiteral("适应窗口") : QStringLiteral("放大"));
    // Without pixels the status page must stay in front.
    if (!m_pixels.isNull())
        m_stack->setCurrentWidget(m_zoomed ? static_cast<QWidget*>(m_scroll) : m_fit);
}
