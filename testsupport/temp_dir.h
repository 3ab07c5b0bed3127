// temp_dir.h - a temporary host folder that removes itself.
//
// Made under $TMPDIR (or /tmp) with a name that starts with the prefix
// given; removed with everything in it when the TempDir goes, read-only
// files and folders included. A death test's child process dies without
// removing its folders: the test program removes them when its own
// TempDir of the same prefix goes. Test code only.
#ifndef TESTSUPPORT_TEMP_DIR_H_
#define TESTSUPPORT_TEMP_DIR_H_

#include <string>

namespace testsupport {

class TempDir {
 public:
  explicit TempDir(const char* prefix = "win16test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's host path ("" when it could not be made).
  const std::string& path() const { return path_; }
  bool ok() const { return !path_.empty(); }
  // path() + "/" + rel.
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Removes the folder now (the destructor then does nothing).
  void Remove();

 private:
  std::string prefix_;
  std::string path_;
};

// Removes a host folder and everything in it, read-only entries included.
void RemoveTree(const std::string& path);

// A host file's bytes ("" when missing).
std::string ReadHostFile(const std::string& path);
// Writes a host file, making its folders; false when it cannot.
bool WriteHostFile(const std::string& path, const std::string& bytes);

}  // namespace testsupport

#endif  // TESTSUPPORT_TEMP_DIR_H_
