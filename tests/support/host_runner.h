#pragma once
// Runs the built fitter host as a child process, in a working folder of its own that is removed
// afterwards, and collects what it prints.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct HOST_RUN {
    int exit_status = -1;
    std::string output;                      // standard output and error together
    std::vector<std::string> working_files;  // names the run left in its working folder
    std::map<std::string, std::string> kept;  // the texts of the files asked for, by name
};

// Files a run starts with and files whose texts outlive its working folder.
struct HOST_RUN_FILES {
    std::filesystem::path inputs;   // every file of this folder is copied into the working folder
    // Names of files the run leaves whose texts are kept; "*<end>" keeps every name ending so.
    std::vector<std::string> keep;
};

// The arguments are already quoted for the shell; `environment` is put in front of the command
// (for example "NAME=value").
HOST_RUN run_kormund_fit(const std::string& arguments, const std::string& environment = {},
                         const HOST_RUN_FILES& files = {});

// A folder of its own for one test under the system's temporary folder, removed with the object.
struct SCRATCH_DIR {
    SCRATCH_DIR();
    ~SCRATCH_DIR();
    SCRATCH_DIR(const SCRATCH_DIR&) = delete;
    SCRATCH_DIR& operator=(const SCRATCH_DIR&) = delete;
    // Writes the file into the folder and answers its path.
    std::string write(const std::string& name, const std::string& text) const;
    std::filesystem::path path;
};

// Whether `part` occurs in `text`.
bool has(const std::string& text, const std::string& part);
// How often `part` occurs in `text`, the occurrences not overlapping.
int count_of(const std::string& text, const std::string& part);
// "x y z" of the atom in a placement file the host wrote; "unplaced" when the file lists it not.
std::string site_of(const std::filesystem::path& file, const std::string& atom);
