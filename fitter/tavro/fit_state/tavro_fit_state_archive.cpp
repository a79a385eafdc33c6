/*
 * Converts a fitter state to and from its binary file, and prints it as text. Both writers hand a
 * callback to the output-file helper and return its verdict. Loading has two layers:
 * load_fit_state settles the path, the opening and the length, then read_fit_state checks the
 * signature, the record, the end of the data and the consistency, in that order. The first check
 * that fails ends the load with an empty result and its reason.
 */
#include "fit_state/tavro_fit_state_archive.h"

#include "ccl/ccl_fio.h"
#include "fit_state/tavro_fit_state_files.h"
#include "fit_state/tavro_fit_state_printer.h"
#include "fit_state/tavro_fit_state_reading.h"
#include "fit_state/tavro_fit_state_validate.h"
#include "frame/tavro_output_file.h"
#include "ktl_tie_writer.h"

#include <istream>
#include <ostream>

// The reader must be told the same choice: a file saved without a signature and loaded with
// check_signature has its first 8 bytes taken for one, and is refused unless they happen to match.
bool save_fit_state(const char* path, const FIT::STATE& state, bool with_signature) {
    return tavro_write_output_file(path, [&](std::ostream& out) {
        KTL::TIE_SINK sink(out);
        KTL::tie_write(sink, state, with_signature);
    });
}

bool write_fit_state_text(const std::string& state_path, const FIT::STATE& state) {
    return tavro_write_output_file(state_path + ".txt", [&](std::ostream& out) {
        print_fit_state(out, state, KTL::TIE_DEBUG_FILE_LAYOUT);
        out << '\n';
    });
}

namespace {

// The length of what the stream holds from its current position, or none when it cannot tell.
std::optional<uint64_t> remaining_length(std::istream& in) {
    // Measuring moves the read position to the end, so it is put back to the start afterwards.
    // With the position at 8 and the end at 120, the result is 112.
    std::streambuf& buffer = *in.rdbuf();
    const auto start = buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    const auto end = buffer.pubseekoff(0, std::ios_base::end, std::ios_base::in);
    if (start == std::streampos(-1) || end == std::streampos(-1)) return std::nullopt;
    buffer.pubseekpos(start, std::ios_base::in);
    return uint64_t(end - start);
}

// Returning nullopt_t lets a caller write the refusal as one return statement for any optional
// type.
std::nullopt_t refuse(std::string* fault, const char* reason) {
    if (fault) *fault = reason;
    return std::nullopt;
}

}  // namespace

std::optional<FIT::STATE> read_fit_state(KTL::TIE_SOURCE& source, bool check_signature, std::string* fault) {
    try {
        // Taking the signature also moves the source past it, so the state is read from the right
        // place. Without the check nothing is consumed here.
        if (check_signature && source.take_scalar<uint64_t>() != KTL::tie_schema_signature<FIT::STATE>())
            return refuse(fault, "it is not a fitter state file");
        FIT::STATE state = KTL::tie_read<FIT::STATE>(source);
        if (!source.exhausted()) return refuse(fault, "it holds more than the state");
        if (!tavro_fit_state_is_consistent(state)) return refuse(fault, "the state it holds is not consistent");
        return state;
    } catch (const KTL::TIE_DESERIALIZE_FAILURE&) {
        return refuse(fault, "it is cut short or damaged");
    }
}

std::optional<FIT::STATE> load_fit_state(const char* path, bool check_signature, std::string* fault) {
    // The path is tested before opening because opening a pipe can block until another process
    // writes to it.
    if (const std::string input_fault = fio_input_file_fault(fio_get_unc_full_path(path)); !input_fault.empty()) {
        if (fault) *fault = input_fault;
        return std::nullopt;
    }
    const std::unique_ptr<std::istream> in = tavro_open_input_file(path);
    if (!in) return refuse(fault, "it cannot be opened");
    const std::optional<uint64_t> length = remaining_length(*in);
    if (!length) return refuse(fault, "its length cannot be read");
    if (*length == 0) return refuse(fault, "it is empty");
    // The source reads straight from the stream's buffer and is told the measured length, so the
    // stream has to stay alive until the state has been read.
    KTL::TIE_SOURCE source(*in->rdbuf(), *length);
    return read_fit_state(source, check_signature, fault);
}
