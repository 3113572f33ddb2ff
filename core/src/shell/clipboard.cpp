// The desktop clipboard as a source of images. The clipboard belongs to the GTK
// thread, so each request is posted there and the calling worker waits for the
// answer; an owner that does not answer within a second counts as holding the
// clipboard. Image targets other than PNG are decoded with gdk-pixbuf, whose loader
// reports the size before it takes pixel memory, so a refused size stops it there.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "services/clipboard_image/clipboard_image.h"
#include "shell/shell.h"

namespace quillory_lib::shell {
namespace {

namespace ci = services::clipboard_image;

// How long a worker waits for the clipboard owner's answer before it gives up.
constexpr auto kOwnerAnswerTime = std::chrono::seconds(1);

// Shared by the waiting worker and the GTK callback. The mutex guards `done`, `targets` and
// `data`, and `done` is set only once the result is stored.
struct Pending {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    std::vector<std::string> targets;
    std::vector<uint8_t> data;

    // The flag is set under the lock and the notify comes after release, so a waiter woken by it
    // sees `done` true.
    void finish() {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        cv.notify_all();
    }
    // Returns false on timeout. The predicate also covers an answer that arrived before the wait
    // began, and spurious wakeups.
    bool wait() {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, kOwnerAnswerTime, [&] { return done; });
    }
};

using Holder = std::shared_ptr<Pending>;

void post_to_gtk(std::function<void()> fn) {
    auto* task = new std::function<void()>(std::move(fn));
    // The destroy notify deletes the task after it has run, and also if the source is removed
    // without running.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void on_targets(GtkClipboard*, GdkAtom* atoms, gint count, gpointer data) {
    // Takes ownership of the heap-held shared_ptr. It keeps Pending alive even when the worker has
    // already timed out and returned, so a late answer writes into live memory.
    std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
    std::vector<std::string> names;
    for (gint i = 0; atoms && i < count; ++i) {
        gchar* name = gdk_atom_name(atoms[i]);
        if (name) names.emplace_back(name);
        g_free(name);
    }
    {
        std::lock_guard lock((*holder)->mutex);
        (*holder)->targets = std::move(names);
    }
    (*holder)->finish();
}

void on_contents(GtkClipboard*, GtkSelectionData* selection, gpointer data) {
    std::unique_ptr<Holder> holder(static_cast<Holder*>(data));
    std::vector<uint8_t> bytes;
    // A null selection or a negative length (the owner's failure) leaves the bytes empty.
    const gint length = selection ? gtk_selection_data_get_length(selection) : -1;
    if (length > 0) {
        const guchar* raw = gtk_selection_data_get_data(selection);
        bytes.assign(raw, raw + length);
    }
    {
        std::lock_guard lock((*holder)->mutex);
        (*holder)->data = std::move(bytes);
    }
    (*holder)->finish();
}

struct LoaderCheck {
    bool refused = false;
};

// Only a positive size that size_allowed accepts goes on; any other size marks the check refused.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
    if (width > 0 && height > 0 && ci::size_allowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) return;
    static_cast<LoaderCheck*>(data)->refused = true;
    // A size of zero makes the loader stop before it allocates the pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
}

std::optional<ci::RgbaImage> to_rgba(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    // Only 8-bit samples with 3 or 4 channels are copied, and the size is checked again before the
    // output is allocated.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || (channels != 3 && channels != 4) ||
        !ci::size_allowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
        return std::nullopt;
    }
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    ci::RgbaImage image{.width = static_cast<uint32_t>(width), .height = static_cast<uint32_t>(height)};
    // For example, width 2 and height 3 give 2*3*4 = 24 bytes. Source rows can be padded, so each
    // row is found by rowstride and not by width*channels.
    image.pixels.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const guchar* row = src + size_t(y) * stride;
        uint8_t* out = image.pixels.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            out[x * 4 + 0] = row[x * channels + 0];
            out[x * 4 + 1] = row[x * channels + 1];
            out[x * 4 + 2] = row[x * channels + 2];
            // Three-channel pixels get a fully opaque alpha.
            out[x * 4 + 3] = channels == 4 ? row[x * channels + 3] : 0xff;
        }
    }
    return image;
}

class GtkClipboardSource : public ci::ClipboardSource {
public:
    bool targets(std::vector<std::string>& out) override {
        auto pending = std::make_shared<Pending>();
        post_to_gtk([pending] {
            gtk_clipboard_request_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), on_targets, new Holder(pending));
        });
        // On timeout `out` stays untouched, and the late answer goes into the Pending the callback
        // still holds.
        if (!pending->wait()) return false;
        std::lock_guard lock(pending->mutex);
        out = std::move(pending->targets);
        return true;
    }

    ci::Fetched contents(const std::string& target) override {
        auto pending = std::make_shared<Pending>();
        post_to_gtk([pending, target] {
            gtk_clipboard_request_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), gdk_atom_intern(target.c_str(), FALSE),
                                           on_contents, new Holder(pending));
        });
        // On timeout the result is a default Fetched, not one marked answered.
        if (!pending->wait()) return {};
        std::lock_guard lock(pending->mutex);
        return {.answered = true, .data = std::move(pending->data)};
    }

    // Matches the target against the MIME types of enabled gdk-pixbuf formats only.
    bool can_decode(const std::string& target) override {
        bool found = false;
        GSList* formats = gdk_pixbuf_get_formats();
        for (GSList* it = formats; it && !found; it = it->next) {
            auto* format = static_cast<GdkPixbufFormat*>(it->data);
            if (gdk_pixbuf_format_is_disabled(format)) continue;
            gchar** mimes = gdk_pixbuf_format_get_mime_types(format);
            for (gchar** m = mimes; m && *m && !found; ++m) found = target == *m;
            g_strfreev(mimes);
        }
        g_slist_free(formats);
        return found;
    }

    std::optional<ci::RgbaImage> decode(const std::string& target, std::span<const uint8_t> data) override {
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(target.c_str(), nullptr);
        if (!loader) return std::nullopt;
        LoaderCheck check;
        g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &check);
        // Close runs even after a failed write so the loader finishes. An image is taken only when
        // both steps succeed and the size was not refused.
        const bool written = gdk_pixbuf_loader_write(loader, data.data(), data.size(), nullptr);
        const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
        std::optional<ci::RgbaImage> image;
        if (written && closed && !check.refused) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader)) image = to_rgba(pixbuf);
        }
        // to_rgba has copied the pixels, so dropping the loader and its pixbuf here loses nothing.
        g_object_unref(loader);
        return image;
    }
};

}  // namespace

void install_clipboard_source() { ci::install_clipboard_source(std::make_shared<GtkClipboardSource>()); }

}  // namespace quillory_lib::shell
