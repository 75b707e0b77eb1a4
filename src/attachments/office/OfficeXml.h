#pragma once

#include <QString>

// Namespaces and relationship types of the office packages we write.
namespace officexml {

inline const QString contentTypes = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
inline const QString relationships = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
inline const QString officeRelationships =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString officeDocumentType = officeRelationships + QStringLiteral("/officeDocument");
inline const QString worksheetType = officeRelationships + QStringLiteral("/worksheet");
inline const QString spreadsheetMain = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
inline const QString wordMain = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

inline const QString relsType = QStringLiteral("application/vnd.openxmlformats-package.relationships+xml");

// A fixed part: the root start tag, each child on its own line indented by two spaces, the root end tag.
inline QString fixedPart(const QString& root, const QString& namespaces, const QStringList& children)
{
    QString xml = QStringLiteral("<%1 %2>").arg(root, namespaces);
    for (const QString& child : children)
        xml += QStringLiteral("\n  ") + child;
    xml += QStringLiteral("\n</%1>").arg(root);
    return xml;
}

inline QString packageRels(const QString& target)
{
    return fixedPart(QStringLiteral("Relationships"), QStringLiteral("xmlns=\"%1\"").arg(relationships),
                     {QStringLiteral("<Relationship Id=\"rId1\" Type=\"%1\" Target=\"%2\"/>")
                          .arg(officeDocumentType, target)});
}

}  // namespace officexml
