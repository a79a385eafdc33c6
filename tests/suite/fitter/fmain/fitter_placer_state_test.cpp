// The placer's working state: a fit judged before the macros that leave are taken is the fit
// found once they are taken; a zipi register of one net and an output pin of another never meet
// on the pin's exits, whichever comes first.
#include "fitter/fmain/fitter_die_size.h"
#include "fitter/fmain/fitter_placer.h"
#include "fitter/fmain/fitter_placer_sites.h"
#include "fitter/fmain/fitter_placer_spread.h"
#include "fitter/fmain/fitter_placer_state.h"
#include "fitter_route_fixture.h"
#include "project/project_design_generator.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

class FitterPlacerState : public ROUTE_DEVICE_FIXTURE {};

// A move takes the macro and the one macro sitting on its target (swapped onto its old sites).
// Every macro of a filled die is tried on every anchor around it, its own tile included, with LAB
// and block caps at both settings, so that the tries meet full LABs and blocks, terminal elements
// held by the leaving macros themselves, and sites they sit on.
TEST_F(FitterPlacerState, AFitJudgedBeforeTheMacrosLeaveIsTheFitOnceTheyLeft) {
    PROJECT_GENERATOR_OPTIONS options;
    options.atoms = 300;
    std::unique_ptr<PROJECT_DESIGN> design = project_generate_design(options);
    const DIE_SIZE die = die_size_for_design(*design->netlist, {12, 10});
    make_current(die.width, die.height);
    ASSERT_TRUE(PLACER(device, *design->netlist, {1, 0, 1.0}).place());

    PLACER_STATE state(*device, *design->netlist, {}, 0.0);
    const PLACER_SITES sites(*device);
    std::vector<std::vector<int32_t>> placed(state.macros().size());
    for (size_t m = 0; m < state.macros().size(); ++m) {
        for (const int atom : state.macros()[m].atoms) placed[m].push_back(state.atoms()[size_t(atom)]->get_location_index());
        if (placed[m].front() != -1) state.put(int(m), placed[m]);
    }
    state.set_lab_fill_caps(placer_fill_caps(*device, *design->netlist));

    constexpr int REACH = 1;  // tiles around the macro's anchor
    size_t fits = 0, misfits = 0;
    for (const bool capped : {true, false}) {
        state.enforce_lab_fill_caps(capped);
        for (size_t m = 0; m < state.macros().size(); ++m) {
            const int macro = int(m);
            if (placed[m].front() == -1) continue;
            const DYGR_XY here = state.tile(state.macros()[m].atoms.front());
            std::vector<int32_t> target;
            for (int x = here.x - REACH; x <= here.x + REACH; ++x)
                for (int y = here.y - REACH; y <= here.y + REACH; ++y)
                    for (const int32_t anchor : sites.at(state.anchor_kind(macro), x, y)) {
                        if (!state.locations_at(macro, anchor, target) || target == placed[m]) continue;
                        std::vector<int> leaving = {macro};
                        for (const int32_t location : target)
                            if (const int sitting = state.occupant(location); sitting >= 0 && state.macro_of(sitting) != macro)
                                leaving.push_back(state.macro_of(sitting));
                        std::sort(leaving.begin() + 1, leaving.end());
                        leaving.erase(std::unique(leaving.begin(), leaving.end()), leaving.end());
                        if (leaving.size() > 2) continue;
                        const bool judged = state.fits(macro, target, leaving);
                        for (const int l : leaving) state.take(l);
                        const bool found = state.fits(macro, target);
                        for (const int l : leaving) state.put(l, placed[size_t(l)]);
                        EXPECT_EQ(judged, found) << "macro " << macro << " to " << anchor << (capped ? " capped" : "");
                        ++(found ? fits : misfits);
                    }
        }
    }
    EXPECT_GT(fits, 0u);
    EXPECT_GT(misfits, 0u);
}

// A logic cell's output drives a few wires directly, its only ways into the routing. A zipi
// register on such a wire holds it for the register's data net: the cell's output may sit there
// only when it drives that net itself.
TEST_F(FitterPlacerState, AZipiRegisterOfAnotherNetTakesNoExitOfAPlacedOutputPin) {
    // The first logic cell whose output drives a zipi site.
    DEV_GID cell = DEV_ILLEGAL_GLOBAL_ID;
    uint32_t exit = 0;
    for (const DYGR_PLACE_BLOCK& block : device->place_info().get_place_blocks()) {
        if (block.get_element_enum() != DEV_ELEMENT_LCELL_COMB) continue;
        const DEV_GID output = device->place_info().get_port_gid(block.get_gid(), BLC_PORT_TYPE_OUTPUT, "combout");
        if (output == DEV_ILLEGAL_GLOBAL_ID) continue;
        for (const uint32_t wire : device->fanouts(dygr_node_of_gid(output)))
            if (cell == DEV_ILLEGAL_GLOBAL_ID && device->is_zipi_site(wire) && !device->is_forbidden(wire)) {
                cell = block.get_gid();
                exit = wire;
            }
        if (cell != DEV_ILLEGAL_GLOBAL_ID) break;
    }
    ASSERT_NE(cell, DEV_ILLEGAL_GLOBAL_ID);

    struct CASE {
        const char* name;
        bool register_first;
        bool register_fed_by_the_pin;
        bool fits;
    };
    for (const CASE& c : {CASE{"the pin first", false, false, false}, CASE{"the register first", true, false, false},
                          CASE{"the register on the pin's own net", true, true, true}}) {
        SCOPED_TRACE(c.name);
        CDB_ATOM_NETLIST netlist{"top"};
        const auto add = [&](CDB_ATOM_TYPE type, const std::string& name) { return add_named_atom(netlist, type, name); };
        CDB_ATOM_NODE* pin = add(CDB_ATOM_TYPE_LCELL_COMB, "pin");
        CDB_ATOM_NODE* other = add(CDB_ATOM_TYPE_LCELL_COMB, "other");
        CDB_ATOM_NODE* reg = add(CDB_ATOM_TYPE_FF, "reg");
        reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
        netlist.connect(add(CDB_ATOM_TYPE_LCELL_COMB, "use")->get_input_term_by_type(DB_PORT_DATAA), pin->get_preferred_oterm());
        netlist.connect(reg->get_input_term_by_type(DB_PORT_D), (c.register_fed_by_the_pin ? pin : other)->get_preferred_oterm());

        PLACER_STATE state(*device, netlist, {}, 0.0);
        const auto macro_of = [&](const CDB_ATOM_NODE* atom) {
            const auto at = std::find(state.atoms().begin(), state.atoms().end(), atom);
            return state.macro_of(int(at - state.atoms().begin()));
        };
        const std::vector<int32_t> pin_site{int32_t(cell)}, register_site{int32_t(dygr_gid_of_node(exit))};
        if (c.register_first) {
            state.put(macro_of(reg), register_site);
            EXPECT_EQ(state.fits(macro_of(pin), pin_site), c.fits);
        } else {
            state.put(macro_of(pin), pin_site);
            EXPECT_EQ(state.fits(macro_of(reg), register_site), c.fits);
        }
    }
}

}  // namespace
