"""The passes the matrix switches on, one compile each, with the host options that switch them on
and the families on which the pass runs at all."""
from dataclasses import dataclass

FAMILIES = (15, 29, 50, 52)
ZIPI_FAMILIES = (29, 50)  # the families with registers on routing elements and a retimer

# The route-stage repairs run inside the timing rebuild after routing, which only the zipi
# families do by default.
_ROUTE_STAGE = ("--ini", "tavro_fit_route_ending_tdc_rebuild=on")
# Hold repair runs when the project asks to optimise hold on all paths; the guard band makes
# real hold failures on designs that meet hold.
_HOLD_ALL_PATHS = ("--assign", "854=219")
_GUARD_BAND = ("--ini", "tavro_spar_sta_hold_gb=1500")
_ROUTE_IRSPAR = _HOLD_ALL_PATHS + ("--ini", "tavro_route_irspar=on") + _ROUTE_STAGE
_IRTT = ("--ini", "tavro_route_irtt=on") + _ROUTE_STAGE
_TBFF_FULL = ("--ini", "tavro_tbff_analysis_mode_only=off")


@dataclass(frozen=True)
class Switch:
    name: str
    arguments: tuple
    families: tuple = FAMILIES  # where the pass runs
    partitions_only: bool = False  # only for designs with partitions to blackbox


DEFAULTS = Switch("defaults", ())
# The second identical default compile: its timing figures must equal the first's.
DEFAULTS_AGAIN = Switch("defaults again", ())
# The FIT partitioner placing instead of the standalone placer.
PARTITIONER = Switch("FIT partitioner", ("--ini", "part_instead_of_apl_ble=on"))

SWITCHES = (
    Switch("retiming off", ("--assign", "ZIPI_RETIMER=OFF"), ZIPI_FAMILIES),
    Switch("register duplication", ("--ini", "early_retiming_pre_dup_regs=on"), ZIPI_FAMILIES),
    Switch("early retiming", ("--assign", "ZIPI_EARLY_RETIMING=on"), ZIPI_FAMILIES),
    Switch("resynthesis", ("--assign", "1233=on")),
    Switch("MAC merge for density", ("--ini", "tavro_mac_merge_for_density=on", "--ini", "use_physical_mac_merge=on")),
    PARTITIONER,
    Switch("delay-chain optimiser", ("--assign", "967=on")),
    Switch("IRSPAR route, guard band", _ROUTE_IRSPAR + _GUARD_BAND),
    Switch("IRSPAR finalize, guard band", _HOLD_ALL_PATHS + _GUARD_BAND + ("--ini", "tavro_force_run_spar_and_parasitics=on")),
    Switch("IRSPAR timing tamer", _ROUTE_IRSPAR + ("--ini", "tavro_spar_tt=on")),
    Switch("IRSPAR timing tamer, slack allocation",
           _ROUTE_IRSPAR + ("--ini", "tavro_spar_tt=on", "--ini", "tavro_spar_tt_disable_slalloc=off")),
    Switch("IRTT", _IRTT),
    Switch("IRTT, slack allocation", _IRTT + ("--ini", "tavro_irtt_allocate_slacks=on")),
    Switch("parasitic hold fix", ("--ini", "tavro_force_run_spar_and_parasitics=on")),
    Switch("time borrowing, full", _TBFF_FULL, (50,)),
    Switch("time borrowing, fix-up", _TBFF_FULL + ("--ini", "sta_allow_bafmax=off"), (50,)),
    Switch("blackboxing off", ("--ini", "khd_disable_rudi=on"), partitions_only=True),
    Switch("blackboxing on", ("--ini", "khd_enable_rudi=on", "--ini", "tavro_rudi_support_any_preserved=on",
                              "--ini", "khd_rudi_allow_recompile_top=on"), partitions_only=True),
)

