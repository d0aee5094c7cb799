#pragma once
// A plain-text description of a database's schema (tables with their columns, keys, unique
// constraints and foreign keys; named indexes with their partial conditions; triggers), in a
// stable order, for comparison with the golden file of the schema.

#include <string>

namespace pellora::core {
class SqlConnection;
}

namespace pellora::test {

std::string dumpSchema(core::SqlConnection& connection);

}  // namespace pellora::test
