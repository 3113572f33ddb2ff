// The web-process side of large replies. A reply too large to build as a script value on
// the GTK thread (that would freeze the window for as long as it takes) travels as its
// JSON text in a memory file, handed to the page by a user message; this extension,
// loaded into the web process, gives it to the app page's own script world: a reply that
// is one string (a file's text) as that string, read straight from the JSON text, which
// is several times quicker than decoding and parsing it in the page; any other reply as
// the bytes of its JSON text for the page to parse. Built as a module beside the
// executable; the shell only sends large replies once the extension said it is there.
#include <webkit2/webkit-web-extension.h>

#include <JavaScriptCore/JavaScript.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr const char* kLargeReply = "quillory-large-reply";
constexpr const char* kReady = "quillory-page-extension";
constexpr const char* kReceiver = "__QUILLORY_LARGE_REPLY__";
constexpr const char* kAppOrigin = "quillory://localhost/";

bool read_all(int fd, char* into, gsize size) {
    for (gsize done = 0; done < size;) {
        const ssize_t n = pread(fd, into + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<gsize>(n);
    }
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-16 text of a JSON text that is one string literal; false for any other JSON
// text (or a malformed one), which the page then parses itself.
bool read_json_string(const std::string& json, std::u16string& out) {
    const auto* p = reinterpret_cast<const uint8_t*>(json.data());
    const size_t n = json.size();
    if (n < 2 || p[0] != '"' || p[n - 1] != '"') return false;
    out.clear();
    out.reserve(n);
    for (size_t i = 1; i < n - 1;) {
        const uint8_t b = p[i];
        if (b == '"' || b < 0x20) return false;
        if (b == '\\') {
            if (i + 1 >= n - 1) return false;
            const char e = static_cast<char>(p[i + 1]);
            i += 2;
            switch (e) {
                case '"': out += u'"'; break;
                case '\\': out += u'\\'; break;
                case '/': out += u'/'; break;
                case 'b': out += u'\b'; break;
                case 'f': out += u'\f'; break;
                case 'n': out += u'\n'; break;
                case 'r': out += u'\r'; break;
                case 't': out += u'\t'; break;
                case 'u': {
                    if (i + 4 > n - 1) return false;
                    unsigned unit = 0;
                    for (size_t k = 0; k < 4; ++k) {
                        const int d = hex_digit(static_cast<char>(p[i + k]));
                        if (d < 0) return false;
                        unit = unit << 4 | static_cast<unsigned>(d);
                    }
                    out += static_cast<char16_t>(unit);
                    i += 4;
                    break;
                }
                default: return false;
            }
            continue;
        }
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (len == 0 || i + len > n - 1) return false;
        uint32_t cp = b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (p[i + k] & 0x3F);
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += len;
    }
    return true;
}

// Calls the page's receiver with the reply's id and its string. The frame's script
// context is what this API version offers extensions (deprecated with no replacement).
void deliver_string(WebKitFrame* frame, guint64 id, const std::u16string& text) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    JSGlobalContextRef context = webkit_frame_get_javascript_global_context(frame);
#pragma GCC diagnostic pop
    JSStringRef name = JSStringCreateWithUTF8CString(kReceiver);
    JSValueRef receiver = JSObjectGetProperty(context, JSContextGetGlobalObject(context), name, nullptr);
    JSStringRelease(name);
    if (!JSValueIsObject(context, receiver) || !JSObjectIsFunction(context, const_cast<JSObjectRef>(receiver))) return;
    JSStringRef chars = JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.data()), text.size());
    const JSValueRef args[2] = {JSValueMakeNumber(context, static_cast<double>(id)), JSValueMakeString(context, chars)};
    JSStringRelease(chars);
    JSObjectCallAsFunction(context, const_cast<JSObjectRef>(receiver), nullptr, 2, args, nullptr);
}

// Calls the page's receiver with the reply's id and the bytes of its JSON text.
void deliver_bytes(WebKitFrame* frame, guint64 id, const std::string& json) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    JSCContext* context = webkit_frame_get_js_context(frame);
#pragma GCC diagnostic pop
    JSCValue* receiver = jsc_context_get_value(context, kReceiver);
    if (jsc_value_is_function(receiver)) {
        JSCValue* bytes = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, json.size());
        gsize length = 0;
        auto* data = static_cast<char*>(jsc_value_typed_array_get_data(bytes, &length));
        if (length == json.size()) {
            std::memcpy(data, json.data(), length);
            JSCValue* key = jsc_value_new_number(context, static_cast<double>(id));
            if (JSCValue* r = jsc_value_function_call(receiver, JSC_TYPE_VALUE, key, JSC_TYPE_VALUE, bytes, G_TYPE_NONE))
                g_object_unref(r);
            g_object_unref(key);
        }
        g_object_unref(bytes);
    }
    g_object_unref(receiver);
    g_object_unref(context);
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), kLargeReply) != 0) return FALSE;
    GVariant* params = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(tt)")) || !fds || g_unix_fd_list_get_length(fds) != 1)
        return TRUE;
    guint64 id = 0, size = 0;
    g_variant_get(params, "(tt)", &id, &size);
    const int fd = g_unix_fd_list_get(fds, 0, nullptr);
    if (fd < 0) return TRUE;
    // Only the application's own page receives replies.
    const char* uri = webkit_web_page_get_uri(page);
    std::string json;
    if (uri && g_str_has_prefix(uri, kAppOrigin) && size < json.max_size()) {
        json.resize(size);
        if (read_all(fd, json.data(), size)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
            WebKitFrame* frame = webkit_web_page_get_main_frame(page);
#pragma GCC diagnostic pop
            std::u16string text;
            if (read_json_string(json, text)) {
                std::string().swap(json);
                deliver_string(frame, id, text);
            } else {
                deliver_bytes(frame, id, json);
            }
        }
    }
    close(fd);
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kReady, nullptr), nullptr, nullptr, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
