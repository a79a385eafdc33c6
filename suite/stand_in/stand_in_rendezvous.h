#pragma once
// A meeting point that shows two stand-in tasks run at the same time, without timing them. A test
// arms it for a number of parties; each task that arrives while it is armed waits until all
// parties have arrived or the patience runs out. It met when every party arrived while the others
// were still waiting for it. Unarmed, arriving does nothing. Safe from many threads.
#include <chrono>

void stand_in_rendezvous_arm(int parties, std::chrono::milliseconds patience = std::chrono::seconds(10));
void stand_in_rendezvous_disarm();
void stand_in_rendezvous_arrive();
// Whether every party arrived since the last arming, none of them having given up waiting.
bool stand_in_rendezvous_met();
