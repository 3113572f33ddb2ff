// Reads a body of server-sent events as it arrives: bytes in, the payloads of its
// "data:" lines out, one per line and in order, until a payload that is exactly
// "[DONE]". A character whose bytes are split between two pieces is decoded whole;
// invalid bytes become U+FFFD. Line ends in CR LF or a lone CR count as LF, so a server
// that ends its lines the other ways is read the same (a blank line ends a block only
// once its ending has arrived).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillory_lib::services::sse_stream {

struct Fed {
    std::vector<std::string> data;  // payloads of the blocks completed by this piece
    bool done = false;              // "[DONE]" was read; nothing after it counts
};

class SseReader {
public:
    // Takes the next piece of the body. After `done`, further pieces give nothing.
    Fed feed(std::string_view bytes);

private:
    std::string decode(std::string_view bytes);

    std::string undecoded_;  // the start of a character still missing bytes
    std::string buffer_;     // text not yet part of a complete block
    bool after_cr_ = false;  // the last character seen was a CR
    bool done_ = false;
};

// The payload of one line, or nothing when the line carries none: what follows "data:"
// at the very start of the line, leading white space removed.
bool data_payload(std::string_view line, std::string& payload);

}  // namespace quillory_lib::services::sse_stream
