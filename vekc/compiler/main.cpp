// The vekc command (placeholder until the front end lands).
#include <cstdio>
int main() {
    std::fprintf(stderr, "vekc: no front end yet\n");
    return 2;
}
