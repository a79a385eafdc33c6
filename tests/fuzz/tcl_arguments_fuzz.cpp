// Fuzz target of the module's Tcl command arguments: the input's first byte picks a command, its
// lines are the call's words. Every call is refused with a result text, answered as a request for
// help, or accepted with each value fitting its option's kind.
#include "ccl/ccl_atcl.h"
#include "tcl/tavro_tcl_args_auto.h"
#include "tcl/tavro_tcl_handlers.h"
#include "tcl/tavro_tcl_integer.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

// The command tables name the handlers; no call here reaches one.
#define FUZZ_HANDLER_NEVER_CALLED(handler) \
    int handler(ClientData, Tcl_Interp*, int, Tcl_Obj* const[]) { std::abort(); }
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_resynthesis)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_retiming)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_reroute)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_replace)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_bypass_removal)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_useful_skew)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_remove_wireluts)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_post_route)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_irspar)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_optimize_tbff)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_clear_tbff)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_port_translation)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_apl)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_part)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_pre_place)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_pca)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_do_dsp_sign_ext)
FUZZ_HANDLER_NEVER_CALLED(tavro_tcl_do_ram_op)
#undef FUZZ_HANDLER_NEVER_CALLED

namespace {

using PROCESS = int (*)(ATCL_ARGS*, bool*, int, Tcl_Obj* const[]);

// The argument processing of each command, in the definitions' slot order.
constexpr std::array<PROCESS, 18> PROCESSES = {
    tavro_auto_process_tavro_do_dsp_sign_ext, tavro_auto_process_tavro_do_ram_op,
    tavro_auto_process_test_resynthesis, tavro_auto_process_test_retiming, tavro_auto_process_test_reroute,
    tavro_auto_process_test_replace, tavro_auto_process_test_bypass_removal, tavro_auto_process_test_useful_skew,
    tavro_auto_process_test_remove_wireluts, tavro_auto_process_test_post_route_physical_synthesis,
    tavro_auto_process_test_route_hold_fixup, tavro_auto_process_test_tbff, tavro_auto_process_clear_tbff,
    tavro_auto_process_port_translation, tavro_auto_process_tavro_apl, tavro_auto_process_tavro_part,
    tavro_auto_process_tavro_pre_place, tavro_auto_process_tavro_pca,
};

// An accepted value of each option with a number: -iterations whole, the guards by their
// leading digits.
bool values_fit(const ATCL_ARGS& args) {
    const TAVRO_TCL_LEADING_INTEGER iterations = tavro_tcl_leading_integer(args.get_one_arg_option(TAVRO_AUTO_ARGUMENT_ITERATIONS));
    if (*args.get_one_arg_option(TAVRO_AUTO_ARGUMENT_ITERATIONS) && !(iterations.is_whole_text && iterations.fits_int32))
        return false;
    for (int guard : {TAVRO_AUTO_ARGUMENT_HOLD_GUARD, TAVRO_AUTO_ARGUMENT_SETUP_GUARD}) {
        const TAVRO_TCL_LEADING_INTEGER number = tavro_tcl_leading_integer(args.get_one_arg_option(guard));
        if (number.has_digits && !number.fits_int32) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static_assert(PROCESSES.size() == 18);
    if (size == 0 || tavro_auto_command_definitions().size() != PROCESSES.size()) return 0;
    const size_t slot = data[0] % PROCESSES.size();
    std::vector<Tcl_Obj*> words = {Tcl_NewStringObj(tavro_auto_command_definitions()[slot].name, -1)};
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (size_t start = 0; start <= text.size() && words.size() < 64;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        words.push_back(Tcl_NewStringObj(text.data() + start, int(end - start)));
        start = end + 1;
    }
    for (Tcl_Obj* word : words) Tcl_IncrRefCount(word);
    // A help request prints the usage through the interpreter's puts, which prints nothing here.
    static Tcl_Interp* const interp = [] {
        Tcl_Interp* created = atcl_get_interpreter();
        Tcl_Eval(created, "proc puts args {}");
        return created;
    }();
    Tcl_ResetResult(interp);
    ATCL_ARGS args;
    bool help = false;
    const int result = PROCESSES[slot](&args, &help, int(words.size()), words.data());
    const bool refused_with_text = result == TCL_ERROR && *Tcl_GetStringResult(interp) != '\0';
    const bool answered = result == TCL_OK && (help || values_fit(args));
    for (Tcl_Obj* word : words) Tcl_DecrRefCount(word);
    if (!refused_with_text && !answered) std::abort();
    return 0;
}
