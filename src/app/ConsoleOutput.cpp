// Standard output written a line at a time.
#include "ConsoleOutput.h"

#include <cstdio>

void lineBufferStandardOutput() { std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ); }
