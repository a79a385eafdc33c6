#pragma once
// Helpers shared by the tests.
#include "ccl/ccl_msg.h"
#include "db/db_cdb_atom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

// Runs the statement and expects the internal-error stop with exactly this condition text.
#define EXPECT_INTERNAL_ERROR(statement, expected_condition)                                   \
    do {                                                                                       \
        bool stopped_ = false;                                                                 \
        try {                                                                                  \
            statement;                                                                         \
        } catch (const MSG_INTERNAL_ERROR_ABORT& abort_) {                                     \
            stopped_ = true;                                                                   \
            EXPECT_EQ(abort_.condition, std::string(expected_condition));                      \
        }                                                                                      \
        EXPECT_TRUE(stopped_) << "expected the internal error " << (expected_condition);       \
    } while (false)

// Debug lines printed so far, joined by line breaks.
std::string debug_text();

// Ids of the messages posted to the default report so far, in order.
std::vector<std::string> posted_message_ids();

// Whether a profile bin of this name was opened since the bins were last reset.
bool profile_bin_opened(const std::string& name);

// A folder of the test process's own, made on first use under the system's temporary folder and
// removed with its contents when the process ends; tests write their files there.
const std::filesystem::path& test_temp_folder();

// The whole text of a file; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);

// The atom of the netlist (walked through its hierarchy) with this hierarchical path; null when
// there is none.
CDB_ATOM_NODE* atom_at_path(CDB_ATOM_NETLIST& netlist, const std::string& path);
