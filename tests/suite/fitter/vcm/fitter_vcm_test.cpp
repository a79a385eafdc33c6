// The change manager: every change taken back exactly by undo and by checkpoint restore, the
// numbered checkpoints, what implement refuses, placement answers and the don't-touch rule.
#include "fitter_vcm_fixture.h"

#include "ccl/ccl_ksym.h"

#include <functional>
#include <string>

namespace {

using VcmChanges = VcmFixture;

struct CHANGE {
    const char* name;
    // Runs twice per case, once before the restore and once before undo_all, so it has to work
    // again from the state that was given back.
    std::function<void(VcmFixture&)> make;
};

TEST_F(VcmChanges, UndoAndRestoreGiveBackTheEarlierRoutingAndPlacement) {
    const CHANGE cases[] = {
        {"register moved", [](VcmFixture& f) { EXPECT_TRUE(f.vcm->set_location(f.design->c, f.site(DEV_ELEMENT_FF, 5))); }},
        {"register unplaced", [](VcmFixture& f) { EXPECT_TRUE(f.vcm->set_location(f.design->a, -1)); }},
        {"sink disconnected and implemented",
         [](VcmFixture& f) {
             EXPECT_TRUE(f.vcm->disconnect(d(f.design->c), true));
             EXPECT_EQ(f.vcm->implement().status, VCM_STATUS_SUCCESS);
             EXPECT_EQ(f.routing().get_first_iterm_route_id(d(f.design->c)), CDB_RE_NONE) << "its routing went";
         }},
        {"zipi register's input disconnected and implemented",
         [](VcmFixture& f) {
             EXPECT_TRUE(f.vcm->disconnect(d(f.design->zipi), true));
             EXPECT_EQ(f.vcm->implement().status, VCM_STATUS_SUCCESS);
             // The zipi register drives a and b, so cutting its input leaves all three data inputs
             // without a route.
             for (const CDB_ATOM_NODE* reg : {f.design->zipi, f.design->a, f.design->b}) {
                 EXPECT_EQ(f.routing().get_first_iterm_route_id(d(reg)), CDB_RE_NONE) << "nothing reaches it any more";
             }
         }},
        {"wire LUT put in front of a sink",
         [](VcmFixture& f) {
             // The cell is created directly in the netlist and then handed to the change manager
             // by insert_atom. The steps after it turn LUT to c into LUT to cell to c, and c is
             // disconnected from its old driver before it gets the new one.
             CDB_ATOM_NODE* cell = CUT_LCELL_UTIL::create_wire_lcell_atom("c~WIRELUT", nullptr, nullptr, &f.netlist);
             EXPECT_TRUE(f.vcm->insert_atom(cell, true));
             EXPECT_TRUE(f.vcm->connect(CDB_ATOM_LOGICAL_PORT(out(f.design->lut)),
                                        CDB_ATOM_LOGICAL_PORT(cell->get_input_term_by_type(DB_PORT_DATAA)), false, false));
             EXPECT_TRUE(f.vcm->disconnect(d(f.design->c), true));
             EXPECT_TRUE(f.vcm->connect(CDB_ATOM_LOGICAL_PORT(out(cell)), CDB_ATOM_LOGICAL_PORT(d(f.design->c)), false, false));
             EXPECT_TRUE(f.vcm->set_location(cell, f.site(DEV_ELEMENT_LCELL_COMB, 3)));
         }},
        {"delay-chain setting",
         [](VcmFixture& f) { EXPECT_TRUE(f.vcm->set_atom_parameter(f.design->a, CGA_UINT_DELAY_CHAIN_SETTING, 3)); }},
        {"zipi register placed",
         [](VcmFixture& f) {
             // The call names the data input of a, but the atom that gets the site is the zipi
             // register driving it.
             EXPECT_EQ(f.vcm->place_zipis_from_iterm_and_update_netlist({f.zipi_site(7)}, d(f.design->a)), VCM_STATUS_SUCCESS);
         }},
    };
    for (const CHANGE& change : cases) {
        SCOPED_TRACE(change.name);
        const PICTURE before = picture();
        const uint64_t checkpoint = vcm->get_checkpoint_id();
        change.make(*this);
        // Guards the checks below: a change that did nothing would make restore and undo look
        // right without any work.
        EXPECT_NE(picture(), before);
        EXPECT_EQ(vcm->restore_checkpoint(checkpoint), VCM_RESTORE_RESULT::RESTORED);
        EXPECT_EQ(picture(), before);
        EXPECT_TRUE(routing().is_consistent()) << routing().consistency_problem();

        // Makes the same change a second time to test the other way back. undo_all takes no id, so
        // it gives the picture from before this case only because the restore above left nothing
        // of the first run.
        change.make(*this);
        EXPECT_EQ(vcm->undo_all(), VCM_RESTORE_RESULT::RESTORED);
        EXPECT_EQ(picture(), before);
        EXPECT_EQ(netlist.sanity_check(), "");
    }
}

TEST_F(VcmChanges, CheckpointsAreNumberedStates) {
    const PICTURE first = picture();
    const uint64_t first_id = vcm->get_checkpoint_id();
    vcm->set_location(design->a, site(DEV_ELEMENT_FF, 6));
    const PICTURE second = picture();
    const uint64_t second_id = vcm->get_checkpoint_id();
    EXPECT_GT(second_id, first_id);
    vcm->set_location(design->b, site(DEV_ELEMENT_FF, 7));
    const uint64_t third_id = vcm->get_checkpoint_id();

    // Goes back one of two moves: b returns to its old site while a keeps its new one. This drops
    // the third state, so its id is refused next, and the refusal must leave the picture as it is.
    EXPECT_EQ(vcm->restore_checkpoint(second_id), VCM_RESTORE_RESULT::RESTORED);
    EXPECT_EQ(picture(), second);
    EXPECT_EQ(vcm->restore_checkpoint(third_id), VCM_RESTORE_RESULT::UNKNOWN_CHECKPOINT) << "no redo";
    EXPECT_EQ(picture(), second);
    EXPECT_EQ(vcm->restore_checkpoint(first_id), VCM_RESTORE_RESULT::RESTORED);
    EXPECT_EQ(picture(), first);

    // Repeats the first move, so the picture to expect after the clear is the second one again.
    // With the step cleared, neither the old id nor undo_all can take the move back.
    vcm->set_location(design->a, site(DEV_ELEMENT_FF, 6));
    vcm->clear_checkpoint_data();
    EXPECT_EQ(vcm->restore_checkpoint(first_id), VCM_RESTORE_RESULT::UNKNOWN_CHECKPOINT);
    vcm->undo_all();
    EXPECT_EQ(picture(), second) << "a cleared change is permanent";
}

TEST_F(VcmChanges, ImplementRefusesWhatItCannotDoAndChangesNothing) {
    struct CASE {
        const char* name;
        std::function<void(VcmFixture&)> prepare;
        int8_t status;
    };
    // Each case works on its own sink, the netlist edit of the last one stays.
    const CASE cases[] = {
        {"sink under timing don't-touch",
         [](VcmFixture& f) {
             A2C_INTERFACE::get_or_create_instance()->set_atom_metadata(
                 f.design->b, KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "SPaR_NO_TOUCH"), KSYM::use(KSYM_NAMESPACE_ATOM_METADATA, "ON"));
             // Marks the sink for routing. With nothing marked implement reports success, so the
             // refusal needs this call.
             f.vcm->reroute(d(f.design->b), false);
         },
         VCM_STATUS_TIMING_DONT_TOUCH_NODE},
        {"sink unplaced", [](VcmFixture& f) { f.vcm->set_location(f.design->c, -1); }, VCM_STATUS_INCOMPLETE_PLACEMENT},
        {"failure scripted by a test",
         [](VcmFixture& f) {
             journal_script_value("VCM::implement", "5");
             f.vcm->reroute(d(f.design->a), false);
         },
         VCM_STATUS_NO_ROUTE},
        {"three registers in front of the sink",
         [](VcmFixture& f) {
             // The loop hangs each new register on the output of the one before, giving zipi, z2,
             // z3 and then c. At its end driver is the output of z3. These edits go straight to
             // the netlist, not through the change manager, so undo_all does not take them back.
             CDB_ATOM_OTERM* driver = out(f.design->zipi);
             for (const char* name : {"z2", "z3"}) {
                 CDB_ATOM_NODE* reg = f.add_atom(CDB_ATOM_TYPE_FF, name);
                 reg->add_setting(CDB_SETTING_REGISTER_ZIPI);
                 f.netlist.connect(d(reg), driver);
                 driver = out(reg);
             }
             f.netlist.connect(d(f.design->c), driver);
             f.vcm->reroute(d(f.design->c), false);
         },
         VCM_STATUS_UNSUPPORTED_ROUTE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare(*this);
        // Taken after prepare, so the prepared change is part of the picture and the comparison
        // shows only what implement itself did.
        const PICTURE before = picture();
        const VCM_RESULT result = vcm->implement();
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.ir_result, nullptr);
        EXPECT_EQ(picture(), before);
        // Takes back what prepare did through the change manager. The second case unplaces c, and
        // the last case needs c placed again to be refused for its registers and not for its
        // placement.
        vcm->undo_all();
        journal_clear();
    }
}

TEST_F(VcmChanges, LocationsMustBeAbleToHoldTheAtom) {
    const int32_t free_ff = site(DEV_ELEMENT_FF, 9);
    struct CASE {
        const char* name;
        CDB_ATOM_NODE* atom;
        int32_t location;
        bool taken;
    };
    // Whether a location is taken depends on the atom as well as the site: zipi_site(3) is refused
    // for the plain register c and accepted for the zipi register. The value -1 is accepted too
    // and means unplaced.
    const CASE cases[] = {
        {"register on a register site", design->c, free_ff, true},
        {"register unplaced", design->c, -1, true},
        {"register on a LUT site", design->c, site(DEV_ELEMENT_LCELL_COMB, 4), false},
        {"plain register on a zipi site", design->c, zipi_site(3), false},
        {"zipi register on a zipi site", design->zipi, zipi_site(3), true},
        {"zipi register on a routing element that is no zipi site", design->zipi, int32_t(dygr_gid_of_node(0)), false},
        {"location beyond the device", design->c, 1 << 30, false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t before = c.atom->get_location_index();
        EXPECT_EQ(vcm->set_location(c.atom, c.location), c.taken);
        // A refused call must leave the old location in place, not unplace the atom.
        EXPECT_EQ(c.atom->get_location_index(), c.taken ? c.location : before);
        vcm->undo_all();
    }
    // free_ff was accepted for c in the first case, so the refusal here comes from the flag alone.
    // The don't-touch answer likewise turns from true to false when the flag is set back.
    netlist.set_modifiable(false);
    EXPECT_FALSE(vcm->set_location(design->c, free_ff)) << "an atom of a netlist that is not modifiable stays";
    EXPECT_FALSE(vcm->set_atom_parameter(design->c, CGA_UINT_DELAY_CHAIN_SETTING, 1));
    EXPECT_TRUE(vcm->has_timing_dont_touch(design->c, nullptr, nullptr));
    netlist.set_modifiable(true);
    EXPECT_FALSE(vcm->has_timing_dont_touch(design->c, nullptr, nullptr));
}

TEST_F(VcmChanges, FindLocationAtXyGivesAFreeSiteOfTheAtomsKind) {
    // Starts from the tile where the LUT sits, so the tile surely has a logic cell site and one of
    // its sites is already occupied.
    const DYGR_PLACE_BLOCK& lut_site = *device().place_info().get_place_block(DEV_GID(design->lut->get_location_index()));
    const DYGR_XY tile{lut_site.get_x(), lut_site.get_y()};
    CDB_ATOM_NODE* cell = CUT_LCELL_UTIL::create_wire_lcell_atom("cell", nullptr, nullptr, &netlist);
    const VCM_FIND_RESULT found = vcm->find_location_at_xy(cell, tile);
    ASSERT_EQ(found.status, VCM_FIND_FOUND);
    const DYGR_PLACE_BLOCK& block = *device().place_info().get_place_block(DEV_GID(found.location));
    EXPECT_EQ(block.get_element_enum(), DEV_ELEMENT_LCELL_COMB);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((DYGR_XY{block.get_x(), block.get_y()}), tile);
    EXPECT_NE(found.location, design->lut->get_location_index()) << "the LUT's own site is taken";

    // An I/O tile at the die's edge holds no logic cell: the nearest core tile of its row that
    // holds one answers, past a column of other blocks.
    const DYGR_PLACE_INFO& place_info = device().place_info();
    const auto has_logic_cell = [&](int x) {
        for (DEV_GID gid : place_info.get_place_block_gids(x, tile.y))
            if (place_info.get_place_block(gid)->get_element_enum() == DEV_ELEMENT_LCELL_COMB) return true;
        return false;
    };
    const int last = place_info.get_num_cols() - 1;
    // Makes sure the search from the right edge has to step over at least one column, so the
    // nearest answer can be column last - 2 at best.
    ASSERT_FALSE(has_logic_cell(last - 1)) << "the right edge's neighbour column holds other blocks";
    for (const int edge : {0, last}) {
        const VCM_FIND_RESULT beside_io = vcm->find_location_at_xy(cell, DYGR_XY{edge, tile.y});
        ASSERT_EQ(beside_io.status, VCM_FIND_FOUND) << edge;
        const DYGR_PLACE_BLOCK& core = *place_info.get_place_block(DEV_GID(beside_io.location));
        EXPECT_EQ(core.get_element_enum(), DEV_ELEMENT_LCELL_COMB);
        EXPECT_EQ(core.get_y(), tile.y);
        // Walks inward from the edge, to the right from column 0 and to the left from the last
        // one. The columns strictly between the edge and the answer must hold no logic cell; for
        // an answer at last - 2 that is just last - 1.
        const int step = edge == 0 ? 1 : -1;
        for (int x = edge + step; x != core.get_x(); x += step) EXPECT_FALSE(has_logic_cell(x)) << "column " << x << " is nearer";
    }

    // Column -5 lies outside the grid, so no tile matches. The caller gets a status and location
    // -1 rather than a site from some other tile.
    const VCM_FIND_RESULT nothing = vcm->find_location_at_xy(cell, DYGR_XY{-5, 300});
    EXPECT_EQ(nothing.status, VCM_FIND_NONE);
    EXPECT_EQ(nothing.location, -1);
}

TEST_F(VcmChanges, ZipiPlacementTakesOnlyWhatTheChainInFrontOfTheItermCanHold) {
    struct CASE {
        const char* name;
        std::vector<int32_t> locations;
        int8_t status;
    };
    // One register, zipi, stands in front of b, so one location fits and two are too many. An
    // empty list succeeds without placing anything.
    const CASE cases[] = {
        {"the register that drives the iterm", {zipi_site(4)}, VCM_STATUS_SUCCESS},
        {"no location: nothing to do", {}, VCM_STATUS_SUCCESS},
        {"more locations than registers", {zipi_site(4), zipi_site(5)}, VCM_STATUS_ILLEGAL_OPERATION},
        {"a location that is no zipi site", {site(DEV_ELEMENT_FF, 8)}, VCM_STATUS_ILLEGAL_LOCATION},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        const PICTURE before = picture();
        EXPECT_EQ(vcm->place_zipis_from_iterm_and_update_netlist(c.locations, d(design->b)), c.status);
        // The empty list succeeds but has no location to compare, so it shares the other branch
        // with the refusals: the picture must not change.
        if (c.status == VCM_STATUS_SUCCESS && !c.locations.empty()) {
            EXPECT_EQ(design->zipi->get_location_index(), c.locations.back());
        } else {
            EXPECT_EQ(picture(), before);
        }
        vcm->undo_all();
    }
    // The same site was accepted for b above, so what decides here is the driver of the iterm, not
    // the location.
    EXPECT_EQ(vcm->place_zipis_from_iterm_and_update_netlist({zipi_site(4)}, d(design->c)), VCM_STATUS_ILLEGAL_OPERATION)
        << "c is driven by the LUT, not by a register";
}

TEST_F(VcmChanges, ImplementRecordsTheIncrementalU2b2UpdateUnlessToldToSkipIt) {
    for (const bool skip : {false, true}) {
        // Empties the journal first, so the count below covers this round alone: two operations
        // with the update and one without it.
        journal_clear();
        vcm->set_implement_skip_iu2b2(skip);
        EXPECT_EQ(vcm->implement().status, VCM_STATUS_SUCCESS) << "nothing marked: nothing to route";
        EXPECT_EQ(journal_operations().size(), skip ? 1u : 2u);
    }
}

}  // namespace
