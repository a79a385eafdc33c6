#pragma once
// The state file: the 8-byte schema signature of FIT::STATE (least significant byte first, left out
// when with_signature is false), then the ten members of the state, nothing else.
#include "fitter/fit/fit_state.h"
#include "ktl_tie_reader.h"

#include <optional>
#include <string>

// Both writers write the whole file or none (frame/tavro_output_file.h): a file that cannot be
// written is posted as a warning with its path and the reason, and the result is false.
// Writes the state file.
bool save_fit_state(const char* path, const FIT::STATE& state, bool with_signature);
// Writes the state as text beside its state file: the path followed by ".txt", the printed state
// and one newline.
bool write_fit_state_text(const std::string& state_path, const FIT::STATE& state);

// Reads a state file. Empty when the path names no readable regular file (a folder or a pipe is
// refused without being opened), or the file is empty, foreign (another signature), short,
// damaged or longer than the state, or when the state it holds is not consistent; `fault` (when
// given) then receives the reason. Never throws for any file content or read error.
std::optional<FIT::STATE> load_fit_state(const char* path, bool check_signature, std::string* fault = nullptr);

// The same from any input: the state the source holds up to its end, or empty.
std::optional<FIT::STATE> read_fit_state(KTL::TIE_SOURCE& source, bool check_signature, std::string* fault = nullptr);
