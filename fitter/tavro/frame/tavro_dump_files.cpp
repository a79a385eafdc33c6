/*
 * Puts a dump file's name into the folder that holds the compiler facade's dump path base.
 */
#include "frame/tavro_dump_files.h"

#include "comp/comp_facade.h"
#include "fitter/fitcc/fitter_fitcc_env.h"

#include <filesystem>

std::string tavro_dump_file_path(const std::string& file_name) {
    const FITCC_ENV* env = FITCC_ENV::get_env();
    const CMP_FACADE* cmp = env ? env->get_cmp() : nullptr;
    if (!cmp) return file_name;
    // operator/ drops the folder when file_name is absolute.
    return (std::filesystem::path(cmp->get_dump_path_base()).parent_path() / file_name).string();
}
