#include "host_runner.h"

#include <sys/wait.h>

#include <cstdio>

HOST_RUN run_kormund_fit(const std::string& arguments, const std::string& environment) {
    const std::string command = environment + " " + KORMUND_FIT_PATH + " " + arguments + " 2>&1";
    HOST_RUN run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
    const int status = pclose(pipe);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
