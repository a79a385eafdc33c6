/*
 * Collects phases and packets as framed records in one in-memory buffer and appends them to the
 * trace file when flushed. The option naming the file is read afresh at each call, so it decides
 * at that moment whether a record is kept; start and stop do not gate buffering. The buffer is
 * emptied only once the file has taken it.
 */
#include "fitter/fit/fit_trace.h"

#include "ccl/ccl_cfg_ini.h"
#include "ccl/ccl_fio.h"
#include "fitter/fitcc/fitter_debug_line.h"
#include "stand_in/stand_in_journal.h"

#include <cstring>
#include <type_traits>

namespace FIT {
namespace {
constexpr const char* TRACE_FILE_OPTION = "fit_trace_file";

// Shifting the value, rather than copying its memory, makes the byte order independent of the
// host: the uint16 0x1234 appends 0x34, then 0x12, and returns 2.
template <typename T>
int append_little_endian(std::vector<uint8_t>& bytes, T value) {
    static_assert(std::is_unsigned_v<T>);
    for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(uint8_t(value >> (8 * i)));
    return int(sizeof(T));
}
}  // namespace

int TRACE_PACKET::write_uint8(uint8_t value) { return append_little_endian(m_bytes, value); }
int TRACE_PACKET::write_uint16(uint16_t value) { return append_little_endian(m_bytes, value); }
// The cast keeps the two's complement bits and satisfies the unsigned-only assertion: -2 becomes
// 0xFFFE, stored as FE FF.
int TRACE_PACKET::write_int16(int16_t value) { return append_little_endian(m_bytes, uint16_t(value)); }
int TRACE_PACKET::write_uint32(uint32_t value) { return append_little_endian(m_bytes, value); }

int TRACE_PACKET::write_float(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return append_little_endian(m_bytes, bits);
}

// The count returned includes the four length bytes, so "abc" returns 7; no terminator is stored.
int TRACE_PACKET::write_string(const char* text) {
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    const int written = write_uint32(uint32_t(length));
    m_bytes.insert(m_bytes.end(), text, text + length);
    return written + int(length);
}

bool TRACE::enabled() const { return !cfg_get_value(TRACE_FILE_OPTION).empty(); }

void TRACE::start() {
    journal_record("FIT::TRACE::start");
    m_started = true;
}

// What a stage traced reaches the file when the stage stops the trace.
void TRACE::stop() {
    journal_record("FIT::TRACE::stop");
    m_started = false;
    flush();
}

void TRACE::phase(const char* name) {
    const char* text = name ? name : "";
    journal_record("FIT::TRACE::phase", text);
    if (enabled()) buffer_record(PHASE_RECORD, 0, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

void TRACE::write_packet(const TRACE_PACKET& packet) {
    if (enabled()) buffer_record(PACKET_RECORD, packet.type(), packet.bytes().data(), packet.bytes().size());
}

// Each record has a six-byte header before its bytes: the phase "ab" is stored as 0, 0, 2, 0, 0,
// 0, 'a', 'b'.
void TRACE::buffer_record(RECORD_KIND kind, uint8_t type, const uint8_t* bytes, size_t length) {
    append_little_endian(m_buffer, uint8_t(kind));
    append_little_endian(m_buffer, type);
    append_little_endian(m_buffer, uint32_t(length));
    m_buffer.insert(m_buffer.end(), bytes, bytes + length);
}

void TRACE::flush() {
    if (m_buffer.empty()) return;
    const std::string path = cfg_get_value(TRACE_FILE_OPTION);
    if (path.empty()) return;
    const std::string_view bytes(reinterpret_cast<const char*>(m_buffer.data()), m_buffer.size());
    if (const std::string reason = fio_append_to_file(fio_get_unc_full_path(path.c_str()), bytes); !reason.empty()) {
        fitter_debug_line("FIT", "Could not write file %s", path.c_str());
        // The failed path is remembered so that repeated failures post one warning; a success
        // clears it, and a later failure warns again.
        if (m_unwritable_path != path) fio_post_not_written(path, reason);
        m_unwritable_path = path;
        return;
    }
    m_unwritable_path.clear();
    m_buffer.clear();
}

TRACE* get_trace_singleton() {
    static TRACE trace;
    return &trace;
}

}  // namespace FIT
