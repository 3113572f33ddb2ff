/* Preloaded into the program by the read_file page benchmark (LD_PRELOAD), never part of
 * the application: a one-millisecond timer on the GTK main loop that writes every gap of
 * more than 5 ms between its ticks, as "end-ms length-ms" in wall-clock milliseconds, to
 * the file QUILLORY_PROBE_OUT names. A gap is the time the main loop ran nothing else. It
 * only starts in the process whose executable is named "quillory" (not in the driver or
 * the web processes, which inherit the preload). */
#include <glib.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static FILE* out;
static gint64 last;

static gboolean tick(gpointer data) {
    (void)data;
    const gint64 now = g_get_monotonic_time();
    if (last && now - last > 5000) {
        fprintf(out, "%lld %.1f\n", (long long)(g_get_real_time() / 1000), (double)(now - last) / 1000.0);
        fflush(out);
    }
    last = now;
    return G_SOURCE_CONTINUE;
}

__attribute__((constructor)) static void start(void) {
    const char* path = getenv("QUILLORY_PROBE_OUT");
    char exe[4096];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (!path || n <= 0) return;
    exe[n] = 0;
    const char* name = strrchr(exe, '/');
    if (strcmp(name ? name + 1 : exe, "quillory") != 0) return;
    out = fopen(path, "a");
    if (out) g_timeout_add(1, tick, NULL);
}
