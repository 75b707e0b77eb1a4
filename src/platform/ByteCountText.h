#pragma once

#include <QString>

// A file size as the desktop writes it: decimal units ("856 字节", "12 KB",
// "3.4 MB", "1.2 GB").
namespace bytecounttext {

QString file(qint64 bytes);

}  // namespace bytecounttext
