// PNG decoding to 8-bit RGBA and encoding from it, on libpng. libpng reports errors by
// longjmp: the functions below keep every object with a destructor declared before
// setjmp, so nothing is skipped on the way back.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "services/clipboard_image/clipboard_image.h"

namespace quillory_lib::services::clipboard_image {
namespace {

// A read cursor over caller-owned bytes; the span owns nothing, so the data must outlive the
// decode.
struct Reader {
    std::span<const uint8_t> data;
    size_t offset = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Comparing against the remaining count instead of adding length to offset means no large
    // length can wrap around; png_error reaches record_error, which jumps back to decode_png's
    // setjmp.
    if (length > reader->data.size() - reader->offset) png_error(png, "read past the end of the data");
    std::memcpy(out, reader->data.data() + reader->offset, length);
    reader->offset += length;
}

void quiet_warning(png_structp, png_const_charp) {}

struct ErrorText {
    std::string text;
};

// libpng requires that its error handler not return, so the message is saved in the ErrorText
// passed at creation and control jumps to the setjmp of the running function; an empty text is
// kept when libpng gives no message.
void record_error(png_structp png, png_const_charp message) {
    if (auto* error = static_cast<ErrorText*>(png_get_error_ptr(png))) error->text = message ? message : "";
    png_longjmp(png, 1);
}

// Appends each piece to the vector given to png_set_write_fn; flush_nothing exists because memory
// output has nothing to flush.
void write_to_vector(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flush_nothing(png_structp) {}

// One encoding pass with the given filter and compression level.
std::expected<std::vector<uint8_t>, std::string> encode_with(const RgbaImage& image, int filter, int level) {
    std::vector<uint8_t> out;
    // Row pointers point straight into the caller's pixels, one per row, 4 bytes a pixel; the
    // const_cast only fits libpng's non-const row type.
    std::vector<png_bytep> rows(image.height);
    for (uint32_t y = 0; y < image.height; ++y) {
        rows[y] = const_cast<png_bytep>(image.pixels.data() + size_t{y} * image.width * 4);
    }
    ErrorText error;
    // Picks the error prefix: a failure before png_write_info returns is "png header: ", any later
    // one "png data: ".
    bool header_written = false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, record_error, quiet_warning);
    if (!png) return std::unexpected("png header: out of memory");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return std::unexpected("png header: out of memory");
    }
    // setjmp returns nonzero when record_error jumps back; both structures are freed and the
    // recorded text is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::unexpected((header_written ? "png data: " : "png header: ") + error.text);
    }
    png_set_write_fn(png, &out, write_to_vector, flush_nothing);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // encode_png asks for Sub at level 1 first and, if needed, for no filter at level 0.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    png_set_compression_level(png, level);
    png_write_info(png, info);
    header_written = true;
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

}  // namespace

// 16384 by 8192 is exactly 512 MiB of RGBA and passes; 16384 by 8193 fails, and 32768 by 32768 (4
// GiB) fails although each side is allowed.
bool size_allowed(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return false;
    return width * height * 4 <= kMaxPixelBytes;  // no overflow: both sides are at most 2^15
}

std::optional<RgbaImage> decode_png(std::span<const uint8_t> data) {
    // Anything shorter than the 8-byte signature or not starting with it is refused before libpng
    // is set up.
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return std::nullopt;
    Reader reader{.data = data};
    RgbaImage image;
    std::vector<png_bytep> rows;
    ErrorText error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, record_error, quiet_warning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &reader, read_from_memory);
    // libpng refuses larger headers itself; ancillary chunks are bounded too.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    // No single ancillary chunk may make libpng allocate more than 8 MiB.
    png_set_chunk_malloc_max(png, 8u << 20);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Checked right after the header and before any pixel memory is taken.
    if (!size_allowed(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    // The original colour type is read before the transforms, since only grey images need
    // gray_to_rgb.
    const int color = png_get_color_type(png, info);
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    // 16-bit samples become 8-bit so every output sample is one byte.
    png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Types without alpha get a 0xff filler after RGB, giving RGBA order; types with alpha are
    // left as they are.
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    // Lets png_read_image run every interlace pass, so an interlaced file comes out as whole rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // After the transforms each row must be exactly width × 4 bytes; any other layout is refused
    // rather than copied into the wrong buffer size.
    if (png_get_rowbytes(png, info) != size_t{width} * 4) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    image.width = width;
    image.height = height;
    // The only pixel allocation, made after size_allowed and the row-size check.
    image.pixels.resize(size_t{width} * height * 4);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = image.pixels.data() + size_t{y} * width * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return image;
}

std::expected<PngImage, std::string> encode_png(const RgbaImage& image) {
    // Zero sides are refused here with the header prefix, before libpng is called.
    if (image.width == 0) return std::unexpected("png header: Zero width not allowed");
    if (image.height == 0) return std::unexpected("png header: Zero height not allowed");
    // The pixel buffer must hold exactly width × height × 4 bytes, since encode_with builds row
    // pointers from that size.
    if (image.pixels.size() != size_t{image.width} * image.height * 4) {
        return std::unexpected("png data: pixel data does not match the image size");
    }
    auto fast = encode_with(image, PNG_FILTER_SUB, 1);
    if (!fast) return std::unexpected(fast.error());
    // Stored deflate blocks cost 5 bytes per 65535 and the zlib wrapper 6; the file's
    // signature and chunks add the rest.
    const size_t raw = size_t{image.height} * (size_t{image.width} * 4 + 1);
    // For 100 by 100: raw = 100 × 401 = 40100 and stored = 40100 + 1 × 5 + 6 + 8 + 25 + 12 + 12 =
    // 40168; a fast result of 40168 bytes or less is kept.
    const size_t stored = raw + (raw / 65535 + 1) * 5 + 6 + 8 + 25 + 12 + 12;
    if (fast->size() <= stored) return PngImage{.bytes = std::move(*fast), .width = image.width, .height = image.height};
    // Only reached when the filtered, compressed file came out larger than the stored estimate;
    // its errors keep the same prefixes.
    auto plain = encode_with(image, PNG_FILTER_NONE, 0);
    if (!plain) return std::unexpected(plain.error());
    return PngImage{.bytes = std::move(*plain), .width = image.width, .height = image.height};
}

}  // namespace quillory_lib::services::clipboard_image
