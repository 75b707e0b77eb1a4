#include "attachments/image/HeicImage.h"

#include <libheif/heif.h>
#include <memory>

namespace {

struct Handle {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;

    explicit Handle(const QByteArray& bytes)
    {
        context = heif_context_alloc();
        if (!context)
            return;
        if (heif_context_read_from_memory_without_copy(context, bytes.constData(), size_t(bytes.size()), nullptr).code !=
                heif_error_Ok ||
            heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok)
            handle = nullptr;
    }
    ~Handle()
    {
        if (handle)
            heif_image_handle_release(handle);
        if (context)
            heif_context_free(context);
    }
};

}  // namespace

namespace heicimage {

bool isHeic(const QByteArray& bytes)
{
    if (bytes.size() < 12)
        return false;
    const heif_filetype_result type =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()), int(std::min<qsizetype>(bytes.size(), 64)));
    if (type != heif_filetype_yes_supported)
        return false;
    const QByteArray brand = bytes.mid(8, 4);
    return brand == "heic" || brand == "heix" || brand == "heim" || brand == "heis" || brand == "mif1" || brand == "msf1";
}

std::optional<QSize> size(const QByteArray& bytes)
{
    const Handle h(bytes);
    if (!h.handle)
        return std::nullopt;
    return QSize(heif_image_handle_get_width(h.handle), heif_image_handle_get_height(h.handle));
}

QImage decode(const QByteArray& bytes)
{
    const Handle h(bytes);
    if (!h.handle)
        return {};
    const bool alpha = heif_image_handle_has_alpha_channel(h.handle);
    heif_image* image = nullptr;
    if (heif_decode_image(h.handle, &image, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, void (*)(const heif_image*)> owned(image, heif_image_release);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    if (!data || width <= 0 || height <= 0)
        return {};
    const QImage view(data, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return view.copy();
}

}  // namespace heicimage
