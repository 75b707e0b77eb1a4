#pragma once

#include <QWidget>

class QFile;

// Shows one file, opened once as a regular file without waiting; each view
// reads what was opened: images through the image reader (decoded off the
// main thread, scaled as they are read), PDF pages through
// poppler (read and drawn off the main thread), text and Markdown as plain
// text, HTML read off the main thread and shown in a locked-down web view,
// office documents as the text and tables the office readers find (read off
// the main thread), audio and video in a player that starts by itself; other
// kinds get a short notice.
class MaterialPreview : public QWidget {
    Q_OBJECT

public:
    enum class Kind { image, pdf, text, html, office, media, notice };

    explicit MaterialPreview(QString file, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    static Kind kindOf(const QString& file);

    // Text files above this size are shown cut, with a note.
    static constexpr qint64 textLimit = 4000000;
    // Office files above this size are not read for a preview.
    static constexpr qint64 officeLimit = 64 * 1024 * 1024;
    // PDF files above this size are not read for a preview.
    static constexpr qint64 pdfLimit = 512 * 1024 * 1024;
    // HTML files above this size are not read for a preview.
    static constexpr qint64 htmlLimit = 16 * 1024 * 1024;

private:
    QWidget* imageView();
    QWidget* pdfView();
    QWidget* textView();
    QWidget* htmlView();
    QWidget* officeView();
    QWidget* notice(const QString& text);
    // The opened file, handed to a view that keeps it.
    QFile* takeOpened();

    QString m_file;
    QFile* m_opened = nullptr;
    Kind m_kind;
};
