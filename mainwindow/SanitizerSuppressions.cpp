// What the sanitizer builds of both programs report inside the toolkit's own libraries, never
// in ours: fontconfig keeps the font patterns pango asked for in caches it never frees, GTK drops
// now and then a string it joined with g_strconcat while dispatching its own event sources (the
// report shows only g_malloc, as GLib keeps no frame pointers; our code never calls GLib), and
// GLib, GIO, pango and fontconfig synchronise their worker threads by means ThreadSanitizer
// cannot see, and GObject registers a type's interfaces under its class lock, which it takes
// for an inversion. The runtime looks these functions up by name, so this file is compiled into
// each program rather than archived in a library.
#if defined(__SANITIZE_ADDRESS__)
// The runtime's __tls_get_addr interceptor mistakes a dynamic TLS block that malloc placed 16
// bytes into a page for an old glibc block with a header, reads a bogus range from before it,
// and the leak check at exit faults on that range now and then; the programs load libraries with
// TLS (the plug-ins, GTK's modules), so a sanitizer build would fail to quit cleanly.
extern "C" const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:g_malloc\n";
}
#endif
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libpango\n"
           "race:libfontconfig.so\n"
           "deadlock:libgobject-2.0.so\n";
}
#endif
