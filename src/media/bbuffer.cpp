// The back buffer every screen composes its frame in; initall allocates it.
#include "media/bgr.h"

_BGR* bbuffer = nullptr;
