#pragma once
// The synthesis tags: the suite's record of netlist operations made outside synthesis, by
// category. Both calls are recorded in the call journal; whether tagging is on is its answer.
bool is_tag_coco_enabled();
void tag_coco_operation_internal(int category, const char* operation);
