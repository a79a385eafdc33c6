#pragma once
// Routes the connections that have a port map and no routing through the incremental router;
// true when the routing was committed.
bool tavro_eco_reroute_new_connections();
