// GTK, fontconfig, WebKit and the GL driver (loaded and unloaded at run
// time, so its frames cannot even be named) keep allocations until the
// process ends. What this test checks is the page, not those libraries'
// memory, so the leak check is off for this one program.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
