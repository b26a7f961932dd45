#pragma once

#include <string>
#include <vector>

namespace kestrin::window {

// Sorts names as a German reader orders them: letters case aside and umlauts
// beside their base letter ("Apfel", "Äpfel", "Birne"; "ß" as "ss"), marks
// and digits before letters; names that read alike keep one fixed order
// (accents, then case, then bytes). A name that is not UTF-8 is read as
// Latin-1, as the fronts show it.
void SortGerman(std::vector<std::string>& names);

} // namespace kestrin::window
