#pragma once
// The fitter's message collector: a pass hands it messages as it finds them and they are posted
// together, in the order taken, at post() or when the collector is deleted.
#include <cstddef>
#include <vector>

class FITCC_ENV;
class MSG_POST;

class FITCC_MSGR {
public:
    explicit FITCC_MSGR(FITCC_ENV* env) : m_env(env) {}
    ~FITCC_MSGR();  // posts what is left
    FITCC_MSGR(const FITCC_MSGR&) = delete;
    FITCC_MSGR& operator=(const FITCC_MSGR&) = delete;

    FITCC_ENV* get_env() const { return m_env; }
    void add_msg(MSG_POST* message);  // takes the message over; null is ignored
    // Posts the collected messages to the default report, deletes them and forgets them.
    void post();
    size_t get_num_msgs() const { return m_messages.size(); }

private:
    FITCC_ENV* m_env;
    std::vector<MSG_POST*> m_messages;
};
