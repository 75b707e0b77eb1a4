/*
 * Maps library formats to their display labels and back, and derives a format from a file name.
 * all() drives the search in fromLabel(), so a new format must be added there as well as to
 * label(), or its label will not be recognised.
 */
#include "library/LibraryFormat.h"

#include <QHash>

namespace libraryformat {

const QList<LibraryFormat>& all()
{
    static const QList<LibraryFormat> formats = {LibraryFormat::page,  LibraryFormat::slides, LibraryFormat::sheet,
                                                 LibraryFormat::image, LibraryFormat::site,   LibraryFormat::other};
    return formats;
}

QString label(LibraryFormat format)
{
    switch (format) {
    case LibraryFormat::page: return QStringLiteral("页面");
    case LibraryFormat::slides: return QStringLiteral("幻灯片");
    case LibraryFormat::sheet: return QStringLiteral("电子表格");
    case LibraryFormat::image: return QStringLiteral("图像");
    case LibraryFormat::site: return QStringLiteral("站点");
    case LibraryFormat::other: return QStringLiteral("其他");
    }
    // Reached only by a value outside the enum, which is shown like other.
    return QStringLiteral("其他");
}

std::optional<LibraryFormat> fromLabel(const QString& text)
{
    for (LibraryFormat format : all())
        if (label(format) == text)
            return format;
    return std::nullopt;
}

LibraryFormat of(const QString& path)
{
    // Built once, on the first call. The keys must be lower case, because the lookup below
    // lower-cases the extension before searching.
    static const QHash<QString, LibraryFormat> extensions = [] {
        QHash<QString, LibraryFormat> table;
        for (const char* ext : {"md", "markdown", "txt", "rtf", "doc", "docx", "pages", "pdf"})
            table.insert(QString::fromLatin1(ext), LibraryFormat::page);
        for (const char* ext : {"ppt", "pptx", "key", "odp"})
            table.insert(QString::fromLatin1(ext), LibraryFormat::slides);
        for (const char* ext : {"xls", "xlsx", "numbers", "csv", "tsv", "ods"})
            table.insert(QString::fromLatin1(ext), LibraryFormat::sheet);
        for (const char* ext : {"png", "jpg", "jpeg", "heic", "heif", "webp", "tif", "tiff", "gif", "svg", "bmp", "avif"})
            table.insert(QString::fromLatin1(ext), LibraryFormat::image);
        for (const char* ext : {"html", "htm", "webloc", "url"})
            table.insert(QString::fromLatin1(ext), LibraryFormat::site);
        return table;
    }();
    // Only the last component counts, so a dot in a folder name is ignored. A path ending in a
    // slash gives an empty name and therefore other.
    const QString name = path.section(QLatin1Char('/'), -1);
    // The last dot decides, and -1 stands for none. "Report.PDF" has its dot at 6, so mid(7) gives
    // "PDF" and the result is page; "a.tar.gz" is looked up as "gz" and gives other.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name whose only dot leads it (a hidden file) has no extension.
    if (dot <= 0)
        return LibraryFormat::other;
    return extensions.value(name.mid(dot + 1).toLower(), LibraryFormat::other);
}

}  // namespace libraryformat
