// The yardstick of the start-up benchmark: a C++ program that does nothing, built like the tool.
int main() { return 0; }
