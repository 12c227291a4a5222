// A plain entry point for a headless game without an agent.
#include "platform/headless/headless.h"

int main(int argc, char** argv) { return headless_main(argc, argv, nullptr); }
