// Picture sizes from file headers, walked the way FreeImage's decoders walk them.
#include "ImageHeader.h"

#include "ofImage.h"

#include <FreeImage.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {
struct Unload {
    void operator()(FIBITMAP* b) const { FreeImage_Unload(b); }
};
struct CloseMemory {
    void operator()(FIMEMORY* m) const { FreeImage_CloseMemory(m); }
};

const char* const damaged = "the file is damaged";

// The file through stdio, as FreeImage's own file functions read it, so a walk here
// takes the steps the decoder takes: reads at the end give nothing, seeks may pass it.
class File {
public:
    explicit File(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
    ~File() {
        if (f_) std::fclose(f_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    FILE* handle() const { return f_; }
    bool read(void* to, size_t n) { return std::fread(to, 1, n, f_) == n; }
    // One byte, -1 at the end.
    int byte() { return std::fgetc(f_); }
    bool seek(long offset, int origin = SEEK_CUR) { return std::fseek(f_, offset, origin) == 0; }
    long tell() const { return std::ftell(f_); }
    long size() {
        const long here = tell();
        seek(0, SEEK_END);
        const long end = tell();
        seek(here, SEEK_SET);
        return end;
    }

private:
    FILE* f_;
};

unsigned DLL_CALLCONV readFile(void* buffer, unsigned size, unsigned count, fi_handle handle) {
    return static_cast<unsigned>(std::fread(buffer, size, count, static_cast<FILE*>(handle)));
}
unsigned DLL_CALLCONV writeNothing(void*, unsigned, unsigned, fi_handle) { return 0; }
int DLL_CALLCONV seekFile(fi_handle handle, long offset, int origin) {
    return std::fseek(static_cast<FILE*>(handle), offset, origin);
}
long DLL_CALLCONV tellFile(fi_handle handle) { return std::ftell(static_cast<FILE*>(handle)); }

uint32_t bigEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}
uint32_t littleEndian(const unsigned char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}
constexpr uint32_t fourCC(const char (&s)[5]) {
    return uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | uint32_t(s[3]);
}

// FreeImage allocates |width| x |height| for the signed sizes its decoders hand it.
uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t(-v) : uint64_t(v); }

ImageHeader sized(uint64_t width, uint64_t height) {
    ImageHeader h;
    h.known = true;
    h.width = width;
    h.height = height;
    return h;
}
ImageHeader notKnown(std::string why) {
    ImageHeader h;
    h.problem = std::move(why);
    return h;
}

// FreeImage's own header-only load, from where the handle stands.
ImageHeader libraryHeader(FREE_IMAGE_FORMAT fif, FreeImageIO* io, fi_handle handle, int flags) {
    std::unique_ptr<FIBITMAP, Unload> header(FreeImage_LoadFromHandle(fif, io, handle, flags | FIF_LOAD_NOPIXELS));
    if (!header) return notKnown(damaged);
    return sized(FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get()));
}
ImageHeader libraryHeader(FREE_IMAGE_FORMAT fif, File& f, int flags) {
    FreeImageIO io{readFile, writeNothing, seekFile, tellFile};
    return libraryHeader(fif, &io, f.handle(), flags);
}

// The first frame, which FreeImage decodes without its playback flag.
ImageHeader gifHeader(File& f) {
    unsigned char screen[13];
    if (!f.read(screen, sizeof screen)) return notKnown(damaged);
    if (screen[10] & 0x80) f.seek(3L << ((screen[10] & 7) + 1));  // global colour table
    for (;;) {
        const int block = f.byte();
        if (block == 0x2C) {
            unsigned char frame[8];
            if (!f.read(frame, sizeof frame)) return notKnown(damaged);
            return sized(littleEndian(frame + 4, 2), littleEndian(frame + 6, 2));
        }
        if (block != 0x21 || f.byte() < 0) return notKnown(damaged);
        // An extension's sub-blocks, each after its length, up to a length of 0.
        int length = f.byte();
        for (; length > 0; length = f.byte()) f.seek(length);
        if (length < 0) return notKnown(damaged);
    }
}

ImageHeader sgiHeader(File& f) {
    unsigned char h[512];
    if (!f.read(h, sizeof h)) return notKnown(damaged);
    const uint32_t dimension = bigEndian(h + 4, 2);
    return sized(bigEndian(h + 6, 2), dimension < 2 ? 1 : bigEndian(h + 8, 2));
}

// XBM, read as FreeImage reads it: the last "#define ..._width" and "..._height" before
// the array's declaration. Its reader never sees the end of the file, so data that stops
// short of width x height bits would keep it reading for ever: that is looked at too.
class XbmReader {
public:
    explicit XbmReader(File& f) : f_(f) {
        for (int c = 0; c < 256; ++c) hex_[c] = 256;
        for (int c = 0; c < 10; ++c) hex_['0' + c] = c;
        for (int c = 0; c < 6; ++c) hex_['A' + c] = hex_['a' + c] = 10 + c;
    }

    ImageHeader read() {
        int width = -1, height = -1, version = 0;
        char line[512], name[512];
        while (version == 0) {
            if (!readLine(line)) return notKnown(damaged);
            if (std::strlen(line) == sizeof line - 1) return notKnown(damaged);
            int v = 0;
            if (std::sscanf(line, "#define %s %d", name, &v) == 2) {
                const char* t = std::strrchr(name, '_');
                t = t ? t + 1 : name;
                if (!std::strcmp("width", t)) width = v;
                else if (!std::strcmp("height", t)) height = v;
                continue;
            }
            if (std::sscanf(line, "static short %s = {", name) == 1) version = 10;
            else if (std::sscanf(line, "static char %s = {", name) == 1) version = 11;
            else if (std::sscanf(line, "static unsigned char %s = {", name) == 1) version = 11;
        }
        if (width == -1 || height == -1) return notKnown(damaged);
        const ImageHeader size = sized(magnitude(width), magnitude(height));
        if (size.width * size.height > ofImageMaxPixels) return size;
        const int64_t padding = version == 10 && width % 16 >= 1 && width % 16 <= 8 ? 1 : 0;
        const int64_t bytes = ((int64_t(width) + 7) / 8 + padding) * height;
        // With no bytes to read the decoder fails at once.
        if (bytes > 0 && !dataComplete(version, bytes)) return notKnown(damaged);
        return size;
    }

private:
    bool readLine(char (&line)[512]) {
        size_t i = 0;
        int c = 0;
        do {
            c = f_.byte();
            if (c < 0) {
                if (i == 0) return false;
                break;
            }
            line[i++] = static_cast<char>(c);
        } while (c != '\n' && i < sizeof line - 1);
        line[i] = 0;
        return true;
    }

    // False when the data ends before the decoder has all its bytes; a syntax error it
    // stops at counts as complete (it fails at once there).
    bool dataComplete(int version, int64_t bytes) {
        if (version == 10) {
            for (int64_t done = 0; done < bytes; done += 2) {
                int c = 0;
                while ((c = f_.byte()) != 'x')
                    if (c < 0) return false;
                for (int i = 0; i < 4; ++i) {
                    if ((c = f_.byte()) < 0) return false;
                    if (hex_[c] == 256) return true;
                }
            }
            return true;
        }
        for (int64_t done = 0; done < bytes; ++done) {
            int c = 0, value = 0;
            do {
                if ((c = f_.byte()) < 0) return false;
            } while (hex_[c] == 256);
            value = hex_[c];
            for (;;) {
                if ((c = f_.byte()) < 0) return false;
                if (hex_[c] != 256) {
                    value = value << 4 | hex_[c];
                    if (value >= 256) return true;
                } else if (c == 'x' || c == 'X') {
                    if (value != 0) return true;
                } else {
                    break;
                }
            }
        }
        return true;
    }

    File& f_;
    int hex_[256];
};

ImageHeader ddsHeader(File& f) {
    unsigned char h[128] = {};
    f.read(h, sizeof h);  // the decoder takes a short header as zeros
    const auto height = static_cast<int32_t>(littleEndian(h + 12, 4));
    const auto width = static_cast<int32_t>(littleEndian(h + 16, 4));
    const uint32_t flags = littleEndian(h + 80, 4);
    const uint32_t code = bigEndian(h + 84, 4);
    if (flags & 0x40) return sized(magnitude(width), magnitude(height));  // uncompressed
    // Compressed: whole blocks of 4 x 4 only.
    if ((flags & 4) && (code == fourCC("DXT1") || code == fourCC("DXT3") || code == fourCC("DXT5")))
        return sized(magnitude(width & ~3), magnitude(height & ~3));
    return sized(0, 0);  // nothing the decoder knows: it allocates nothing
}

// OpenJPEG holds every sample of every component in 4 bytes, whatever its depth: an RGBA
// picture at the pixel limit is the most it is given.
constexpr uint64_t maxSamples = 4 * ofImageMaxPixels;

// Samples of a component along one axis of the image area, as the decoder sizes it.
uint64_t sampledAlong(uint32_t from, uint32_t to, unsigned step) {
    return (uint64_t(to) + step - 1) / step - (uint64_t(from) + step - 1) / step;
}

// A JPEG 2000 codestream's SIZ marker, which must follow its start: the image area, and
// its components, each allocated by the decoder at its own sampling. A JP2 palette of
// paletteChannels columns turns the first component into that many channels.
ImageHeader codestreamHeader(File& f, uint32_t paletteChannels = 0) {
    unsigned char b[42];
    if (!f.read(b, sizeof b) || bigEndian(b, 2) != 0xFF4F || bigEndian(b + 2, 2) != 0xFF51)
        return notKnown(damaged);
    const uint32_t x = bigEndian(b + 8, 4), y = bigEndian(b + 12, 4);
    const uint32_t x0 = bigEndian(b + 16, 4), y0 = bigEndian(b + 20, 4);
    const ImageHeader size = sized(x > x0 ? x - x0 : 0, y > y0 ? y - y0 : 0);
    if (size.width * size.height > ofImageMaxPixels || x <= x0 || y <= y0) return size;
    const uint32_t components = bigEndian(b + 40, 2);
    uint64_t samples = 0, first = 0;
    for (uint32_t i = 0; i < components; ++i) {
        unsigned char c[3];  // depth, horizontal and vertical sampling
        if (!f.read(c, sizeof c) || c[1] == 0 || c[2] == 0) return notKnown(damaged);
        samples += sampledAlong(x0, x, c[1]) * sampledAlong(y0, y, c[2]);
        if (i == 0) first = samples;
    }
    uint32_t channels = components;
    if (paletteChannels * first > samples) {
        channels = paletteChannels;
        samples = paletteChannels * first;
    }
    if (samples <= maxSamples) return size;
    return notKnown("the picture is " + std::to_string(size.width) + " x " + std::to_string(size.height) +
                    " pixels with " + std::to_string(channels) + " channels, more than the limit of " +
                    std::to_string(ofImageMaxPixels / 1000000) + " million pixels with 4 channels");
}

// Gives fn the type of each box from `at` up to `end` and where its data starts and
// ends, while fn returns true. The codestream box is taken to run to the end, whatever
// its length says. False at a box whose length cannot be right.
template <typename Fn>
bool walkBoxes(File& f, long at, long end, Fn fn) {
    while (at < end) {
        unsigned char b[16];
        if (!f.seek(at, SEEK_SET) || !f.read(b, 8)) return false;
        uint64_t length = bigEndian(b, 4);
        long header = 8;
        if (length == 1) {
            if (!f.read(b + 8, 8)) return false;
            length = uint64_t(bigEndian(b + 8, 4)) << 32 | bigEndian(b + 12, 4);
            header = 16;
        }
        const uint32_t type = bigEndian(b + 4, 4);
        const bool codestream = type == fourCC("jp2c");
        if (!codestream && (length < uint64_t(header) || length > uint64_t(end - at))) return false;
        const long stop = codestream ? end : at + static_cast<long>(length);
        if (!fn(type, at + header, stop)) return true;
        at = stop;
    }
    return true;
}

// JP2: the codestream box; the decoder refuses a header box that disagrees with it. A
// palette with its component map (pclr, then cmap, in the header box) makes each of its
// columns a channel of the size of the component it maps.
ImageHeader jp2Header(File& f) {
    uint32_t paletteChannels = 0;
    bool palette = false, mapped = false;
    long codestream = -1;
    const auto inHeader = [&](uint32_t type, long data, long) {
        if (type == fourCC("pclr")) {
            unsigned char p[3];  // entries, columns
            palette = f.seek(data, SEEK_SET) && f.read(p, sizeof p);
            paletteChannels = palette ? p[2] : 0;
        } else if (type == fourCC("cmap")) {
            mapped = palette;
        }
        return true;
    };
    const bool whole = walkBoxes(f, 0, f.size(), [&](uint32_t type, long data, long stop) {
        // A damaged header box fails the decode: what it held up to there is enough.
        if (type == fourCC("jp2h")) walkBoxes(f, data, stop, inHeader);
        if (type == fourCC("jp2c")) codestream = data;
        return codestream < 0;
    });
    if (!whole || codestream < 0 || !f.seek(codestream, SEEK_SET)) return notKnown(damaged);
    return codestreamHeader(f, mapped ? paletteChannels : 0);
}

// WBMP's multi-byte integers, kept to 16 bits as the decoder keeps them.
uint32_t wbmpInteger(File& f) {
    uint32_t out = 0;
    for (int in = f.byte(); in >= 0; in = f.byte()) {
        out += in & 0x7F;
        if (!(in & 0x80)) break;
        out <<= 7;
    }
    return out;
}
ImageHeader wbmpHeader(File& f) {
    if ((wbmpInteger(f) & 0xFFFF) != 0) return sized(0, 0);  // a type the decoder refuses
    const int fixed = f.byte();
    if (fixed < 0) return notKnown(damaged);
    // Extension headers while their top bit is set: at the end of the file the decoder
    // would go on reading the last one for ever.
    for (int ext = fixed & 0x80; ext & 0x80;) {
        if ((ext = f.byte()) < 0) return notKnown(damaged);
        if ((ext & 0x60) == 0x00) wbmpInteger(f);
        else if ((ext & 0x60) == 0x60) f.seek(((ext & 0x70) >> 4) + (ext & 0x0F));
    }
    const uint32_t width = wbmpInteger(f) & 0xFFFF;
    return sized(width, wbmpInteger(f) & 0xFFFF);
}

// IFF: every bitmap header up to the body is allocated in turn; the largest counts. A
// file that ends before its body would keep the decoder reading for ever.
ImageHeader iffHeader(File& f) {
    unsigned char h[12];
    if (!f.read(h, sizeof h) || bigEndian(h, 4) != fourCC("FORM")) return notKnown(damaged);
    if (bigEndian(h + 8, 4) != fourCC("ILBM") && bigEndian(h + 8, 4) != fourCC("PBM ")) return notKnown(damaged);
    ImageHeader largest = sized(0, 0);
    for (;;) {
        unsigned char chunk[8];
        if (!f.read(chunk, sizeof chunk)) return notKnown(damaged);
        const uint32_t type = bigEndian(chunk, 4), length = bigEndian(chunk + 4, 4);
        const long data = f.tell();
        if (type == fourCC("BODY")) return largest;
        if (type == fourCC("BMHD")) {
            unsigned char b[4];
            if (!f.read(b, sizeof b)) return notKnown(damaged);
            const uint64_t w = bigEndian(b, 2), hgt = bigEndian(b + 2, 2);
            if (w * hgt >= largest.width * largest.height) largest = sized(w, hgt);
        }
        f.seek(data + long(length) + long(length & 1), SEEK_SET);
    }
}

// The JPEG that a JNG keeps in its JDAT chunks, and the alpha plane the decoder makes at
// the header's size from IDAT chunks: both are allocated.
ImageHeader jngHeader(std::vector<unsigned char>& jpeg, bool alpha, uint64_t width, uint64_t height, int flags) {
    std::unique_ptr<FIMEMORY, CloseMemory> memory(FreeImage_OpenMemory(jpeg.data(), DWORD(jpeg.size())));
    if (!memory) return notKnown(damaged);
    const FREE_IMAGE_FORMAT inner = FreeImage_GetFileTypeFromMemory(memory.get(), 0);
    if (inner == FIF_UNKNOWN) return notKnown(damaged);
    if (inner != FIF_JPEG) return notKnown("the JNG picture holds no JPEG image");
    std::unique_ptr<FIBITMAP, Unload> colour(
        FreeImage_LoadFromMemory(FIF_JPEG, memory.get(), flags | FIF_LOAD_NOPIXELS));
    if (!colour) return notKnown(damaged);
    const ImageHeader size = sized(FreeImage_GetWidth(colour.get()), FreeImage_GetHeight(colour.get()));
    if (alpha && width * height > size.width * size.height) return sized(width, height);
    return size;
}

// MNG and JNG, through the chunks FreeImage reads for both: the first PNG (from its
// IHDR) or the first JNG (up to its IEND) is the picture.
ImageHeader chunkHeader(File& f, int flags) {
    const long end = f.size();
    f.seek(8, SEEK_SET);
    uint64_t width = 0, height = 0;
    unsigned alphaCompression = 0;
    bool alpha = false, colour = false;
    std::vector<unsigned char> jpeg;
    for (;;) {
        unsigned char chunk[8];
        if (!f.read(chunk, sizeof chunk)) return notKnown(damaged);
        const uint32_t length = bigEndian(chunk, 4), type = bigEndian(chunk + 4, 4);
        const long data = f.tell();
        if (length > 0 && data + long(length) > end) return notKnown(damaged);
        if (type == fourCC("IHDR")) {
            unsigned char b[8];
            if (length < 8 || !f.read(b, sizeof b)) return notKnown(damaged);
            return sized(bigEndian(b, 4), bigEndian(b + 4, 4));
        }
        if (type == fourCC("JHDR")) {
            unsigned char b[16];
            if (length != 16 || !f.read(b, sizeof b)) return notKnown(damaged);
            width = bigEndian(b, 4);
            height = bigEndian(b + 4, 4);
            alphaCompression = b[13];
        } else if (type == fourCC("JDAT")) {
            colour = true;
            jpeg.resize(jpeg.size() + length);
            if (!f.read(jpeg.data() + jpeg.size() - length, length)) return notKnown(damaged);
        } else if (type == fourCC("IDAT")) {
            if (alphaCompression == 0 && length > 0) alpha = true;
        } else if (type == fourCC("IEND")) {
            if (!colour) return notKnown(damaged);
            return jngHeader(jpeg, alpha, width, height, flags);
        } else if (type == fourCC("MEND")) {
            return notKnown(damaged);
        }
        f.seek(data + long(length) + 4, SEEK_SET);
    }
}

// PICT: FreeImage's reader follows the QuickDraw opcodes up to the first pixel map, bit
// map or JPEG, and allocates that one's bounds. This takes the same steps.
class PictReader {
public:
    explicit PictReader(File& f) : f_(f) {}

    ImageHeader read(int flags) {
        f_.seek(512, SEEK_SET);
        u16();  // the version 1 picture size
        rect();  // the frame
        int b = 0;
        while ((b = f_.byte()) == 0) {
        }
        // At the end of the file the decoder would go on reading zeros for ever.
        if (b != 0x11) return notKnown(damaged);
        const unsigned version = u8();
        if (version == 2 && u8() != 0xFF) return notKnown(damaged);
        Kind kind = Kind::None;
        Rect bounds{};
        while (kind == Kind::None) {
            const long start = f_.tell();
            unsigned op = 0;
            if (version == 1 || f_.tell() % 2 != 0) op = u8();
            if (version == 2) op = u16();
            if (op == 0xFF || op == 0xFFFF) return notKnown("the picture holds drawing commands only, no pixels");
            if (op < 0xA2) {
                if (!skipShortOpcode(op, kind, bounds)) return notKnown(damaged);
            } else if (op == 0xC00) {
                take(24);  // the version 2 header
            } else if (op == 0x8200) {
                if (!findJpeg()) return notKnown(damaged);
                kind = Kind::Jpeg;
            } else if (op >= 0xA2 && op <= 0xAF) {
                f_.seek(long(u16()));
            } else if ((op >= 0xB0 && op <= 0xCF) || (op >= 0x8000 && op <= 0x80FF)) {
                // no data
            } else if ((op >= 0xD0 && op <= 0xFE) || op >= 8100) {  // decimal, as the decoder has it
                f_.seek(long(static_cast<int32_t>(u32())));
            } else if (op >= 0x100 && op <= 0x7FFF) {
                f_.seek(long((op >> 7) & 255));
            } else {
                return notKnown(damaged);
            }
            // The decoder follows a length backwards too, so two opcodes that lead to each
            // other would keep it going round for ever: each must move on.
            if (f_.tell() <= start) return notKnown(damaged);
        }
        switch (kind) {
        case Kind::Jpeg:
            return libraryHeader(FIF_JPEG, f_, flags);
        case Kind::PixMap:
            bounds = rect();
            layout_ = pixMap();
            [[fallthrough]];
        case Kind::DirectBits: {
            const ImageHeader size = sized(magnitude(int(bounds.right) - int(bounds.left)),
                                           magnitude(int(bounds.bottom) - int(bounds.top)));
            if (size.width * size.height > ofImageMaxPixels || rowFits(bounds)) return size;
            return notKnown("the PICT picture's rows are wider than its decoder can hold");
        }
        case Kind::BitMap:
            bounds = rect();
            return sized((bounds.right - bounds.left) & 0xFFFF, (bounds.bottom - bounds.top) & 0xFFFF);
        case Kind::None:
            break;
        }
        return notKnown(damaged);
    }

private:
    enum class Kind { None, DirectBits, Jpeg, PixMap, BitMap };
    struct Rect {
        unsigned top, left, bottom, right;
    };

    // A missing byte reads as 0, as in the decoder.
    unsigned u8() {
        const int c = f_.byte();
        return c < 0 ? 0 : unsigned(c);
    }
    unsigned u16() {
        const unsigned high = u8();
        return high << 8 | u8();
    }
    uint32_t u32() {
        const uint32_t high = u16();
        return high << 16 | u16();
    }
    Rect rect() {
        Rect r{};
        r.top = u16();
        r.left = u16();
        r.bottom = u16();
        r.right = u16();
        return r;
    }
    // Bytes the decoder reads and drops (a seek would pass the end where reads stop).
    void take(int bytes) {
        while (bytes-- > 0) u8();
    }
    struct PixelLayout {
        unsigned size, components;
    };
    // A PixMap after its bounds.
    PixelLayout pixMap() {
        take(2 + 2 + 4 + 4 + 4 + 2);  // version, pack type and size, resolutions, pixel type
        PixelLayout p{};
        p.size = u16();
        p.components = u16();
        take(2 + 4 + 4 + 4);
        return p;
    }
    // The decoder unpacks each row of 32 bits into a buffer of the row bytes given (of
    // 16 bits of width x 4 for direct bits) and takes width bytes of each plane from it,
    // so a shorter buffer is read and written past its end.
    bool rowFits(const Rect& bounds) const {
        const int width = int(bounds.right) - int(bounds.left);
        if (layout_.size != 32 || width <= 0) return true;
        const unsigned buffer = rowBytes_ ? rowBytes_ : (unsigned(width) * 4) & 0xFFFF;
        return uint64_t(buffer) >= uint64_t(width) * (layout_.components == 3 ? 3 : 4);
    }

    // Opcodes below 0xA2: false where the decoder gives up.
    bool skipShortOpcode(unsigned op, Kind& kind, Rect& bounds) {
        switch (op) {
        case 0x01: {  // clip region
            const unsigned length = u16();
            if (length == 0x0A) rect();
            else f_.seek(long(int(length) - 2));
            return true;
        }
        case 0x12:
        case 0x13:
        case 0x14:
            return skipPattern();
        case 0x70:
        case 0x71:
        case 0x72:
        case 0x73:
        case 0x74:
        case 0x75:
        case 0x76:
        case 0x77:  // polygons
            f_.seek(long((u16() - 2) & 0xFFFF));
            return true;
        case 0x90:
        case 0x91:
        case 0x98:
        case 0x99:  // bits clipped by a rectangle or a region
            rowBytes_ = u16();
            kind = rowBytes_ & 0x8000 ? Kind::PixMap : Kind::BitMap;
            return true;
        case 0x9A:  // direct bits
            take(6);
            bounds = rect();
            layout_ = pixMap();
            take(8 + 8 + 2);  // source and destination, mode
            kind = Kind::DirectBits;
            return true;
        case 0xA1: {  // long comment
            u16();
            const unsigned length = u16();
            if (length > 0) f_.seek(long(length));
            return true;
        }
        default: {
            const int length = shortOpcodeLength(op);
            f_.seek(length < 0 ? long(u16()) : long(length));
            return true;
        }
        }
    }

    // The data after opcodes 0x00 to 0xA1 that the decoder steps over by their size (-1:
    // a 16-bit length comes first; 0 also for those handled above).
    static int shortOpcodeLength(unsigned op) {
        static const struct {
            unsigned from, to;
            int length;
        } ranges[] = {{0x02, 0x02, 8}, {0x03, 0x03, 2}, {0x04, 0x04, 1}, {0x05, 0x05, 2}, {0x06, 0x07, 4},
                      {0x08, 0x08, 2}, {0x09, 0x0A, 8}, {0x0B, 0x0C, 4}, {0x0D, 0x0D, 2}, {0x0E, 0x0F, 4},
                      {0x10, 0x10, 8}, {0x11, 0x11, 1}, {0x15, 0x16, 2}, {0x1A, 0x1B, 6}, {0x1D, 0x1D, 6},
                      {0x1F, 0x1F, 6}, {0x20, 0x20, 8}, {0x21, 0x21, 4}, {0x22, 0x22, 6}, {0x23, 0x23, 2},
                      {0x24, 0x27, -1}, {0x2C, 0x2F, -1}, {0x30, 0x37, 8}, {0x40, 0x47, 8}, {0x50, 0x57, 8},
                      {0x60, 0x67, 12}, {0x68, 0x6F, 4}, {0x92, 0x97, -1}, {0x9B, 0x9F, -1}, {0xA0, 0xA0, 2}};
        for (const auto& r : ranges)
            if (op >= r.from && op <= r.to) return r.length;
        return 0;
    }

    bool skipPattern() {
        const unsigned type = u16();
        if (type == 2) {
            f_.seek(8 + 5);
            return true;
        }
        if (type != 1) return false;
        f_.seek(8);
        const unsigned rowBytes = u16();
        const Rect bounds = rect();
        const unsigned pixelSize = pixMap().size;
        if (!skipColorTable()) return false;
        skipBits(bounds, rowBytes, pixelSize);
        return true;
    }

    bool skipColorTable() {
        u32();
        const unsigned flags = u16();
        const unsigned colors = (u16() + 1) & 0xFFFF;
        for (unsigned i = 0; i < colors; ++i) {
            unsigned value = u16();
            if (flags & 0x8000) value = i;
            if (value >= colors || value >= 256) return false;
            take(6);
        }
        return true;
    }

    void skipBits(const Rect& bounds, unsigned rowBytes, unsigned pixelSize) {
        const int height = int(bounds.bottom) - int(bounds.top);
        const int width = int(bounds.right) - int(bounds.left);
        if (pixelSize <= 8) rowBytes &= 0x7FFF;
        unsigned pixelWidth = unsigned(width) & 0xFFFF;
        if (pixelSize == 16) pixelWidth = (pixelWidth * 2) & 0xFFFF;
        if (rowBytes == 0) rowBytes = pixelWidth;
        if (rowBytes < 8) {
            f_.seek(long(int(rowBytes) * height));
            return;
        }
        for (int i = 0; i < height; ++i) f_.seek(long(rowBytes > 250 ? u16() : u8()));
    }

    // Up to the JPEG's start within the QuickTime data; at the end of the file the
    // decoder would go on looking for ever.
    bool findJpeg() {
        const uint32_t length = u32();
        for (uint32_t i = 0; i < length;) {
            unsigned char d[2];
            if (!f_.read(d, 2)) return false;
            f_.seek(-2);
            if (d[0] == 0xFF && d[1] == 0xD8) return true;
            u8();
            ++i;
        }
        return false;
    }

    File& f_;
    unsigned rowBytes_ = 0;  // of bits clipped by a rectangle or region; none for direct bits
    PixelLayout layout_{};
};
}  // namespace

ImageHeader readImageHeader(int format, const std::string& path, int flags) {
    const auto fif = static_cast<FREE_IMAGE_FORMAT>(format);
    File f(path);
    if (!f.handle()) return notKnown("the file cannot be opened");
    switch (fif) {
    case FIF_GIF: return gifHeader(f);
    case FIF_SGI: return sgiHeader(f);
    case FIF_XBM: return XbmReader(f).read();
    case FIF_DDS: return ddsHeader(f);
    case FIF_J2K: return codestreamHeader(f);
    case FIF_JP2: return jp2Header(f);
    case FIF_WBMP: return wbmpHeader(f);
    case FIF_IFF: return iffHeader(f);
    // FreeImage reads a JNG header alone, but then sizes neither its alpha plane nor a
    // colour image that is not JPEG.
    case FIF_MNG:
    case FIF_JNG: return chunkHeader(f, flags);
    case FIF_PICT: return PictReader(f).read(flags);
    case FIF_KOALA: return sized(320, 200);  // the format's one size
    default: break;
    }
    if (!FreeImage_FIFSupportsNoPixels(fif)) {
        const char* name = FreeImage_GetFormatFromFIF(fif);
        return notKnown(std::string("the size of ") + (name ? name : "such") +
                        " pictures cannot be read before decoding them");
    }
    return libraryHeader(fif, f, flags);
}
