/*
 * Turns the pieces of an event-stream body into the payloads of its data lines. decode holds back
 * the bytes of a character that is still arriving and converts the rest. feed folds line ends into
 * LF in buffer_, cuts a block at each blank line, and uses data_payload to take the payload from
 * each line of the block. All state stays in the reader between calls, so one reader takes one
 * body, with its pieces in arrival order.
 */
#include "services/sse_stream.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "services/text.h"

namespace quillory_lib::services::sse_stream {
namespace {

size_t sequence_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

// How many bytes at the end of `bytes` begin a character that is not complete yet.
size_t incomplete_tail(std::string_view bytes) {
    const size_t n = bytes.size();
    // At most three bytes are checked, since a four-byte character still missing bytes has at most
    // three present. With the tail E2 82, the first byte back is a continuation byte and the
    // second is a three-byte lead, and 3 > 2 keeps two bytes. With E2 82 AC the character is
    // complete, 3 is not above 3, and nothing is kept.
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        return sequence_length(c) > back ? back : 0;
    }
    return 0;
}

std::string_view trim_start(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    const auto n = static_cast<int32_t>(s.size());
    int32_t begin = 0;
    while (begin < n) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(p, next, n, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    return s.substr(static_cast<size_t>(begin));
}

}  // namespace

bool data_payload(std::string_view line, std::string& payload) {
    if (!line.starts_with("data:")) return false;
    payload = std::string(trim_start(line.substr(5)));
    return true;
}

std::string SseReader::decode(std::string_view bytes) {
    undecoded_.append(bytes);
    const size_t keep = incomplete_tail(undecoded_);
    std::string text = text::lossy_utf8(std::string_view(undecoded_).substr(0, undecoded_.size() - keep));
    undecoded_.erase(0, undecoded_.size() - keep);
    return text;
}

Fed SseReader::feed(std::string_view bytes) {
    Fed fed;
    if (done_) return fed;
    for (const char c : decode(bytes)) {
        // CR LF gives one LF even when the LF arrives in the next piece, because after_cr_ lasts
        // from one call to the next.
        if (c == '\r') {
            buffer_ += '\n';
            after_cr_ = true;
            continue;
        }
        if (!(c == '\n' && after_cr_)) buffer_ += c;
        after_cr_ = false;
    }
    size_t end;
    while ((end = buffer_.find("\n\n")) != std::string::npos) {
        const std::string block = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        size_t start = 0;
        while (start <= block.size()) {
            size_t stop = block.find('\n', start);
            if (stop == std::string::npos) stop = block.size();
            std::string payload;
            if (data_payload(std::string_view(block).substr(start, stop - start), payload)) {
                // [DONE] ends the stream at once. Payloads already taken in this call are returned
                // along with done, and the rest of this block and of buffer_ is dropped.
                if (payload == "[DONE]") {
                    done_ = true;
                    fed.done = true;
                    buffer_.clear();
                    return fed;
                }
                fed.data.push_back(std::move(payload));
            }
            start = stop + 1;
        }
    }
    return fed;
}

}  // namespace quillory_lib::services::sse_stream
