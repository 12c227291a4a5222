// The browser backend: the page's main thread shows the virtual PC on a canvas, the game runs on a
// worker thread.
#pragma once

// Runs `game` on the calling thread, which must be a worker (the build proxies main() to one),
// while the page's main thread presents the scan-out and feeds the mouse and keyboard through
// the functions the page calls (web_* in web.cpp). Returns the game's result after telling the
// page that the game has ended.
int vpc_web_run(int (*game)());
