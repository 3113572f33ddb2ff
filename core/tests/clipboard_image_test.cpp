// Clipboard images: PNG files of every colour type decoded to 8-bit RGBA, headers that
// promise too many pixels refused before any pixel memory is taken, the PNG written
// back, and the choice of clipboard target with its error texts (over a scripted
// source; the desktop clipboard itself is driven in the end-to-end tests).
#include <map>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/clipboard_image/clipboard_image.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace ci = quillory_lib::services::clipboard_image;

namespace {

// Resolved from the compile-time path of this source, so the fixtures are found beside the test
// sources as long as that source tree is present where the tests run.
const fs::path kFixtures = fs::path(__FILE__).parent_path() / "fixtures" / "clipboard";

// Reads a fixture as a byte string and copies it into the byte vector that the decoder and the
// scripted clipboard take.
std::vector<uint8_t> fixture(const std::string& name) {
    const std::string s = quillory_test::read_file(kFixtures / name);
    return {s.begin(), s.end()};
}

// Reads four bytes starting at at as a big-endian unsigned integer, the byte order PNG uses for
// chunk lengths and header fields; the caller must keep at + 3 inside b.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The chunk types of a PNG file in order.
std::vector<std::string> chunk_types(const std::vector<uint8_t>& png) {
    // Starts after the eight-byte signature and collects each chunk's four-letter type from the
    // bytes that follow its length.
    std::vector<std::string> types;
    // The loop stops once fewer than 8 bytes remain, so a short tail never yields a partial type.
    for (size_t at = 8; at + 8 <= png.size();) {
        const uint32_t length = be32(png, at);
        types.emplace_back(png.begin() + at + 4, png.begin() + at + 8);
        // A chunk is 4 length bytes, 4 type bytes, the data and a 4-byte CRC, hence 12 + length;
        // an IHDR of length 13 at offset 8 puts the next chunk at 33.
        at += 12 + length;
    }
    return types;
}

TEST(ClipboardPng, DecodesEveryColourTypeToEightBitRgba) {
    struct Case {
        std::string file;
        uint32_t width, height;
        std::vector<uint8_t> pixels;
    };
    // Each expected vector holds width × height × 4 bytes in R, G, B, A order, so the 3×1 palette
    // file gives 12. The grey-alpha file's grey sample is copied into all three colour channels
    // with its alpha kept, and the 16-bit file comes back with 8-bit samples.
    const std::vector<Case> cases = {
        {"rgba16.png", 2, 2, {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 255, 255, 255, 255}},
        {"palette.png", 3, 1, {255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 255}},
        {"grey-alpha.png", 2, 1, {10, 10, 10, 255, 200, 200, 200, 50}},
    };
    for (const auto& c : cases) {
        auto image = ci::decode_png(fixture(c.file));
        ASSERT_TRUE(image.has_value()) << c.file;
        EXPECT_EQ(image->width, c.width) << c.file;
        EXPECT_EQ(image->height, c.height) << c.file;
        EXPECT_EQ(image->pixels, c.pixels) << c.file;
    }
}

TEST(ClipboardPng, RefusesWhatDoesNotDecodeOrIsTooLarge) {
    // huge-side.png is beyond any side limit; huge-area.png has sides libpng accepts
    // but 3.6 GB of pixels: taking that memory first would sink the process.
    for (const char* file : {"huge-side.png", "huge-area.png", "not-png.png", "upright.bmp"}) {
        // A BMP and a file that is not PNG at all must be refused in the same way as the oversized
        // headers, with decode_png returning no value.
        EXPECT_FALSE(ci::decode_png(fixture(file)).has_value()) << file;
    }
    EXPECT_FALSE(ci::decode_png(std::vector<uint8_t>{}).has_value());
    const auto whole = fixture("rgba16.png");
    // Dropping the last 20 bytes removes more than the 12-byte end chunk, so the file ends early
    // and must not decode to a partial image.
    EXPECT_FALSE(ci::decode_png(std::span(whole).first(whole.size() - 20)).has_value()) << "cut off";

    // Each row holds width, height and whether size_allowed accepts them. Zero on either side is
    // refused. 11585² = 134,212,225 passes and 11586² = 134,235,396 fails, so the area bound lies
    // between those two values. kMaxSide by 4096 must also fit under it, and a width of 2^32 is
    // refused.
    const std::vector<std::tuple<uint64_t, uint64_t, bool>> sizes = {
        {1, 1, true},           {ci::kMaxSide, 4096, true}, {ci::kMaxSide + 1, 1, false}, {0, 5, false},
        {5, 0, false},          {11585, 11585, true},       {11586, 11586, false},        {uint64_t{1} << 32, 1, false},
    };
    for (const auto& [w, h, ok] : sizes) EXPECT_EQ(ci::size_allowed(w, h), ok) << w << "x" << h;
}

TEST(ClipboardPng, WritesRgbaEightBitWithOnlyTheCriticalChunks) {
    auto decoded = ci::decode_png(fixture("rgba16.png"));
    ASSERT_TRUE(decoded.has_value());
    // The 16-bit fixture is decoded first, so the encoder is fed the 8-bit RGBA result and not the
    // original file.
    auto png = ci::encode_png(*decoded);
    ASSERT_TRUE(png.has_value()) << png.error();
    const auto& b = png->bytes;
    // A valid file is at least 33 bytes: the 8-byte signature plus an IHDR chunk of 12 overhead
    // bytes and 13 data bytes. That chunk holds the header fields read below at offsets 16 to 28.
    ASSERT_GT(b.size(), 33u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), (std::vector<uint8_t>{137, 80, 78, 71, 13, 10, 26, 10}));
    // Width and height are big-endian at offsets 16 and 20, after the signature and the IHDR
    // length and type. Bit depth, colour type and interlace method sit at 24, 25 and 28.
    EXPECT_EQ(be32(b, 16), png->width);
    EXPECT_EQ(be32(b, 20), png->height);
    EXPECT_EQ(png->width, 2u);
    EXPECT_EQ(b[24], 8) << "bit depth";
    EXPECT_EQ(b[25], 6) << "colour type RGBA";
    EXPECT_EQ(b[28], 0) << "not interlaced";
    // The text chunk of the clipboard's file does not come along.
    EXPECT_EQ(chunk_types(b), (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Decoding the written file must give back the same pixels, so the encoder and decoder are
    // checked as a pair.
    auto again = ci::decode_png(b);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->pixels, decoded->pixels);

    // Noise does not compress: the rows are stored, and still come back.
    ci::RgbaImage noise{.width = 64, .height = 64};
    // A fixed seed gives the same pseudo-random bytes on every run; each byte is bits 16 to 23 of
    // the running state.
    uint32_t x = 12345;
    for (size_t i = 0; i < 64 * 64 * 4; ++i) noise.pixels.push_back(static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16));
    auto stored = ci::encode_png(noise);
    ASSERT_TRUE(stored.has_value());
    // When rows are stored, each of the 64 rows costs one filter byte plus 256 pixel bytes, 16,448
    // in all. The bound of 64 × 65 × 4 + 100 = 16,740 leaves room for chunk and compression
    // overhead, so output that grows well past the raw data fails.
    EXPECT_LE(stored->bytes.size(), 64 * 65 * 4 + 100u);
    EXPECT_EQ(ci::decode_png(stored->bytes)->pixels, noise.pixels);

    // The encoder refuses a zero-sized image and passes the header error text through as the error
    // value.
    EXPECT_EQ(ci::encode_png({.width = 0, .height = 3}).error(), "png header: Zero width not allowed");
    EXPECT_EQ(ci::encode_png({.width = 3, .height = 0}).error(), "png header: Zero height not allowed");
}

// A clipboard that answers from a script and records what was asked of it.
class ScriptedClipboard : public ci::ClipboardSource {
public:
    // When false, targets() reports failure, which stands for a clipboard owner that does not
    // answer the request for targets.
    bool answers = true;
    // The target names that targets() returns, in the order the owner offers them.
    std::vector<std::string> offered;
    // Scripted replies per target. A default-constructed Fetched, as in the "owner silent on the
    // data" case, is an unanswered fetch.
    std::map<std::string, ci::Fetched> data;
    // Every target passed to contents(), in call order, so each case can check exactly which
    // targets were fetched.
    std::vector<std::string> asked;

    bool targets(std::vector<std::string>& out) override {
        out = offered;
        return answers;
    }
    ci::Fetched contents(const std::string& target) override {
        asked.push_back(target);
        const auto it = data.find(target);
        // An unscripted target answers with no data. The reader must report this differently from
        // an owner that does not answer at all.
        return it == data.end() ? ci::Fetched{.answered = true} : it->second;
    }
    // Only image/bmp can be decoded here, so an image/x-unknown offer stays unusable.
    bool can_decode(const std::string& target) override { return target == "image/bmp"; }
    std::optional<ci::RgbaImage> decode(const std::string&, std::span<const uint8_t> bytes) override {
        // Exactly three bytes make one opaque pixel and any other length fails; the "bitmap that
        // does not decode" case relies on this with a single byte.
        if (bytes.size() != 3) return std::nullopt;
        return ci::RgbaImage{.width = 1, .height = 1, .pixels = {bytes[0], bytes[1], bytes[2], 255}};
    }
};

TEST(ClipboardRead, ChoosesTheTargetAndNamesEachFailure) {
    // Each expected error is the no_image prefix followed by one of these texts. A read that was
    // answered but had no data gets unknown plus the reason instead.
    const std::string no_image = "no image on clipboard: ";
    const std::string no_format =
        "The clipboard contents were not available in the requested format or the clipboard is empty.";
    const std::string occupied = "The native clipboard is not accessible due to being held by another party.";
    const std::string not_convertible =
        "The image or the text that was about the be transferred to/from the clipboard could not be converted to the "
        "appropriate format.";
    const std::string unknown = "Unknown error while interacting with the clipboard: ";
    // palette.png is 3 pixels wide and the scripted bitmap is 1 pixel wide, so the width of a
    // result shows which target was used.
    const ci::Fetched png{.answered = true, .data = fixture("palette.png")};
    const ci::Fetched bmp{.answered = true, .data = {1, 2, 3}};
    struct Case {
        std::string name;
        bool answers;
        std::vector<std::string> offered;
        std::map<std::string, ci::Fetched> data;
        std::string error;  // empty: an image comes back
        uint32_t width;
        std::vector<std::string> asked;
    };
    // The columns are: name, whether targets() answers, offered targets, scripted data, expected
    // error (empty for success), expected width and targets fetched. PNG wins over a bitmap
    // offered earlier. A PNG that fails to decode ends the read without trying the bitmap. Text
    // targets and TARGETS are never fetched.
    const std::vector<Case> cases = {
        {"png first even with a bitmap", true, {"TARGETS", "image/bmp", "image/png"}, {{"image/png", png}, {"image/bmp", bmp}}, "", 3, {"image/png"}},
        {"a bitmap when no png", true, {"TARGETS", "image/x-unknown", "image/bmp"}, {{"image/bmp", bmp}}, "", 1, {"image/bmp"}},
        {"text only", true, {"TARGETS", "UTF8_STRING", "text/plain"}, {}, no_image + no_format, 0, {}},
        {"an image nobody can decode", true, {"image/x-unknown"}, {}, no_image + no_format, 0, {}},
        {"nothing at all", true, {}, {}, no_image + no_format, 0, {}},
        {"owner silent on targets", false, {}, {}, no_image + occupied, 0, {}},
        {"owner silent on the data", true, {"image/png"}, {{"image/png", {}}}, no_image + occupied, 0, {"image/png"}},
        {"png without data", true, {"image/png"}, {}, no_image + unknown + "failed to read clipboard PNG data", 0, {"image/png"}},
        {"bitmap without data", true, {"image/bmp"}, {}, no_image + unknown + "failed to read clipboard image data", 0, {"image/bmp"}},
        {"png that does not decode, bitmap not consulted", true, {"image/png", "image/bmp"},
         {{"image/png", {.answered = true, .data = fixture("not-png.png")}}, {"image/bmp", bmp}}, no_image + not_convertible, 0, {"image/png"}},
        {"png too large", true, {"image/png"}, {{"image/png", {.answered = true, .data = fixture("huge-area.png")}}}, no_image + not_convertible, 0, {"image/png"}},
        {"bitmap that does not decode", true, {"image/bmp"}, {{"image/bmp", {.answered = true, .data = {1}}}}, no_image + not_convertible, 0, {"image/bmp"}},
    };
    for (const auto& c : cases) {
        ScriptedClipboard clipboard;
        clipboard.answers = c.answers;
        clipboard.offered = c.offered;
        clipboard.data = c.data;
        auto result = ci::read_clipboard_image(clipboard);
        if (c.error.empty()) {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
            EXPECT_EQ(result->width, c.width) << c.name;
            // The result carries PNG bytes, so the IHDR width at offset 16 must match the reported
            // width; this shows the bitmap path is re-encoded as PNG too.
            EXPECT_EQ(be32(result->bytes, 16), c.width) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), c.error) << c.name;
        }
        // This is checked for failures as well, so no case fetches a target it should not.
        EXPECT_EQ(clipboard.asked, c.asked) << c.name;
    }
}

TEST(ClipboardRead, NoDisplayMeansNoImage) {
    // Clearing the installed source makes the argument-free read fail, and it must still use the
    // same prefix as the scripted cases.
    ci::install_clipboard_source(nullptr);
    auto result = ci::read_clipboard_image();
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(result.error().starts_with("no image on clipboard: ")) << result.error();
}

}  // namespace
