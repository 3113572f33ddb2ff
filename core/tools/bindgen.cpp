// quillory_bindgen: writes ui/src/lib/bindings.ts from the command metadata.
// Usage: quillory_bindgen <output.ts>   (the file is rewritten only when it changes)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/bindings_ts.h"
#include "lib/registry.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.ts>\n", argv[0]);
        return 2;
    }
    const std::string text = quillory_lib::bindings::generate_typescript(quillory_lib::make_command_registry());
    {
        std::ifstream in(argv[1], std::ios::binary);
        std::stringstream current;
        current << in.rdbuf();
        if (in && current.str() == text) return 0;
    }
    // Write beside it and rename, so the front-end build never reads half a file.
    const std::string tmp = std::string(argv[1]) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            std::fprintf(stderr, "cannot write %s\n", tmp.c_str());
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
