#pragma once
// No exception may cross an export into the host: an exception that escapes an export's body
// becomes an internal error naming the export. The internal-error abort passes untouched, so the
// host's stop (or a test) sees the original condition.
#include "ccl/ccl_msg.h"

#include <exception>

[[noreturn]] void tavro_escaped_exception(const char* export_name, const char* what);

template <typename BODY>
auto tavro_guard_export(const char* export_name, BODY&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const MSG_INTERNAL_ERROR_ABORT&) {
        throw;
    } catch (const std::exception& error) {
        tavro_escaped_exception(export_name, error.what());
    } catch (...) {
        tavro_escaped_exception(export_name, nullptr);
    }
}
