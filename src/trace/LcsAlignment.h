#pragma once

#include <QtGlobal>
#include <vector>

// A longest common subsequence alignment by bit-parallel rows and
// Hirschberg's split. Each split works inside the band of diagonals a script
// of the stretch's distance can reach, and items with few matches update a
// row one match at a time, so the cost follows the number of differences and
// of often repeated items rather than n*m. Marks the removed positions of a
// and the added positions of b inside the given ranges. Ids must lie in
// [0, idCount).
namespace lcsalignment {

// Drops the equal lines at both ends of the ranges; when one side is then
// empty, marks the other side whole and returns true (nothing left to align).
bool settleEnds(const std::vector<int>& a, const std::vector<int>& b, qsizetype& aLo, qsizetype& aHi, qsizetype& bLo,
                qsizetype& bHi, std::vector<char>& removed, std::vector<char>& added);

void align(const std::vector<int>& a, const std::vector<int>& b, qsizetype aLo, qsizetype aHi, qsizetype bLo,
           qsizetype bHi, int idCount, std::vector<char>& removed, std::vector<char>& added);

}  // namespace lcsalignment
