// PNG files of the screen and of windows, through libpng.

#include "host/png_writer.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace {

struct File {
  FILE* f = nullptr;
  explicit File(FILE* file) : f(file) {}
  ~File() { if (f != nullptr) std::fclose(f); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
};

}  // namespace

bool PngWrite(const char* hostPath, int width, int height, const uint32_t* pixels) {
  if (hostPath == nullptr || width <= 0 || height <= 0 || pixels == nullptr) return false;
  std::vector<png_byte> rows(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    rows[i * 3] = static_cast<png_byte>(pixels[i] & 0xFF);
    rows[i * 3 + 1] = static_cast<png_byte>((pixels[i] >> 8) & 0xFF);
    rows[i * 3 + 2] = static_cast<png_byte>((pixels[i] >> 16) & 0xFF);
  }
  bool ok = false;
  {
    File file(std::fopen(hostPath, "wb"));
    if (file.f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
      png_init_io(png, file.f);
      png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                   PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                   PNG_FILTER_TYPE_DEFAULT);
      png_write_info(png, info);
      for (int y = 0; y < height; ++y) png_write_row(png, &rows[static_cast<size_t>(y) * width * 3]);
      png_write_end(png, nullptr);
      ok = true;
    }
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    if (std::fflush(file.f) != 0) ok = false;
  }
  if (!ok) std::remove(hostPath);
  return ok;
}

bool PngRead(const char* hostPath, int* width, int* height, std::vector<uint32_t>* pixels) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, hostPath)) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  pixels->resize(static_cast<size_t>(*width) * *height);
  for (size_t i = 0; i < pixels->size(); ++i)
    (*pixels)[i] = buf[i * 3] | (buf[i * 3 + 1] << 8) | (static_cast<uint32_t>(buf[i * 3 + 2]) << 16);
  return true;
}
