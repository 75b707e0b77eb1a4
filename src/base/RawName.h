#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// File names as the file system keeps them: bytes that need not be UTF-8. A
// name is held in a QString with each byte that is not part of well-formed
// UTF-8 as the lone surrogate U+DC00 + byte (0x80..0xff), so two names of
// different bytes never share one text and the bytes come back exactly.
namespace rawname {

// The bytes as text, each byte outside well-formed UTF-8 as its surrogate.
QString decoded(QByteArrayView bytes);
// The bytes decoded() was given: the surrogates U+DC80..U+DCFF as their byte, the rest as UTF-8.
QByteArray encoded(QStringView text);
// Whether text holds a surrogate that stands for a byte.
bool hasRawBytes(QStringView text);
// text with each byte's surrogate written as \xNN, the rest kept.
QString readable(QStringView text);
// text with each \xNN (NN 80..ff, either case) taken back as that byte, read as decoded() reads
// bytes; nullopt when text holds none. The inverse of readable() for a name without a literal \xNN.
std::optional<QString> unescaped(QStringView text);

}  // namespace rawname
