// Tiny picture files that claim a size: headers written here, or small files FreeImage
// writes with their size fields changed.
#include "TinyPictures.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {
// Builds a file front to back. The methods append and return the object, so a header can be
// written as one chain in file order, with .b at the end copying the bytes out of the temporary.
struct Out {
    Bytes b;
    Out& u8(unsigned v) {
        // Keeps the low eight bits, which the wider writers rely on: be16(0x1234) hands over 0x12
        // and then 0x1234, stored as 34. It also means that a value too large for its field loses
        // its high bits without an error.
        b.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    Out& be16(unsigned v) { return u8(v >> 8).u8(v); }
    Out& be32(uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
    Out& le16(unsigned v) { return u8(v).u8(v >> 8); }
    // Low half first, so 100000 (0x000186A0) becomes A0 86 01 00, where be32 gives 00 01 86 A0.
    Out& le32(uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
    Out& text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Out& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Out& bytes(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // A PNG, MNG or JNG chunk.
    Out& chunk(const char* type, const Bytes& data) {
        // The length counts the data alone while the CRC covers type and data, hence the joined
        // copy. An empty chunk has length 0 and the CRC of its four letters.
        Bytes typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        be32(static_cast<uint32_t>(data.size()));
        bytes(typed);
        return be32(chunkCrc(typed.data(), typed.size()));
    }
};

void putBigEndian(Bytes& b, size_t at, uint32_t v, int bytes) {
    // at() throws if the field lies past the end, so a file laid out differently than expected
    // fails here instead of being written out of bounds. 100 in two bytes gives 00 64.
    for (int i = 0; i < bytes; ++i) b.at(at + size_t(i)) = static_cast<unsigned char>(v >> (8 * (bytes - 1 - i)));
}
void putLittleEndian(Bytes& b, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.at(at + size_t(i)) = static_cast<unsigned char>(v >> (8 * i));
}
size_t find(const Bytes& b, const std::string& text) {
    // Goes through std::string, so the text may hold zero bytes if the caller built it with them,
    // as exr does. The first match wins.
    const Bytes what(text.begin(), text.end());
    const auto at = std::search(b.begin(), b.end(), what.begin(), what.end());
    if (at == b.end()) throw std::runtime_error("no \"" + text + "\" in a file FreeImage wrote");
    return size_t(at - b.begin());
}

// A small picture as FreeImage writes it in the format.
Bytes written(FREE_IMAGE_FORMAT fif, int width, int height, FREE_IMAGE_TYPE type = FIT_BITMAP) {
    FIBITMAP* dib =
        type == FIT_BITMAP ? FreeImage_Allocate(width, height, 24) : FreeImage_AllocateT(type, width, height);
    FIMEMORY* memory = FreeImage_OpenMemory();
    const bool saved = dib && memory && FreeImage_SaveToMemory(fif, dib, memory, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    if (saved) FreeImage_AcquireMemory(memory, &data, &size);
    // The acquired pointer belongs to the memory stream, so the bytes are copied before it is
    // closed. After a failed save data is null and size 0, which gives an empty result, reported
    // once both handles are released.
    Bytes out(data, data + size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(dib);
    if (out.empty())
        throw std::runtime_error(std::string("FreeImage cannot write a small ") + FreeImage_GetFormatFromFIF(fif));
    return out;
}

// Its baseline frame header changed.
Bytes jpeg(uint32_t width, uint32_t height) {
    Bytes b = written(FIF_JPEG, 6, 4);
    // Starts after the two-byte start marker and steps from segment to segment. A segment's length
    // field counts itself but not its marker, so one of length 16 at offset 2 leads to 2 + 2 + 16
    // = 20.
    size_t at = 2;
    while (at + 9 < b.size() && !(b[at] == 0xFF && b[at + 1] == 0xC0)) at += 2 + (size_t(b[at + 2]) << 8 | b[at + 3]);
    if (at + 9 >= b.size()) throw std::runtime_error("no baseline frame header in a JPEG FreeImage wrote");
    // After the marker (2 bytes), length (2) and precision (1) come the height at 5 and the width
    // at 7, two bytes each.
    putBigEndian(b, at + 5, height, 2);
    putBigEndian(b, at + 7, width, 2);
    return b;
}

// The chunks of a PNG FreeImage writes, IHDR to IEND, with IHDR's size changed.
Bytes pngChunks(uint32_t width, uint32_t height) {
    Bytes b = written(FIF_PNG, 6, 4);
    putBigEndian(b, 16, width, 4);
    putBigEndian(b, 20, height, 4);
    // Computed last because it covers the two sizes just written. Without a matching CRC a reader
    // could reject the header before looking at the size.
    putBigEndian(b, 29, chunkCrc(&b[12], 17), 4);
    // Drops the 8 signature bytes: png() puts its own in front, and mng() embeds the chunks
    // without one.
    return Bytes(b.begin() + 8, b.end());
}

Bytes png(uint32_t width, uint32_t height) {
    return Out().u8(0x89).text("PNG\r\n\x1a\n").bytes(pngChunks(width, height)).b;
}

Bytes bmp(uint32_t width, uint32_t height) {
    // The first header states the file's real length, 14 + 40 + 16 = 70 bytes, and pixel data at
    // 54; the claim stands in the second header alone. 2835 pixels per metre are 72 dpi.
    return Out().text("BM").le32(14 + 40 + 16).le32(0).le32(54)
        .le32(40).le32(width).le32(height).le16(1).le16(24).le32(0).le32(0).le32(2835).le32(2835).le32(0).le32(0)
        .zeros(16).b;
}

// The directory entry's one-byte width and height are 0, which stands for 256, and cannot state a
// large side. The bitmap starts at 22, after the 6-byte header and one 16-byte entry.
Bytes ico(uint32_t width, uint32_t height) {
    // One entry, whose bitmap header (height twice: colour and mask) gives the size.
    return Out().le16(0).le16(1).le16(1).u8(0).u8(0).u8(0).u8(0).le16(1).le16(32).le32(40 + 16).le32(22)
        .le32(40).le32(width).le32(2 * height).le16(1).le16(32).le32(0).le32(0).le32(0).le32(0).le32(0).le32(0)
        .zeros(16).b;
}

Bytes jngHeader(uint32_t width, uint32_t height, bool alpha) {
    // Colour type 14 is colour with alpha and 10 colour without. The alpha depth, 8 or 0, has to
    // agree with it.
    return Out().be32(width).be32(height).u8(alpha ? 14 : 10).u8(8).u8(8).u8(0)
        .u8(alpha ? 8 : 0).u8(0).u8(0).u8(0).b;
}
Bytes jng(uint32_t width, uint32_t height) { return jngClaiming(width, height, jpeg(width, height), false); }

Bytes mng(uint32_t width, uint32_t height) {
    const Bytes header = Out().be32(width).be32(height).be32(1).be32(0).be32(0).be32(0).be32(0).b;
    // The embedded PNG brings its own IHDR and IEND but no signature, and claims the same size as
    // MHDR.
    return Out().u8(0x8A).text("MNG\r\n\x1a\n").chunk("MHDR", header).bytes(pngChunks(width, height))
        .chunk("MEND", {}).b;
}

Bytes iff(uint32_t width, uint32_t height, const char* kind, unsigned planes) {
    const Bytes header = Out().be16(width).be16(height).be16(0).be16(0).u8(planes).u8(0).u8(0).u8(0).be16(0)
        .u8(10).u8(11).be16(320).be16(200).b;
    const Bytes chunks = Out().text("BMHD").be32(20).bytes(header).text("BODY").be32(4).zeros(4).b;
    // The FORM length counts the kind as well as the chunks: 4 + (8 + 20) + (8 + 4) = 44. The
    // chunk lengths are even, so no padding byte is needed.
    return Out().text("FORM").be32(uint32_t(4 + chunks.size())).text(kind).bytes(chunks).b;
}

Bytes pnm(const char* magic, bool maximum, uint32_t width, uint32_t height) {
    // The bitmap kinds, P1 and P4, have no line for the largest sample value; in the others a
    // missing one would make the first sample be read as the maximum.
    return Out().text(std::string(magic) + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                      (maximum ? "255\n" : "")).text("0 0 0 0\n").b;
}

Bytes pcx(uint32_t width, uint32_t height) {
    // The window's corners are inclusive, hence the minus one. Bytes per line must be even, so a
    // width of 5 is stored as 6 and 6 stays 6. The header fills 128 bytes before the data.
    return Out().u8(10).u8(5).u8(1).u8(8).le16(0).le16(0).le16(width - 1).le16(height - 1).le16(72).le16(72)
        .zeros(48).u8(0).u8(3).le16((width + 1) & ~1u).le16(1).le16(0).le16(0).zeros(54).zeros(16).b;
}

Bytes ras(uint32_t width, uint32_t height) {
    return Out().be32(0x59A66A95).be32(width).be32(height).be32(24).be32(0).be32(1).be32(0).be32(0).zeros(16).b;
}

Bytes tga(uint32_t width, uint32_t height) {
    // TGA has no signature at its start; the 26-byte footer, two offsets and the TRUEVISION text
    // with its dot and zero, is what identifies the file.
    return Out().u8(0).u8(0).u8(2).zeros(5).le16(0).le16(0).le16(width).le16(height).u8(24).u8(0x20).zeros(12)
        .le32(0).le32(0).text("TRUEVISION-XFILE.").u8(0).b;
}

Bytes tiff(uint32_t width, uint32_t height) {
    Out o;
    o.text("II").le16(42).le32(8).le16(9);
    const auto entry = [&o](unsigned tag, unsigned type, uint32_t value) {
        // Little-endian order puts a two-byte value into the first bytes of the four-byte field,
        // so le32 serves both SHORT (3) and LONG (4).
        o.le16(tag).le16(type).le32(1).le32(value);
    };
    // Header, entry count, nine entries of 12 bytes and the offset of the next directory: 8 + 2 +
    // 108 + 4 = 122, where the strip begins. Adding an entry changes this sum and the count above;
    // the tags must stay in ascending order.
    const uint32_t data = 8 + 2 + 9 * 12 + 4;
    entry(256, 4, width);
    entry(257, 4, height);
    entry(258, 3, 8);  // grey, 8 bits, uncompressed, one strip
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, data);
    entry(277, 3, 1);
    entry(278, 4, height);
    entry(279, 4, width * height);
    return o.le32(0).zeros(16).b;
}

Bytes wbmpInteger(uint32_t v) {
    // Seven bits a byte, highest group first, with the top bit set on all but the last byte. 300
    // gives 2C as the last byte and 82 in front of it; 0 gives the single byte 00.
    Bytes out{static_cast<unsigned char>(v & 0x7F)};
    for (v >>= 7; v; v >>= 7) out.insert(out.begin(), static_cast<unsigned char>(0x80 | (v & 0x7F)));
    return out;
}
Bytes wbmp(uint32_t width, uint32_t height) {
    return Out().u8(0).u8(0).bytes(wbmpInteger(width)).bytes(wbmpInteger(height)).zeros(8).b;
}

Bytes psd(uint32_t width, uint32_t height) {
    // Height comes before width here. The three zero lengths are empty sections, followed by
    // compression 0, raw data.
    return Out().text("8BPS").be16(1).zeros(6).be16(3).be32(height).be32(width).be16(8).be16(3)
        .be32(0).be32(0).be32(0).be16(0).zeros(16).b;
}

Bytes cut(uint32_t width, uint32_t height) { return Out().le16(width).le16(height).le16(0).zeros(16).b; }

// Complete data for a small claim, the first bytes only for a large one.
Bytes xbm(uint32_t width, uint32_t height) {
    // Rows fill whole bytes: 6 × 4 needs 1 × 4 = 4 bytes and gets them, while 100000 × 100000
    // would need 12500 × 100000 and stops at 16.
    const uint64_t bytes = std::min<uint64_t>((uint64_t(width) + 7) / 8 * height, 16);
    std::string data;
    for (uint64_t i = 0; i < bytes; ++i) data += i % 2 ? "0xff, " : "0x00, ";
    return Out().text("#define claim_width " + std::to_string(width) + "\n#define claim_height " +
                      std::to_string(height) + "\nstatic char claim_bits[] = {\n" + data + "\n};\n").b;
}

Bytes xpm(uint32_t width, uint32_t height) {
    return Out().text("/* XPM */\nstatic char *claim[] = {\n\"" + std::to_string(width) + " " + std::to_string(height) +
                      " 1 1\",\n\"a c #000000\",\n\"aaaa\",\n};\n").b;
}

Bytes dds(uint32_t width, uint32_t height) {
    Out o;
    // The flags announce height, width and pixel format, with height stored first. The parts add
    // up to the stated 124: 72 up to the pixel format, 32 for it and 20 after it.
    o.text("DDS ").le32(124).le32(0x1007).le32(height).le32(width).zeros(4 * 3 + 44);
    o.le32(32).le32(4).text("DXT1").zeros(4 * 5);  // pixel format: DXT1 blocks
    return o.le32(0x1000).zeros(4 * 4).zeros(64).b;
}

Bytes gifFrame(uint32_t width, uint32_t height, bool palette) {
    Out o;
    // The logical screen stays 10 × 10 whatever is asked; the claim stands in the frame's own
    // descriptor below. The two colours are stored once, either here for the whole file or with
    // the frame.
    o.text("GIF89a").le16(10).le16(10).u8(palette ? 0x80 : 0).u8(0).u8(0);
    if (palette) o.u8(0).u8(0).u8(0).u8(255).u8(255).u8(255);
    o.u8(0x21).u8(0xF9).u8(4).zeros(4).u8(0);  // one extension
    o.u8(0x2C).le16(0).le16(0).le16(width).le16(height).u8(palette ? 0 : 0x80);
    if (!palette) o.u8(0).u8(0).u8(0).u8(255).u8(255).u8(255);  // the frame's own two colours
    // Code size 2, then one block of two bytes. Read in threes from the low bit they are 4
    // (clear), 0 (one pixel) and 5 (end), so the data stop after a single pixel.
    return o.u8(2).u8(2).u8(0x44).u8(0x01).u8(0).u8(0x3B).b;
}
Bytes gif(uint32_t width, uint32_t height) { return gifFrame(width, height, false); }

Bytes hdr(uint32_t width, uint32_t height) {
    return Out().text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                      std::to_string(width) + "\n").zeros(16).b;
}

Bytes sgi(uint32_t width, uint32_t height) {
    // The fields take 12 bytes and the header is padded to 512, where the samples begin.
    return Out().be16(474).u8(0).u8(1).be16(3).be16(width).be16(height).be16(3).zeros(512 - 12).zeros(16).b;
}

Bytes exr(uint32_t width, uint32_t height) {
    Bytes b = written(FIF_EXR, 6, 4, FIT_RGBF);
    for (const char* window : {"dataWindow", "displayWindow"}) {
        // Skips the name, its zero, "box2i" and its zero (7 bytes after the name) and the
        // attribute's four-byte size. The box is xMin, yMin, xMax, yMax with inclusive corners, so
        // the far corner at 8 and 12 gets the side minus one.
        const size_t at = find(b, std::string(window) + '\0' + "box2i" + '\0') + std::strlen(window) + 7 + 4;
        putLittleEndian(b, at + 8, width - 1, 4);
        putLittleEndian(b, at + 12, height - 1, 4);
    }
    return b;
}

// The image and tile sizes of a codestream's SIZ marker, which starts at `at`.
void putCodestreamSize(Bytes& b, size_t at, uint32_t width, uint32_t height) {
    // `at` is the start-of-codestream marker, two bytes before SIZ itself. The image size is at 8
    // and 12 and the tile size at 24 and 28; setting both keeps the picture a single tile.
    putBigEndian(b, at + 8, width, 4);
    putBigEndian(b, at + 12, height, 4);
    putBigEndian(b, at + 24, width, 4);
    putBigEndian(b, at + 28, height, 4);
}
Bytes j2k(uint32_t width, uint32_t height) {
    Bytes b = written(FIF_J2K, 64, 64);  // the encoder's resolution levels want 64 pixels
    putCodestreamSize(b, 0, width, height);
    return b;
}
Bytes jp2(uint32_t width, uint32_t height) {
    Bytes b = written(FIF_JP2, 64, 64);
    const size_t header = find(b, "ihdr") + 4;
    // The size stands twice in a JP2, in the ihdr box (height first) and in the codestream, and
    // both are changed so that they agree.
    putBigEndian(b, header, height, 4);
    putBigEndian(b, header + 4, width, 4);
    putCodestreamSize(b, find(b, "\xFF\x4F\xFF\x51"), width, height);
    return b;
}

Bytes pfm(uint32_t width, uint32_t height) {
    // The negative scale marks little-endian floats; 24 bytes are two pixels of three floats.
    return Out().text("PF\n" + std::to_string(width) + " " + std::to_string(height) + "\n-1.0\n").zeros(24).b;
}

// A version 2 picture whose first opcode after the header draws direct bits.
Bytes pict(uint32_t width, uint32_t height) {
    Out o;
    o.zeros(512).be16(0).be16(0).be16(0).be16(height).be16(width);  // size, frame
    o.be16(0x0011).be16(0x02FF).be16(0x0C00).zeros(24);  // version 2, its header
    // The high bit of the row bytes marks a pixel map. Rectangles are top, left, bottom, right, so
    // height comes before width in the frame, these bounds and the two rectangles after the pixel
    // map.
    o.be16(0x009A).be32(0xFF).be16(0x8000).be16(0).be16(0).be16(height).be16(width);
    o.be16(0).be16(4).be32(0).be16(72).be16(0).be16(72).be16(0).be16(16).be16(32).be16(3).be16(8)
        .be32(0).be32(0).be32(0);  // pixel map: 32 bits, 3 components
    o.be16(0).be16(0).be16(height).be16(width).be16(0).be16(0).be16(height).be16(width).be16(0);
    return o.zeros(64).b;
}

// Camera raw through LibRaw: the simplest layout it knows (Nokia's).
Bytes raw(uint32_t width, uint32_t height) {
    Bytes b = Out().text("NOKIARAW").zeros(512 - 8).b;
    putLittleEndian(b, 300, 512, 4);  // data offset
    putLittleEndian(b, 304, width * height, 4);  // 8 bits a sample
    putLittleEndian(b, 308, width, 2);
    putLittleEndian(b, 310, height, 2);
    return b;
}

Bytes webp(uint32_t width, uint32_t height) {
    Bytes b = written(FIF_WEBP, 6, 4);
    const size_t frame = find(b, "VP8 ") + 8;  // lossy: 3 bytes of frame tag, the start code, the sizes
    // The 3-byte frame tag and 3-byte start code precede the sizes. The side has 14 bits and the
    // top two are a scale, so a claim above 16383 would spill into the scale.
    putLittleEndian(b, frame + 6, width, 2);
    putLittleEndian(b, frame + 8, height, 2);
    return b;
}

// A JPEG XR container with the header of an 8-bit grey codestream (as jxrlib's encoder
// writes one): FreeImage's encoder does not work here.
Bytes jxr(uint32_t width, uint32_t height) {
    Out o;
    o.text("II").le16(0x01BC).le32(0x20);
    o.u8(0x24).u8(0xC3).u8(0xDD).u8(0x6F).u8(0x03).u8(0x4E).u8(0xFE).u8(0x4B);  // GUID of 8bppGray
    // The GUID sits at 8, where the first entry points, and ends at 24; eight zeros bring the
    // directory to 32, the 0x20 in the header.
    o.u8(0xB1).u8(0x85).u8(0x3D).u8(0x77).u8(0x76).u8(0x8D).u8(0xC9).u8(0x08).zeros(8);
    o.le16(8);
    const auto entry = [&o](unsigned tag, unsigned type, uint32_t count, uint32_t value) {
        o.le16(tag).le16(type).le32(count).le32(value);
    };
    entry(0xBC01, 1, 16, 8);  // pixel format
    entry(0xBC02, 4, 1, 0);
    entry(0xBC80, 4, 1, width);
    entry(0xBC81, 4, 1, height);
    entry(0xBC82, 11, 1, 0x4290049C);  // 72 dots per inch
    entry(0xBC83, 11, 1, 0x4290049C);
    // The directory takes 2 + 8 × 12 + 4 = 102 bytes from 32 on, so the codestream starts at 134,
    // or 0x86. Another entry would move it.
    entry(0xBCC0, 4, 1, 0x86);  // the codestream's offset and length
    entry(0xBCC1, 4, 1, 0x275);
    o.le32(0);
    // The codestream stores the sides minus one in 16 bits, so 65536 still fits, as 0xFFFF.
    o.text("WMPHOTO").u8(0).u8(0x11).u8(0x45).u8(0xC0).u8(0x01).be16(width - 1).be16(height - 1);
    for (unsigned v : {0x00, 0x80, 0x20, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x2A, 0xFF, 0xFF, 0x00,
                       0x00, 0x01})
        o.u8(v);
    return o.b;
}
}  // namespace

uint32_t chunkCrc(const unsigned char* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0 - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
        // applied or not without a branch. This is PNG's CRC-32: the four letters IEND give
        // AE426082.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

const std::vector<ClaimingFormat>& claimingFormats() {
    // The number beside a name is a side its header can state: 65535 for plain 16-bit fields,
    // 16383 for WebP, 65536 for JPEG XR. Names must stay unique, since claimingPicture takes the
    // first match.
    static const std::vector<ClaimingFormat> formats = {
        {"claim.bmp", 100000, bmp, false},
        {"claim.ico", 100000, ico, false},
        {"claim.jpg", 65500, jpeg, false},  // libjpeg's largest side
        {"claim.jng", 65500, jng, false},
        {"claim.iff", 65535, [](uint32_t w, uint32_t h) { return iff(w, h, "ILBM", 24); }, false},
        {"claim.lbm", 65535, [](uint32_t w, uint32_t h) { return iff(w, h, "PBM ", 8); }, false},
        {"claim.mng", 100000, mng, false},
        {"claim-ascii.pbm", 100000, [](uint32_t w, uint32_t h) { return pnm("P1", false, w, h); }, false},
        {"claim.pbm", 100000, [](uint32_t w, uint32_t h) { return pnm("P4", false, w, h); }, false},
        {"claim-ascii.pgm", 100000, [](uint32_t w, uint32_t h) { return pnm("P2", true, w, h); }, false},
        {"claim.pgm", 100000, [](uint32_t w, uint32_t h) { return pnm("P5", true, w, h); }, false},
        {"claim-ascii.ppm", 100000, [](uint32_t w, uint32_t h) { return pnm("P3", true, w, h); }, false},
        {"claim.ppm", 100000, [](uint32_t w, uint32_t h) { return pnm("P6", true, w, h); }, false},
        {"claim.pcx", 65535, pcx, false},
        {"claim.png", 100000, png, false},
        {"claim.ras", 100000, ras, false},
        {"claim.tga", 65535, tga, false},
        {"claim.tif", 100000, tiff, false},
        {"claim.wbmp", 65535, wbmp, true},
        {"claim.psd", 30000, psd, false},
        {"claim.cut", 65535, cut, true},
        {"claim.xbm", 100000, xbm, false},
        {"claim.xpm", 100000, xpm, false},
        {"claim.dds", 65536, dds, false},
        {"claim.gif", 65535, gif, false},
        {"claim.hdr", 100000, hdr, false},
        {"claim.sgi", 65535, sgi, false},
        {"claim.exr", 100000, exr, false},
        {"claim.j2k", 100000, j2k, false},
        {"claim.jp2", 100000, jp2, false},
        {"claim.pfm", 100000, pfm, false},
        {"claim.pct", 65535, pict, false},
        {"claim.raw", 16000, raw, false},  // LibRaw's largest side
        {"claim.webp", 16383, webp, false},
        {"claim.jxr", 65536, jxr, false},
    };
    return formats;
}

// The sides are not checked against the table: a width of 65536 for claim.tga would be stored in
// its 16-bit field as 0.
Bytes claimingPicture(const std::string& name, uint32_t width, uint32_t height) {
    for (const ClaimingFormat& f : claimingFormats())
        if (name == f.name) return f.bytes(width, height);
    throw std::runtime_error("no claiming picture " + name);
}

Bytes jngClaiming(uint32_t width, uint32_t height, const Bytes& colour, bool alpha) {
    Out o;
    // The colour data are taken as given, so the JPEG inside may state another size than the JHDR
    // chunk.
    o.u8(0x8B).text("JNG\r\n\x1a\n").chunk("JHDR", jngHeader(width, height, alpha)).chunk("JDAT", colour);
    if (alpha) o.chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});  // an empty zlib stream
    return o.chunk("IEND", {}).b;
}

Bytes jpeg2000Claiming(const std::string& name, uint32_t width, uint32_t height, unsigned components) {
    Bytes b = claimingPicture(name, width, height);
    // From the start of the codestream the component count is at 40 and the list at 42, with three
    // bytes for a component: depth and the two subsampling steps.
    const size_t siz = find(b, "\xFF\x4F\xFF\x51"), list = siz + 42;
    const size_t had = size_t(b.at(siz + 40)) << 8 | b.at(siz + 41);
    // Copied before the old list is erased, because the new one repeats this first entry for every
    // component.
    const Bytes first(b.begin() + long(list), b.begin() + long(list + 3));
    b.erase(b.begin() + long(list), b.begin() + long(list + 3 * had));
    for (unsigned i = 0; i < components; ++i) b.insert(b.begin() + long(list), first.begin(), first.end());
    // The marker's length is 38 plus the list, so 47 for three components and 41 for one.
    putBigEndian(b, siz + 4, 38 + 3 * components, 2);
    putBigEndian(b, siz + 40, components, 2);
    if (name == "claim.jp2") {
        putBigEndian(b, find(b, "ihdr") + 12, components, 2);
        const size_t box = find(b, "jp2c") - 4;
        // The list changed the file's size, by 6 bytes when going from three components to one, so
        // the box's length is set again. It counts its own four bytes and the type, hence the 4
        // subtracted above.
        putBigEndian(b, box, uint32_t(b.size() - box), 4);  // the codestream box runs to the end
    }
    return b;
}

Bytes jp2WithPaletteClaiming(uint32_t width, uint32_t height, unsigned columns) {
    const unsigned entries = 2;
    Out palette;
    // A box length includes its 8-byte header. With three columns: 8 + 3 + 3 depths + 2 × 3 values
    // = 20 bytes, and the cmap box below takes 8 + 4 × 3 = 20 as well.
    palette.be32(8 + 3 + columns + entries * columns).text("pclr").be16(entries).u8(columns);
    // Depths are stored minus one.
    for (unsigned i = 0; i < columns; ++i) palette.u8(7);  // 8 bits
    for (unsigned i = 0; i < entries * columns; ++i) palette.u8(i * 97);
    palette.be32(8 + 4 * columns).text("cmap");
    for (unsigned i = 0; i < columns; ++i) palette.be16(0).u8(1).u8(i);  // component 0 through column i
    // One component, whose samples are the indices into the palette.
    Bytes b = jpeg2000Claiming("claim.jp2", width, height, 1);
    const size_t header = find(b, "jp2h") - 4;
    const size_t length = size_t(b.at(header)) << 24 | size_t(b.at(header + 1)) << 16 |
                          size_t(b.at(header + 2)) << 8 | b.at(header + 3);
    // Both boxes have to lie inside jp2h, so they go in at its end and its length grows with them,
    // by 40 for three columns. The codestream box moves back but keeps its length.
    b.insert(b.begin() + long(header + length), palette.b.begin(), palette.b.end());
    putBigEndian(b, header, uint32_t(length + palette.b.size()), 4);
    return b;
}

Bytes gifWithPaletteClaiming(uint32_t width, uint32_t height) { return gifFrame(width, height, true); }

void writeFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Flushing brings out a write error that buffering would hide until the stream closes; a file
    // that could not be opened fails here too.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

Bytes fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file throws here, unlike readBytes, which gives back an empty string.
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
