#pragma once

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

// The calls of the PDF module (libtamsel_pdf.so), over opaque document and
// page handles; the module's tamselPdfTable returns them.
struct PdfModuleTable {
    enum Status { opened = 0, unreadable = 1, locked = 2 };

    // A document over bytes, or null with status; a locked one is tried with
    // empty passwords first. smooth turns on antialiased rendering.
    void* (*open)(const QByteArray& bytes, bool smooth, int& status) = nullptr;
    void* (*openFile)(const QString& path, bool smooth, int& status) = nullptr;
    void (*close)(void* document) = nullptr;
    int (*pageCount)(void* document) = nullptr;
    // Null when the page cannot be had.
    void* (*page)(void* document, int index) = nullptr;
    void (*closePage)(void* page) = nullptr;
    QString (*text)(void* page) = nullptr;
    QSizeF (*size)(void* page) = nullptr;  // points, rotation applied
    QImage (*render)(void* page, double dpi) = nullptr;
};
