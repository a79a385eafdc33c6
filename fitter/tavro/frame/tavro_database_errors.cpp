// The formatted internal errors of the database path check and of the design-database enum
// parser. They report at the header sites that raise them, then stop.
#include "frame/tavro_format.h"
#include "kdb_path_sys.h"
#include "khd_enum_sys.h"
#include "tavro_internal_error.h"

void kdb_path_iteration_not_numeric_error(const char* text) {
    tavro_internal_error(tavro_format("Iteration is not numeric: \"%s\"", text).c_str(), "h/kdb_path_sys", 428);
}

void kdb_path_numeric_model_error(const char* model) {
    tavro_internal_error(tavro_format("Cannot have numeric model: \"%s\"", model).c_str(), "h/kdb_path_sys", 433);
}

void khd_enum_parse_error(const char* text) {
    tavro_internal_error(tavro_format("Parse error: invalid enum string '%s'.", text).c_str(), "h/khd_enum_sys", 236);
}
