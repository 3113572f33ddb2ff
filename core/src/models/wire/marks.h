// Two field marks the records need beyond the framework's own: an optional field that
// is also [default] in its typed description, written either as `null` or left out
// when absent. They are built from the framework's marks so that reading, writing and
// the typed description stay driven by the one field description.
#pragma once

#include <optional>

#include "models/wire/wire.h"

namespace quillory_lib::models::wire {

template <class X>
bool is_none(const std::optional<X>& value) {
    return !value.has_value();
}

// [default] absent, written as `null` when absent.
template <class R, class X>
constexpr Field<R, std::optional<X>> defaulted_nullable(const char* name, std::optional<X> R::*m) {
    return {name, m, Mark::Default};
}

// [default] absent, left out when absent.
template <class R, class X>
constexpr Field<R, std::optional<X>> defaulted_omittable(const char* name, std::optional<X> R::*m) {
    return omit_if_default(name, m, &is_none<X>, "Option::is_none");
}

}  // namespace quillory_lib::models::wire
