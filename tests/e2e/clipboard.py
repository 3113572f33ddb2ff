# Reads the system clipboard under the test display: the targets on offer and the text of
# the ones asked for, as JSON. Used by the end-to-end tests to see what the program copied.
import json
import sys

import gi

gi.require_version('Gdk', '3.0')
gi.require_version('Gtk', '3.0')
from gi.repository import Gdk, Gtk  # noqa: E402

clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
ok, atoms = clipboard.wait_for_targets()
out = {'targets': [a.name() for a in atoms] if ok else []}
for name in sys.argv[1:]:
    data = clipboard.wait_for_contents(Gdk.Atom.intern(name, False))
    out[name] = None if data is None else data.get_data().decode('utf-8', 'replace')
print(json.dumps(out))
