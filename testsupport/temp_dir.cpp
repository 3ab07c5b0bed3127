#include "testsupport/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace testsupport {

namespace {

std::string TmpRoot() {
  const char* tmp = getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// A death test runs again in a child process that dies without cleaning
// up; its folders carry the test program's process number, so that the
// program removes them.
std::string DeathChildMark(pid_t parent) { return ".death-" + std::to_string(parent); }

bool InDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

}  // namespace

TempDir::TempDir(const char* prefix) : prefix_(prefix) {
  std::string mark = InDeathTestChild() ? DeathChildMark(getppid()) : "";
  std::string pattern = TmpRoot() + "/" + prefix + mark + ".XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() { Remove(); }

void TempDir::Remove() {
  if (path_.empty()) return;
  RemoveTree(path_);
  path_.clear();
  // What death tests of this program left behind under the same prefix.
  if (InDeathTestChild()) return;
  std::string left = prefix_ + DeathChildMark(getpid()) + ".";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(TmpRoot(), ec))
    if (entry.path().filename().string().rfind(left, 0) == 0) RemoveTree(entry.path().string());
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // A read-only folder keeps its entries: open every folder up first.
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path.c_str(), 0755);
  std::filesystem::remove_all(path, ec);
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteHostFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace testsupport
