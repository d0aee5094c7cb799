// The ThreadSanitizer reports the tsan build leaves out, each with its reason; linked into every test
// executable of that build only.

// NOLINTNEXTLINE(bugprone-reserved-identifier): the runtime looks this name up.
extern "C" const char* __tsan_default_suppressions() {
    return
        // libtorrent is not instrumented: it hands memory between its own threads (a torrent's
        // parameters, a settings pack, its session at teardown) through atomics ThreadSanitizer
        // cannot see, so its allocations, copies and frees are reported against each other. The only
        // code of ours it calls is the alert wake-up, a lock and a notify.
        "race:libtorrent-rasterbar.so\n"
        // libstdc++ counts an exception_ptr's owners with atomics inside the uninstrumented library:
        // the last owner freeing the exception looks unordered with the other owners' reads.
        "race:std::__exception_ptr::exception_ptr::_M_release\n"
        // Qt is not instrumented either, and its own locks are futexes ThreadSanitizer cannot see:
        // what Qt hands between its threads (its posted events, the scene graph's render thread,
        // its D-Bus connection's thread and the GLib loop under it) and frees in its own code is
        // reported against itself, and a string shared with a QVariant looks freed unordered when
        // the variant drops it there. A functor connected to a signal is called and freed under a
        // count Qt keeps in its own code, so its free after a call on another thread looks unordered.
        "called_from_lib:libQt6Core.so.6\n"
        "called_from_lib:libQt6Quick.so.6\n"
        "called_from_lib:libQt6DBus.so.6\n"
        "called_from_lib:libdbus-1.so.3\n"
        "called_from_lib:libglib-2.0.so.0\n"
        "deadlock:libdbus-1.so.3\n"
        "race:qobjectdefs_impl.h\n";
}
