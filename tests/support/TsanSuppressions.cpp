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
        "race:std::__exception_ptr::exception_ptr::_M_release\n";
}
