// Sanitizer settings built into every program of a sanitizer build, so that
// they hold however the program is started (test discovery, ctest, by hand).
//
// The program carries the score model twice: its own copy and the one inside
// libtavlo-gp, where it is hidden. The address sanitizer's one-definition check
// reports that pair although neither copy can see the other, so that check is
// off; every other check stays.
//
// The window tests also fill freed memory, so that a use after free inside Qt
// (which the sanitizer does not instrument) fails there as it would in a
// release build.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
#ifdef TAVLO_ASAN_FREE_FILL
    return "detect_odr_violation=0:strict_string_checks=1:max_free_fill_size=4096:free_fill_byte=190";
#else
    return "detect_odr_violation=0:strict_string_checks=1";
#endif
}

extern "C" __attribute__((visibility("default"), used)) const char* __ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

// Allocations that system libraries keep until exit.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:libQt6Gui\n"
           "leak:libQt6Core\n"
           "leak:libQt6Widgets\n"
           "leak:libglib\n"
           "leak:libdbus\n"
           "leak:libfluidsynth\n"
           "leak:libasound\n"
           "leak:libpulse\n";
}
