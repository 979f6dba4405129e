// The size a picture file claims, read from its header before anything is decoded.
#pragma once

#include <cstdint>
#include <string>

// What a header says about the picture FreeImage would decode from the file.
struct ImageHeader {
    // width and height are those the decoder will allocate; when false, problem says in
    // plain words why the file must not be decoded.
    bool known = false;
    uint64_t width = 0;
    uint64_t height = 0;
    std::string problem;
};

// Reads, without decoding pixels, the size the FreeImage decoder of format fif (a
// FREE_IMAGE_FORMAT, as the loader picks it: from the content, else from the name) will
// allocate for the file at path with the given load flags. FreeImage's own header-only
// load serves where its size is the decoder's; the other formats are read here (GIF's
// first frame, JPEG 2000, DDS, SGI, XBM, WBMP, IFF, MNG/JNG, PICT; KOALA is always
// 320 x 200). Not known for a header that cannot be read, one on which the decoder
// would never finish (a truncated XBM, WBMP, IFF or PICT, a PICT whose opcodes lead
// back) or whose rows would overrun its buffer (a PICT of 32 bits), a JPEG 2000 picture whose channels (a JP2 palette's columns among them) hold
// more samples together than an RGBA picture of ofImageMaxPixels, or a format whose size cannot be read first. Reads at most the header, except for XBM (its hexadecimal data, to see
// that it is complete) and JNG (its JPEG data). Any thread.
ImageHeader readImageHeader(int fif, const std::string& path, int flags);
