// The component check's error for an iteration component that is not a number.
#include "kdb_path_sys.h"
#include "tavro_format.h"
#include "tavro_internal_error.h"

void kdb_path_iteration_not_numeric_error(const char* text) {
    tavro_internal_error(tavro_format("Iteration is not numeric: \"%s\"", text).c_str(), "h/kdb_path_sys", 428);
}
