// The HEIC/HEIF module (libtamsel_heic.so): libheif and its codecs, loaded
// by HeicImage on first use.
#include <QByteArray>
#include <QImage>
#include <QSize>

#include <libheif/heif.h>
#include <memory>

namespace {

// Owns a libheif context and the primary image's handle; a null handle is how callers see that any
// step failed. The bytes are read without a copy, so they must outlive this object.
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
        // The handle goes before the context it came from. Either may be null after a failed
        // constructor.
        if (handle)
            heif_image_handle_release(handle);
        if (context)
            heif_context_free(context);
    }
};

}  // namespace

// Whether libheif reads and supports the file type of the first bytes.
extern "C" Q_DECL_EXPORT bool tamselHeicSupported(const QByteArray& bytes)
{
    // The file type stands at the start, so 64 bytes are enough, and the cap keeps the length
    // within int. An answer of "maybe" counts as unsupported.
    return heif_check_filetype(reinterpret_cast<const uint8_t*>(bytes.constData()),
                               int(std::min<qsizetype>(bytes.size(), 64))) == heif_filetype_yes_supported;
}

// The primary image's displayed size; false when the container cannot be read.
extern "C" Q_DECL_EXPORT bool tamselHeicSize(const QByteArray& bytes, QSize& size)
{
    const Handle h(bytes);
    if (!h.handle)
        return false;
    size = QSize(heif_image_handle_get_width(h.handle), heif_image_handle_get_height(h.handle));
    return true;
}

// The decoded primary image into decoded; false on failure.
extern "C" Q_DECL_EXPORT bool tamselHeicDecode(const QByteArray& bytes, QImage& decoded)
{
    const Handle h(bytes);
    if (!h.handle)
        return false;
    // This flag picks both the libheif layout and the QImage format below. The two must agree, at
    // 4 bytes a pixel with alpha and 3 without.
    const bool alpha = heif_image_handle_has_alpha_channel(h.handle);
    heif_image* image = nullptr;
    if (heif_decode_image(h.handle, &image, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                          nullptr)
            .code != heif_error_Ok)
        return false;
    // Frees the decoded image on each return from here on.
    std::unique_ptr<heif_image, void (*)(const heif_image*)> owned(image, heif_image_release);
    int stride = 0;
    const uint8_t* data = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    if (!data || width <= 0 || height <= 0)
        return false;
    // The view borrows libheif's memory and takes its stride, as rows may be padded. The deep copy
    // is needed because that memory is freed when the function returns.
    const QImage view(data, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    decoded = view.copy();
    return true;
}
