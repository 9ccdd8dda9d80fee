// Fontconfig keeps a cache for the life of the process (the first text that Qt draws
// allocates it); it is not a leak of this program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
