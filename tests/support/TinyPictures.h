// Tiny picture files whose headers claim a chosen size, in every format FreeImage reads
// that has a size of its own, for the checks that must size a picture before decoding it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// One format: a file whose header claims width x height pixels, with next to no pixel
// data (a small claim decodes to that size, padded as the decoder pads a short file).
// KOALA (always 320 x 200) and PhotoCD (768 x 512) have no size to claim, and FreeImage
// does not read G3 at all.
struct ClaimingFormat {
    const char* name;  // the file name, whose extension FreeImage also goes by
    uint32_t largest;  // the largest side the header can hold
    Bytes (*bytes)(uint32_t width, uint32_t height);
    bool byNameOnly;  // FreeImage cannot tell the format from the content
};
const std::vector<ClaimingFormat>& claimingFormats();

// The same, by name ("claim.sgi"); throws for a name not in the list.
Bytes claimingPicture(const std::string& name, uint32_t width, uint32_t height);

// A JNG whose header claims width x height, holding the colour image given (a JPEG, as
// a JNG should), with an alpha plane, which the decoder makes at the header's size.
Bytes jngClaiming(uint32_t width, uint32_t height, const Bytes& colour, bool alpha);
// A JPEG 2000 codestream ("claim.j2k") or JP2 ("claim.jp2") whose header claims width x
// height pixels of `components` channels (copies of the first).
Bytes jpeg2000Claiming(const std::string& name, uint32_t width, uint32_t height, unsigned components);
// A JP2 of one component whose header claims width x height pixels, with a palette of two
// entries and `columns` 8-bit columns, each mapped to a channel.
Bytes jp2WithPaletteClaiming(uint32_t width, uint32_t height, unsigned columns);
// A GIF with a global colour table whose one frame claims width x height.
Bytes gifWithPaletteClaiming(uint32_t width, uint32_t height);

// Throws when the file cannot be written or read.
void writeFileBytes(const std::string& path, const Bytes& bytes);
Bytes fileBytes(const std::string& path);
// The CRC of PNG, MNG and JNG chunks, over the chunk's type and data.
uint32_t chunkCrc(const unsigned char* data, size_t size);
