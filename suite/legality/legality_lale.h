#pragma once
// Atom conversion per partition: the start-up of its worker threads (recorded in the call journal).
void lale_initialize_threads();
