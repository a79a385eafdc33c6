/*
 * Passes both calls to the journal. Tagging counts as enabled unless a script answers otherwise,
 * and a null operation is recorded as empty text.
 */
#include "synth/synth_tag.h"

#include "stand_in/stand_in_journal.h"

#include <string>

bool is_tag_coco_enabled() { return journal_record("is_tag_coco_enabled").as_bool(); }

void tag_coco_operation_internal(int category, const char* operation) {
    journal_record("tag_coco_operation_internal", std::to_string(category) + ", " + (operation ? operation : ""));
}
