/*
 * Works out where DSP locations lie, as boxes one column wide, and checks whether a planned set of
 * MACs fits them. tavro_append_dsp_runs turns the rows of a column into runs,
 * TAVRO_DSP_REGION_BOXES::build cuts those runs to the regions, and TAVRO_DSP_FIT_CHECK compares
 * its tallies with the room this leaves. The region boxes must be built before the fit check is
 * constructed, because it sizes its tables from them and keeps a reference. Locations are then
 * added one by one, and check comes last. Box corners are inclusive, so a single row has equal min
 * and max.
 */
#include "dsp/tavro_dsp_floorplan.h"

#include "ccl/ccl_msg_loc.h"
#include "db/db_cdb_atom.h"
#include "fitter/fmain/fitter_xacto_region.h"
#include "frame/tavro_debug.h"
#include "frame/tavro_format.h"
#include "frame/tavro_messages.h"
#include "tavro_internal_error.h"

#include <algorithm>
#include <functional>

namespace {

// The intersection of two boxes; empty when they do not overlap.
TAVRO_BOX intersection(const TAVRO_BOX& a, const TAVRO_BOX& b) {
    // Boxes that do not overlap give a max below the min, which build drops through
    // tavro_box_is_empty: rows 0 to 3 against 6 to 9 give min 6 and max 3.
    return tavro_box(std::max(a.m_min_point.x, b.m_min_point.x), std::max(a.m_min_point.y, b.m_min_point.y),
                         std::min(a.m_max_point.x, b.m_max_point.x), std::min(a.m_max_point.y, b.m_max_point.y));
}

// One pass of joining: each box takes in the later boxes of its column that touch it above or
// below. True when some box was joined.
bool join_touching_boxes_once(std::vector<TAVRO_BOX>& boxes) {
    bool joined = false;
    for (size_t p = 0; p < boxes.size(); ++p) {
        TAVRO_BOX& box = boxes[p];
        // q stays put after a join, since the erase moves the next box into its place; box remains
        // valid because erased entries lie behind it. One pass can miss a join: rows 0-1, 4-5, 2-3
        // become 0-3 and 4-5, as 4-5 was compared before the first box grew, and the next pass
        // joins them.
        for (size_t q = p + 1; q < boxes.size();) {
            const TAVRO_BOX& other = boxes[q];
            const bool same_column = other.m_min_point.x == box.m_min_point.x && other.m_max_point.x == box.m_max_point.x;
            if (same_column && other.m_min_point.y == box.m_max_point.y + 1) {
                box.m_max_point.y = other.m_max_point.y;
            } else if (same_column && other.m_max_point.y + 1 == box.m_min_point.y) {
                box.m_min_point.y = other.m_min_point.y;
            } else {
                ++q;
                continue;
            }
            boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(q));
            joined = true;
        }
    }
    return joined;
}

int box_width(const TAVRO_BOX& box) {
    if (!(box.m_max_point.x >= box.m_min_point.x)) TAVRO_INTERNAL_ERROR("m_max_point.at(idim) >= m_min_point.at(idim)");
    return box.m_max_point.x - box.m_min_point.x + 1;
}

const std::string& region_name(const FMAIN_XACTO_REGION_LIST* regions, int zvr_id) {
    static const std::string none;
    const FMAIN_XACTO_REGION* region = regions ? regions->get_xr(zvr_id) : nullptr;
    return region ? region->get_name() : none;
}

// Lists the matching MACs under the message, then posts and deletes it.
void post_with_node_list(MSG_POST* message, const std::vector<TAVRO_DSP_MAC_REF>& macs, int max_names,
                         const std::function<bool(const TAVRO_DSP_MAC_REF&)>& matches) {
    const int listed = std::max(max_names, 0);  // a negative limit lists no names
    int matched = 0;
    for (const TAVRO_DSP_MAC_REF& mac : macs) {
        if (!matches(mac)) continue;
        // matched counts past the limit too, so the rest can be reported: 12 matches with a limit
        // of 10 add ten names and then one line for the 2 omitted.
        if (matched++ < listed) message->add_msg(ITAVRO_FSV_ATOM_NAME(mac.atom->get_string_hpath()));
    }
    if (matched > listed) message->add_msg(ITAVRO_FSV_ATOM_NAMES_OMITTED(matched - listed));
    msg_post_and_delete(message, nullptr);
}

// The region's DSP locations as a labelled list of chip areas.
void attach_region_locations(MSG_POST* message, const char* label_format, const std::string& name, const std::vector<TAVRO_BOX>& boxes) {
    auto* list = new MSG_GEN_LOC_NODE_LIST;
    list->set_label(tavro_format(label_format, name.c_str()));
    for (const TAVRO_BOX& box : boxes) {
        auto* area = new MSG_GEN_LOC_CHIP_AREA;
        area->set_area(box.m_min_point.x, box.m_min_point.y, box.m_max_point.x, box.m_max_point.y);
        list->add_node(area);
    }
    msg_add_gen_loc_obj_to_msg(message, list);
}

}  // namespace

// Each entry of dsp_rows is taken as the bottom row of a location. With height 2, rows 0, 2 and 6
// give one run over rows 0 to 3, since 2 follows top row 1, and another over rows 6 to 7. Boxes
// are appended, so segments can gather several columns.
void tavro_append_dsp_runs(int x, const std::vector<int>& dsp_rows, int location_height, std::vector<TAVRO_BOX>& segments) {
    TAVRO_BOX run = TAVRO_EMPTY_BOX;
    for (const int y : dsp_rows) {
        // A run continues while the next location starts right above the run.
        if (tavro_box_is_empty(run) || y != run.m_max_point.y + 1) {
            if (!tavro_box_is_empty(run)) segments.push_back(run);
            run = tavro_box(x, y, x, y);
        }
        run.m_max_point.y = y + location_height - 1;
    }
    if (!tavro_box_is_empty(run)) segments.push_back(run);
}

void TAVRO_DSP_REGION_BOXES::build(const FMAIN_XACTO_REGION_LIST* regions, const std::set<int>& ids_seen,
                                   const std::vector<TAVRO_BOX>& dsp_segments) {
    if (!regions) {
        if (!m_boxes.empty()) TAVRO_INTERNAL_ERROR("m_zvr_dsp_bboxes.size() == 0");
        return;
    }
    // The vector is indexed by region id, so an id with a record must lie below the region count.
    // On a first build, regions not in ids_seen get an entry without boxes, for which capacity
    // reports 0.
    m_boxes.resize(static_cast<size_t>(regions->get_num_xacto_regions()));
    for (const int id : ids_seen) {
        const FMAIN_XACTO_REGION* region = regions->get_xr(id);
        if (!region) continue;
        std::vector<TAVRO_BOX> boxes;
        if (region->get_placement_flag(0) || region->get_placement_flag(1)) {
            boxes = dsp_segments;
        } else {
            for (const TAVRO_BOX& segment : dsp_segments)
                for (const LREGION::BOX& rectangle : region->get_rectangles()) {
                    const TAVRO_BOX part = intersection(segment, tavro_box(rectangle.m_min_point.x, rectangle.m_min_point.y,
                                                                                   rectangle.m_max_point.x, rectangle.m_max_point.y));
                    if (!tavro_box_is_empty(part)) boxes.push_back(part);
                }
        }
        // Rectangles may list a run's pieces in any order: join until nothing touches.
        while (join_touching_boxes_once(boxes)) {
        }
        m_boxes[static_cast<size_t>(id)] = std::move(boxes);
    }
}

const std::vector<TAVRO_BOX>& TAVRO_DSP_REGION_BOXES::boxes(int zvr_id) const {
    if (!(zvr_id >= 0 && zvr_id < size())) TAVRO_INTERNAL_ERROR("zvr_id >= 0 && zvr_id < m_zvr_dsp_bboxes.size()");
    return m_boxes[static_cast<size_t>(zvr_id)];
}

bool TAVRO_DSP_REGION_BOXES::contains(int x, int y, int zvr_id) const {
    const std::vector<TAVRO_BOX>& region = boxes(zvr_id);
    return std::any_of(region.begin(), region.end(), [&](const TAVRO_BOX& box) { return tavro_box_contains(box, x, y); });
}

void TAVRO_DSP_REGION_BOXES::capacity(int zvr_id, int location_height, int address_register_row, int& capacity, int& longest) const {
    capacity = 0;
    longest = 0;
    const int h = location_height;
    const int row = address_register_row;
    for (const TAVRO_BOX& box : boxes(zvr_id)) {
        if (box_width(box) != 1) TAVRO_INTERNAL_ERROR("bbox.get_width(0) == 1");
        const int y0 = box.m_min_point.y;
        const int y1 = box.m_max_point.y;
        if (!(y1 >= y0)) TAVRO_INTERNAL_ERROR("m_max_point.at(idim) >= m_min_point.at(idim)");
        // Boxes are in rows while the result counts locations. With h = 2, rows 0 to 3 give offset
        // 2 and (3 + 2) / 2 = 2 locations. With h at 1 or less it is the row count, which also
        // keeps a height of 0 out of the divisor.
        const int offset = h <= 1 ? 0 : h - y0 % h;
        const int locations = h <= 1 ? y1 - y0 + 1 : (y1 - y0 + offset) / h;
        int run = locations;
        // A box holding the address-register row offers a chain the longer of its two parts. With
        // h = 1, rows 0 to 9 and row 4, below is 4 and above is 9 - 4 - 1 = 4, so the run is 4
        // although all 10 locations count towards capacity. The 0 is for a row at the edge of the
        // box, where a part can come out negative.
        if (row != -1 && y0 <= row && row <= y1) {
            const int below = h <= 1 ? row - y0 : (row - y0 - 1 + offset) / h;
            const int above = h <= 1 ? y1 - row - 1 : (y1 - row - 2 + offset) / h;
            run = std::max({0, below, above});
        }
        capacity += locations;
        longest = std::max(longest, run);
    }
}

// A -1 marks a capacity not yet computed or a chain with no region so far. A negative chain count
// is raised to 0 before the cast, which would otherwise turn it into a huge size.
TAVRO_DSP_FIT_CHECK::TAVRO_DSP_FIT_CHECK(const TAVRO_DSP_FIT_LIMITS& limits, const TAVRO_DSP_REGION_BOXES& region_boxes,
                                         const FMAIN_XACTO_REGION_LIST* regions)
    : m_limits(limits),
      m_region_boxes(region_boxes),
      m_regions(regions),
      m_region_count(static_cast<size_t>(region_boxes.size()), 0),
      m_region_capacity(static_cast<size_t>(region_boxes.size()), -1),
      m_region_longest(static_cast<size_t>(region_boxes.size()), -1),
      m_chain_length(static_cast<size_t>(std::max(limits.num_chains, 0)), 0),
      m_chain_region(static_cast<size_t>(std::max(limits.num_chains, 0)), -1) {}

void TAVRO_DSP_FIT_CHECK::add_location(int chain_id, int zvr_id, double usage) {
    ++m_used;
    m_usage += usage;
    if (chain_id != -1) ++m_chain_length.at(static_cast<size_t>(chain_id));
    if (zvr_id >= 0) {
        const size_t r = static_cast<size_t>(zvr_id);
        ++m_region_count.at(r);
        // Capacity is worked out on the first location of a region and kept. Regions in which no
        // location is used stay at -1, and check_regions skips those by their count of 0.
        if (m_region_capacity[r] == -1)
            m_region_boxes.capacity(zvr_id, m_limits.location_height, m_limits.address_register_row, m_region_capacity[r], m_region_longest[r]);
    }
    if (chain_id != -1 && zvr_id >= 0) {
        int& region = m_chain_region[static_cast<size_t>(chain_id)];
        // Once set, -2 is final, as no region id equals it: ids 3, 3, 5, 3 leave 3, 3, -2, -2.
        if (region == -1)
            region = zvr_id;
        else if (region != zvr_id)
            region = -2;
    }
}

bool TAVRO_DSP_FIT_CHECK::check(const std::vector<TAVRO_DSP_MAC_REF>& macs) const {
    // Both checks run before their results are combined, so one call can report a chain and a
    // device problem together. Regions are checked only when both pass.
    const bool chains_fit = check_chains(macs);
    const bool device_fits = check_device();
    return chains_fit && device_fits && check_regions(macs);
}

bool TAVRO_DSP_FIT_CHECK::check_chains(const std::vector<TAVRO_DSP_MAC_REF>& macs) const {
    const int row = m_limits.address_register_row;
    // A chain must fit on one side of the address-register row. 100 rows with row 49 leave max(49,
    // 48) = 49 rows, and with height 2 the division drops the odd row, giving 24 locations.
    const int rows = row == -1 ? m_limits.num_rows : std::max(m_limits.num_rows - row - 2, row - 1);
    if (!(m_limits.location_height > 0)) TAVRO_INTERNAL_ERROR("m_dsp_location_height > 0");
    const int max_length = rows / m_limits.location_height;
    for (int chain = 0; chain < static_cast<int>(m_chain_length.size()); ++chain) {
        const int length = m_chain_length[static_cast<size_t>(chain)];
        const int region = m_chain_region[static_cast<size_t>(chain)];
        auto in_chain = [chain](const TAVRO_DSP_MAC_REF& mac) { return mac.chain_id == chain; };
        if (length > max_length) {
            post_with_node_list(ETAVRO_FSV_MAC_CHAIN_LENGTH_TOO_LONG(length, max_length), macs, m_limits.max_names, in_chain);
            return false;
        }
        // Only a chain confined to a single region is held to that region's longest run; the test
        // also keeps -1 and -2 from being used as an index. A chain over several regions gets a
        // warning and the loop goes on, whereas an error ends the check at the first chain that
        // fails.
        if (region >= 0 && m_region_longest[static_cast<size_t>(region)] < length) {
            const std::string& name = region_name(m_regions, region);
            MSG_POST* message = ETAVRO_FSV_MAC_CHAIN_TOO_LONG_FOR_ZVR(length, name, m_region_longest[static_cast<size_t>(region)]);
            attach_region_locations(message, "DSP locations in Zorvel region \"%s\"", name, m_region_boxes.boxes(region));
            message->add_msg(ITAVRO_FSV_LOCATE_DSP_BLOCKS_IN_ZVR(name));
            post_with_node_list(message, macs, m_limits.max_names, in_chain);
            return false;
        }
        if (region == -2) post_with_node_list(WTAVRO_FSV_MAC_CHAIN_SPANS_MULTIPLE_ZVR(length), macs, m_limits.max_names, in_chain);
    }
    return true;
}

bool TAVRO_DSP_FIT_CHECK::check_device() const {
    // Locations in use are held against the location count, and summed usage against the block
    // count. MACs sharing a location raise the usage alone, so either can run out first.
    if (m_used <= m_limits.num_dsp_locations && m_usage <= m_limits.num_dsp_blocks_available) return true;
    tavro_debug("Error: design uses too many MAC blocks (even after merging): %d of %d", m_used, m_limits.num_dsp_blocks_available);
    msg_post_and_delete(ETAVRO_FSV_MAC_TOO_MANY_MAC_BLOCKS(m_used, m_limits.num_dsp_blocks_available), nullptr);
    return false;
}

bool TAVRO_DSP_FIT_CHECK::check_regions(const std::vector<TAVRO_DSP_MAC_REF>& macs) const {
    if (!m_regions) return true;
    for (int region = 0; region < static_cast<int>(m_region_count.size()); ++region) {
        const int count = m_region_count[static_cast<size_t>(region)];
        const int capacity = m_region_capacity[static_cast<size_t>(region)];
        if (count <= 0 || count <= capacity) continue;
        if (!(capacity >= 0)) TAVRO_INTERNAL_ERROR("zvr_dsp_capacity[i] >= 0");
        const std::string& name = region_name(m_regions, region);
        MSG_POST* message = ETAVRO_FSV_MAC_TOO_MANY_DSPS_IN_ZVR(count, name, capacity);
        attach_region_locations(message, "DSP locations in ZVR \"%s\"", name, m_region_boxes.boxes(region));
        message->add_msg(ITAVRO_FSV_LOCATE_DSP_BLOCKS_IN_ZVR(name));
        post_with_node_list(message, macs, m_limits.max_names, [region](const TAVRO_DSP_MAC_REF& mac) { return mac.zvr_id == region; });
        return false;
    }
    return true;
}

void tavro_report_unplaced_macs(const std::vector<TAVRO_DSP_MAC_REF>& macs, int max_names) {
    // The message needs the number when it is built. Calling this with every MAC placed is an
    // internal error, so the caller must know that one is left over.
    const auto unplaced = std::count_if(macs.begin(), macs.end(), [](const TAVRO_DSP_MAC_REF& mac) { return !mac.placed; });
    if (!(unplaced > 0)) TAVRO_INTERNAL_ERROR("num_unplaced_macs > 0");
    post_with_node_list(ETAVRO_FSV_MAC_COULD_NOT_PLACE_MACS(static_cast<int>(unplaced)), macs, max_names,
                        [](const TAVRO_DSP_MAC_REF& mac) { return !mac.placed; });
}
