/*
 * Wraps the PDF module's raw handles in owning objects. open and openFile both pass their result
 * through made, which yields either a document or a Failure; the other methods forward to the
 * module's function table. Each object closes its own handle when destroyed.
 */
#include "attachments/document/PdfDocument.h"

#include "attachments/document/PdfModuleTable.h"
#include "platform/ModuleTable.h"


namespace {

// Loaded once by the first caller of any thread; it stays loaded for the
// life of the process. Null when the module cannot be loaded.
const PdfModuleTable* module()
{
    // A function-local static is initialised once even with several threads calling, and a null
    // result is kept too, so a failed load is not tried again.
    static const auto* loaded = moduleTable<PdfModuleTable>("libtamsel_pdf.so", "tamselPdfTable");
    return loaded;
}

}  // namespace

std::unique_ptr<PdfDocument> PdfDocument::open(const QByteArray& bytes, bool smooth, Failure& failure)
{
    const PdfModuleTable* table = module();
    // Preset so that a missing module, where no call can set it, is reported as unreadable.
    int status = PdfModuleTable::unreadable;
    return made(table, table ? table->open(bytes, smooth, status) : nullptr, status, failure);
}

std::unique_ptr<PdfDocument> PdfDocument::openFile(const QString& path, bool smooth, Failure& failure)
{
    const PdfModuleTable* table = module();
    int status = PdfModuleTable::unreadable;
    return made(table, table ? table->openFile(path, smooth, status) : nullptr, status, failure);
}

std::unique_ptr<PdfDocument> PdfDocument::made(const PdfModuleTable* table, void* handle, int status, Failure& failure)
{
    // The handle alone decides success; status is consulted only to name the failure.
    if (!handle) {
        failure = status == PdfModuleTable::locked ? Failure::locked : Failure::unreadable;
        return nullptr;
    }
    failure = Failure::none;
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<PdfDocument>(new PdfDocument(*table, handle));
}

PdfDocument::~PdfDocument()
{
    m_module.close(m_handle);
}

int PdfDocument::pageCount() const
{
    return m_module.pageCount(m_handle);
}

std::unique_ptr<PdfPage> PdfDocument::page(int index) const
{
    void* page = m_module.page(m_handle, index);
    // No PdfPage is made for a null handle, so closePage never gets one from the destructor.
    return page ? std::unique_ptr<PdfPage>(new PdfPage(m_module, page)) : nullptr;
}

PdfPage::~PdfPage()
{
    m_module.closePage(m_handle);
}

QString PdfPage::text() const
{
    return m_module.text(m_handle);
}

QSizeF PdfPage::size() const
{
    return m_module.size(m_handle);
}

QImage PdfPage::render(double dpi) const
{
    return m_module.render(m_handle, dpi);
}
