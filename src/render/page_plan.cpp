/*
 * Cuts a sequence of unit heights into pages greedily: each page takes units until the next would
 * overflow, then ends at the last unit that may be followed by a break. Every page after the first
 * loses the starting unit's repeat_height. An empty input gives no pages, and each page holds at
 * least one unit, so the loop always advances.
 */
#include "render/page_plan.h"

#include <algorithm>

namespace vantorelle::render {

std::vector<PageRange> plan_pages(const std::vector<FlowUnit>& units, double first_capacity, double capacity)
{
    std::vector<PageRange> pages;
    const int count = static_cast<int>(units.size());
    int start = 0;
    while (start < count) {
        const double room = (pages.empty() ? first_capacity : capacity)
                          - (pages.empty() ? 0.0 : units[static_cast<size_t>(start)].repeat_height);
        double used = 0.0;
        int last_fitting = start;
        int last_break = -1;
        for (int unit = start; unit < count; ++unit) {
            used += units[static_cast<size_t>(unit)].height;
            // The first unit of a page is always placed, even when it alone exceeds the room. For
            // example, with room 100 and heights 30, 40 (keep_with_next) and 40, the sum reaches
            // 110 at the third unit, so the page ends at unit 0 and the next page starts with unit
            // 1.
            if (used > room && unit > start) {
                break;
            }
            last_fitting = unit;
            if (!units[static_cast<size_t>(unit)].keep_with_next || unit == count - 1) {
                last_break = unit;
            }
        }
        // A chain of pieces that must stay together but is taller than the
        // page is cut where the page ends.
        const int last = last_break >= 0 ? last_break : last_fitting;
        pages.push_back(PageRange{start, last});
        start = last + 1;
    }
    return pages;
}

} // namespace vantorelle::render
