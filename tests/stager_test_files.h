// stager_test_files.h - what the whole-installation tests share: host files
// read and written whole, the source folder, and package contents.
#ifndef TESTS_STAGER_TEST_FILES_H_
#define TESTS_STAGER_TEST_FILES_H_

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testsupport/temp_dir.h"

namespace stagertest {

// A host file's bytes ("" when missing).
inline std::string ReadFile(const std::filesystem::path& p) { return testsupport::ReadHostFile(p.string()); }

// Writes a host file, making its folders.
inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
  testsupport::WriteHostFile(p.string(), text);
}

// The source tree, where the test data lives.
inline std::string SourceDir() {
  const char* dir = std::getenv("WIN16_SOURCE_DIR");
  return dir ? dir : ".";
}

// A repetitive text of `bytes` bytes that names `name`, so that the packed
// copy of a file really is compressed and each file's bytes are its own.
inline std::string Content(const std::string& name, int bytes) {
  std::string s;
  while (static_cast<int>(s.size()) < bytes) s += name + " line " + std::to_string(s.size()) + "\r\n";
  return s.substr(0, bytes);
}

}  // namespace stagertest

#endif  // TESTS_STAGER_TEST_FILES_H_
