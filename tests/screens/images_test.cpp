// The long-lived pictures: start-up allocates the shading table zeroed; the exit frees every
// picture and the table, leaving each pointer null.
#include "screens/images.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

template <class T>
T* block(size_t count) {
  return static_cast<T*>(std::malloc(count * sizeof(T)));
}

TEST(Pictures, StartUpZeroesTheShadingTableAndTheExitFreesEverything) {
  initpictures();
  ASSERT_NE(nullptr, disteffect);
  size_t nonzero = 0;
  for (size_t i = 0; i < 256 * 960; ++i) nonzero += disteffect[i] != 0;
  EXPECT_EQ(0u, nonzero);

  redbmp = block<_BGR>(60 * 60);
  whiteKmsk = block<unsigned char>(60 * 60);
  logo[39] = block<_BGR>(160 * 32);
  menu[0] = block<_BGR>(128 * 32);
  g_exit[19] = block<_BGR>(128 * 32);
  closepictures();
  EXPECT_EQ(nullptr, disteffect);
  EXPECT_EQ(nullptr, redbmp);
  EXPECT_EQ(nullptr, whiteKmsk);
  EXPECT_EQ(nullptr, logo[39]);
  EXPECT_EQ(nullptr, menu[0]);
  EXPECT_EQ(nullptr, g_exit[19]);
  closepictures();  // nothing left to free: twice is harmless
}

}  // namespace
