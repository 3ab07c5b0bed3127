/*
 * host/png_writer.h - writes a raster as a PNG file (zlib) and reads one
 * back (libpng). Private to the platform.
 */
#ifndef WIN16_HOST_PNG_WRITER_H
#define WIN16_HOST_PNG_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

/* Writes width x height pixels (row-major, each 0x00BBGGRR) as a PNG at
   hostPath, replacing any file there: with a palette (1, 2, 4 or 8 bits a
   pixel) when they have at most 256 colours, else as 8-bit RGB. Read back,
   the pixels are exactly these. false on any failure (the partial file is
   removed). */
bool PngWrite(const char* hostPath, int width, int height, const uint32_t* pixels);

/* The pixels of one row that may have changed: [left, right), empty when
   left >= right. */
struct PngRowSpan {
  int left;
  int right;
};

/* The same for a series of pictures whose changes the caller knows (the
   screen's): changed[y] spans the pixels of row y that may differ from the
   picture the caller named `since` (cut to the picture); outside them the
   pixels are those of that picture. `now` names this picture, for the
   next call (any number unique to it, never 0). When `since` is not the
   last picture written this way, or its size differs, the whole picture
   is taken. Only the changed spans are read and packed. */
bool PngWriteChanged(const char* hostPath, int width, int height, const uint32_t* pixels,
                     const PngRowSpan* changed, uint64_t since, uint64_t now);

/* The Adler-32 checksum of n bytes (as zlib's adler32 from its start),
   thirty-two bytes at a step where the machine allows. */
uint32_t PngAdler32(const uint8_t* bytes, size_t n);

/* zlib's crc32 over n more bytes, sixteen bytes at a step
   with carry-less multiplies where the machine has them. */
uint32_t PngCrc32(uint32_t crc, const uint8_t* bytes, size_t n);

/* Reads an 8-bit RGB or RGBA PNG back (for tests): fills width, height and
   pixels (0x00BBGGRR). false on failure. */
bool PngRead(const char* hostPath, int* width, int* height, std::vector<uint32_t>* pixels);

#endif /* WIN16_HOST_PNG_WRITER_H */
