// The chat profiles' API keys through the commands, kept in an in-memory credential
// store: stored, read back for the listed profiles only, removed by an empty key, and
// a store that cannot be reached reported instead of losing the key.
#include <gtest/gtest.h>

#include <memory>

#include "invoke_by_name.h"
#include "services/credential_store/credential_store.h"

namespace {

namespace cs = quillory_lib::services::credential_store;
using Json = nlohmann::ordered_json;
using quillory_test::invoke_by_name;

TEST(AiProfileKeys, StoredReadAndRemoved) {
    auto store = std::make_shared<cs::MemoryCredentialStore>();
    cs::install_credential_store(store);

    EXPECT_EQ(invoke_by_name("set_ai_profile_key", {{"profileId", "openai"}, {"apiKey", "sk-one"}}), std::pair(true, Json(nullptr)));
    EXPECT_EQ(invoke_by_name("set_ai_profile_key", {{"profileId", "custom-lx2-9"}, {"apiKey", "sk-two"}}).first, true);
    EXPECT_EQ(store->entries().at(cs::CredentialKey{"ai_profiles", "openai", 0, "apiKey"}), "sk-one");

    auto [ok, keys] = invoke_by_name("get_ai_profile_keys", {{"profileIds", {"openai", "deepseek", "custom-lx2-9", ""}}});
    ASSERT_TRUE(ok) << keys;
    EXPECT_EQ(keys, Json({{"custom-lx2-9", "sk-two"}, {"openai", "sk-one"}}));

    EXPECT_TRUE(invoke_by_name("set_ai_profile_key", {{"profileId", "openai"}, {"apiKey", ""}}).first);
    EXPECT_EQ(invoke_by_name("get_ai_profile_keys", {{"profileIds", {"openai"}}}), std::pair(true, Json::object()));
    EXPECT_EQ(invoke_by_name("set_ai_profile_key", {{"profileId", ""}, {"apiKey", "x"}}),
              std::pair(false, Json("Invalid input: profile_id is required")));

    store->fail_with("no secret service");
    auto [set_ok, set_error] = invoke_by_name("set_ai_profile_key", {{"profileId", "custom-lx2-9"}, {"apiKey", "sk-three"}});
    EXPECT_FALSE(set_ok);
    EXPECT_EQ(set_error, Json("Credential store error: no secret service"));
    EXPECT_FALSE(invoke_by_name("get_ai_profile_keys", {{"profileIds", {"custom-lx2-9"}}}).first);
    store->fail_with(std::nullopt);
    EXPECT_EQ(store->entries().at(cs::CredentialKey{"ai_profiles", "custom-lx2-9", 0, "apiKey"}), "sk-two");

    cs::install_credential_store(nullptr);
}

}  // namespace
