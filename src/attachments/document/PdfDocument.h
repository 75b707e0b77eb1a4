#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <memory>

class PdfPage;
struct PdfModuleTable;

// A PDF read with poppler, which lives in a module loaded on first use.
class PdfDocument {
public:
    enum class Failure { none, unreadable, locked };

    // Null with failure set when the bytes are no PDF (or the module is
    // missing), or when it stays locked with empty passwords. smooth: pages
    // render antialiased.
    static std::unique_ptr<PdfDocument> open(const QByteArray& bytes, bool smooth, Failure& failure);
    static std::unique_ptr<PdfDocument> openFile(const QString& path, bool smooth, Failure& failure);
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int pageCount() const;
    // Null when the page cannot be had.
    std::unique_ptr<PdfPage> page(int index) const;

private:
    static std::unique_ptr<PdfDocument> made(const PdfModuleTable* table, void* handle, int status, Failure& failure);
    PdfDocument(const PdfModuleTable& module, void* handle) : m_module(module), m_handle(handle) {}

    const PdfModuleTable& m_module;
    void* m_handle;
};

class PdfPage {
public:
    ~PdfPage();
    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;

    QString text() const;
    QSizeF size() const;  // points, rotation applied
    QImage render(double dpi) const;

private:
    friend class PdfDocument;
    PdfPage(const PdfModuleTable& module, void* handle) : m_module(module), m_handle(handle) {}

    const PdfModuleTable& m_module;
    void* m_handle;
};
