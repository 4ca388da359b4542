// GTK, fontconfig, WebKit and the GL driver keep allocations until the
// process ends; this program checks the page, not those libraries' memory.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
