#pragma once
// Runs the built fitter host as a child process, in a working folder of its own that is removed
// afterwards, and collects what it prints.
#include <string>
#include <vector>

struct HOST_RUN {
    int exit_status = -1;
    std::string output;                      // standard output and error together
    std::vector<std::string> working_files;  // names the run left in its working folder
};

// The arguments are already quoted for the shell; `environment` is put in front of the command
// (for example "NAME=value").
HOST_RUN run_kormund_fit(const std::string& arguments, const std::string& environment = {});
