// The BMP readers on the shared bmpsuite corpus: good files decode to ImageMagick's pixels,
// every file's result matches the checked-in table, and no file crashes a reader.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "media/bmp.h"
#include "testfiles.h"

namespace {

// One test loads each corpus file by its DOS name with both loaders, boils the results down to a
// text line and compares the lines with the golden table, or rewrites the table when an
// environment variable asks for it. The other decodes the files of the "g" directory with freadBMP
// and compares them pixel by pixel with the output of ImageMagick's convert. Both skip when the
// corpus is absent. The first works inside the corpus directory, the second inside a scratch
// directory.
const std::string kCorpus = std::string(CHECKERS_SHARED_DIR) + "/testdata/bmpsuite";
const std::string kGolden = std::string(CHECKERS_SOURCE_DIR) + "/tests/media/bmpsuite_golden.txt";

// Each step folds in one byte by xor and then multiplies, so the hash depends on byte order; the
// product wraps at 64 bits by design.
uint64_t fnv1a(const unsigned char* p, size_t n) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

std::string hex(uint64_t v) {
  char buf[20];
  // Sixteen digits with leading zeros keep every hash the same length.
  std::snprintf(buf, sizeof buf, "%016" PRIx64, v);
  return buf;
}

// Changes the working directory for the life of the object.
class InDir {
 public:
  explicit InDir(const std::string& d) {
    char cwd[PATH_MAX];
    old_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    ok_ = chdir(d.c_str()) == 0;
  }
  ~InDir() {
    // Carrying on in the wrong directory would mislead every later test that uses relative names,
    // so the process stops instead.
    if (chdir(old_.c_str()) != 0) std::abort();
  }
  bool ok() const { return ok_; }

 private:
  std::string old_;
  bool ok_;
};

// "dir/name" and its DOS name "dir\name" for every corpus file.
std::vector<std::string> corpusfiles() {
  std::vector<std::string> out;
  for (const char* d : {"b", "g", "q"})
    for (const std::string& n : listdir(kCorpus + "/" + d)) out.push_back(std::string(d) + "/" + n);
  return out;
}

// Takes its argument by value, so the caller's name with forward slashes stays usable as the table
// key.
std::string dosname(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

// One line of the table: name, the width and height passed out, and the hash of each reader's
// result ("null" when refused).
std::string resultline(const std::string& file) {
  std::string dn = dosname(file);
  int w = 0, h = 0, w8 = 0, h8 = 0;
  _BGR* c = loadBMP(dn.c_str(), &w, &h);
  unsigned char* m = loadBMP8(dn.c_str(), &w8, &h8);
  std::ostringstream line;
  line << file << ' ' << w << ' ' << h << ' ';
  // Taken from the size loadBMP passed out. For a refused file it may be meaningless, and it is
  // used only with a result that is not null.
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Colour pixels are hashed as raw bytes, three per pixel.
  line << (c ? hex(fnv1a(reinterpret_cast<unsigned char*>(c), n * 3)) : "null") << ' ';
  line << (m ? hex(fnv1a(m, n)) : "null");
  std::free(c);
  std::free(m);
  return line.str();
}

TEST(Bmpsuite, EveryFileMatchesTheTable) {
  if (!fileexists(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  std::vector<std::string> files = corpusfiles();
  ASSERT_FALSE(files.empty());
  std::map<std::string, std::string> got;
  {
    // The directory change lasts only for this block, so the old one is back before the table is
    // opened.
    InDir in(kCorpus);
    ASSERT_TRUE(in.ok());
    // The map orders lines by name, so a rewritten table does not depend on the order of the
    // directory listing.
    for (const std::string& f : files) got[f] = resultline(f);
  }
  // A run that writes the table ends as skipped, since it compared nothing.
  if (std::getenv("CHECKERS_WRITE_GOLDEN")) {
    std::ofstream out(kGolden);
    out << "# file, width and height passed out, FNV-1a 64 of loadBMP's and loadBMP8's pixels\n";
    for (auto& [f, line] : got) out << line << '\n';
    GTEST_SKIP() << "wrote " << kGolden;
  }
  std::map<std::string, std::string> want;
  std::ifstream in(kGolden);
  ASSERT_TRUE(in) << "missing " << kGolden << " (CHECKERS_WRITE_GOLDEN=1 writes it)";
  // The key is the text before the first space, so corpus file names must not contain spaces.
  // Lines starting with # are comments.
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') want[line.substr(0, line.find(' '))] = line;
  for (auto& [f, line] : got) {
    auto it = want.find(f);
    if (it == want.end()) {
      ADD_FAILURE() << "not in the table: " << line;
    } else {
      EXPECT_EQ(line, it->second);
    }
  }
  // The loop above finds files without a table line; this one finds table lines whose file is
  // gone.
  for (auto& [f, line] : want)
    if (!got.count(f)) ADD_FAILURE() << "in the table but not in the corpus: " << f;
}

// The header fields that decide whether ImageMagick's result must equal ours.
bool comparable(const Bytes& b) {
  if (b.size() < 54) return false;
  // Assembles a little-endian 32-bit field; the size check above keeps every offset used here in
  // range.
  auto u32 = [&](size_t at) { return unsigned(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  unsigned bits = b[28] | b[29] << 8;
  // Leaves out what the readers refuse (short info headers, top-down rows) and the depths they
  // return as zeros.
  return u32(14) >= 40 && static_cast<int>(u32(22)) > 0 &&
         (bits == 1 || bits == 4 || bits == 8 || bits == 24);
}

TEST(Bmpsuite, GoodFilesDecodeAsImageMagickDoes) {
  if (!fileexists(kCorpus)) GTEST_SKIP() << "no corpus at " << kCorpus;
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick's convert is missing";
  ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  int compared = 0;
  for (const std::string& name : listdir(kCorpus + "/g")) {
    std::string path = kCorpus + "/g/" + name;
    if (!comparable(readfile(path))) continue;
    // The BMP: prefix fixes the input format whatever the file's extension, and RGB: writes bare
    // 8-bit samples without a header. The path stands in single quotes, so it must not contain
    // one.
    std::string cmd = "convert 'BMP:" + path + "' -depth 8 RGB:ref.rgb 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Bytes ref = readfile("ref.rgb");
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0;
    _BGR* p = freadBMP(f, &w, &h);
    std::fclose(f);
    ASSERT_NE(p, nullptr) << name;
    size_t n = static_cast<size_t>(w) * h;
    ASSERT_EQ(ref.size(), 3 * n) << name;
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < n; i++)
      if (p[i].r != ref[3 * i] || p[i].g != ref[3 * i + 1] || p[i].b != ref[3 * i + 2]) {
        // Only the first difference is kept; its index becomes a column and a row in the message
        // below.
        if (bad++ == 0) first = i;
      }
    EXPECT_EQ(bad, 0u) << name << ": first differing pixel (" << first % w << ", " << first / w << ")";
    std::free(p);
    compared++;
  }
  // Without this lower bound the test would pass even if comparable turned every file away.
  EXPECT_GE(compared, 18) << "the corpus lost its comparable files";
}

}  // namespace
