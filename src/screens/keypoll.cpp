// The key poll of every frame.
#include "screens/keypoll.h"

#include "media/bmp.h"
#include "platform/conio.h"

int pollkey(int key) {
  if (kbhit()) {
    key = getch();
    if (key == 0) {
      key = getch();
      if (key == 68) screenshot();
    }
  }
  return key;
}
