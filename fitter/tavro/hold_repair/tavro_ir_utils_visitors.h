#pragma once
// The slack visitors of TAVRO_IR_UTILS: each takes the slacks the calculator presents, sign-off
// slacks only (the base's is_valid_slack). Declared here so that a caller can present slacks of
// its own making.
#include "hold_repair/tavro_ir_utils.h"
#include "tsm/tsm_sta.h"

// Keeps the smallest scaled hold slack in *minimum.
class HOLD_WNS_VISITOR : public STA_SLACK_CALCULATOR_SIGNOFF_CALLBACK_BASE {
public:
    HOLD_WNS_VISITOR(const TAVRO_IR_UTILS& utils, int* minimum) : m_utils(utils), m_minimum(minimum) {}
    void on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

private:
    const TAVRO_IR_UTILS& m_utils;
    int* m_minimum;
};

// Keeps the smallest scaled setup slack per clock domain in the utilities' domain table.
class SETUP_WNS_VISITOR : public STA_SLACK_CALCULATOR_SIGNOFF_CALLBACK_BASE {
public:
    explicit SETUP_WNS_VISITOR(TAVRO_IR_UTILS& utils) : m_utils(utils) {}
    void on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

private:
    TAVRO_IR_UTILS& m_utils;
};

// Fills an arc record: the smallest scaled hold slack and the setup relation of the smallest
// normalised slack (of equal ones the first stays).
class ARC_SLACK_VISITOR : public STA_SLACK_CALCULATOR_SIGNOFF_CALLBACK_BASE {
public:
    ARC_SLACK_VISITOR(ARC_INFO* arc, const TAVRO_IR_UTILS& utils, ARC_SLACK_CALLBACK callback)
        : m_arc(arc), m_utils(utils), m_callback(std::move(callback)) {}
    void on_slack(const STA_SLACK_CALCULATOR_HELPER& helper) override;

private:
    ARC_INFO* m_arc;
    const TAVRO_IR_UTILS& m_utils;
    ARC_SLACK_CALLBACK m_callback;
};
