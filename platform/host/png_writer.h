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

/* The Adler-32 checksum of n bytes (as zlib's adler32 from its start),
   sixteen bytes at a step where the machine allows. */
uint32_t PngAdler32(const uint8_t* bytes, size_t n);

/* Reads an 8-bit RGB or RGBA PNG back (for tests): fills width, height and
   pixels (0x00BBGGRR). false on failure. */
bool PngRead(const char* hostPath, int* width, int* height, std::vector<uint32_t>* pixels);

#endif /* WIN16_HOST_PNG_WRITER_H */
