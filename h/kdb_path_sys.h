#pragma once
// Paths of models in the project database: an ordered list of text components, the first the
// root, with the running total of their lengths. Component 5 is the iteration (numeric) and
// component 6 the model name (not numeric); a component setter checks its text first.
#include "kdb_path.h"

#include <cstdint>
#include <string>
#include <vector>

// Internal errors of the component check; they do not return.
[[noreturn]] void kdb_path_iteration_not_numeric_error(const char* text);
[[noreturn]] void kdb_path_numeric_model_error(const char* model);

class KDB_PATH {
public:
    enum COMPONENT : int { ROOT = 0, REVISION, PARTITION, SNAPSHOT, STATE, ITERATION, MODEL, NUM_COMPONENTS };

    KDB_PATH() = default;
    explicit KDB_PATH(std::vector<std::string> components) : m_components(std::move(components)) {
        for (const std::string& component : m_components) m_length += component.size();
    }
    // Copies the component vector, then the running length.
    KDB_PATH(const KDB_PATH& other) : m_components(other.m_components), m_length(other.m_length) {}
    KDB_PATH& operator=(const KDB_PATH&) = default;
    bool operator==(const KDB_PATH& other) const { return m_components == other.m_components; }

    const std::vector<std::string>& components() const { return m_components; }
    uint64_t length() const { return m_length; }
    // Empty for a component the path does not have.
    std::string get_component(int index) const {
        return index >= 0 && static_cast<size_t>(index) < m_components.size() ? m_components[index] : std::string();
    }

    // Replaces (or, past the end, adds) the component at the index after checking its text.
    void set_component(int index, const std::string& text) {
        check_component(index, text);
        if (m_components.size() <= static_cast<size_t>(index)) m_components.resize(index + 1);
        m_length = m_length - m_components[index].size() + text.size();
        m_components[index] = text;
    }

    // The root, then every further component after a "/".
    std::string to_string() const {
        std::string text;
        text.reserve(m_length + m_components.size());
        for (size_t i = 0; i < m_components.size(); ++i) {
            if (i != 0) text += '/';
            text += m_components[i];
        }
        return text;
    }

    // An empty text and "*" always pass; the iteration must be numeric, the model must not be.
    static void check_component(int index, const std::string& text) {
        if (text.empty() || text == "*") return;
        if (index == ITERATION && !kdb_path_is_numeric(text)) kdb_path_iteration_not_numeric_error(text.c_str());
        if (index == MODEL && kdb_path_is_numeric(text)) kdb_path_numeric_model_error(text.c_str());
    }

private:
    std::vector<std::string> m_components;
    uint64_t m_length = 0;
};
