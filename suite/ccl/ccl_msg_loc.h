#pragma once
// Location objects that a message carries to the user: a chip area, and a labelled list of
// locations. A message takes over what is attached to it and keeps the order.
#include "ccl/ccl_msg.h"

#include <memory>

class MSG_GEN_LOC_OBJ {
public:
    virtual ~MSG_GEN_LOC_OBJ() = default;
    virtual MSG_LOCATION to_location() const = 0;
};

// A rectangle of the chip with inclusive corners; empty until given its box.
class MSG_GEN_LOC_CHIP_AREA : public MSG_GEN_LOC_OBJ {
public:
    void set_area(int xmin, int ymin, int xmax, int ymax) { m_area = {xmin, ymin, xmax, ymax}; }
    MSG_LOCATION to_location() const override { return MSG_LOCATION{true, m_area, {}, {}}; }

private:
    std::array<int, 4> m_area{};
};

class MSG_GEN_LOC_NODE_LIST : public MSG_GEN_LOC_OBJ {
public:
    void set_label(std::string label) { m_label = std::move(label); }
    void add_node(MSG_GEN_LOC_OBJ* node);  // takes ownership; null is ignored
    MSG_LOCATION to_location() const override;

private:
    std::string m_label;
    std::vector<std::unique_ptr<MSG_GEN_LOC_OBJ>> m_nodes;
};

// Attaches the location to the message, which takes it over; null is ignored.
void msg_add_gen_loc_obj_to_msg(MSG_POST* message, MSG_GEN_LOC_OBJ* location);
