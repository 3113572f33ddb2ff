// An image taken off the desktop clipboard and handed on as an 8-bit RGBA PNG. The
// clipboard itself is reached through a source the shell installs (the clipboard
// belongs to the GTK thread); choosing the target, decoding, the size limits and the
// error texts live here so they can be tested without a display.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillory_lib::services::clipboard_image {

// Pixels as 8-bit red, green, blue, alpha, rows top to bottom, packed.
struct RgbaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

struct PngImage {
    std::vector<uint8_t> bytes;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Sizes read from clipboard data come from another program: an image is decoded only
// when each side is at most kMaxSide and its RGBA pixels fit in kMaxPixelBytes, and
// this is checked before any pixel memory is taken.
inline constexpr uint32_t kMaxSide = 32768;
inline constexpr uint64_t kMaxPixelBytes = uint64_t{512} << 20;
bool size_allowed(uint64_t width, uint64_t height);

// A PNG file of any colour type and depth as 8-bit RGBA; nullopt when it does not
// decode or its size is refused.
std::optional<RgbaImage> decode_png(std::span<const uint8_t> data);

// The image as a PNG of colour type RGBA, depth 8, no ancillary chunks, Sub-filtered
// rows at the fast compression setting (stored rows when that would come out larger).
// Errors are "png header: {}" and "png data: {}".
std::expected<PngImage, std::string> encode_png(const RgbaImage& image);

// What one request to the clipboard's owner brought back.
struct Fetched {
    bool answered = false;           // false: the owner did not answer in time
    std::vector<uint8_t> data;       // empty when it answered without data
};

class ClipboardSource {
public:
    virtual ~ClipboardSource() = default;
    // The targets on offer; answered is false when the owner did not answer in time.
    virtual bool targets(std::vector<std::string>& out) = 0;
    virtual Fetched contents(const std::string& target) = 0;
    // Whether an image target other than PNG can be decoded, and its decoding (which
    // checks size_allowed before taking pixel memory).
    virtual bool can_decode(const std::string& target) = 0;
    virtual std::optional<RgbaImage> decode(const std::string& target, std::span<const uint8_t> data) = 0;
};

// The shell installs its source at start; null removes it.
void install_clipboard_source(std::shared_ptr<ClipboardSource> source);

// Reads the clipboard image: PNG when offered (and then nothing else is consulted),
// else the first other image target the source can decode; re-encodes it as PNG.
// Every failure to get an image is "no image on clipboard: {}".
std::expected<PngImage, std::string> read_clipboard_image();
std::expected<PngImage, std::string> read_clipboard_image(ClipboardSource& source);

}  // namespace quillory_lib::services::clipboard_image
