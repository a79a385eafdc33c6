// The retiming-engine library that the fitter module loads by name at run time. Its entry has a
// C name so that the loader finds it by its bare name.
#include "stand_in/stand_in_journal.h"
#include "tsm/tsm_rtm.h"

#include <string>

namespace {

// The engine's utility: each retime run is recorded in the call journal with the three option
// flags its environment answers, and succeeds unless the journal's script says otherwise.
class RTM_ENGINE_UTILITY : public RTM_UTILITY {
public:
    using RTM_UTILITY::RTM_UTILITY;

    bool retime() override {
        std::string options;
        for (int index = 0; index < 3; ++index) options += get_env()->is_option_set(index) ? '1' : '0';
        return journal_record("RTM_UTILITY::retime", "options " + options).as_bool();
    }
};

}  // namespace

extern "C" RTM_UTILITY* rtm_utility_factory(RTM_ENV* env) {
    journal_record("rtm_utility_factory");
    return new RTM_ENGINE_UTILITY(env);
}
