/*
 * Tries each index file on the table and sorts it into usable orders or refusals with their
 * reason.
 */
#include "app/index_orders.h"

#include <algorithm>
#include <exception>

#include "dbf/dbf_table.h"

namespace tessomar::app {

TIndexOrders OpenIndexOrders(dbf::TDbfTable& table)
{
    TIndexOrders orders;
    table.GetIndexNames(orders.Names);
    std::vector<std::string> files;
    table.GetAllIndexFiles(files);
    for (const std::string& file : files) {
        if (std::find(orders.Names.begin(), orders.Names.end(), file) != orders.Names.end())
            continue;
        // Following the order compiles the file's key over the table's fields.
        try {
            table.SetIndexOrder(file);
            // Reached only when SetIndexOrder did not throw, so a refused file is never listed as
            // an order.
            orders.Names.push_back(file);
        } catch (const std::exception& error) {
            orders.Refused.push_back(file + ": " + error.what());
            table.CloseIndexFile(file);
        }
    }
    // Trying the files changed the current order.
    table.SetIndexName({});
    return orders;
}

}  // namespace tessomar::app
