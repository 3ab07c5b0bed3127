/*
 * host/png_writer.h - writes a raster as a PNG file (libpng). Private to
 * the platform.
 */
#ifndef WIN16_HOST_PNG_WRITER_H
#define WIN16_HOST_PNG_WRITER_H

#include <cstdint>
#include <vector>

/* Writes width x height pixels (row-major, each 0x00BBGGRR) as an 8-bit
   RGB PNG at hostPath, replacing any file there. false on any failure (the
   partial file is removed). */
bool PngWrite(const char* hostPath, int width, int height, const uint32_t* pixels);

/* Reads an 8-bit RGB or RGBA PNG back (for tests): fills width, height and
   pixels (0x00BBGGRR). false on failure. */
bool PngRead(const char* hostPath, int* width, int* height, std::vector<uint32_t>* pixels);

#endif /* WIN16_HOST_PNG_WRITER_H */
