// The text buffer of large documents: UTF-8 text cut into chunks that sit in the leaves
// of a balanced tree (every leaf at the same depth, B-tree fan-out). Each node knows the
// bytes, characters (Unicode scalar values) and line breaks below it, so finding a line
// or a character offset and editing there take time logarithmic in the text's size.
//
// Nodes never change once built: an edit builds new nodes along the paths it touches and
// shares the rest, so copying a Rope is a snapshot that costs one pointer and stays valid
// while the original is edited (a save writes such a snapshot without holding any lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillory_lib::services::rope_document {

// Counts of a piece of text. A line break is LF, VT, FF, CR, NEL (U+0085), LS (U+2028) or
// PS (U+2029), and CR LF is one break. Counted alone, a piece that ends in CR and one that
// starts with LF each count that character as a break; `join` takes the pair off again,
// so a CR LF split between two chunks still counts once.
struct TextCounts {
    uint64_t bytes = 0;
    uint64_t chars = 0;
    uint64_t breaks = 0;
    uint64_t lfs = 0;  // LF characters alone
    bool starts_with_lf = false;
    bool ends_with_cr = false;

    static TextCounts join(const TextCounts& a, const TextCounts& b);
    bool operator==(const TextCounts&) const = default;
};

// The length of the longest prefix of `bytes` that is valid UTF-8, with that prefix's counts.
size_t scan_utf8(std::string_view bytes, TextCounts& counts);

// Whether `tail` (what `scan_utf8` left over) is the start of a character that more bytes
// could complete, rather than bytes no continuation can make valid.
bool is_incomplete_char(std::string_view tail);

// The tree's shape. Every leaf but a lone root holds min_leaf..max_leaf bytes and every
// inner node but the root min_children..max_children children (max_leaf is at least
// 2 * min_leaf + 8, max_children at least 2 * min_children - 1).
struct RopeLimits {
    size_t max_leaf = 8192;
    size_t min_leaf = 2048;
    size_t max_children = 16;
    size_t min_children = 8;
};

// Memory that holds the text of one or more leaves; shared by them and by every snapshot.
using TextBlock = std::shared_ptr<const char[]>;

class Rope {
public:
    using Limits = RopeLimits;

    Rope() = default;
    explicit Rope(Limits limits) : limits_(limits) {}
    // Throws std::invalid_argument unless `utf8` is valid UTF-8.
    explicit Rope(std::string_view utf8, Limits limits = {});

    uint64_t len_bytes() const;
    uint64_t len_chars() const;
    // Line breaks plus one: an empty text has one line, a text ending in a break an empty last one.
    uint64_t len_lines() const;
    uint64_t count_lf() const;
    // The last byte, or 0 for the empty text.
    unsigned char back_byte() const;

    // The character at which 0-based `line` begins; `line` < len_lines().
    uint64_t line_to_char(uint64_t line) const;
    // The characters from..to (exclusive); from <= to <= len_chars().
    std::string slice(uint64_t from, uint64_t to) const;
    // Replaces the characters from..to (exclusive) with `utf8`; from <= to <= len_chars().
    void replace(uint64_t from, uint64_t to, std::string_view utf8);
    void remove(uint64_t from, uint64_t to) { replace(from, to, {}); }
    void insert(uint64_t at, std::string_view utf8) { replace(at, at, utf8); }

    // Hands the text to `sink` chunk by chunk, in order, until `sink` answers false;
    // answers whether every chunk was taken.
    bool for_each_chunk(const std::function<bool(std::string_view)>& sink) const;
    std::string to_string() const;

    // What is wrong with the tree's shape or counts, or empty when nothing is.
    std::string check_invariants() const;
    size_t height() const;

    struct Node;
    using NodePtr = std::shared_ptr<const Node>;

    // Builds a rope from whole leaves in order, as a file is read.
    class Builder {
    public:
        explicit Builder(Limits limits = {}) : limits_(limits) {}
        // `text`, which lies in `block`, holds whole characters and at most max_leaf
        // bytes; `counts` are its counts. A leaf shorter than min_leaf is merged with
        // the next one.
        void append_leaf(TextBlock block, std::string_view text, const TextCounts& counts);
        Rope finish();

    private:
        friend class Rope;
        void append(NodePtr leaf);

        Limits limits_;
        std::vector<NodePtr> leaves_;
    };

private:
    Rope(NodePtr root, Limits limits) : root_(std::move(root)), limits_(limits) {}

    NodePtr root_;  // null for the empty text
    Limits limits_;
};

}  // namespace quillory_lib::services::rope_document
