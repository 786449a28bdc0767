#pragma once

namespace taldor {

// Marks a bulk operation of the grid: while one runs, single changes leave the totals to it,
// and it emits them once at the end.
class BulkScope {
public:
    explicit BulkScope(int& depth) : m_depth(depth) { ++m_depth; }
    ~BulkScope() { --m_depth; }
    BulkScope(const BulkScope&) = delete;
    BulkScope& operator=(const BulkScope&) = delete;

private:
    int& m_depth;
};

} // namespace taldor
