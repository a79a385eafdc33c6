#pragma once
// Results of the suite's database calls: success or a DCL_ERROR. Reading the wrong side of a
// result is an internal error; check() turns an error into the internal error
// "UNHANDLED ERROR: <text>" at the caller's file and line.
#include "dni/dcl/dcl_error_sys.h"
#include "tavro_internal_error.h"

#include <boost/outcome/basic_result.hpp>
#include <boost/outcome/policy/base.hpp>

#include <string>

// Reports "UNHANDLED ERROR: " and the text under the tag, file and line, then stops.
[[noreturn]] inline void report_unhandled_error(const std::string& text, const char* tag, const char* file, int line) {
    MSG_INTERNAL_ERROR::report(("UNHANDLED ERROR: " + text).c_str(), tag, file, line);
    MSG_INTERNAL_ERROR::stop();
}

namespace KTL {

struct OUTCOME_IE_POLICY : boost::outcome_v2::policy::base {
    template <class IMPL> static constexpr void wide_value_check(IMPL&& self) {
        if (!base::_has_value(static_cast<IMPL&&>(self))) TAVRO_INTERNAL_ERROR("Bad outcome access (no value)");
    }
    template <class IMPL> static constexpr void wide_error_check(IMPL&& self) {
        if (!base::_has_error(static_cast<IMPL&&>(self))) TAVRO_INTERNAL_ERROR("Bad outcome access (no error)");
    }

    // Returns on success; otherwise reports the error's message text as unhandled and stops.
    template <class RESULT>
    static void check(const RESULT& result, const char* tag, const char* file, int line) {
        if (result.has_value()) return;
        if (!result.has_error()) TAVRO_INTERNAL_ERROR("Bad outcome access (no error)");
        MSG_POST* message = result.error().to_message();
        const std::string text = dcl_message_text(*message);
        delete message;
        report_unhandled_error(text, tag, file, line);
    }
};

}  // namespace KTL

template <class T>
using DCL_RESULT = boost::outcome_v2::basic_result<T, DCL_ERROR, KTL::OUTCOME_IE_POLICY>;
