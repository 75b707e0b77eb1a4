// The PDF module (libtamsel_pdf.so): poppler, loaded by PdfDocument on first use.
#include "attachments/document/PdfModuleTable.h"

#include <QRectF>
#include <poppler-qt6.h>

namespace {

// Holding the document in a unique_ptr frees it on both failure returns. Success releases it to
// the caller, who then owns a bare pointer and has to hand it back through the table's delete
// entry.
void* opened(std::unique_ptr<Poppler::Document> document, bool smooth, int& status)
{
    if (!document) {
        status = PdfModuleTable::unreadable;
        return nullptr;
    }
    // unlock answers whether the document is still locked.
    if (document->isLocked() && document->unlock(QByteArray(), QByteArray())) {
        status = PdfModuleTable::locked;
        return nullptr;
    }
    if (smooth) {
        document->setRenderHint(Poppler::Document::Antialiasing);
        document->setRenderHint(Poppler::Document::TextAntialiasing);
    }
    status = PdfModuleTable::opened;
    return document.release();
}

void* open(const QByteArray& bytes, bool smooth, int& status)
{
    return opened(Poppler::Document::loadFromData(bytes), smooth, status);
}

void* openFile(const QString& path, bool smooth, int& status)
{
    return opened(Poppler::Document::load(path), smooth, status);
}

// The cast holds because opened let go of exactly a Poppler::Document pointer; a null or a page
// passed here would be undefined behaviour.
Poppler::Document& documentOf(void* document)
{
    return *static_cast<Poppler::Document*>(document);
}

Poppler::Page& pageOf(void* page)
{
    return *static_cast<Poppler::Page*>(page);
}

// The entries are matched to the struct's fields by position, so their order must follow its
// declaration. Pages are released like documents and each needs its own delete call. The null
// QRectF asks poppler for the text of the whole page.
const PdfModuleTable table{
    open,
    openFile,
    [](void* document) { delete static_cast<Poppler::Document*>(document); },
    [](void* document) { return documentOf(document).numPages(); },
    [](void* document, int index) -> void* { return documentOf(document).page(index).release(); },
    [](void* page) { delete static_cast<Poppler::Page*>(page); },
    [](void* page) { return pageOf(page).text(QRectF()); },
    [](void* page) { return pageOf(page).pageSizeF(); },
    [](void* page, double dpi) { return pageOf(page).renderToImage(dpi, dpi); },
};

}  // namespace

// C linkage keeps the symbol name unmangled for lookup by name. The table is static: callers never
// free it.
extern "C" Q_DECL_EXPORT const PdfModuleTable* tamselPdfTable()
{
    return &table;
}
