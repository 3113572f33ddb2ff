// The executable only enters the library; everything else lives there.
#include "lib/run.h"

int main(int argc, char** argv) {
    quillory_lib::run(argc, argv);
}
