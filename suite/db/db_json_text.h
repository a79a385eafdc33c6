#pragma once
// JSON values (h/json_elements.h) as compact JSON text: no white space between tokens, strings
// with the escapes JSON requires, numbers in the shortest form that reads back the same.
#include "json_elements.h"

#include <ostream>

void db_write_json_text(const json::Element& value, std::ostream& out);
