// How the program's console lines reach whoever reads its standard output.
#pragma once

// Makes standard output line-buffered, so each progress line ("P:", "DB INSERTED",
// "OUT SIZE:", " Saving FILE ;") is out as soon as it ends, also into a file or a pipe
// (| tee), where the C library would otherwise hold them until a block is full. Call
// first in main, before anything is written; main thread.
void lineBufferStandardOutput();
