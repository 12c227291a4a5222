// Running a test at each level of the pixel kernels that the processor has, down to plain, and
// putting the level in force back afterwards.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pixels/level.h"

namespace levels {

// plain up to the detected level.
inline std::vector<pixels::Level> all() {
  std::vector<pixels::Level> v;
  for (int l = 0; l <= int(pixels::detected()); ++l) v.push_back(pixels::Level(l));
  return v;
}

// The level `l` while it lives, then the one before.
class At {
 public:
  explicit At(pixels::Level l) : saved_(pixels::level()) { pixels::set_level(l); }
  ~At() { pixels::set_level(saved_); }
  At(const At&) = delete;
  At& operator=(const At&) = delete;

 private:
  pixels::Level saved_;
};

}  // namespace levels

// A test run once per level (INSTANTIATE_TEST_SUITE_P(Levels, EachLevel, kAllLevels, levelname));
// a level the processor lacks is skipped.
class EachLevel : public ::testing::TestWithParam<pixels::Level> {
 protected:
  void SetUp() override {
    if (GetParam() > pixels::detected()) GTEST_SKIP() << "the processor lacks this level";
    saved_ = pixels::level();
    pixels::set_level(GetParam());
  }
  void TearDown() override { pixels::set_level(saved_); }

 private:
  pixels::Level saved_ = pixels::Level::plain;
};

#define kAllLevels \
  ::testing::Values(pixels::Level::plain, pixels::Level::sse, pixels::Level::avx2)
inline std::string levelname(const ::testing::TestParamInfo<pixels::Level>& i) {
  return pixels::level_name(i.param);
}
