#include "fit_state/tavro_fit_state_archive.h"

#include "fit_state/tavro_fit_state_files.h"
#include "fit_state/tavro_fit_state_printer.h"
#include "fit_state/tavro_fit_state_reading.h"
#include "fit_state/tavro_fit_state_validate.h"
#include "ktl_tie_writer.h"

#include <istream>
#include <ostream>

void save_fit_state(const char* path, const FIT::STATE& state, bool with_signature) {
    const std::unique_ptr<std::ostream> out = tavro_open_output_file(path, true);
    {
        KTL::TIE_SINK sink(*out);
        KTL::tie_write(sink, state, with_signature);
    }
    tavro_check_written(*out, path);
}

void write_fit_state_text(const std::string& state_path, const FIT::STATE& state) {
    const std::string path = state_path + ".txt";
    const std::unique_ptr<std::ostream> out = tavro_open_output_file(path.c_str(), false);
    print_fit_state(*out, state, KTL::TIE_DEBUG_FILE_LAYOUT);
    *out << '\n';
    tavro_check_written(*out, path);
}

namespace {

// The length of what the stream holds from its current position, or none when it cannot tell.
std::optional<uint64_t> remaining_length(std::istream& in) {
    std::streambuf& buffer = *in.rdbuf();
    const auto start = buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    const auto end = buffer.pubseekoff(0, std::ios_base::end, std::ios_base::in);
    if (start == std::streampos(-1) || end == std::streampos(-1)) return std::nullopt;
    buffer.pubseekpos(start, std::ios_base::in);
    return uint64_t(end - start);
}

}  // namespace

std::optional<FIT::STATE> read_fit_state(KTL::TIE_SOURCE& source, bool check_signature) {
    try {
        if (check_signature && source.take_scalar<uint64_t>() != KTL::tie_schema_signature<FIT::STATE>())
            return std::nullopt;
        FIT::STATE state = KTL::tie_read<FIT::STATE>(source);
        if (!source.exhausted() || !tavro_fit_state_is_consistent(state)) return std::nullopt;
        return state;
    } catch (const KTL::TIE_DESERIALIZE_FAILURE&) {
        return std::nullopt;
    }
}

std::optional<FIT::STATE> load_fit_state(const char* path, bool check_signature) {
    const std::unique_ptr<std::istream> in = tavro_open_input_file(path);
    if (!in) return std::nullopt;
    const std::optional<uint64_t> length = remaining_length(*in);
    if (!length) return std::nullopt;
    KTL::TIE_SOURCE source(*in->rdbuf(), *length);
    return read_fit_state(source, check_signature);
}
