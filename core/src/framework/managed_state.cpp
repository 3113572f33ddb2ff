/*
 * Gives out the process's single registry, created on first call.
 */
#include "framework/managed_state.h"

namespace quillory_lib {

ManagedStates& managed_states() {
    static ManagedStates states;
    return states;
}

}  // namespace quillory_lib
