#include <cstdio>
int main() { std::puts("QUILLNOVA2"); return 0; }
