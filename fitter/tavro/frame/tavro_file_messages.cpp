/*
 * Picks the message class and the text for a file problem from its table row, fills in path and
 * reason, and posts the result.
 */
#include "frame/tavro_file_messages.h"

#include "frame/tavro_format.h"

#include <algorithm>
#include <memory>

void tavro_post_file_problem(TAVRO_FILE_PROBLEM problem, const std::string& path, const std::string& reason) {
    // The search result is used without an end check, so each enumerator needs a row.
    const TAVRO_FILE_PROBLEM_ROW& row = *std::ranges::find(tavro_file_problem_rows, problem, &TAVRO_FILE_PROBLEM_ROW::problem);
    std::unique_ptr<MSG_POST> message;
    if (row.severity == MSG_SEVERITY::ERROR)
        message = std::make_unique<MSG_E>(nullptr);
    else
        message = std::make_unique<MSG_W>(nullptr);
    message->set_text(tavro_format(row.text, path.c_str(), reason.c_str()));
    msg_post_and_delete(message.release(), nullptr);
}
