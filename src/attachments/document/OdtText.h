#pragma once

#include <QByteArray>
#include <QString>

// The text of an OpenDocument text file: the paragraphs and headings of its
// content.xml, each followed by a line feed. Throws WorkspaceError with the
// office reader's damaged message for a broken package.
namespace odttext {

QString read(const QByteArray& package);

}  // namespace odttext
