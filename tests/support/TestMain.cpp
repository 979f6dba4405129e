// The test programs' entry: a quiet, repeatable environment for GTK and Mesa, then GoogleTest.
#include <gtest/gtest.h>

#include <cstdlib>

// Memory the system libraries keep for the life of the process (caches, one-time
// initialisation), which LeakSanitizer would otherwise report after every test.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n"
           "leak:atk_bridge_adaptor_init\n"
           "leak:_dl_init\n"
           "leak:swrast_dri.so\n"
           "leak:libGLX_mesa.so\n"
           "leak:libX11.so\n";
}

#if defined(__SANITIZE_THREAD__)
// Mesa's software renderer synchronises its own threads in ways ThreadSanitizer cannot
// see (it is not instrumented); what it reports inside the driver is not ours.
extern "C" const char* __tsan_default_suppressions() {
    return "race:swrast_dri.so\n"
           "race:libGLX_mesa.so.0\n"
           "race:libLLVM\n"
           "deadlock:swrast_dri.so\n";
}
#endif

int main(int argc, char** argv) {
    // Defaults only: a caller's own setting wins.
    setenv("GSETTINGS_BACKEND", "memory", 0);  // no session bus under Xvfb
    setenv("NO_AT_BRIDGE", "1", 0);            // no accessibility bus either
    // The tests' own font set, whatever the machine has: "sans-serif" is DejaVu Sans.
    setenv("FONTCONFIG_FILE", TEST_FONTCONFIG_FILE, 1);
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // Rasterising on the drawing thread keeps llvmpipe's own threads out of the picture
    // and changes no pixel: ThreadSanitizer cannot see how they synchronise, and their
    // teardown at exit races the leak checker's scan of the threads.
    setenv("LP_NUM_THREADS", "0", 1);
#else
    setenv("LP_NUM_THREADS", "2", 0);          // many test programs share the cores
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
