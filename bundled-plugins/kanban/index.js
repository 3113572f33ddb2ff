// Built-in plugin: its view is part of the application window, so the script registers
// no commands.
