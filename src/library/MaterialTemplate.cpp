/*
 * Maps each built-in template to its title, format, file extension and starting bytes. The enum
 * value is the key: fromTitle() turns a title back into it, and the lookups switch on it. data()
 * composes or reads the bytes on each call, while the list from all() is built once. A new
 * template needs an entry in all() and a case in title(), format(), extension() and data(), or it
 * gets their fallback results.
 */
#include "library/MaterialTemplate.h"

#include "attachments/office/Spreadsheet.h"
#include "base/Errors.h"
#include "base/FileError.h"
#include "library/LibraryResources.h"

#include <QFile>

namespace materialtemplate {

namespace {

QString escapeHtml(QString text)
{
    // The ampersand goes first, or those of the later entities would be escaped again: "<" would
    // end as "&amp;lt;". Quotes stay as they are, since website() puts the text between tags and
    // not in attributes.
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

QByteArray website(const QString& title)
{
    const QString escaped = escapeHtml(title);
    return (QStringLiteral("<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
                           "content=\"width=device-width,initial-scale=1\"><title>") +
            escaped +
            QStringLiteral("</title>\n<style>body{font:17px/1.65 system-ui;color:#142a27;background:#f3f4ee;max-width:"
                           "52rem;margin:10vh auto;padding:0 5vw}h1{font-size:clamp(2.5rem,7vw,5rem);line-height:1.15}"
                           "section{border-top:1px solid #a7b3ab;margin-top:2rem}</style></head>\n<body><main><h1>") +
            escaped +
            QStringLiteral("</h1><section><h2>项目简介</h2><p>在这里介绍项目、目标和受众。</p></section><section><h2>"
                           "下一步</h2><p>添加项目进展和联系方式。</p></section></main></body></html>"))
        .toUtf8();
}

QByteArray portfolioDeck()
{
    const std::optional<QString> path = libraryresources::url(QStringLiteral("portfolio-template"), QStringLiteral("pptx"));
    if (!path)
        throw WorkspaceError(QStringLiteral("无法找到摄影作品集模板。"));
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw WorkspaceError(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when a read fails, so only the error state tells a
    // cut-off deck from a whole one.
    if (file.error() != QFileDevice::NoError)
        throw WorkspaceError(file.errorString());
    return bytes;
}

}  // namespace

const QList<MaterialTemplate>& all()
{
    static const QList<MaterialTemplate> templates = {MaterialTemplate::checklist, MaterialTemplate::portfolio,
                                                      MaterialTemplate::budget, MaterialTemplate::website,
                                                      MaterialTemplate::blank};
    return templates;
}

QString title(MaterialTemplate kind)
{
    switch (kind) {
    case MaterialTemplate::checklist: return QStringLiteral("待办事项清单");
    case MaterialTemplate::portfolio: return QStringLiteral("Photography Portfolio");
    case MaterialTemplate::budget: return QStringLiteral("项目预算表");
    case MaterialTemplate::website: return QStringLiteral("项目主页");
    case MaterialTemplate::blank: return QStringLiteral("空白页面");
    }
    return {};
}

std::optional<MaterialTemplate> fromTitle(const QString& text)
{
    // The match goes through title(), so it is case-sensitive, and a template left out of all()
    // would not be found. Changing a title stops the old text from resolving.
    for (MaterialTemplate kind : all())
        if (title(kind) == text)
            return kind;
    return std::nullopt;
}

LibraryFormat format(MaterialTemplate kind)
{
    // Must agree with extension(): both group checklist and blank, as a page with the extension
    // md.
    switch (kind) {
    case MaterialTemplate::checklist:
    case MaterialTemplate::blank: return LibraryFormat::page;
    case MaterialTemplate::portfolio: return LibraryFormat::slides;
    case MaterialTemplate::budget: return LibraryFormat::sheet;
    case MaterialTemplate::website: return LibraryFormat::site;
    }
    return LibraryFormat::other;
}

QString kindLabel(MaterialTemplate kind)
{
    return libraryformat::label(format(kind));
}

QString extension(MaterialTemplate kind)
{
    switch (kind) {
    case MaterialTemplate::checklist:
    case MaterialTemplate::blank: return QStringLiteral("md");
    case MaterialTemplate::portfolio: return QStringLiteral("pptx");
    case MaterialTemplate::budget: return QStringLiteral("xlsx");
    case MaterialTemplate::website: return QStringLiteral("html");
    }
    return {};
}

// name is written into the checklist, the blank page and the website; budget and portfolio do not
// use it. For blank, the name Plan gives "# Plan" followed by an empty line.
QByteArray data(MaterialTemplate kind, const QString& name)
{
    switch (kind) {
    case MaterialTemplate::checklist:
        return (QStringLiteral("# ") + name +
                QStringLiteral("\n\n## 今天\n\n- [ ] 完成最重要的一件事\n- [ ] 跟进待回复的事项\n\n## 接下来\n\n- [ ] "
                               "安排下一步\n"))
            .toUtf8();
    case MaterialTemplate::blank:
        return (QStringLiteral("# ") + name + QStringLiteral("\n\n")).toUtf8();
    case MaterialTemplate::website:
        return website(name);
    case MaterialTemplate::budget:
        // A header and three rows of five cells each; columns still to be filled in are present as
        // empty strings.
        return spreadsheet::make({
            {QStringLiteral("项目"), QStringLiteral("负责人"), QStringLiteral("预算（元）"), QStringLiteral("实际（元）"),
             QStringLiteral("备注")},
            {QStringLiteral("设计"), QString(), QString(), QString(), QString()},
            {QStringLiteral("开发"), QString(), QString(), QString(), QString()},
            {QStringLiteral("交付"), QString(), QString(), QString(), QString()},
        });
    case MaterialTemplate::portfolio:
        return portfolioDeck();
    }
    return {};
}

}  // namespace materialtemplate
