#pragma once

#include <string>
#include <vector>

// Names (as the file system has them) in the order this window lists them:
// as a German user reads them, by the system's German collation, case aside
// ("Äpfel" beside "Apfel"); names that collate alike keep one fixed order,
// by their shown text, then their bytes.
void SortCollated(std::vector<std::string>& names);
