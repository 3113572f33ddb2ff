/*
 * Turns whatever image the desktop clipboard holds into a PNG, reaching the clipboard only through
 * a process-wide source the shell installs. The no-argument read copies the installed pointer
 * under a mutex and then works on that copy, so the choice of target, the fetch, the decoding and
 * the PNG re-encoding all run on one source object. An exact "image/png" target is fetched and
 * decoded here; otherwise the source decodes the first image target it accepts. Every failure is
 * one fixed message after "no image on clipboard: ".
 */
#include "services/clipboard_image/clipboard_image.h"

#include <algorithm>
#include <mutex>

namespace quillory_lib::services::clipboard_image {
namespace {

// The mutex guards only the swap and copy of g_source; the shared_ptr copy keeps a source alive
// through a read even if another one is installed meanwhile.
std::mutex g_mutex;
std::shared_ptr<ClipboardSource> g_source;

constexpr const char* kNoFormat =
    "The clipboard contents were not available in the requested format or the clipboard is empty.";
constexpr const char* kOccupied = "The native clipboard is not accessible due to being held by another party.";
constexpr const char* kNotConvertible =
    "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
    "appropriate format.";

std::unexpected<std::string> no_image(const std::string& text) { return std::unexpected("no image on clipboard: " + text); }

// Nests under no_image, giving "no image on clipboard: Unknown error while interacting with the
// clipboard: " followed by the detail.
std::unexpected<std::string> unknown(const std::string& detail) {
    return no_image("Unknown error while interacting with the clipboard: " + detail);
}

}  // namespace

void install_clipboard_source(std::shared_ptr<ClipboardSource> source) {
    std::lock_guard lock(g_mutex);
    g_source = std::move(source);
}

std::expected<PngImage, std::string> read_clipboard_image() {
    std::shared_ptr<ClipboardSource> source;
    {
        std::lock_guard lock(g_mutex);
        source = g_source;
    }
    // Without a display there is no clipboard to read.
    if (!source) return no_image(kNoFormat);
    return read_clipboard_image(*source);
}

std::expected<PngImage, std::string> read_clipboard_image(ClipboardSource& source) {
    std::vector<std::string> targets;
    if (!source.targets(targets)) return no_image(kOccupied);
    std::optional<RgbaImage> decoded;
    // The order of the source's targets decides which non-PNG image is used; the others are never
    // tried after the first decodable one.
    if (std::ranges::find(targets, "image/png") != targets.end()) {
        Fetched fetched = source.contents("image/png");
        if (!fetched.answered) return no_image(kOccupied);
        // The owner answered but sent no bytes, which is reported apart from a missing answer.
        if (fetched.data.empty()) return unknown("failed to read clipboard PNG data");
        decoded = decode_png(fetched.data);
    } else {
        const auto other = std::ranges::find_if(targets, [&](const std::string& t) {
            return t.starts_with("image/") && source.can_decode(t);
        });
        if (other == targets.end()) return no_image(kNoFormat);
        Fetched fetched = source.contents(*other);
        if (!fetched.answered) return no_image(kOccupied);
        if (fetched.data.empty()) return unknown("failed to read clipboard image data");
        decoded = source.decode(*other, fetched.data);
    }
    if (!decoded) return no_image(kNotConvertible);
    return encode_png(*decoded);
}

}  // namespace quillory_lib::services::clipboard_image
