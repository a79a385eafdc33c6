// Every test process starts with the message library up and debug output off.
#include "ccl/ccl_msg.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    msg_initialize();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
