// What an item's amount field comes to, by the program's own amount rule.
#include "item_values.h"

#include "amount.h"

ItemValues values_of(std::string_view amount_field)
{
    return {exact_amount(amount_field), added_amount(read_amount_field(amount_field))};
}

std::string added_amount(float amount)
{
    std::string column = format_amount(amount);
    return column.substr(column.find_first_not_of(' '));
}
