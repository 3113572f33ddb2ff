// Wire forms of the image-host, publishing and sync records: the flattened provider and
// platform tags, the read order of a host's problems, optional fields, the masked sync
// settings and the sync state.
#include <string>

#include <gtest/gtest.h>

#include "commands/export.h"
#include "commands/publish.h"
#include "commands/sync.h"
#include "models/image_host.h"
#include "models/publish.h"
#include "services/image_host/types.h"
#include "services/publish/types.h"
#include "services/sync/sync.h"

namespace wire = quillory_lib::models::wire;
namespace ih = quillory_lib::models::image_host;
namespace pub = quillory_lib::models::publish;
namespace qsync = quillory_lib::services::sync;
using quillory_lib::services::image_host::types::UploadResult;
using quillory_lib::services::publish::types::PublishInput;

namespace {

// The compact text written back, or the reader's message without its place.
template <class T>
std::string round_trip(const std::string& text) {
    // A failure to parse gets the "parse: " prefix so a case can tell it from a read failure; the
    // duplicate `provider` key below is refused at this stage, before any record is read.
    auto parsed = wire::parse_json(text);
    if (!parsed) return "parse: " + parsed.error().message;
    // The reader's message is compared word for word, so a case pins both the wording and which
    // missing or wrong field is reported first.
    auto value = wire::read<T>(*parsed);
    if (!value) return value.error().message;
    // The expected text shows the writer's field order, not the input's: a host given with
    // `provider` last comes back as id, name, provider, then the provider's own fields.
    return wire::to_compact(wire::write(*value));
}

// One row of a table test; `name` only labels failures through SCOPED_TRACE.
struct Case {
    const char* name;
    std::string input;
    std::string expected;  // compact form, or the error message
};

// Any `round_trip<T>` instantiation fits the function pointer, so one loop serves every record
// type in this file.
void run(const std::vector<Case>& cases, std::string (*reader)(const std::string&)) {
    for (const Case& c : cases) {
        // Without the trace, a failing EXPECT_EQ would not say which row of the table broke.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader(c.input), c.expected);
    }
}

// Settings with no hosts still write `hosts` as [] and `auto_on_paste` as false, while
// `active_host_id` is kept even when it names no host. A null optional is left out, and a key
// belonging to another provider (`bucket` on imgur) is dropped. Missing `id` and `name` are
// reported before a missing `provider`.
TEST(ImageHostRecords, HostsReadInTheirOrderAndWriteProviderAfterName) {
    // The full list of accepted provider tags, in the order the error message gives them, shared
    // by the unknown-provider row.
    const std::string six = "expected one of `qiniu`, `aliyun_oss`, `s3`, `imgur`, `smms`, `custom`";
    run({
            {"empty settings", "{}", R"({"hosts":[],"auto_on_paste":false})"},
            {"provider after the fields",
             R"({"hosts":[{"bucket":"b","secret_key":"sk","domain":"https://d","access_key":"ak","provider":"qiniu","name":"Q","id":"1"}],"active_host_id":"1"})",
             R"({"hosts":[{"id":"1","name":"Q","provider":"qiniu","access_key":"ak","secret_key":"sk","bucket":"b","domain":"https://d"}],"active_host_id":"1","auto_on_paste":false})"},
            {"smms without token", R"({"hosts":[{"id":"s","name":"S","provider":"smms"}]})",
             R"({"hosts":[{"id":"s","name":"S","provider":"smms"}],"auto_on_paste":false})"},
            {"null optional left out",
             R"({"hosts":[{"id":"a","name":"A","provider":"s3","access_key_id":"k","secret_access_key":"s","bucket":"b","region":"r","endpoint":null,"path_prefix":"p/"}]})",
             R"({"hosts":[{"id":"a","name":"A","provider":"s3","access_key_id":"k","secret_access_key":"s","bucket":"b","region":"r","path_prefix":"p/"}],"auto_on_paste":false})"},
            {"stale key of another provider dropped",
             R"({"hosts":[{"id":"i","name":"I","provider":"imgur","client_id":"c","bucket":"old"}],"auto_on_paste":true})",
             R"({"hosts":[{"id":"i","name":"I","provider":"imgur","client_id":"c"}],"auto_on_paste":true})"},
            {"active host naming nothing kept", R"({"active_host_id":"gone"})",
             R"({"hosts":[],"active_host_id":"gone","auto_on_paste":false})"},
            {"unknown provider", R"({"hosts":[{"id":"x","name":"X","provider":"flickr"}]})",
             "unknown variant `flickr`, " + six},
            {"no provider", R"({"hosts":[{"id":"x","name":"X"}]})", "missing field `provider`"},
            {"id checked before provider", R"({"hosts":[{"name":"X"}]})", "missing field `id`"},
            {"name checked before provider", R"({"hosts":[{"id":"x"}]})", "missing field `name`"},
            {"s3 without region",
             R"({"hosts":[{"id":"a","name":"A","provider":"s3","access_key_id":"k","secret_access_key":"s","bucket":"b"}]})",
             "missing field `region`"},
            {"host as an array", R"({"hosts":[["x","X"]]})", "invalid type: sequence, expected struct HostConfig"},
            {"duplicate provider", R"({"hosts":[{"id":"x","name":"X","provider":"smms","provider":"imgur"}]})",
             "parse: duplicate field `provider`"},
        },
        &round_trip<ih::ImageHostSettings>);
}

// ProviderConfig read on its own is the internally tagged enum, so null or a bare string is
// refused as the wrong type rather than as a missing tag.
TEST(ImageHostRecords, ConfigArgumentIsTheProviderAlone) {
    run({
            {"custom with bearer", R"({"provider":"custom","post_url":"https://u","bearer":"t"})",
             R"({"provider":"custom","post_url":"https://u","bearer":"t"})"},
            {"aliyun custom domain", R"({"custom_domain":"cdn","provider":"aliyun_oss","access_key_id":"i","access_key_secret":"s","bucket":"b","endpoint":"e"})",
             R"({"provider":"aliyun_oss","access_key_id":"i","access_key_secret":"s","bucket":"b","endpoint":"e","custom_domain":"cdn"})"},
            {"qiniu without secret", R"({"provider":"qiniu","access_key":"a","bucket":"b","domain":"d"})",
             "missing field `secret_key`"},
            {"null config", "null", "invalid type: null, expected internally tagged enum ProviderConfig"},
            {"text config", R"("s3")", "invalid type: string \"s3\", expected internally tagged enum ProviderConfig"},
        },
        &round_trip<ih::ProviderConfig>);
    // Unlike the host fields above, an absent `remote_key` is written as an explicit null instead
    // of being left out.
    run({{"remote key absent", R"({"url":"https://i/x.png"})", R"({"url":"https://i/x.png","remote_key":null})"}},
        &round_trip<UploadResult>);
}

// Channels follow the same pattern as image hosts: `platform` is moved after `id` and `name`, an
// unknown platform lists the four accepted tags, and a non-object channel is a type error naming
// ChannelConfig.
TEST(PublishRecords, ChannelsAndInputs) {
    run({
            {"empty settings", "{}", R"({"channels":[]})"},
            {"platform after the fields", R"({"channels":[{"api_key":"id:ab","admin_url":"https://g","platform":"ghost","name":"G","id":"1"}]})",
             R"({"channels":[{"id":"1","name":"G","platform":"ghost","admin_url":"https://g","api_key":"id:ab"}]})"},
            {"unknown platform", R"({"channels":[{"id":"1","name":"B","platform":"blogger"}]})",
             "unknown variant `blogger`, expected one of `ghost`, `wordpress_self_hosted`, `wordpress_com`, `medium`"},
            {"ghost without admin url", R"({"channels":[{"id":"1","name":"G","platform":"ghost","api_key":"k"}]})",
             "missing field `admin_url`"},
            {"channel as a number", R"({"channels":[3]})", "invalid type: integer `3`, expected struct ChannelConfig"},
        },
        &round_trip<pub::PublishSettings>);
    // For wordpress_com only `site_id_or_domain` is reported as missing, even though other fields
    // are absent too.
    run({
            {"wordpress.com missing both", R"({"platform":"wordpress_com"})", "missing field `site_id_or_domain`"},
            {"ghost without key", R"({"platform":"ghost","admin_url":"https://g"})", "missing field `api_key`"},
            {"medium", R"({"platform":"medium","token":"t"})", R"({"platform":"medium","token":"t"})"},
        },
        &round_trip<pub::PlatformConfig>);
    // Absent `tags` is written as []. A null `slug` and other absent optionals are left out.
    // `featured_media_id` is read as an unsigned 64-bit integer, so -1 is refused. `body_format`
    // is case-sensitive.
    run({
            {"no tags, null slug", R"({"title":"T","body":"<p>","body_format":"html","status":"draft","slug":null})",
             R"({"title":"T","body":"<p>","body_format":"html","tags":[],"status":"draft"})"},
            {"every optional", R"({"title":"T","body":"b","body_format":"markdown","status":"public","tags":["a"],"slug":"s","excerpt":"e","feature_image_url":"f","featured_media_id":7,"publication_id":"p"})",
             R"({"title":"T","body":"b","body_format":"markdown","tags":["a"],"slug":"s","excerpt":"e","status":"public","feature_image_url":"f","featured_media_id":7,"publication_id":"p"})"},
            {"no status", R"({"title":"T","body":"b","body_format":"html"})", "missing field `status`"},
            {"upper-case format", R"({"title":"T","body":"b","body_format":"HTML","status":"s"})",
             "unknown variant `HTML`, expected `html` or `markdown`"},
            {"negative media id", R"({"title":"T","body":"b","body_format":"html","status":"s","featured_media_id":-1})",
             "invalid value: integer `-1`, expected u64"},
        },
        &round_trip<PublishInput>);
}

// Defaults write `version` as null but leave out the empty path fields, and clipboard bytes go out
// as a plain number array.
TEST(PublishRecords, ResultsAndPandocStatus) {
    using quillory_lib::commands::export_::PandocStatus;
    using quillory_lib::commands::publish::ClipboardImage;
    EXPECT_EQ(wire::to_compact(wire::write(PandocStatus{})), R"({"available":false,"version":null})");
    EXPECT_EQ(wire::to_compact(wire::write(PandocStatus{.available = true, .version = "3.1", .resolved_path = "/usr/bin/pandoc", .override_path = "/opt/p"})),
              R"({"available":true,"version":"3.1","resolved_path":"/usr/bin/pandoc","override_path":"/opt/p"})");
    EXPECT_EQ(wire::to_compact(wire::write(ClipboardImage{.bytes = {137, 80}, .mime = "image/png", .width = 2, .height = 3})),
              R"({"bytes":[137,80],"mime":"image/png","width":2,"height":3})");
}

// An unknown key (`x`) is dropped and the fields are written in a fixed order. `interval_minutes`
// is a u32: a quoted number is a type error, and 4294967296 (2^32) is one past the largest value.
TEST(SyncRecords, ConfigStatusAndState) {
    run({
            {"complete", R"({"interval_minutes":15,"password":"p","username":"u","webdav_url":"https://dav","enabled":true,"x":1})",
             R"({"enabled":true,"webdav_url":"https://dav","username":"u","password":"p","interval_minutes":15})"},
            {"no username", R"({"enabled":true,"webdav_url":"w","password":"p","interval_minutes":15})", "missing field `username`"},
            {"interval as text", R"({"enabled":true,"webdav_url":"w","username":"u","password":"p","interval_minutes":"15"})",
             "invalid type: string \"15\", expected u32"},
            {"interval too large", R"({"enabled":true,"webdav_url":"w","username":"u","password":"p","interval_minutes":4294967296})",
             "invalid value: integer `4294967296`, expected u32"},
        },
        &round_trip<qsync::SyncConfig>);
    // `file_mod_times` is written sorted by key (b.md given first, a.md written first), and an
    // absent `last_sync_iso` becomes null.
    run({
            {"no last sync", R"({"file_mod_times":{"b.md":2,"a.md":1}})", R"({"last_sync_iso":null,"file_mod_times":{"a.md":1,"b.md":2}})"},
            {"no times", R"({"last_sync_iso":"2025-01-31T09:05:07Z"})", "missing field `file_mod_times`"},
        },
        &round_trip<qsync::SyncState>);

    // Even an empty password is written as "****", so the masked form never shows whether a
    // password is set.
    const auto masked = quillory_lib::commands::sync::masked(qsync::SyncConfig{.enabled = true, .webdav_url = "w", .username = "u", .password = "", .interval_minutes = 60});
    EXPECT_EQ(wire::to_compact(wire::write(masked)),
              R"({"enabled":true,"webdav_url":"w","username":"u","password":"****","interval_minutes":60})");
    // Only `errors` is given here; the counts default to 0, `last_sync` to null and `in_progress`
    // to false.
    EXPECT_EQ(wire::to_compact(wire::write(qsync::SyncStatus{.errors = {"Sync is not enabled"}})),
              R"({"last_sync":null,"files_uploaded":0,"files_downloaded":0,"errors":["Sync is not enabled"],"in_progress":false})");
}

}  // namespace
