// Replays fuzz inputs without libFuzzer: every regular file named on the
// command line or found under a directory named there (sub-directories
// included, names starting with '.' skipped) is read whole and handed to
// LLVMFuzzerTestOneInput, in name order. A path that does not exist is
// passed over (a target may have no regressions yet); finding no input at
// all is a failure. Built with the same target
// sources into the normal and the sanitizer builds, so the committed seed
// corpora and regression inputs run as ordinary tests.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc,
                                                          char*** argv);

namespace {

bool ReadWhole(const std::string& path, std::vector<uint8_t>& out) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  out.clear();
  uint8_t block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof(block), file)) > 0)
    out.insert(out.end(), block, block + n);
  bool ok = !ferror(file);
  fclose(file);
  return ok;
}

// Appends the inputs under `path` (a file, or the files below a
// directory, sorted by name) to `inputs`. Returns false when the path or
// a directory below it cannot be read.
bool CollectInputs(const std::string& path, std::vector<std::string>& inputs) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    inputs.push_back(path);
    return true;
  }
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return false;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.push_back(path + "/" + entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (!CollectInputs(name, inputs)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; i++) {
    struct stat st;
    if (stat(argv[i], &st) != 0) continue;
    if (!CollectInputs(argv[i], inputs)) {
      fprintf(stderr, "replay: cannot read %s\n", argv[i]);
      return 2;
    }
  }
  if (inputs.empty()) {
    fprintf(stderr, "replay: no inputs\n");
    return 2;
  }
  std::vector<uint8_t> data;
  for (const std::string& path : inputs) {
    if (!ReadWhole(path, data)) {
      fprintf(stderr, "replay: cannot read %s\n", path.c_str());
      return 2;
    }
    fprintf(stderr, "replay: %s\n", path.c_str());
    // A copy of exactly the input's size, so reads past it are caught.
    std::vector<uint8_t> exact(data);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(),
                           exact.size());
  }
  fprintf(stderr, "replay: %zu inputs passed\n", inputs.size());
  return 0;
}
