// PNG files: every picture written reads back (through libpng) with exactly
// its pixels, whatever its colours, its size, and the pictures written
// before it.

#include "host/png_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

uint32_t Rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// The colour numbered i: distinct for every i below 65536.
uint32_t Numbered(int i) { return Rgb(i % 256, (i / 256) * 37 % 256, 255 - i % 256); }

// `colours` distinct colours over the picture (numbers first .. first +
// colours - 1), in stripes and a scatter.
Picture Coloured(int width, int height, int colours, uint32_t seed, int first = 0) {
  Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height)};
  uint32_t x = seed;
  for (int yy = 0; yy < height; ++yy)
    for (int xx = 0; xx < width; ++xx) {
      x = x * 1103515245u + 12345u;
      int i = (xx / 3 + yy / 2 + static_cast<int>((x >> 16) % 3 == 0 ? (x >> 8) : 0)) % colours;
      p.at(xx, yy) = Numbered(first + i);
    }
  // Every colour at least once.
  for (int i = 0; i < colours && i < width * height; ++i) p.pixels[static_cast<size_t>(i)] = Numbered(first + i);
  return p;
}

// A desktop: flat background, a shaded band (unless `flat`), a framed
// dialog with text-like dots.
Picture Screen(int width, int height, int dialog_x, int dialog_y, uint32_t text_seed, bool flat = false) {
  Picture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * height, Rgb(0, 128, 128))};
  for (int y = 0; y < (flat ? 0 : height / 4); ++y)
    for (int x = 0; x < width; ++x) p.at(x, y) = Rgb(0, 0, 255 - (y * 255) / (height / 4));
  uint32_t r = text_seed;
  for (int y = dialog_y; y < dialog_y + 120 && y < height; ++y)
    for (int x = dialog_x; x < dialog_x + 200 && x < width; ++x) {
      bool frame = y == dialog_y || x == dialog_x || y == dialog_y + 119 || x == dialog_x + 199;
      r = r * 1103515245u + 12345u;
      bool ink = y > dialog_y + 20 && y < dialog_y + 40 && (r >> 16) % 4 == 0;
      p.at(x, y) = frame ? Rgb(0, 0, 0) : ink ? Rgb(0, 0, 0) : Rgb(192, 192, 192);
    }
  return p;
}

class PngWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pngwriter.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes the picture, reads it back; the IHDR's colour type and bit depth
  // into *colour_type and *bits.
  void RoundTrip(const Picture& p, const std::string& what, int* colour_type = nullptr, int* bits = nullptr) {
    std::string path = dir_ + "/" + std::to_string(count_++) + ".png";
    ASSERT_TRUE(PngWrite(path.c_str(), p.width, p.height, p.pixels.data())) << what;
    ReadsBackAs(path, p, what, colour_type, bits);
  }

  // The file at path reads back as exactly the picture, its image data one
  // whole zlib stream.
  void ReadsBackAs(const std::string& path, const Picture& p, const std::string& what, int* colour_type = nullptr,
                   int* bits = nullptr) {
    int w = 0, h = 0;
    std::vector<uint32_t> back;
    ASSERT_TRUE(PngRead(path.c_str(), &w, &h, &back)) << what;
    ASSERT_EQ(w, p.width) << what;
    ASSERT_EQ(h, p.height) << what;
    for (size_t i = 0; i < back.size(); ++i)
      ASSERT_EQ(back[i], p.pixels[i] & 0xFFFFFF) << what << ": pixel " << i % w << "," << i / w;
    std::ifstream in(path, std::ios::binary);
    std::string head(26, '\0');
    in.read(head.data(), 26);
    if (bits) *bits = static_cast<unsigned char>(head[24]);
    if (colour_type) *colour_type = static_cast<unsigned char>(head[25]);
    ExpectWholeZlibStream(path, p.width, p.height, static_cast<unsigned char>(head[24]),
                          static_cast<unsigned char>(head[25]), what);
  }

  // The image data is one zlib stream that inflates to exactly the rows'
  // bytes and ends with their right checksum (a reader that stops at the
  // last row would not notice a bad end).
  static void ExpectWholeZlibStream(const std::string& path, int w, int h, int bits, int colour_type,
                                    const std::string& what) {
    std::ifstream in(path, std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string idat;
    for (size_t p = 8; p + 12 <= file.size();) {
      const auto* b = reinterpret_cast<const unsigned char*>(file.data() + p);
      size_t n = static_cast<size_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
      if (file.compare(p + 4, 4, "IDAT") == 0) idat += file.substr(p + 8, n);
      p += 12 + n;
    }
    const size_t row_bytes = colour_type == 2 ? static_cast<size_t>(w) * 3 : (static_cast<size_t>(w) * bits + 7) / 8;
    const size_t want = (row_bytes + 1) * static_cast<size_t>(h);
    std::vector<unsigned char> rows(want + 1);
    uLongf got = static_cast<uLongf>(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &got, reinterpret_cast<const Bytef*>(idat.data()), static_cast<uLong>(idat.size())),
              Z_OK)
        << what;
    EXPECT_EQ(got, want) << what;
  }

  std::string dir_;
  int count_ = 0;
};

TEST_F(PngWriterTest, ReadsBackExactlyWithTheFewestBitsItsColoursNeed) {
  struct Case {
    int width, height, colours;
    int colour_type, bits;  // 3: palette, 2: RGB
  } cases[] = {
      {1, 1, 1, 3, 1},      {13, 5, 2, 3, 1},      {7, 9, 3, 3, 2},      {9, 17, 4, 3, 2},
      {33, 19, 5, 3, 4},    {31, 37, 16, 3, 4},    {29, 23, 17, 3, 8},   {101, 41, 256, 3, 8},
      {103, 43, 257, 2, 8}, {64, 48, 4000, 2, 8},  {641, 479, 16, 3, 4}, {3, 200, 2, 3, 1},
  };
  for (const Case& c : cases) {
    std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + ", " +
                       std::to_string(c.colours) + " colours";
    int colour_type = 0, bits = 0;
    RoundTrip(Coloured(c.width, c.height, c.colours, static_cast<uint32_t>(c.width)), what, &colour_type, &bits);
    EXPECT_EQ(colour_type, c.colour_type) << what;
    EXPECT_EQ(bits, c.bits) << what;
  }
}

// Pictures of one size in a row, as screenshots come: each reads back as
// itself, however little or much changed since the one before.
TEST_F(PngWriterTest, EachOfASeriesOfScreensReadsBackAsItself) {
  const int w = 640, h = 480;
  std::vector<std::pair<std::string, Picture>> series;
  series.push_back({"first screen", Screen(w, h, 220, 180, 1)});
  series.push_back({"the same again", Screen(w, h, 220, 180, 1)});
  series.push_back({"other text in the dialog", Screen(w, h, 220, 180, 2)});
  series.push_back({"the dialog moved", Screen(w, h, 40, 300, 2)});
  Picture one_pixel = series.back().second;
  one_pixel.at(639, 479) = Rgb(192, 192, 192);
  series.push_back({"one pixel at the bottom corner", one_pixel});
  Picture new_colours = one_pixel;
  for (int i = 0; i < 40; ++i) new_colours.at(i, 470) = Rgb(255, i, 7);
  series.push_back({"forty new colours in one row", new_colours});
  series.push_back({"thousands of colours", Coloured(w, h, 5000, 9)});
  series.push_back({"a screen again after them", Screen(w, h, 220, 180, 3)});
  series.push_back({"200 colours", Coloured(w, h, 200, 4, 1000)});
  series.push_back({"100 others: with the last ones more than a palette holds", Coloured(w, h, 100, 5, 2000)});
  series.push_back({"the 200 again", Coloured(w, h, 200, 4, 1000)});
  series.push_back({"a smaller screen", Screen(320, 200, 10, 10, 4)});
  // Few colours after the size changed: a change in one part raises the
  // bits a pixel of all.
  series.push_back({"three colours", Screen(w, h, 220, 180, 1, true)});
  Picture more = Screen(w, h, 220, 180, 1, true);
  more.at(5, 5) = Rgb(255, 255, 0);
  more.at(6, 5) = Rgb(255, 0, 0);
  series.push_back({"two more in the top rows", more});
  for (int i = 0; i < 20; ++i) more.at(100 + i, 5) = Rgb(i, 255, 0);
  series.push_back({"twenty more in the same rows", more});
  series.push_back({"three colours again", Screen(w, h, 220, 180, 1, true)});
  // Each row is written less the row above it: a change in the last row of
  // a band of rows changes what the next band holds.
  for (int y : {15, 16, 31, 479}) {
    Picture line = Screen(w, h, 220, 180, 1, true);
    for (int x = 0; x < w; x += 3) line.at(x, y) = Rgb(0, 0, 0);
    series.push_back({"dots along row " + std::to_string(y), line});
  }
  series.push_back({"the first screen once more", Screen(w, h, 220, 180, 1)});
  // Runs longer than one repeat can say, rows like the one above but for a
  // pixel, and rows of one pixel alternating.
  Picture runs = Screen(w, h, 220, 180, 1, true);
  for (int x = 0; x < w; ++x) runs.at(x, 100) = x % 2 ? Rgb(0, 0, 0) : Rgb(192, 192, 192);
  for (int y = 101; y < 140; ++y) runs.at((y * 7) % w, y) = Rgb(0, 0, 0);
  series.push_back({"runs, near-copies of the row above, alternating pixels", runs});
  // Text: two colours mixed in every row (each row unlike the one above),
  // a third one now and then, and pixels with their top byte set (which
  // count as their colour alone).
  Picture text = Screen(w, h, 220, 180, 1, true);
  for (int y = 200; y < 260; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = (x * 5 + y * 3) % 11;
      if (k < 4) text.at(x, y) = Rgb(0, 0, 0);
      if (k == 4 && (x + y) % 37 == 0) text.at(x, y) = Rgb(128, 0, 0);
      if (k == 5 && (x + y) % 29 == 0) text.at(x, y) |= 0xFF000000u;
    }
  series.push_back({"two colours mixed, a third now and then, top bytes set", text});
  // Rows like the one above for a whole band, at one bit a pixel and 25
  // bytes a row: the copies from a row up come to 31 rows of 775 bytes,
  // three of the longest copy and one byte left, which no copy says.
  Picture band_of_copies{192, 64, std::vector<uint32_t>(192 * 64, Rgb(255, 255, 255))};
  band_of_copies.at(0, 0) = Rgb(0, 0, 0);
  series.push_back({"a band of rows each like the one above", band_of_copies});
  for (const auto& [what, picture] : series) RoundTrip(picture, what);
}

// The changed rows of one picture against another: per row, the span from
// the first to the last pixel that differs (empty when none does).
std::vector<PngRowSpan> Changed(const Picture& before, const Picture& after) {
  std::vector<PngRowSpan> spans(static_cast<size_t>(after.height), PngRowSpan{0, 0});
  for (int y = 0; y < after.height; ++y) {
    int left = after.width, right = 0;
    for (int x = 0; x < after.width; ++x) {
      const size_t i = static_cast<size_t>(y) * after.width + x;
      if (before.pixels[i] != after.pixels[i]) {
        left = std::min(left, x);
        right = x + 1;
      }
    }
    if (left < right) spans[static_cast<size_t>(y)] = PngRowSpan{left, right};
  }
  return spans;
}

// Screenshots whose changes the caller names: each picture reads back as
// itself whether its changed spans fall in one band or across two, bring
// new colours, raise the bits a pixel of every row, pass 256 colours, come
// after a picture of another size, or name a picture that was not the last
// (then they are not believed).
TEST_F(PngWriterTest, EachOfASeriesOfScreensWithTheirChangesReadsBackAsItself) {
  const int w = 640, h = 480;
  struct Step {
    std::string what;
    Picture picture;
    enum { kHonest, kNothingChanged, kWidened } spans;
    bool named_last;  // `since` names the picture written just before
  };
  std::vector<Step> steps;
  auto add = [&](const std::string& what, const Picture& p, decltype(Step::spans) spans = Step::kHonest,
                 bool named_last = true) { steps.push_back({what, p, spans, named_last}); };
  Picture screen = Screen(w, h, 220, 180, 1, true);
  add("the first screen", screen);
  Picture text = screen;
  for (int x = 230; x < 400; x += 2) text.at(x, 40) = Rgb(0, 0, 0);
  add("dots in one row of one band", text);
  Picture across = text;
  for (int y = 28; y < 36; ++y) across.at(300 + y, y) = Rgb(0, 0, 0);
  add("a stroke across two bands", across);
  add("the dots taken away: the rows below them like the ones above again", [&] {
    Picture back = across;
    for (int x = 230; x < 400; x += 2) back.at(x, 40) = screen.at(x, 40);
    return back;
  }());
  add("the dots again", across);
  Picture band_top = across;
  for (int x = 0; x < w; x += 5) band_top.at(x, 64) = Rgb(0, 0, 0);
  add("a band's first row made unlike the one above", band_top);
  Picture dots = band_top;
  for (int y = 300; y < 312; y += 2) dots.at(50, y) = Rgb(0, 0, 0);
  add("dots down a column, every other row", dots);
  Picture block = dots;
  for (int y = 300; y < 312; ++y)
    for (int x = 101; x < 201; ++x) block.at(x, y) = Rgb(0, 0, 0);
  add("a block beside them, its rows like the ones above only within it", block);
  Picture colour = across;
  for (int x = 10; x < 13; ++x) colour.at(x, 100) = Rgb(255, 255, 0);
  add("a new colour in the changed span", colour);
  Picture many = colour;
  for (int i = 0; i < 20; ++i) many.at(600 + i % 20, 470) = Rgb(i, 200, 7);
  add("past sixteen colours in the last band: every row packed again", many);
  add("the same spans widened to whole rows", many, Step::kWidened);
  add("thousands of colours", Coloured(w, h, 5000, 9));
  add("few colours again after them", screen);
  Picture moved = Screen(w, h, 40, 300, 2, true);
  add("the dialog moved, named after a picture that was not the last", moved, Step::kNothingChanged, false);
  add("a smaller screen", Screen(320, 200, 10, 10, 4, true));
  Picture odd = Coloured(637, 33, 3, 7);
  add("an odd width at two bits a pixel", odd);
  Picture odd2 = odd;
  odd2.at(5, 3) = odd.at(6, 3) == odd.at(5, 3) ? odd.at(7, 3) : odd.at(6, 3);
  odd2.at(636, 32) = odd.at(0, 0);
  add("single pixels changed inside packed bytes and at the last one", odd2);

  const Picture* before = nullptr;
  uint64_t name = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const Picture& p = step.picture;
    std::vector<PngRowSpan> spans(static_cast<size_t>(p.height), PngRowSpan{0, p.width});
    if (before != nullptr && before->width == p.width && before->height == p.height) {
      if (step.spans == Step::kHonest) spans = Changed(*before, p);
      if (step.spans == Step::kNothingChanged) spans.assign(spans.size(), PngRowSpan{0, 0});
      if (step.spans == Step::kWidened) spans.assign(spans.size(), PngRowSpan{-5, p.width + 9});
    }
    const uint64_t since = step.named_last ? name : name + 1000;
    const std::string path = dir_ + "/" + std::to_string(count_++) + ".png";
    ASSERT_TRUE(PngWriteChanged(path.c_str(), p.width, p.height, p.pixels.data(), spans.data(), since, name + 1));
    ++name;
    ReadsBackAs(path, p, step.what);
    before = &p;
  }
}

// Changed spans at every depth: spans that start or end inside a packed
// byte (their neighbours in it must stay), spans whose pixels became the
// row above's while the rest of the row differs from it, spans marked but
// come out as they were, and colours that raise the bits a pixel of a
// picture taken from its changes (each row packed before is widened), one
// step or two at a time. Every picture reads back as itself, at the fewest
// bits its palette needs.
TEST_F(PngWriterTest, ChangedSpansAtEveryDepthReadBackAsThemselves) {
  struct Case {
    int colours;      // of the first picture
    int first_bits;   // its bits a pixel
    std::vector<int> grow;  // colours added in later pictures, one picture each
    std::vector<int> grown_bits;  // the bits a pixel after each
  } cases[] = {
      {2, 1, {1, 2, 12, 1}, {2, 4, 8, 8}},  // 1 -> 2 -> 4 -> 8 bits
      {2, 1, {3}, {4}},                     // 1 -> 4 at once
      {3, 2, {20}, {8}},                    // 2 -> 8 at once
      {9, 4, {8}, {8}},
      {150, 8, {50}, {8}},
  };
  uint64_t name = 1000;
  int odd = 37;
  for (const Case& c : cases) {
    // Rows that end inside a byte at 1, 2 and 4 bits, three bands; a width
    // of its own for each case, so that no colours carry over.
    const int w = odd, h = 70;
    odd += 2;
    const std::string what = std::to_string(c.colours) + " colours";
    SCOPED_TRACE(what);
    std::vector<std::pair<std::string, Picture>> steps;
    Picture p = Coloured(w, h, c.colours, 11);
    steps.push_back({"the first picture", p});
    // Single pixels at each place inside a byte, in rows of each band.
    for (int x : {0, 1, 2, 3, 4, 5, 6, 7, 8, w - 2, w - 1}) {
      const int y = (x * 13) % h;
      p.at(x, y) = p.at((x + 1) % w, (y + 1) % h) == p.at(x, y) ? p.at((x + 3) % w, y) : p.at((x + 1) % w, (y + 1) % h);
    }
    steps.push_back({"single pixels at every place in a byte", p});
    // Spans that became the row above's, between pixels that differ from it.
    for (int y : {1, 31, 32, 33, 69}) {
      for (int x = 3; x < 30; ++x) p.at(x, y) = p.at(x, y - 1);
      p.at(1, y) = p.at(1, y - 1) == p.at(0, 0) ? p.at(1, 0) : p.at(0, 0);
    }
    steps.push_back({"spans like the row above", p});
    steps.push_back({"the same pixels, every row marked", p});
    int next = c.colours;
    for (size_t g = 0; g < c.grow.size(); ++g) {
      for (int k = 0; k < c.grow[g]; ++k, ++next) p.at((5 + 3 * k) % w, (7 + 11 * k + 5 * static_cast<int>(g)) % h) = Numbered(next);
      steps.push_back({"colours added: " + std::to_string(next), p});
    }
    const Picture* before = nullptr;
    for (size_t i = 0; i < steps.size(); ++i) {
      const auto& [step, picture] = steps[i];
      SCOPED_TRACE(step);
      std::vector<PngRowSpan> spans(static_cast<size_t>(h), PngRowSpan{0, w});
      if (before != nullptr && step.find("every row marked") == std::string::npos) spans = Changed(*before, picture);
      const std::string path = dir_ + "/" + std::to_string(count_++) + ".png";
      ASSERT_TRUE(PngWriteChanged(path.c_str(), w, h, picture.pixels.data(), spans.data(), name, name + 1));
      ++name;
      int bits = 0;
      ReadsBackAs(path, picture, step, nullptr, &bits);
      const size_t grown = i < 4 ? 0 : i - 3;
      EXPECT_EQ(bits, grown == 0 ? c.first_bits : c.grown_bits[grown - 1]);
      before = &picture;
    }
  }
}

// Rows that are the row above again but between two pixels, which fall at
// every place in a packed byte, at every depth: in a picture taken whole
// and in one taken from its changes, each reads back as itself.
TEST_F(PngWriterTest, RowsLikeTheOneAboveButBetweenTwoPixelsReadBackAsThemselves) {
  const int w = 45, h = 40;
  uint64_t name = 5000;
  for (int colours : {2, 3, 9, 150}) {
    SCOPED_TRACE(std::to_string(colours) + " colours");
    // Row 0 of many colours; each row below it row 0 again but for pixels
    // [a, b), which take other colours: a and b at every place in a byte.
    Picture p = Coloured(w, h, colours, 21);
    for (int y = 1; y < h; ++y) {
      const int a = y % 9, b = w - 1 - (y * 5) % 11;
      for (int x = 0; x < w; ++x)
        p.at(x, y) = x >= a && x < b ? Numbered((x + y) % colours) : p.at(x, 0);
      // The first and last of them differ from the row above.
      for (int x : {a, b - 1})
        if (p.at(x, y) == p.at(x, 0)) p.at(x, y) = Numbered((x + y + 1) % colours);
    }
    std::vector<PngRowSpan> all(static_cast<size_t>(h), PngRowSpan{0, w});
    std::string path = dir_ + "/" + std::to_string(count_++) + ".png";
    // Named after a picture that was not the last: taken whole.
    ASSERT_TRUE(PngWriteChanged(path.c_str(), w, h, p.pixels.data(), all.data(), 1, ++name));
    ReadsBackAs(path, p, "the whole picture");
    // Then the same again with its changes: each row's middle moved by one.
    Picture q = p;
    for (int y = 1; y < h; ++y)
      for (int x = 2; x < w - 2; ++x) q.at(x, y) = p.at(x + 1, y);
    path = dir_ + "/" + std::to_string(count_++) + ".png";
    ASSERT_TRUE(PngWriteChanged(path.c_str(), w, h, q.pixels.data(), Changed(p, q).data(), name, name + 1));
    ++name;
    ReadsBackAs(path, q, "its changes");
  }
}

// n bytes of noise from a seed, the same for the same seed.
std::vector<uint8_t> NoiseBytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> bytes(n);
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return bytes;
}

// The checksum of the image data is zlib's, at every length (the 32-byte
// steps, the bytes left over, the reductions every 5552 bytes) and for
// bytes of every size (all 0xFF sums the most).
TEST(PngAdler32, IsZlibsAdler32) {
  const std::vector<uint8_t> bytes = NoiseBytes(70000, 12345);
  const std::vector<uint8_t> ff(70000, 0xFF);
  for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{32},
                   size_t{33}, size_t{5551}, size_t{5552}, size_t{5553}, size_t{5552 * 2 + 7},
                   size_t{65536}, size_t{70000}}) {
    for (const std::vector<uint8_t>* data : {static_cast<const std::vector<uint8_t>*>(&bytes), &ff}) {
      uLong want = adler32(adler32(0L, Z_NULL, 0), data->data(), static_cast<uInt>(n));
      EXPECT_EQ(PngAdler32(data->data(), n), static_cast<uint32_t>(want)) << n << " bytes";
    }
  }
}

// The chunks' checksum is zlib's crc32: at every length about the sixteen
// bytes folded at a step, at every alignment, from the start and carried
// on from a running value.
TEST(PngCrc32, IsZlibsCrc32) {
  const std::vector<uint8_t> bytes = NoiseBytes(70000, 777);
  for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{32},
                   size_t{47}, size_t{48}, size_t{100}, size_t{4096}, size_t{65537}})
    for (size_t offset : {size_t{0}, size_t{1}, size_t{7}})
      for (uint32_t from : {0u, 0xDEADBEEFu}) {
        const uLong want = crc32(from, bytes.data() + offset, static_cast<uInt>(n));
        EXPECT_EQ(PngCrc32(from, bytes.data() + offset, n), static_cast<uint32_t>(want))
            << n << " bytes at " << offset << " from " << from;
      }
}

TEST_F(PngWriterTest, ReplacesALargerFileWhole) {
  std::string path = dir_ + "/again.png";
  Picture big = Coloured(200, 120, 300, 7);  // more than 256 colours: RGB, a large file
  ASSERT_TRUE(PngWrite(path.c_str(), big.width, big.height, big.pixels.data()));
  const auto big_size = std::filesystem::file_size(path);
  Picture small = Coloured(8, 8, 3, 1);
  ASSERT_TRUE(PngWrite(path.c_str(), small.width, small.height, small.pixels.data()));
  EXPECT_LT(std::filesystem::file_size(path), big_size / 10);  // nothing of the first file is left
  ReadsBackAs(path, small, "written over a larger file");
}

TEST_F(PngWriterTest, RefusesWhatItCannotWriteAndLeavesNoFile) {
  Picture p = Coloured(8, 8, 3, 1);
  std::string missing = dir_ + "/no/such/folder/x.png";
  EXPECT_FALSE(PngWrite(missing.c_str(), 8, 8, p.pixels.data()));
  std::string path = dir_ + "/empty.png";
  EXPECT_FALSE(PngWrite(path.c_str(), 0, 8, p.pixels.data()));
  EXPECT_FALSE(PngWrite(path.c_str(), 8, -1, p.pixels.data()));
  EXPECT_FALSE(PngWrite(path.c_str(), 8, 8, nullptr));
  EXPECT_FALSE(PngWrite(nullptr, 8, 8, p.pixels.data()));
  EXPECT_FALSE(std::filesystem::exists(path));
  std::vector<PngRowSpan> spans(8, PngRowSpan{0, 8});
  EXPECT_FALSE(PngWriteChanged(path.c_str(), 8, 8, p.pixels.data(), nullptr, 0, 1));
  EXPECT_FALSE(PngWriteChanged(path.c_str(), 0, 8, p.pixels.data(), spans.data(), 0, 1));
  EXPECT_FALSE(PngWriteChanged(missing.c_str(), 8, 8, p.pixels.data(), spans.data(), 0, 1));
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
