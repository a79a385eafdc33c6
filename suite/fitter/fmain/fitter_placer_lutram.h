#pragma once
// The placer's rule for LUTRAM input registers: a zipi register on a LUTRAM's data input sits on
// the first zipi site that a breadth-first walk along fan-ins from that input's pin reaches, the
// LEIM in front of the LUTRAM, once the LUTRAM has its place.
class CDB_ATOM_NETLIST;
class ROUTE_DEVICE;

// Moves each such register there when the site is free; the others stay where they are.
void placer_put_lutram_input_registers(const ROUTE_DEVICE& device, CDB_ATOM_NETLIST& netlist);
