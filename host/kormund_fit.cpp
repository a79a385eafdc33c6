// The fitter host. Loads the module and drives its stages; grows with the project.
#include <cstdio>

int main() {
    std::puts("kormund_fit: nothing to compile yet");
    return 0;
}
