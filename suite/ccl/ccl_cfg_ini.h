#pragma once
// INI options: one process-wide store of option values by name.
//
// A name is either set to a text or unset; setting the empty text unsets it. A look-up with a
// default at the call uses that default when the option is unset (or its text does not parse);
// a look-up without one falls back to the default of the registered option object of that name
// (CFG_INI_BOOL, ...), then to off / 0 / "". Reads are safe from many threads; writes happen on
// the host thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

bool cfg_is_on(std::string_view name);
bool cfg_is_on(std::string_view name, bool default_value);
int cfg_get_int_value(std::string_view name);
int cfg_get_int_value(std::string_view name, int default_value);
double cfg_get_double_value(std::string_view name);
double cfg_get_double_value(std::string_view name, double default_value);
std::string cfg_get_value(std::string_view name);
std::string cfg_get_value(std::string_view name, std::string_view default_value);
bool cfg_is_set(std::string_view name);

void cfg_set_on(std::string_view name);
void cfg_set_off(std::string_view name);
void cfg_set_value(std::string_view name, std::string_view value);
void cfg_set_int_value(std::string_view name, int value);

// Counts every change of the store, so that readers may cache what they derive from it.
uint64_t cfg_generation();

// Reads NAME=VALUE lines ("#" comments; a UTF-8 byte-order mark first is skipped); a malformed line is a
// warning naming file and line (20 named, the rest counted), and ignored. False when the file cannot be
// read (fio_settings_file_fault tells why; a pipe is never opened) or a line is over FIO_MAX_LINE_BYTES.
bool cfg_load_ini_file(const std::string& path);
// Applies one "NAME=VALUE" text; false (and nothing changed) when it is malformed.
bool cfg_apply_assignment(std::string_view assignment);
// Forgets every set value (registered option objects stay).
void cfg_clear_values();

// The names that a user's NAME=VALUE text set (cfg_apply_assignment, INI files) and that no
// option object registers and no look-up has asked for so far, sorted: at the end of a run, the
// user's settings that did nothing. Names only the program set are not among them.
std::vector<std::string> cfg_unknown_names();
// The registered or looked-up name closest in spelling to `name` (at most two letters added,
// removed or changed; case is ignored); empty when none is that close.
std::string cfg_close_name(std::string_view name);

// Option objects: constructed at load with their name and default, which they register; every
// use reads the store.
class CFG_INI_BOOL {
public:
    CFG_INI_BOOL(const char* name, bool default_value);
    ~CFG_INI_BOOL();
    CFG_INI_BOOL(const CFG_INI_BOOL&) = delete;
    CFG_INI_BOOL& operator=(const CFG_INI_BOOL&) = delete;
    bool value() const;
    operator bool() const { return value(); }
    const char* name() const { return m_name; }
private:
    const char* m_name;
};

class CFG_INI_INT {
public:
    CFG_INI_INT(const char* name, int default_value);
    ~CFG_INI_INT();
    CFG_INI_INT(const CFG_INI_INT&) = delete;
    CFG_INI_INT& operator=(const CFG_INI_INT&) = delete;
    int value() const;
    operator int() const { return value(); }
    const char* name() const { return m_name; }
private:
    const char* m_name;
};

class CFG_INI_FLOAT {
public:
    CFG_INI_FLOAT(const char* name, double default_value);
    ~CFG_INI_FLOAT();
    CFG_INI_FLOAT(const CFG_INI_FLOAT&) = delete;
    CFG_INI_FLOAT& operator=(const CFG_INI_FLOAT&) = delete;
    double value() const;
    operator double() const { return value(); }
    const char* name() const { return m_name; }
private:
    const char* m_name;
};

class CFG_INI_STRING {
public:
    explicit CFG_INI_STRING(const char* name, const char* default_value = "");
    ~CFG_INI_STRING();
    CFG_INI_STRING(const CFG_INI_STRING&) = delete;
    CFG_INI_STRING& operator=(const CFG_INI_STRING&) = delete;
    std::string value() const;
    const char* name() const { return m_name; }
private:
    const char* m_name;
};
