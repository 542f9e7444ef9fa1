#include "sdk/ImageCodecs.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>
// After jpeglib.h, whose settings it reads.
#include <jerror.h>

namespace Zarvo::Sdk {

namespace {

/// A header of a few bytes can claim 12 GiB of pixels.
constexpr size_t kMaxPixels = size_t{1} << 27;

/// libjpeg ends the process on an error unless its handler jumps away. So nothing with a destructor may be alive in
/// `decode` or below it while libjpeg runs.
class JpegDecoder {
public:
    JpegDecoder()
    {
        m_jpeg.err = jpeg_std_error(&m_errors);
        m_jpeg.client_data = this;
        m_errors.error_exit = giveUp;
        m_errors.emit_message = onMessage;
    }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;
    ~JpegDecoder() { jpeg_destroy_decompress(&m_jpeg); }

    bool decode(ByteView jpeg, Image& image)
    {
        if (setjmp(m_wayOut))
            return false;
        jpeg_create_decompress(&m_jpeg);
        jpeg_mem_src(&m_jpeg, jpeg.data(), jpeg.size());
        jpeg_read_header(&m_jpeg, TRUE);
        if (size_t{m_jpeg.image_width} * m_jpeg.image_height > kMaxPixels)
            return false;
        image.width = static_cast<int>(m_jpeg.image_width);
        image.height = static_cast<int>(m_jpeg.image_height);
        image.grey = m_jpeg.jpeg_color_space == JCS_GRAYSCALE;
        m_jpeg.out_color_space = image.grey ? JCS_GRAYSCALE : JCS_RGB;
        readRows(image.samples);
        return true;
    }

private:
    void readRows(Bytes& samples)
    {
        jpeg_start_decompress(&m_jpeg);
        const size_t rowSize = size_t{m_jpeg.output_width} * m_jpeg.output_components;
        samples.resize(rowSize * m_jpeg.output_height);
        while (m_jpeg.output_scanline < m_jpeg.output_height) {
            JSAMPROW row = &samples[rowSize * m_jpeg.output_scanline];
            jpeg_read_scanlines(&m_jpeg, &row, 1);
        }
    }

    static void giveUp(j_common_ptr jpeg) { std::longjmp(static_cast<JpegDecoder*>(jpeg->client_data)->m_wayOut, 1); }

    // Where the data ends early libjpeg only warns, and paints the rest grey. Its other warnings are about stray bytes
    // and the like, which cameras do produce; so is the one about a missing end marker.
    static void onMessage(j_common_ptr jpeg, int /*level*/)
    {
        if (jpeg->err->msg_code == JWRN_HIT_MARKER)
            giveUp(jpeg);
    }

    jpeg_decompress_struct m_jpeg{};
    jpeg_error_mgr m_errors{};
    std::jmp_buf m_wayOut{};
};

} // namespace

std::optional<Image> decodeJpeg(ByteView jpeg)
{
    Image image;
    if (!JpegDecoder().decode(jpeg, image))
        return std::nullopt;
    return image;
}

unsigned char* encodePng(const Image& image, int& length)
{
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = image.grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;

    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    void* buffer = std::malloc(size);
    if (!buffer || !png_image_write_to_memory(&png, buffer, &size, 0, image.samples.data(), 0, nullptr)) {
        std::free(buffer);
        return nullptr;
    }
    length = static_cast<int>(size);
    if (void* fitted = std::realloc(buffer, size))
        buffer = fitted;
    return static_cast<unsigned char*>(buffer);
}

} // namespace Zarvo::Sdk
