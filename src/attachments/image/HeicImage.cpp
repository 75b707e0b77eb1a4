/*
 * Recognises HEIC data by its leading bytes and passes the size and decoding requests on to three
 * functions resolved from a separate module. When the module or one of its symbols is missing
 * nothing throws: isHeic answers false, size gives none and decode a null image.
 */
#include "attachments/image/HeicImage.h"

#include "platform/AppLayout.h"

#include <QLibrary>

namespace {

// libheif and its codecs, in a module loaded once on first use.
struct Codec {
    // These signatures must match the module's exported functions exactly, since the casts from
    // resolve check nothing.
    bool (*supported)(const QByteArray& bytes) = nullptr;
    bool (*size)(const QByteArray& bytes, QSize& size) = nullptr;
    bool (*decode)(const QByteArray& bytes, QImage& decoded) = nullptr;

    bool loaded() const { return supported && size && decode; }
};

// The static is initialised once, even with several threads calling. A failed load is kept as
// well, so it is not tried again in this process. Destroying the QLibrary object does not unload
// the module, which keeps the pointers valid.
const Codec& codec()
{
    static const Codec loaded = [] {
        QLibrary module(AppLayout::current().modulesFolder + QStringLiteral("/libtamsel_heic.so"));
        Codec codec;
        codec.supported = reinterpret_cast<decltype(codec.supported)>(module.resolve("tamselHeicSupported"));
        codec.size = reinterpret_cast<decltype(codec.size)>(module.resolve("tamselHeicSize"));
        codec.decode = reinterpret_cast<decltype(codec.decode)>(module.resolve("tamselHeicDecode"));
        return codec;
    }();
    return loaded;
}

}  // namespace

namespace heicimage {

bool isHeic(const QByteArray& bytes)
{
    // The brands read first, so that other files never load the codec.
    if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp")
        return false;
    // Bytes 4 to 7 hold the box type and 8 to 11 the major brand, hence the minimum of 12.
    const QByteArray brand = bytes.mid(8, 4);
    if (!(brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "mif1" || brand == "msf1"))
        return false;
    return codec().loaded() && codec().supported(bytes);
}

std::optional<QSize> size(const QByteArray& bytes)
{
    QSize found;
    if (!codec().loaded() || !codec().size(bytes, found))
        return std::nullopt;
    return found;
}

QImage decode(const QByteArray& bytes)
{
    QImage decoded;
    if (!codec().loaded() || !codec().decode(bytes, decoded))
        return {};
    return decoded;
}

}  // namespace heicimage
