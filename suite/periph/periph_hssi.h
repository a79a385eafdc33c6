#pragma once
// Transceiver legality: the core-clock connections of the transceivers. The library reports its
// own findings; the stand-in records the call in the call journal.
namespace HSSI {
void hssi_legality_checker_are_coreclk_connections_valid();
}
