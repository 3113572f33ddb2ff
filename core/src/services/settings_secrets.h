// The credentials of settings.json's image hosts and publishing channels: on loading,
// each one the file refers to is taken from the credential store; on saving, each one
// goes into the store and the file gets a reference in its place.
//
// In the file a credential key holds one of: the reference (the secret is in the
// store), "" or no key (there is none; an optional one is left out), or any other
// text (a file written before secrets moved to the store: read as the secret, moved
// at the next save). The store entry of a credential is named by the data root, the
// section, the record's id with its occurrence among records sharing that id, and
// the field's wire name.
#pragma once

#include <string_view>

#include "models/app_error.h"
#include "models/wire/wire.h"
#include "services/credential_store/credential_store.h"

namespace quillory_lib::services::settings_secrets {

using credential_store::CredentialStore;
using models::wire::Json;
using models::wire::Value;

// What the file holds in place of a stored credential; no secret looks like it.
inline constexpr std::string_view kReference = "<credential store>";

// Makes a parsed settings document hold the credentials themselves. A referenced or
// missing credential takes its stored value; one stored nowhere reads as "" when
// required and stays absent when optional. When the store cannot be reached the
// failure is logged, the credential reads as empty, and the next save keeps the
// stored secret. With no store, only the file's form is settled (for a validity
// check that must not touch the store).
void resolve(Value& doc, CredentialStore* store);

// Before `doc` (the document about to be written) goes to the file: stores each
// credential whose stored value differs, puts the reference in its place, and removes
// the entries of credentials that `previous` (the file being replaced, null when
// there is none) referred to and `doc` no longer holds. Fails with "Credential store
// error: {}" when the store cannot be reached; the file must then not be written.
AppResult<void> move_to_store(Json& doc, const Value* previous, CredentialStore& store);

}  // namespace quillory_lib::services::settings_secrets
