// What the sanitizer builds of the programs and the tests report inside the toolkit's own
// libraries, never in ours, and the one runtime option every one of them needs. The runtime
// looks these functions up by name, so this file is linked as an object into each program and
// test rather than archived in a library, where nothing would pull it in.
#if defined(__SANITIZE_ADDRESS__)
// The runtime's __tls_get_addr interceptor (GCC 12) mistakes a dynamic TLS block that malloc
// placed 16 bytes into a page for an old glibc block with a header, reads a bogus start and size
// from before it, and the leak checker's tracer then faults on that range at exit ("Tracer
// caught signal 11") now and then, in any process that loads libraries with TLS (the plug-ins,
// GTK's modules). Without the interceptor it scans no dynamic TLS at all.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

// fontconfig keeps the font patterns pango asked for in caches it never frees; GTK drops now
// and then a string it joined with g_strconcat while dispatching its own event sources (the
// report shows only g_malloc, as GLib keeps no frame pointers; our code never calls GLib).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:g_malloc\n";
}
#endif

#if defined(__SANITIZE_THREAD__)
// GLib, GIO, pango and fontconfig synchronise their worker threads (pango's font loading,
// GIO's pool) by means ThreadSanitizer cannot see, since those libraries are not instrumented;
// GObject registers a type's interfaces under its class lock, which ThreadSanitizer takes for a
// lock-order inversion on the one GUI thread. FFmpeg's buffer pools count their references with
// atomics of an uninstrumented library, and whichever thread drops the last one destroys the
// pool's mutex, which another thread took a moment before to hand its buffer back.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:av_buffer_pool_uninit\n"
           "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libpango\n"
           "race:libfontconfig.so\n"
           "deadlock:libgobject-2.0.so\n";
}
#endif
