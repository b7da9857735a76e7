#include <cstdio>
int main() { std::puts("fluxwise"); return 0; }
