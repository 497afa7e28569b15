#pragma once

// Cutting a flow of unbreakable pieces (table rows, runs of paragraphs) into
// pages: as many pieces per page as fit, never a page break right after a
// piece that must stay with the next one, unless that chain of pieces alone
// is taller than a page.

#include <vector>

namespace vantorelle::render {

struct FlowUnit {
    double height = 0.0;
    // No page break between this piece and the next one.
    bool keep_with_next = false;
    // Height that is printed again above this piece when a page starts with
    // it (the repeated head of its table, the name of its meal).
    double repeat_height = 0.0;
};

struct PageRange {
    int first = 0; // index of the first unit on the page
    int last = 0;  // index of the last unit on the page

    bool operator==(const PageRange& other) const = default;
};

// The pages of the flow: the first page offers first_capacity, every later
// page capacity. Every unit lands on exactly one page, in order; a unit
// taller than a page gets a page of its own.
std::vector<PageRange> plan_pages(const std::vector<FlowUnit>& units, double first_capacity, double capacity);

} // namespace vantorelle::render
