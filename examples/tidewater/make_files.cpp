// Lays out the Tidewater Notes sample package's source tree: copies the text
// files as written and generates its binary files (help file, dictionary,
// screen fonts) deterministically, so that the disks built from it are the
// same bytes on every machine.
//
//   make_files SOURCE_DIR OUT_DIR
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A small linear congruential generator: same seed, same bytes everywhere.
struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

bool WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

void Append(std::vector<uint8_t>& v, const std::string& s) { v.insert(v.end(), s.begin(), s.end()); }

// The word list: 20,000 made-up words from English-like syllables, one per
// line with DOS line ends, sorted as generated (the checker sorts on load).
std::vector<uint8_t> Dictionary() {
    static const char* const kOnsets[] = {"b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s",
                                          "t", "w", "br", "ch", "cl", "dr", "gr", "sh", "st", "th", "tr"};
    static const char* const kVowels[] = {"a", "e", "i", "o", "u", "ea", "oo", "ai", "ou"};
    static const char* const kCodas[] = {"", "n", "r", "s", "t", "ck", "ng", "st", "nd", "ll"};
    Lcg rng{20261212u};
    std::vector<uint8_t> out;
    Append(out, "TIDEWATER DICTIONARY 2.1\r\n");
    for (int i = 0; i < 20000; ++i) {
        std::string word;
        int syllables = 1 + static_cast<int>(rng.Next() % 3);
        for (int s = 0; s < syllables; ++s) {
            word += kOnsets[rng.Next() % (sizeof kOnsets / sizeof *kOnsets)];
            word += kVowels[rng.Next() % (sizeof kVowels / sizeof *kVowels)];
            word += kCodas[rng.Next() % (sizeof kCodas / sizeof *kCodas)];
        }
        Append(out, word + "\r\n");
    }
    return out;
}

// Screen fonts: a header, then two 8x8 and 8x10 bitmap faces of 256 glyphs
// and a table of glyph widths: binary data with some structure.
std::vector<uint8_t> Fonts() {
    Lcg rng{0x70F0u};
    std::vector<uint8_t> out;
    Append(out, std::string("TDFONT\x1A\x02", 8));
    for (int height : {8, 10}) {
        out.push_back(static_cast<uint8_t>(height));
        for (int glyph = 0; glyph < 256; ++glyph)
            for (int row = 0; row < height; ++row)
                out.push_back(static_cast<uint8_t>((glyph * 37 + row * 11) ^ (rng.Next() & 0x81)));
    }
    while (out.size() < 24576) out.push_back(static_cast<uint8_t>(rng.Next() % 9));
    return out;
}

// The help file: topics of text with binary topic headers between them.
std::vector<uint8_t> HelpFile() {
    static const char* const kTopics[] = {
        "Creating a notebook", "Opening a notebook", "Searching your notes", "Printing",
        "Spelling", "Screen fonts", "The note viewer", "Keyboard shortcuts"};
    std::vector<uint8_t> out;
    Append(out, std::string("TDHLP\0\x01\x00", 8));
    uint16_t topic = 0;
    while (out.size() < 40000) {
        const char* title = kTopics[topic % 8];
        out.push_back(0xFE);
        out.push_back(static_cast<uint8_t>(topic & 0xFF));
        out.push_back(static_cast<uint8_t>(topic >> 8));
        Append(out, title);
        out.push_back(0);
        for (int para = 0; para < 6; ++para)
            Append(out, std::string("In Tidewater Notes, ") + title +
                            " works from the File menu or with the toolbar. Choose the command, "
                            "answer the dialog box and press Enter.\r\n");
        ++topic;
    }
    return out;
}

// The run-time library: the same layout in two versions; disk 2 carries the
// newer one, which replaces disk 1's only when the user agrees.
std::vector<uint8_t> RuntimeLibrary(int patch) {
    Lcg rng{0xD11u};
    std::vector<uint8_t> out;
    Append(out, std::string("TDRT\x02\x01", 6));
    out.push_back(static_cast<uint8_t>(patch));
    Append(out, "Tidewater run-time library 2.1." + std::to_string(patch));
    while (out.size() < 8192) out.push_back(static_cast<uint8_t>((rng.Next() % 31) + (out.size() % 7 == 0 ? patch : 0)));
    return out;
}

bool CopyText(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_files SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    const fs::path src = argv[1];
    const fs::path out = argv[2];
    bool ok = true;
    for (const char* name : {"TIDENOTE.EXE", "TIDEVIEW.EXE", "README.TXT", "SAMPLES/LETTER.TDN",
                             "SAMPLES/RECIPES.TDN"})
        ok = CopyText(src / "files" / name, out / name) && ok;
    ok = WriteFile(out / "TIDENOTE.HLP", HelpFile()) && ok;
    ok = WriteFile(out / "SPELL/ENGLISH.DIC", Dictionary()) && ok;
    ok = WriteFile(out / "TIDEFONT.FON", Fonts()) && ok;
    ok = WriteFile(out / "TIDERT.DLL", RuntimeLibrary(0)) && ok;
    ok = WriteFile(out / "UPDATE/TIDERT.DLL", RuntimeLibrary(1)) && ok;
    if (!ok) {
        std::fprintf(stderr, "make_files: could not write the package into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
