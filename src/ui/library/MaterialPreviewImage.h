#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The picture the material preview shows, decoded from an opened file off the
// main thread, no wider than it is shown: formats that can decode scaled do.
namespace materialpreviewimage {

// Pictures wider than this are shown at this width.
constexpr int shownWidth = 1600;

struct Decoded {
    QImage image;
    // The reader's reason when there is no image.
    QString error;
};

// Reads from a descriptor of its own, which it closes; format is the name's suffix.
Decoded decode(int fd, const QByteArray& format);

// How many decodes ran, and how many of them on the application's thread.
int decodes();
int mainThreadDecodes();

}  // namespace materialpreviewimage
