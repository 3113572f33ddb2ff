// The user's preferences: the per-user document `settings.json`, its three sections
// that a project may override field by field, and the fully resolved form the front
// end works with.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "models/image_host.h"
#include "models/publish.h"
#include "models/wire/marks.h"
#include "models/wire/wire.h"

namespace quillory_lib::models::settings {

// View preferences at one level, user or project. A nullopt field sets nothing at that level,
// which lets a project override single fields. is_default_view compares with a default-built
// value, so it holds only when all four fields are nullopt.
struct ViewConfig {
    std::optional<std::string> sort_mode;
    std::optional<bool> show_hidden_files;
    std::optional<bool> wrap_file_names;
    std::optional<uint16_t> sidebar_font_size;
    bool operator==(const ViewConfig&) const = default;
};

// New-file preferences in the same optional-per-field form. The member template_ carries an
// underscore because template is a C++ keyword.
struct NewFileConfig {
    std::optional<std::string> template_;  // key "template"
    std::optional<bool> detect_from_folder;
    std::optional<bool> auto_rename_from_h1;
    std::optional<std::string> default_dir;
    std::optional<std::string> last_used_dir;
    bool operator==(const NewFileConfig&) const = default;
};

// Plugin name to enabled flag. is_default_plugins only checks that the map is empty, so a single
// entry keeps the section in the written file, even one equal to the global value.
struct PluginsConfig {
    std::map<std::string, bool> enabled;
    bool operator==(const PluginsConfig&) const = default;
};

// The per-user document. Of the records here, it alone holds image_hosts and publish, the two
// places credentials are kept.
struct GlobalSettings {
    ViewConfig view;
    NewFileConfig new_file;
    PluginsConfig plugins;
    image_host::ImageHostSettings image_hosts;
    publish::PublishSettings publish;
    std::optional<std::string> pandoc_path;
    bool operator==(const GlobalSettings&) const = default;
};

// The view with every field concrete. The initializers are what a default-built value holds, e.g.
// sort mode "numeric-asc" and font size 14.
struct ResolvedView {
    std::string sort_mode = "numeric-asc";
    bool show_hidden_files = false;
    bool wrap_file_names = false;
    uint16_t sidebar_font_size = 14;
    bool operator==(const ResolvedView&) const = default;
};

// Concrete new-file settings. default_dir and last_used_dir stay optional because nullopt still
// has its own meaning at this stage.
struct ResolvedNewFile {
    std::string template_ = "第{N}章-{title}";
    bool detect_from_folder = true;
    bool auto_rename_from_h1 = true;
    std::optional<std::string> default_dir;
    std::optional<std::string> last_used_dir;
    bool operator==(const ResolvedNewFile&) const = default;
};

// Resolved plugin flags, in the same name-to-flag map shape as PluginsConfig.
struct ResolvedPlugins {
    std::map<std::string, bool> enabled;
    bool operator==(const ResolvedPlugins&) const = default;
};

// What the front end receives: the three resolved sections plus the scope flag, which is false in
// a default-built value.
struct EffectiveSettings {
    ResolvedView view;
    ResolvedNewFile new_file;
    ResolvedPlugins plugins;
    bool is_project_scoped = false;
    bool operator==(const EffectiveSettings&) const = default;
};

// The tests that leave a section out of `project.toml` and of a project's JSON.
bool is_default_view(const ViewConfig& view);
bool is_default_new_file(const NewFileConfig& new_file);
// Unlike the other two tests, which compare with a default-built value, this one looks only at
// whether the enabled map is empty.
bool is_default_plugins(const PluginsConfig& plugins);

}  // namespace quillory_lib::models::settings

namespace quillory_lib::models::wire {

// Record specializations map each settings struct onto its wire keys. name and module label the
// record, and doc carries its description text.
template <>
struct Record<settings::ViewConfig> {
    using T = settings::ViewConfig;
    static constexpr const char* name = "ViewConfig";
    static constexpr const char* module = "quillory_lib::models::settings";
    static constexpr const char* doc = " Sidebar / file-tree view preferences.";
    // All four keys are optional, so `{}` reads as a ViewConfig with every field nullopt, which
    // is_default_view counts as default.
    static auto fields() {
        return std::tuple{defaulted_omittable("sort_mode", &T::sort_mode),
                          defaulted_omittable("show_hidden_files", &T::show_hidden_files),
                          defaulted_omittable("wrap_file_names", &T::wrap_file_names),
                          defaulted_omittable("sidebar_font_size", &T::sidebar_font_size)};
    }
};

template <>
struct Record<settings::NewFileConfig> {
    using T = settings::NewFileConfig;
    static constexpr const char* name = "NewFileConfig";
    static constexpr const char* module = "quillory_lib::models::settings";
    static constexpr const char* doc = " New-file template preferences.";
    static auto fields() {
        return std::tuple{
            defaulted_omittable("template", &T::template_),
            defaulted_omittable("detect_from_folder", &T::detect_from_folder),
            defaulted_omittable("auto_rename_from_h1", &T::auto_rename_from_h1),
            defaulted_omittable("default_dir", &T::default_dir)
                .with_doc(" User-pinned default location for new files. Absolute path. When set,\n"
                          " Cmd+N always creates here regardless of the recent activity pointer.\n"
                          " `None` = \"follow the last-used tracker\"."),
            defaulted_omittable("last_used_dir", &T::last_used_dir)
                .with_doc(" Live pointer: directory of the most recently created file. Updated\n"
                          " after every successful create (header button, Cmd+N, per-folder\n"
                          " context menu). Seeded to the project root on first open."),
        };
    }
};

template <>
struct Record<settings::PluginsConfig> {
    using T = settings::PluginsConfig;
    static constexpr const char* name = "PluginsConfig";
    static constexpr const char* module = "quillory_lib::models::settings";
    static constexpr const char* doc =
        " Per-plugin enable flags. Project-level map stores only entries that\n"
        " differ from the global default.";
    // A missing `enabled` key reads as an empty map, the state is_default_plugins treats as
    // default.
    static auto fields() { return std::tuple{defaulted("enabled", &T::enabled)}; }
};

template <>
struct Record<settings::GlobalSettings> {
    using T = settings::GlobalSettings;
    static constexpr const char* name = "GlobalSettings";
    static constexpr const char* module = "quillory_lib::models::settings";
    static constexpr const char* doc = " Shape written to `~/.quillory/settings.json`.";
    // Every key is defaulted, so an empty JSON object reads as a default-built GlobalSettings,
    // with no channels and no Pandoc path.
    static auto fields() {
        return std::tuple{
            defaulted("view", &T::view),
            defaulted("new_file", &T::new_file),
            defaulted("plugins", &T::plugins),
            defaulted("image_hosts", &T::image_hosts)
                .with_doc(" Image-host providers and active-host pointer. Credentials live\n"
                          " here only — never in per-project settings."),
            defaulted("publish", &T::publish)
                .with_doc(" Publish channels (Ghost / WordPress / Medium). Credentials live\n"
                          " here only — same convention as image_hosts."),
            defaulted_omittable("pandoc_path", &T::pandoc_path)
                .with_doc(" Optional override for the Pandoc executable. When unset or empty the\n"
                          " program looks for Pandoc on PATH and in common install locations.\n"
                          " Pandoc is not bundled; users without it are sent to its install page."),
        };
    }
};

template <>
struct Record<settings::ResolvedView> {
    using T = settings::ResolvedView;
    static constexpr const char* name = "ResolvedView";
    static constexpr const char* module = "quillory_lib::models::settings";
    static constexpr const char* doc = " Fully resolved settings handed to the frontend — no `Option`s.";
    // Unlike ViewConfig, every key is required here, since each resolved field has a concrete
    // value. A ResolvedView missing sort_mode fails to read.
    static auto fields() {
        return std::tuple{required("sort_mode", &T::sort_mode), required("show_hidden_files", &T::show_hidden_files),
                          required("wrap_file_names", &T::wrap_file_names),
                          required("sidebar_font_size", &T::sidebar_font_size)};
    }
};

template <>
struct Record<settings::ResolvedNewFile> {
    using T = settings::ResolvedNewFile;
    static constexpr const char* name = "ResolvedNewFile";
    static constexpr const char* module = "quillory_lib::models::settings";
    static auto fields() {
        // The two directory keys use nullable rather than required because their members stay
        // optional after resolution.
        return std::tuple{
            required("template", &T::template_),
            required("detect_from_folder", &T::detect_from_folder),
            required("auto_rename_from_h1", &T::auto_rename_from_h1),
            nullable("default_dir", &T::default_dir)
                .with_doc(" Pinned default directory (`None` means no pin — use last-used instead)."),
            nullable("last_used_dir", &T::last_used_dir)
                .with_doc(" Last-used directory (`None` means not yet recorded — caller uses project root)."),
        };
    }
};

template <>
struct Record<settings::ResolvedPlugins> {
    using T = settings::ResolvedPlugins;
    static constexpr const char* name = "ResolvedPlugins";
    static constexpr const char* module = "quillory_lib::models::settings";
    static auto fields() { return std::tuple{required("enabled", &T::enabled)}; }
};

template <>
struct Record<settings::EffectiveSettings> {
    using T = settings::EffectiveSettings;
    static constexpr const char* name = "EffectiveSettings";
    static constexpr const char* module = "quillory_lib::models::settings";
    // All four keys are required; the resolved sections nest as objects under view, new_file and
    // plugins.
    static auto fields() {
        return std::tuple{
            required("view", &T::view),
            required("new_file", &T::new_file),
            required("plugins", &T::plugins),
            required("is_project_scoped", &T::is_project_scoped)
                .with_doc(" True when a project is open — lets the UI show project-vs-global affordances."),
        };
    }
};

}  // namespace quillory_lib::models::wire
