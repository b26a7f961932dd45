/*
 * Sorts file-system names in place by German collation of their shown text, case aside, and breaks
 * ties by text, then by bytes.
 */
#include "CollatedOrder.h"

#include "ShownName.h"

#include <QCollator>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <utility>

void SortCollated(std::vector<std::string>& names) {
    // Each name is decoded once, not at every comparison.
    std::vector<std::pair<QString, std::string>> entries;
    entries.reserve(names.size());
    for (std::string& name : names)
        entries.emplace_back(ShownName(name), std::move(name));
    QCollator collator{QLocale(QLocale::German, QLocale::Germany)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(entries.begin(), entries.end(), [&collator](const auto& a, const auto& b) {
        const int c = collator.compare(a.first, b.first);
        if (c != 0)
            return c < 0;
        // Names that collate alike but differ in text, such as case variants, fall back to
        // code-unit order, so the order is fixed.
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    });
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = std::move(entries[i].second);
}
