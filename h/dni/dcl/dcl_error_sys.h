#pragma once
// The error of the suite's database calls: an owned record holding a message, an optional second
// owned object and an optional nested error (the cause). The message of an error is a copy of its
// own with the nested errors' messages attached as sub-messages, innermost deepest.
#include "ccl/ccl_msg.h"
#include "tavro_internal_error.h"

#include <string>

class DCL_ERROR {
public:
    struct IMPL {
        MSG_POST* msg = nullptr;              // owned
        PDB_VIRTUAL_OBJECT* extra = nullptr;  // owned, optional
        DCL_ERROR* nested = nullptr;          // owned, optional
    };

    DCL_ERROR() = default;
    // Takes ownership of the message, the nested error and the extra object.
    explicit DCL_ERROR(MSG_POST* msg, DCL_ERROR* nested = nullptr, PDB_VIRTUAL_OBJECT* extra = nullptr)
        : m_impl(new IMPL{msg, extra, nested}) {}
    DCL_ERROR(DCL_ERROR&& other) noexcept : m_impl(other.m_impl) { other.m_impl = nullptr; }
    DCL_ERROR& operator=(DCL_ERROR&& other) noexcept {
        if (this != &other) {
            release_impl(m_impl, false);
            m_impl = other.m_impl;
            other.m_impl = nullptr;
        }
        return *this;
    }
    DCL_ERROR(const DCL_ERROR&) = delete;
    DCL_ERROR& operator=(const DCL_ERROR&) = delete;
    ~DCL_ERROR() { release_impl(m_impl, false); }

    const IMPL* get_impl() const { return m_impl; }

    // A new message owned by the caller: a copy of this error's message carrying the nested
    // error's message as its sub-message.
    MSG_POST* to_message() const {
        TAVRO_ASSERT(m_impl);
        const IMPL& impl = *m_impl;
        TAVRO_ASSERT(impl.msg);
        MSG_POST* copy = copy_message(*impl.msg);
        if (impl.nested) copy->add_msg(impl.nested->to_message());
        return copy;
    }

    // Frees the nested error (recursively), then the extra object, then the message, then the
    // record; with delete_self also this holder.
    void release_impl(IMPL* impl, bool delete_self) {
        if (impl) {
            if (DCL_ERROR* nested = impl->nested) {
                IMPL* nested_impl = nested->m_impl;
                nested->m_impl = nullptr;
                nested->release_impl(nested_impl, true);
            }
            delete impl->extra;
            delete impl->msg;
            delete impl;
            if (m_impl == impl) m_impl = nullptr;
        }
        if (delete_self) delete this;
    }

private:
    static MSG_POST* copy_message(const MSG_POST& original) {
        MSG_POST* copy = nullptr;
        switch (original.severity()) {
        case MSG_SEVERITY::ERROR: copy = new MSG_E(nullptr); break;
        case MSG_SEVERITY::WARNING: copy = new MSG_W(nullptr); break;
        case MSG_SEVERITY::INFO: copy = new MSG_I(nullptr); break;
        }
        copy->set_text(original.get_text());
        copy->set_id(original.get_id());
        return copy;
    }

    IMPL* m_impl = nullptr;
};

// The text of a message: its own text, then each sub-message on a new line indented by one more
// tab per level.
inline std::string dcl_message_text(const MSG_POST& message, int level = 0) {
    std::string text = std::string(level, '\t') + message.get_text();
    for (const MSG_POST* sub : message.sub_messages()) text += '\n' + dcl_message_text(*sub, level + 1);
    return text;
}
