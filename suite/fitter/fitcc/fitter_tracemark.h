#pragma once
// The probe feature's record of tappable signals (TRACEMARK). Its steps are recorded in the call
// journal and answer from its script.
class TRACEMARK {
public:
    void update_oterm_hdb_instance_tappable_flags();
    bool is_save_to_database();
    bool save_tracemark_required_info();
};
