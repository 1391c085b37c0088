// What the sanitizer builds of both programs report inside the toolkit's own libraries, never
// in ours: fontconfig keeps the font patterns pango asked for in caches it never frees, GTK drops
// now and then a string it joined with g_strconcat while dispatching its own event sources (the
// report shows only g_malloc, as GLib keeps no frame pointers; our code never calls GLib), and
// GLib, GIO, pango and fontconfig synchronise their worker threads by means ThreadSanitizer
// cannot see, and GObject registers a type's interfaces under its class lock, which it takes
// for an inversion. The runtime looks these functions up by name, so this file is compiled into
// each program rather than archived in a library.
#if defined(__SANITIZE_ADDRESS__)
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
