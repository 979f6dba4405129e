// The test programs' entry: a quiet, repeatable environment for GTK and Mesa, then GoogleTest.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

namespace {
// Set for the processes a test program starts, which keep their parent's folder.
const char* const kSessionFolder = "RIVOZEVOVO_TEST_SESSION_FOLDER";

// Points TMPDIR at a fresh folder for this test program and every process it starts (a
// death test's child runs the program again, and one that crashes removes nothing), and
// returns it for removal at the end. Empty in such a child, or when it cannot be made.
std::string startSessionFolder() {
    if (std::getenv(kSessionFolder)) return "";
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::temp_directory_path(ec);
    if (ec) return "";
    std::string folder = (parent / "rivozevovo-tests-XXXXXX").string();
    if (!mkdtemp(folder.data())) return "";
    // Others may pass through to the folders that the as-user tests give them.
    chmod(folder.c_str(), 0711);
    setenv("TMPDIR", folder.c_str(), 1);
    setenv(kSessionFolder, folder.c_str(), 1);
    return folder;
}
}  // namespace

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
    const std::string session = startSessionFolder();
    const int result = RUN_ALL_TESTS();
    if (!session.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(session, ec);
    }
    return result;
}
