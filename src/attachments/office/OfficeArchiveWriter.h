#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Packs named XML parts into a ZIP container, each part stored uncompressed
// with its CRC-32, dated 1 January 1980.
namespace officearchivewriter {

struct Part {
    QString name;
    QString xml;
};

// Throws WorkspaceError "文件太大，无法导出。" when an offset or size does not fit 32 bits.
QByteArray make(const QList<Part>& parts);

quint32 crc32(QByteArrayView bytes);

}  // namespace officearchivewriter
