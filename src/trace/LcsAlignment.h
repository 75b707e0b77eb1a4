#pragma once

#include <QtGlobal>
#include <vector>

// A longest common subsequence alignment by bit-parallel rows and
// Hirschberg's split, in time about n*m/32 word steps whatever the number of
// differences. Marks the removed positions of a and the added positions of b
// inside the given ranges. Ids must lie in [0, idCount).
namespace lcsalignment {

// Drops the equal lines at both ends of the ranges; when one side is then
// empty, marks the other side whole and returns true (nothing left to align).
bool settleEnds(const std::vector<int>& a, const std::vector<int>& b, qsizetype& aLo, qsizetype& aHi, qsizetype& bLo,
                qsizetype& bHi, std::vector<char>& removed, std::vector<char>& added);

void align(const std::vector<int>& a, const std::vector<int>& b, qsizetype aLo, qsizetype aHi, qsizetype bLo,
           qsizetype bHi, int idCount, std::vector<char>& removed, std::vector<char>& added);

}  // namespace lcsalignment
