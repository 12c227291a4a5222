// Nothing to run: the program exists to link one library whole (see CMakeLists.txt).
int main() { return 0; }
