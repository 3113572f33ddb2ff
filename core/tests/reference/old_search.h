// The earlier project search, kept for tests only as the reference of the fast one.
#pragma once

#include <string>
#include <vector>

#include "commands/file/search.h"

namespace quillory_test::reference {

std::vector<quillory_lib::commands::file::SearchMatch> search_in_project(const std::string& dir_path,
                                                                          const std::string& query);

}  // namespace quillory_test::reference
