// JavaScriptCore keeps allocations of its own (string tables, VM data) until
// the process ends, which LeakSanitizer reports as leaks; they are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libjavascriptcoregtk-6.0.so\n";
}
