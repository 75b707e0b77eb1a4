/*
 * Wraps HTML or SVG text in a page that carries its own content policy, and decides which asset
 * requests and navigations that page may make. With local assets on, document() points relative
 * links at base(), and asset() maps such URLs back to files below the root. Extension, containment
 * and size tests are made on the file with links resolved, through inspectorpaths.
 */
#include "inspector/InspectorSandbox.h"

#include "base/IcuRegex.h"
#include "inspector/InspectorPaths.h"
#include "trace/OperationCodePreview.h"

#include <QStringList>

namespace InspectorSandbox {

namespace {

// Gives a drawing that declares only a fixed size a viewBox, so it scales with the view.
const char kScript[] =
    "<script>document.addEventListener(\"DOMContentLoaded\",function(){"
    "for(const s of document.querySelectorAll(\"svg[width][height]:not([viewBox])\")){"
    "if(s.parentElement&&s.parentElement.closest(\"svg\"))continue;"
    "const w=s.width.baseVal,h=s.height.baseVal,p=SVGLength.SVG_LENGTHTYPE_PERCENTAGE;"
    "if(w.unitType===p||h.unitType===p)continue;"
    "if(w.value>0&&h.value>0)s.setAttribute(\"viewBox\",\"0 0 \"+w.value+\" \"+h.value);"
    "}},{once:true});</script>";

const char kSvgStyle[] =
    "<style>\n"
    "  body { margin: 0; height: 100vh; display: grid; place-items:center }\n"
    "  body > svg { display: block; max-width: 100vw; max-height: 100vh }\n"
    "</style>\n";

// :where() has no specificity and the style precedes the source, so the page's own rules override
// it.
const char kMediaStyle[] = "<style>:where(svg,canvas,img,video){max-width:100%;height:auto}</style>";

}  // namespace

QString scheme()
{
    return QStringLiteral("tamsel-asset");
}

const QUrl& base()
{
    static const QUrl url(QStringLiteral("tamsel-asset://preview/"));
    return url;
}

const QUrl& documentURL()
{
    static const QUrl url(QStringLiteral("tamsel-asset://document/"));
    return url;
}

// Doubles as the allowlist: asset() refuses an extension without an entry here.
const QHash<QString, QString>& types()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("css"), QStringLiteral("text/css")},
        {QStringLiteral("js"), QStringLiteral("text/javascript")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("woff"), QStringLiteral("font/woff")},
        {QStringLiteral("woff2"), QStringLiteral("font/woff2")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
    };
    return table;
}

// default-src 'none' blocks each kind of load not named, such as fetch. form-action and base-uri
// do not fall back to default-src, so they are spelled out; base-uri must admit the private scheme
// when document() adds its base element.
QString policy(bool localAssets)
{
    if (localAssets)
        return QStringLiteral("default-src 'none'; script-src 'unsafe-inline' tamsel-asset:; "
                              "style-src 'unsafe-inline' tamsel-asset:; img-src data: tamsel-asset:; "
                              "font-src tamsel-asset:; form-action 'none'; base-uri tamsel-asset:");
    return QStringLiteral("default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                          "img-src data:; font-src 'none'; form-action 'none'; base-uri 'none'");
}

QString document(const QString& source, bool localAssets)
{
    // Matches "<svg>", "<svg/>" and "<svg width=...", but not "<svgx>". A drawing that starts with
    // an XML declaration takes the other branch.
    static const IcuRegex bareSvg(QStringLiteral("^<svg(?:\\s|/?>)"), IcuRegex::CaseInsensitive);
    // The policy must precede the source, because a meta policy does not govern content that comes
    // before it.
    QString page = QStringLiteral("<!doctype html><meta charset=utf-8><meta http-equiv=\"Content-Security-Policy\" content=\"")
                   + policy(localAssets) + QStringLiteral("\">");
    // The first base element with an href wins, so this one goes ahead of any in the source.
    if (localAssets)
        page += QStringLiteral("<base href=\"") + base().toString(QUrl::FullyEncoded) + QStringLiteral("\">");
    if (bareSvg.contains(source.trimmed()))
        page += QLatin1String(kSvgStyle) + QLatin1String(kScript) + QStringLiteral("<body>") + source
                + QStringLiteral("</body>");
    else
        page += QLatin1String(kMediaStyle) + QLatin1String(kScript) + source;
    return page;
}

std::optional<QUrl> asset(const QUrl& url, const std::optional<QUrl>& root)
{
    if (!root || !root->isLocalFile())
        return std::nullopt;
    if (url.scheme() != base().scheme() || url.host() != base().host() || url.host().isEmpty())
        return std::nullopt;
    // Splitting follows decoding, so an encoded slash separates parts and "%2e%2e" is seen as
    // "..".
    const QStringList parts = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    // The leading-dot test stops ".." as well as hidden names such as ".git".
    for (const QString& part : parts)
        if (part.startsWith(u'.') || part.contains(QChar(u'\0')))
            return std::nullopt;

    const QUrl file = inspectorpaths::resolved(QUrl::fromLocalFile(root->toLocalFile() + u'/' + parts.join(u'/')));
    // A link inside the folder that leads out of it has been resolved by now and is refused here.
    if (!contains(file, *root))
        return std::nullopt;
    const QString path = file.toLocalFile();
    // Uses the resolved name, so a link logo.png to notes.txt is judged as txt.
    if (!types().contains(inspectorpaths::extension(path)) || OperationCodePreview::isSensitivePath(path))
        return std::nullopt;
    const std::optional<qint64> size = inspectorpaths::regularFileSize(path);
    // The limit is inclusive: a file of exactly 16777216 bytes is served, one byte more is not.
    if (!size || *size > kAssetLimit)
        return std::nullopt;
    return file;
}

bool contains(const QUrl& url, const QUrl& root)
{
    return inspectorpaths::strictlyInside(url, root);
}

bool permitsNavigation(const std::optional<QUrl>& url, bool mainFrame, bool initial)
{
    // The full encoded strings must be equal, so an added query or fragment is refused too.
    return mainFrame && initial && url && url->toString(QUrl::FullyEncoded) == documentURL().toString(QUrl::FullyEncoded);
}

}  // namespace InspectorSandbox
