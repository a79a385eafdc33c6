#pragma once
// The fitter API's trace: a process-wide recorder that a stage starts and stops around its work.
// Start, stop and phase are recorded in the call journal. While the trace is enabled (INI
// "fit_trace_file" names a file) phases and packets are kept in an in-memory buffer, one record
// each: kind (uint8: 0 phase, 1 packet), packet type (uint8; 0 for a phase), length (uint32) and
// the bytes (a phase's name, a packet's fields); `flush`, and `stop` with it, append the buffer to
// the file. All numbers are little-endian.
#include <cstdint>
#include <string>
#include <vector>

namespace FIT {

// One packet of the trace, filled field by field in order. Each write appends the field at its
// width and returns the number of bytes appended; a string is its uint32 length and its bytes.
class TRACE_PACKET {
public:
    enum TYPE : uint8_t { DEVICE = 3, NETLIST = 4, PLACEMENT = 5, CONSTRAINTS = 14, PARTITION = 19 };

    explicit TRACE_PACKET(TYPE type) : m_type(type) {}
    TYPE type() const { return m_type; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    int write_uint8(uint8_t value);
    int write_uint16(uint16_t value);
    int write_int16(int16_t value);
    int write_uint32(uint32_t value);
    int write_float(float value);
    int write_string(const char* text);  // null writes the empty string

private:
    TYPE m_type;
    std::vector<uint8_t> m_bytes;
};

class TRACE {
public:
    // True while INI "fit_trace_file" names a file (an empty value is off).
    bool enabled() const;
    // True from start() until stop().
    bool started() const { return m_started; }
    void start();
    // Ends the trace and flushes the buffer.
    void stop();
    // Names the phase the run has reached (recorded with the name; buffered while enabled).
    void phase(const char* name);
    // Buffers the packet while the trace is enabled.
    void write_packet(const TRACE_PACKET& packet);
    // Appends the buffer to the trace file and empties it. When the file cannot be written (the
    // file keeps none of the buffer) the debug line "Could not write file <path>" is printed, the
    // warning "Cannot write file <path>: <reason>" is posted (once while the same file keeps
    // failing) and the buffer is kept for the next flush.
    void flush();
    const std::vector<uint8_t>& buffered() const { return m_buffer; }

private:
    enum RECORD_KIND : uint8_t { PHASE_RECORD = 0, PACKET_RECORD = 1 };
    void buffer_record(RECORD_KIND kind, uint8_t type, const uint8_t* bytes, size_t length);

    bool m_started = false;
    std::vector<uint8_t> m_buffer;
    std::string m_unwritable_path;  // the trace file the last flush could not write
};

TRACE* get_trace_singleton();

}  // namespace FIT
