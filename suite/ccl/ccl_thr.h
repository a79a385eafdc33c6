#pragma once
// Run-time loading of the suite's libraries and mutexes.
//
// A library is named by its bare name ("fitter_fitapi" -> libfitter_fitapi.so) and searched only
// in the folder of libkormund_suite.so, then in the host's library folder; a name with a path
// in it is refused, so no other library can be slipped in. Loading a loaded library again is
// allowed: repeated loads share one handle, and each load needs its unload. Failures leave a text
// for thr_drl_get_error.
#include <string>

struct THR_DRL_LIBRARY;
using THR_DRL_HANDLE = THR_DRL_LIBRARY*;

// Null on failure.
THR_DRL_HANDLE thr_drl_load(const char* name);
// The address of an exported entry; null on failure.
void* thr_drl_find_function(THR_DRL_HANDLE library, const char* entry_name);
// False on failure; a null handle is a failure.
bool thr_drl_unload(THR_DRL_HANDLE library);
// The text of this thread's last failure of the three above.
std::string thr_drl_get_error();

// The host's library folder, searched after the suite's own folder; empty = none.
void thr_drl_set_host_library_directory(const std::string& directory);

// A mutex behind an opaque handle, safe to take from worker threads.
struct thr_mutex;
thr_mutex* thr_mutex_create();
void thr_mutex_lock(thr_mutex* mutex);
void thr_mutex_unlock(thr_mutex* mutex);
void thr_mutex_destroy(thr_mutex* mutex);
